// Labels of a program: name to address and back, and the symbol files that carry them beside a HEX file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CSymbolTable
{
public:
    // A name as labels are written: a letter, '_', '.', '@' or '?' first, then also digits and '$'.
    static bool IsName(std::string_view text);

    // Adds a name; a name added again moves to its new value.
    void Add(const std::string& name, uint16_t value);
    // The value of exactly this name.
    std::optional<uint16_t> Find(std::string_view name) const;
    // The first name added for exactly this address, or nullptr.
    const std::string* NameAt(uint16_t address) const;
    // All names of this address, in the order they were added.
    std::vector<std::string> NamesAt(uint16_t address) const;
    // "name" for a named address, "name+N" (N hexadecimal, upper case) for one at most `maxOffset` past
    // the nearest name below it, empty otherwise.
    std::string Describe(uint16_t address, uint16_t maxOffset = 0xFF) const;
    // What a user types for an address: "name", "name+N" or "name-N" (N hexadecimal, wrapping in 16 bits).
    // A name is found as written, or else in any case when just one name matches so. nullopt for anything
    // else.
    std::optional<uint16_t> Resolve(std::string_view text) const;

    std::size_t Size() const { return m_byName.size(); }
    bool Empty() const { return m_byName.empty(); }
    const std::map<std::string, uint16_t, std::less<>>& ByName() const { return m_byName; }

private:
    std::map<std::string, uint16_t, std::less<>> m_byName;
    std::multimap<uint16_t, std::string> m_byAddress; // equal keys keep the order they were added in
};

// What a symbol file gave: the names of its good lines, and how many lines were skipped.
struct SymbolFile
{
    CSymbolTable symbols;
    long skippedLines = 0;
    long firstSkippedLine = 0; // counted from 1; 0 without one
    std::string failure;       // why the file could not be read at all (German); empty when it was
    bool Ok() const { return failure.empty(); }
};

// Reads symbol lines (the formats are in the README): "NAME EQU VALUE", "NAME: equ $VALUE",
// "NAME = VALUE", "ADDR NAME" and "NAME ADDR". Blank lines, comments after ';' and lines beginning with
// "# " or "//" are passed over; any other line that is none of these is skipped and counted.
SymbolFile ReadSymbolText(std::string_view text);
// The same from a file: only a regular file, of at most MAX_INPUT_FILE_BYTES.
SymbolFile ReadSymbolFile(const std::filesystem::path& path);
// "„FILE“: 2 Zeilen übersprungen (die erste ist Zeile 4)." for a file with skipped lines, empty otherwise.
std::string SkippedLinesNote(const std::filesystem::path& path, const SymbolFile& file);
