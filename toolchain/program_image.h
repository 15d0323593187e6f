// A program's bytes by address, as an assembler or an Intel HEX file gives them: the 64 KiB address
// space with a mark on each address the program fills.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class CProgramImage
{
public:
    // A run of filled addresses, both ends included.
    struct Range
    {
        uint16_t first;
        uint16_t last;
        bool operator==(const Range&) const = default;
    };

    // Stores bytes from `address` on; past 0xFFFF they go on at 0x0000. A later byte replaces an earlier.
    void Store(uint16_t address, const uint8_t* bytes, std::size_t count);
    bool Has(uint16_t address) const { return m_filled[address]; }
    uint8_t At(uint16_t address) const { return m_bytes[address]; }
    std::size_t ByteCount() const { return m_filled.count(); }
    bool Empty() const { return m_filled.none(); }
    // The lowest filled address: where the program starts.
    std::optional<uint16_t> LowestAddress() const;
    // The filled addresses as runs in ascending order.
    std::vector<Range> Ranges() const;
    // The bytes of one run.
    std::vector<uint8_t> Bytes(const Range& range) const;

private:
    std::array<uint8_t, 0x10000> m_bytes{};
    std::bitset<0x10000> m_filled;
};
