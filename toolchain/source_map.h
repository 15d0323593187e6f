// Which source line made the bytes at an address, from an assembler's listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

class CSourceMap
{
public:
    // The bytes of one source line: `length` bytes from `address` on (0 for a line that made none).
    struct Entry
    {
        uint16_t address;
        uint32_t length;
        std::size_t file; // index into Files()
        long line;        // counted from 1
    };

    // The index of this file, added when it is new.
    std::size_t AddFile(const std::filesystem::path& file);
    void Add(const Entry& entry) { m_entries.push_back(entry); }

    const std::vector<std::filesystem::path>& Files() const { return m_files; }
    // The entries in the listing's order.
    const std::vector<Entry>& Entries() const { return m_entries; }
    bool Empty() const { return m_entries.empty(); }
    // The line whose bytes hold `address`; where several do, the one assembled last.
    std::optional<Entry> At(uint16_t address) const;
    // The first address of a line that made bytes, for a breakpoint set on that line; nullopt for a line
    // without code.
    std::optional<uint16_t> AddressOf(std::size_t file, long line) const;
    std::optional<uint16_t> AddressOf(const std::filesystem::path& file, long line) const;

private:
    std::vector<std::filesystem::path> m_files;
    std::vector<Entry> m_entries;
};

// Reads z80asm's listing (--list). Its lines carry no line numbers: they are counted per file, an include
// line opening the included file until its "# End of file", a macro's expansion given to the line that
// calls it. A line's length is the distance to the next line's address. Names of files are taken in
// `directory`, the folder the assembler ran in. nullopt for text that is no such listing.
std::optional<CSourceMap> ReadZ80asmListing(std::string_view text, const std::filesystem::path& directory);
