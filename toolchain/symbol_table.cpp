// The symbol table and the reader of symbol files and the assemblers' label lists.
#include "toolchain/symbol_table.h"

#include <algorithm>
#include <cctype>

#include "machine/hex_number.h"
#include "toolchain/input_file.h"

namespace
{

// Turns the text of a symbol file into a table of names and 16-bit addresses, and answers lookups
// in both directions. Each line is cut into words, classed as symbol, passed or bad, and only
// symbols reach the table, while bad lines are counted for a note to the user. The table keeps two
// maps, one by name and one by address, that must change together, which Add sees to. The same
// number reader serves file lines and the offsets a user types, with the base of plain digits
// chosen by the caller.
bool IsNameStart(char c)
{
    // The cast matters because std::isalpha is undefined for negative values, which a plain char
    // can hold for bytes above 0x7F.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@' || c == '?';
}

bool IsNamePart(char c)
{
    return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$';
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal takes its length from `a` alone and would
    // read past a shorter `b`.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Digits in the base given, up to 0xFFFF; nullopt for anything else.
std::optional<uint16_t> Digits(std::string_view text, int base)
{
    // The length limit counts leading zeros too, so a longer run of digits is refused even if its
    // value is small.
    if (text.empty() || text.size() > 16)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text)
    {
        const int digit = HexDigitValue(c);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        // `value` is at most 0xFFFF before this step, so the product cannot overflow 32 bits;
        // testing the range after each digit keeps it that way.
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
        if (value > 0xFFFF)
            return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

// A number as assemblers write one: $1234, #1234, 0x1234, 1234h; plain digits in `plainBase`.
std::optional<uint16_t> Number(std::string_view text, int plainBase)
{
    if (text.size() > 1 && (text[0] == '$' || text[0] == '#'))
        return Digits(text.substr(1), 16);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return Digits(text.substr(2), 16);
    // A trailing 'h' counts only after a leading decimal digit, so that a word like "bach" is not
    // taken for a number: "0FFh" gives 255.
    if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H') &&
        std::isdigit(static_cast<unsigned char>(text[0])))
        return Digits(text.substr(0, text.size() - 1), 16);
    return Digits(text, plainBase);
}

// Splits at white space. The words are views into `line`, so they are valid only as long as its
// text is.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        const std::size_t begin = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i > begin)
            words.push_back(line.substr(begin, i - begin));
    }
    return words;
}

// pasmo names its local labels by eight hexadecimal digits; they are no names a user looks for.
bool IsPasmoLocal(std::string_view name)
{
    return name.size() == 8 &&
           std::all_of(name.begin(), name.end(), [](char c) { return HexDigitValue(c) >= 0; });
}

enum class LineKind
{
    Symbol,
    Passed, // blank, comment or a pasmo local
    Bad,
};

// Sets `name` and `value` only when it returns Symbol. The shorter spellings with '=' are first
// brought to three words, so one branch handles them all.
LineKind ReadLine(std::string_view line, std::string* name, uint16_t* value)
{
    line = line.substr(0, line.find(';'));
    std::vector<std::string_view> words = Words(line);
    // '#' also begins a hexadecimal number, so it marks a comment only as a word of its own: "#
    // 1000 main" is passed over, "#1000 main" is a symbol.
    if (words.empty() || (words[0].starts_with("#") && words[0].size() == 1) || words[0].starts_with("//"))
        return LineKind::Passed;
    // "name: equ 1234h" and "name = 1234h", with or without the colon or the blanks around '='.
    if (words.size() == 1)
    {
        // "main=1000" becomes "main", "=", "1000". A missing side leaves an empty word, which the
        // name or number check below turns into Bad.
        const std::size_t equals = words[0].find('=');
        if (equals == std::string_view::npos)
            return LineKind::Bad;
        const std::string_view whole = words[0];
        words = {whole.substr(0, equals), "=", whole.substr(equals + 1)};
    }
    if (words.size() == 2 && words[0].size() > 1 && words[0].back() == '=')
        words = {words[0].substr(0, words[0].size() - 1), "=", words[1]};
    else if (words.size() == 2 && words[1].size() > 1 && words[1].front() == '=')
        words = {words[0], "=", words[1].substr(1)};
    if (words.size() == 3)
    {
        std::string_view label = words[0];
        if (label.size() > 1 && label.back() == ':')
            label.remove_suffix(1);
        if (!EqualIgnoringCase(words[1], "equ") && words[1] != "=")
            return LineKind::Bad;
        // This must come before the name check: a local such as "00000001" begins with a digit and
        // would otherwise be reported as a bad line.
        if (IsPasmoLocal(label))
            return LineKind::Passed;
        // Plain digits are decimal in this form, so "size equ 1000" gives 0x03E8, while "size
        // 1000" below gives 0x1000.
        const std::optional<uint16_t> number = Number(words[2], 10);
        if (!CSymbolTable::IsName(label) || !number)
            return LineKind::Bad;
        *name = label;
        *value = *number;
        return LineKind::Symbol;
    }
    // "1000 main" or "main 1000", the number hexadecimal; a first word that reads as both is the address.
    if (words.size() == 2)
    {
        std::string_view first = words[0];
        if (first.size() > 1 && first.back() == ':')
            first.remove_suffix(1);
        // "face beef" fits both readings and gives the name "beef" the value 0xFACE. "main 1000"
        // fails here, as "main" is no number, and is read by the next test.
        if (const std::optional<uint16_t> number = Number(first, 16);
            number && CSymbolTable::IsName(words[1]))
        {
            *name = words[1];
            *value = *number;
            return LineKind::Symbol;
        }
        if (const std::optional<uint16_t> number = Number(words[1], 16);
            number && CSymbolTable::IsName(first))
        {
            *name = first;
            *value = *number;
            return LineKind::Symbol;
        }
    }
    return LineKind::Bad;
}

} // namespace

bool CSymbolTable::IsName(std::string_view text)
{
    return !text.empty() && IsNameStart(text[0]) && std::all_of(text.begin(), text.end(), IsNamePart);
}

void CSymbolTable::Add(const std::string& name, uint16_t value)
{
    // The old address entry has to go first, or the address would keep a name that has moved away.
    // Other names may share that address, so only the pair with this name is erased. A name added
    // again with the same value goes to the end of that address's order.
    if (const auto old = m_byName.find(name); old != m_byName.end())
    {
        const auto [first, last] = m_byAddress.equal_range(old->second);
        for (auto it = first; it != last; ++it)
            if (it->second == name)
            {
                m_byAddress.erase(it);
                // Erasing invalidates `it`, so the loop must not advance it.
                break;
            }
    }
    m_byName[name] = value;
    m_byAddress.emplace(value, name);
}

std::optional<uint16_t> CSymbolTable::Find(std::string_view name) const
{
    const auto it = m_byName.find(name);
    if (it == m_byName.end())
        return std::nullopt;
    return it->second;
}

// The pointer leads into the table itself and dangles once that name is added again or the table
// is gone.
const std::string* CSymbolTable::NameAt(uint16_t address) const
{
    const auto it = m_byAddress.find(address);
    return it == m_byAddress.end() ? nullptr : &it->second;
}

std::vector<std::string> CSymbolTable::NamesAt(uint16_t address) const
{
    std::vector<std::string> names;
    const auto [first, last] = m_byAddress.equal_range(address);
    for (auto it = first; it != last; ++it)
        names.push_back(it->second);
    return names;
}

std::string CSymbolTable::Describe(uint16_t address, uint16_t maxOffset) const
{
    // The entry before the first one above `address` is the nearest at or below it. With no such
    // entry, as in an empty table, stepping back from begin() would be undefined, hence the early
    // return.
    auto it = m_byAddress.upper_bound(address);
    if (it == m_byAddress.begin())
        return {};
    --it;
    const uint16_t below = it->first;
    // The first name added at that address, not the last.
    it = m_byAddress.lower_bound(below);
    const unsigned offset = static_cast<unsigned>(address - below);
    if (offset == 0)
        return it->second;
    if (offset > maxOffset)
        return {};
    static const char* const digits = "0123456789ABCDEF";
    std::string hex;
    // Digits come lowest first and are put in front: with "main" at 0x1000, address 0x101A has the
    // offset 0x1A and gives "main+1A". The offset is not zero here, so there is at least one
    // digit.
    for (unsigned rest = offset; rest > 0; rest >>= 4)
        hex.insert(hex.begin(), digits[rest & 0xF]);
    return it->second + "+" + hex;
}

std::optional<uint16_t> CSymbolTable::Resolve(std::string_view text) const
{
    // Splits at the first sign; without one, `sign` is npos and the whole text is the name. A
    // second sign ends up in the number and makes it fail. Blanks are not trimmed.
    std::size_t sign = text.find_first_of("+-");
    const std::string_view name = text.substr(0, sign);
    int offset = 0;
    if (sign != std::string_view::npos)
    {
        const std::optional<uint16_t> number = Number(text.substr(sign + 1), 16);
        if (!number)
            return std::nullopt;
        offset = text[sign] == '+' ? static_cast<int>(*number) : -static_cast<int>(*number);
    }
    std::optional<uint16_t> value = Find(name);
    if (!value && IsName(name))
    {
        // Runs only when the exact spelling is unknown. With "Main" and "MAIN" in the table,
        // "main" matches twice and is refused rather than resolved to either.
        int matches = 0;
        for (const auto& [candidate, address] : m_byName)
            if (EqualIgnoringCase(candidate, name))
            {
                ++matches;
                value = address;
            }
        if (matches != 1)
            value.reset();
    }
    if (!value)
        return std::nullopt;
    // The cast does the wrapping: "name-20" with the name at 0x0010 gives -0x10, which becomes
    // 0xFFF0.
    return static_cast<uint16_t>(*value + offset);
}

SymbolFile ReadSymbolText(std::string_view text)
{
    SymbolFile file;
    long number = 0;
    for (const std::string_view line : TextLines(text))
    {
        // Counts passed and bad lines as well, so that the number reported is the line's place in
        // the text.
        ++number;
        std::string name;
        uint16_t value = 0;
        switch (ReadLine(line, &name, &value))
        {
        case LineKind::Symbol: file.symbols.Add(name, value); break;
        case LineKind::Passed: break;
        case LineKind::Bad:
            // The count is tested before it is raised, so only the first bad line stores its
            // number.
            if (file.skippedLines++ == 0)
                file.firstSkippedLine = number;
            break;
        }
    }
    return file;
}

SymbolFile ReadSymbolFile(const std::filesystem::path& path)
{
    std::string failure;
    const std::optional<std::string> text = ReadInputFile(path, &failure);
    if (!text)
    {
        // The result has no symbols and no skipped lines, just like that of an empty file; only
        // `failure` tells them apart, so callers should ask Ok() first.
        SymbolFile file;
        file.failure = failure;
        return file;
    }
    // The table holds its own copies of the names, so the text may be dropped on return.
    return ReadSymbolText(*text);
}

std::string SkippedLinesNote(const std::filesystem::path& path, const SymbolFile& file)
{
    if (file.skippedLines == 0)
        return {};
    if (file.skippedLines == 1)
        return ShownPath(path) + ": Zeile " + std::to_string(file.firstSkippedLine) +
               " ist kein Symbol und wurde übersprungen.";
    return ShownPath(path) + ": " + std::to_string(file.skippedLines) +
           " Zeilen sind keine Symbole und wurden übersprungen (die erste ist Zeile " +
           std::to_string(file.firstSkippedLine) + ").";
}
