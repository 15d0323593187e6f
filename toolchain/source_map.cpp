// The source map and the reader of z80asm's listing.
#include "toolchain/source_map.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "machine/hex_number.h"
#include "toolchain/input_file.h"

namespace fs = std::filesystem;

namespace
{

// Turns z80asm's listing into a map between memory addresses and source lines, searchable both
// ways. ReadZ80asmListing walks the listing once from top to bottom and carries state from line to
// line: a stack of open files with their line counters, the macro names seen so far, the depth of
// expansion and one entry still waiting for its length. ReadListedLine parses the address and byte
// columns, Split the source text behind them. Entries are collected on the side and added to the
// map at the end, since a length may be known only when a later line brings its address.
bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' || c == '@' ||
           c == '?';
}

// A source line split as the listing's reader needs it: the first word after a label, and the rest.
struct Statement
{
    std::string_view label; // before its colon, empty without
    std::string_view word;
    std::string_view rest;
};

// Cuts off the comment, then a label with its colon. "start: ld a,5" gives the label start, the
// word ld and the rest a,5; a line with just a label has an empty word.
Statement Split(std::string_view text)
{
    Statement statement;
    text = Trimmed(text.substr(0, text.find(';')));
    std::size_t i = 0;
    while (i < text.size() && IsWordChar(text[i]))
        ++i;
    if (i < text.size() && text[i] == ':')
    {
        statement.label = text.substr(0, i);
        text = Trimmed(text.substr(i + 1));
        i = 0;
        while (i < text.size() && IsWordChar(text[i]))
            ++i;
    }
    statement.word = text.substr(0, i);
    statement.rest = Trimmed(text.substr(i));
    return statement;
}

// One line of the listing: "AAAA bb bb ..<TAB>text" or "<TAB>text" or the final "AAAA".
struct ListedLine
{
    bool hasAddress = false;
    uint16_t address = 0;
    bool hasText = false;
    std::string_view text;
    int shownBytes = 0;  // bytes written out as two digits
    bool elided = false; // "..", "00..." or "0xff...": bytes the listing does not show one by one
};

// Returns nullopt for a line of any other shape, which makes the whole listing unreadable. An
// address followed by 3e 05 and a tab counts two shown bytes; the text keeps its tab, which Split
// trims.
std::optional<ListedLine> ReadListedLine(std::string_view line)
{
    ListedLine listed;
    std::size_t i = 0;
    if (line.size() >= 4 &&
        std::all_of(line.begin(), line.begin() + 4, [](char c) { return HexDigitValue(c) >= 0; }))
    {
        listed.hasAddress = true;
        for (int k = 0; k < 4; ++k)
            listed.address = static_cast<uint16_t>(listed.address * 16 + HexDigitValue(line[k]));
        i = 4;
        while (i < line.size() && line[i] == ' ')
        {
            std::size_t end = line.find_first_of(" \t", i + 1);
            if (end == std::string_view::npos)
                end = line.size();
            const std::string_view token = line.substr(i + 1, end - i - 1);
            if (token.size() == 2 && HexDigitValue(token[0]) >= 0 && HexDigitValue(token[1]) >= 0)
                ++listed.shownBytes;
            else if (token.ends_with(".."))
                listed.elided = true;
            else
                return std::nullopt;
            i = end;
        }
        if (i == line.size())
            return listed;
    }
    if (i >= line.size() || line[i] != '\t')
        return std::nullopt;
    listed.hasText = true;
    listed.text = line.substr(i);
    return listed;
}

// The name between the quotes of an include line; z80asm takes any character as the quote.
std::string IncludedName(std::string_view rest)
{
    if (rest.size() < 2)
        return {};
    const std::size_t close = rest.find(rest[0], 1);
    return close == std::string_view::npos ? std::string() : std::string(rest.substr(1, close - 1));
}

fs::path IncludedPath(const fs::path& directory, const std::string& name)
{
    // The directory is the main source's folder for nested includes too. When neither place has
    // the file, this path is still returned, so its lines stay apart from those of the including
    // file.
    const fs::path inDirectory = (directory / name).lexically_normal();
    std::error_code error;
    if (!fs::exists(inDirectory, error))
    {
        // The include path's last folder, which z80asm always searches.
        const fs::path shared = fs::path("/usr/share/z80asm") / name;
        if (fs::exists(shared, error))
            return shared;
    }
    return inDirectory;
}

} // namespace

std::size_t CSourceMap::AddFile(const fs::path& file)
{
    // The same path returns the same index, so a file included twice is held once. Paths are
    // compared as spelled, so callers must pass one spelling.
    const auto it = std::find(m_files.begin(), m_files.end(), file);
    if (it != m_files.end())
        return static_cast<std::size_t>(it - m_files.begin());
    m_files.push_back(file);
    return m_files.size() - 1;
}

std::optional<CSourceMap::Entry> CSourceMap::At(uint16_t address) const
{
    // Searches backwards, so that of overlapping entries the later wins, as a later byte does in
    // CProgramImage::Store. The 16-bit difference wraps: an entry at 0xFFFE with length 4 covers
    // 0x0001, since the distance is 3.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (static_cast<uint16_t>(address - it->address) < it->length)
            return *it;
    return std::nullopt;
}

std::optional<uint16_t> CSourceMap::AddressOf(std::size_t file, long line) const
{
    // A line can have several entries, as when it calls a macro; the first one with bytes is
    // taken.
    for (const Entry& entry : m_entries)
        if (entry.file == file && entry.line == line && entry.length > 0)
            return entry.address;
    return std::nullopt;
}

std::optional<uint16_t> CSourceMap::AddressOf(const fs::path& file, long line) const
{
    const auto it = std::find(m_files.begin(), m_files.end(), file);
    if (it == m_files.end())
        return std::nullopt;
    return AddressOf(static_cast<std::size_t>(it - m_files.begin()), line);
}

std::optional<CSourceMap> ReadZ80asmListing(std::string_view text, const fs::path& directory)
{
    struct Place
    {
        std::size_t file;
        long line;
    };
    CSourceMap map;
    std::vector<Place> files; // the file being listed, the ones that include it below it
    std::set<std::string, std::less<>> macros;
    bool inDefinition = false;
    int expansions = 0; // macro expansions being listed, one inside the other
    Place caller{0, 0}; // the line whose macro call is being expanded
    std::vector<CSourceMap::Entry> entries;
    bool open = false; // the last entry's length is the distance to the next address
    bool openShownOnly = false;

    for (const std::string_view line : TextLines(text))
    {
        if (line.starts_with("# File "))
        {
            files = {{map.AddFile((directory / std::string(line.substr(7))).lexically_normal()), 0}};
            continue;
        }
        if (line.starts_with("# End of file "))
        {
            if (files.size() > 1)
                files.pop_back();
            continue;
        }
        if (line.starts_with("# End of macro "))
        {
            if (expansions > 0)
                --expansions;
            continue;
        }
        if (line.empty())
            continue;
        const std::optional<ListedLine> listed = ReadListedLine(line);
        if (!listed || files.empty())
            return std::nullopt;

        if (listed->hasAddress && open)
        {
            CSourceMap::Entry& entry = entries.back();
            // An entry with elided bytes gets the distance to this address: 0x0100 followed by
            // 0x0120 makes 32. One shown in full keeps its count, because an org may have left a
            // gap after it.
            if (!openShownOnly)
                entry.length = static_cast<uint16_t>(listed->address - entry.address);
            open = false;
        }
        if (!listed->hasText)
            continue;

        // Expanded macro lines are not lines of the file, so the counter stands still and their
        // bytes go to the calling line.
        Place place = caller;
        if (expansions == 0)
        {
            ++files.back().line;
            place = files.back();
        }
        if (listed->hasAddress && (listed->shownBytes > 0 || listed->elided))
        {
            entries.push_back(
                {listed->address, static_cast<uint32_t>(listed->shownBytes), place.file, place.line});
            open = true;
            openShownOnly = !listed->elided;
        }

        const Statement statement = Split(listed->text);
        // Body lines are counted above but not interpreted, so a macro call or an include inside a
        // definition changes no state here.
        if (inDefinition)
        {
            if (EqualIgnoringCase(statement.word, "endm"))
                inDefinition = false;
            continue;
        }
        if (EqualIgnoringCase(statement.word, "macro") && !statement.label.empty())
        {
            macros.emplace(statement.label);
            inDefinition = true;
        }
        else if (macros.count(statement.word) > 0)
        {
            // Only the outermost call sets the caller, so the bytes of nested macros also go to
            // the line in the file.
            if (expansions++ == 0)
                caller = place;
        }
        else if (expansions == 0 && EqualIgnoringCase(statement.word, "include"))
        {
            const std::string name = IncludedName(statement.rest);
            // The new file starts at 0 and its first line becomes 1; the including file keeps its
            // count and goes on after the include line.
            if (!name.empty())
                files.push_back({map.AddFile(IncludedPath(directory, name)), 0});
        }
    }
    for (const CSourceMap::Entry& entry : entries)
        map.Add(entry);
    return map;
}
