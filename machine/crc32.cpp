// CRC-32 by a table of the 256 byte steps, built at compile time.
#include "machine/crc32.h"

#include <array>

namespace
{

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n)
    {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> CRC_TABLE = MakeCrcTable();

} // namespace

uint32_t Crc32(const uint8_t* bytes, std::size_t count, uint32_t crc)
{
    crc = ~crc;
    for (std::size_t i = 0; i < count; ++i)
        crc = CRC_TABLE[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
