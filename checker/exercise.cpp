// The exercise file: TOML read with toml++, every key and value checked, every fault with its line.
#include "checker/exercise.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string_view>
#include <toml++/toml.h>

#include "core/flags.h"
#include "machine/debug_control.h"
#include "machine/hex_number.h"
#include "machine/machine_state.h"
#include "machine/trainer_machine.h"
#include "platform/regular_file.h"
#include "runner/registers.h"
#include "runner/runner.h"

namespace
{

// CheckKeys refuses a key that is not in these lists, so a new key needs an entry here as well as
// the code in Read or Case that fetches it.
constexpr std::string_view TOP_KEYS[] = {"title", "start", "until", "max_tstates", "case"};
constexpr std::string_view CASE_KEYS[] = {"name",  "points", "keys",        "serial_in", "state",
                                          "start", "until",  "max_tstates", "set",       "expect"};
constexpr std::string_view SET_KEYS[] = {"memory", "registers", "switches"};
constexpr std::string_view EXPECT_KEYS[] = {
    "memory",     "registers",        "flags", "display_text", "user_display_text",
    "serial_out", "serial_out_regex", "leds"};

struct FlagName
{
    char letter;
    uint8_t mask;
};
// The letters are upper case because Case raises the file's letter before comparing; the mask is
// stored with the expectation.
constexpr FlagName FLAG_NAMES[] = {{'S', FLAG_S},  {'Z', FLAG_Z}, {'H', FLAG_H},
                                   {'P', FLAG_PV}, {'N', FLAG_N}, {'C', FLAG_C}};

std::string Joined(const std::string_view* names, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text.append(i ? ", " : "").append(names[i]);
    return text;
}

std::string Quoted(std::string_view text)
{
    return std::string("„").append(text).append("“");
}

// A label as assemblers write them: a letter, '_' or '.', then letters, digits, '_' and '.'.
bool IsLabel(std::string_view text)
{
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
    });
}

// Turns one TOML text into an Exercise. Read parses it and calls Case for each [[case]]; the small
// methods each check one kind of value and return it converted. The first fault throws through
// Fail, so no partly filled exercise gets out.
class CExerciseReader
{
public:
    CExerciseReader(std::string name, std::filesystem::path directory)
        : m_name(std::move(name)), m_directory(std::move(directory))
    {
    }

    Exercise Read(const std::string& text);

private:
    // Being noreturn, it lets callers use a value right after its check without an else, as Table
    // does when it dereferences as_table().
    [[noreturn]] void Fail(long line, const std::string& message) const
    {
        throw CExerciseError(m_name + ":" + std::to_string(line) + ": " + message);
    }
    // A key and its value have positions of their own, so that a fault in a name can be reported
    // where the name stands.
    static long Line(const toml::node& node) { return static_cast<long>(node.source().begin.line); }
    static long Line(const toml::key& key) { return static_cast<long>(key.source().begin.line); }

    // Refuses a misspelt key, which would otherwise be passed over and quietly leave a setting or
    // an expectation out. toml++ keeps a table's keys sorted, so of several unknown keys the first
    // in that order is reported, not the first in the file.
    template <std::size_t N>
    void CheckKeys(const toml::table& table, const std::string_view (&allowed)[N], const char* where) const
    {
        for (auto&& [key, node] : table)
            if (std::find(std::begin(allowed), std::end(allowed), key.str()) == std::end(allowed))
                Fail(Line(key), "Unbekannter Schlüssel " + Quoted(key.str()) + " in " + where +
                                    " (erlaubt: " + Joined(allowed, N) + ").");
    }

    const toml::table& Table(const toml::node& node, const std::string& what) const
    {
        if (!node.is_table())
            Fail(Line(node), what + " muss eine Tabelle sein.");
        return *node.as_table();
    }
    std::string String(const toml::node& node, const std::string& what) const
    {
        if (!node.is_string())
            Fail(Line(node), what + " muss eine Zeichenkette sein.");
        return node.as_string()->get();
    }
    // Both limits are inclusive. Callers narrow the result by a plain cast and depend on these
    // limits for it to keep its value.
    int64_t Integer(const toml::node& node, const std::string& what, int64_t min, int64_t max) const
    {
        if (!node.is_integer())
            Fail(Line(node), what + " muss eine ganze Zahl sein.");
        const int64_t value = node.as_integer()->get();
        if (value < min || value > max)
            Fail(Line(node), what + " muss zwischen " + std::to_string(min) + " und " + std::to_string(max) +
                                 " liegen, nicht " + std::to_string(value) + ".");
        return value;
    }
    // A byte as a hexadecimal string ("0F") or a number.
    uint8_t Byte(const toml::node& node, const std::string& what) const
    {
        // The type decides the base: the string "10" is the byte 10h, while the number 10 is 0Ah.
        if (node.is_integer())
            return static_cast<uint8_t>(Integer(node, what, 0, 255));
        if (!node.is_string())
            Fail(Line(node), what + " muss ein Byte sein, hexadezimal als Zeichenkette oder als Zahl.");
        const std::optional<uint32_t> value = ParseHexNumber(node.as_string()->get(), 0xFF);
        if (!value)
            Fail(Line(node),
                 what + ": " + Quoted(node.as_string()->get()) + " ist kein hexadezimales Byte (00 bis FF).");
        return static_cast<uint8_t>(*value);
    }
    ExerciseAddress Address(std::string_view text, long line, const std::string& what) const
    {
        // Exactly one of address and label is set on return. The line is kept so that a later
        // fault with the address can still name its place in the file.
        ExerciseAddress address;
        address.line = line;
        // The hexadecimal reading comes first, so "FACE" is the address FACEh even if a program
        // has a label of that name; "loop" is no number and becomes a label.
        if (const std::optional<uint32_t> value = ParseHexNumber(text, 0xFFFF))
            address.address = static_cast<uint16_t>(*value);
        else if (IsLabel(text))
            address.label = std::string(text);
        else
            Fail(line, what + ": " + Quoted(text) +
                           " ist weder eine hexadezimale Adresse (0 bis FFFF) noch eine Marke.");
        return address;
    }
    ExerciseAddress Address(const toml::node& node, const std::string& what) const
    {
        return Address(String(node, what), Line(node), what);
    }
    ExerciseUntil Until(const toml::node& node) const
    {
        const std::string text = String(node, "until");
        ExerciseUntil until;
        // An ExerciseUntil starts out as a stop at HALT, so it is returned as it is. Only these
        // two spellings count: "Halt" would be taken for a label.
        if (text == "halt" || text == "HALT")
            return until;
        until.halt = false;
        until.address = Address(text, Line(node), "until (\"halt\", eine Adresse oder eine Marke)");
        return until;
    }
    uint64_t MaxTStates(const toml::node& node) const
    {
        // Zero is refused. TOML integers are signed 64-bit, so INT64_MAX is the largest value that
        // the file can hold, and the cast keeps it.
        return static_cast<uint64_t>(Integer(node, "max_tstates", 1, INT64_MAX));
    }
    // A TOML string as bytes: each character U+0000 to U+00FF is the byte of its code.
    std::string Bytes(const toml::node& node, const std::string& what) const;
    std::vector<ExerciseBytes> Memory(const toml::node& node, const std::string& what, bool ramOnly) const;
    std::vector<ExerciseRegister> Registers(const toml::node& node, const std::string& what) const;
    std::string DisplayText(const toml::node& node, const std::string& what, std::size_t digits) const;
    ExerciseCase Case(const toml::node& node) const;

    std::string m_name;
    std::filesystem::path m_directory; // where the cases' state files are found from
};

std::string CExerciseReader::Bytes(const toml::node& node, const std::string& what) const
{
    const std::string text = String(node, what);
    std::string bytes;
    // toml++ has checked the UTF-8 already.
    for (std::size_t i = 0; i < text.size();)
    {
        // Through unsigned char, since a plain char may be negative from 80h on and would then
        // fail the comparisons below.
        const auto lead = static_cast<unsigned char>(text[i]);
        uint32_t code = lead;
        std::size_t length = 1;
        // Each test is only a lower bound, so the longest sequence has to be tried first. The mask
        // removes the length marker from the lead byte.
        if (lead >= 0xF0)
            code = lead & 0x07, length = 4;
        else if (lead >= 0xE0)
            code = lead & 0x0F, length = 3;
        else if (lead >= 0xC0)
            code = lead & 0x1F, length = 2;
        // Each continuation byte adds six bits. U+00FF is stored as C3 BF: 03h shifted left by six
        // is C0h, and with 3Fh it becomes FFh, one byte. The euro sign, E2 82 AC, gives 20ACh and
        // is refused below.
        for (std::size_t j = 1; j < length && i + j < text.size(); ++j)
            code = (code << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        if (code > 0xFF)
            Fail(Line(node), what + ": " + Quoted(text.substr(i, length)) +
                                 " ist kein Byte; nur die Zeichen U+0000 bis U+00FF stehen für Bytes.");
        bytes += static_cast<char>(code);
        i += length;
    }
    return bytes;
}

std::vector<ExerciseBytes> CExerciseReader::Memory(const toml::node& node, const std::string& what,
                                                   bool ramOnly) const
{
    std::vector<ExerciseBytes> memory;
    // The entries come in the sorted order of their keys as text, not in the file's order, which
    // matters where two of them overlap.
    for (auto&& [key, value] : Table(node, what))
    {
        ExerciseBytes entry;
        entry.at = Address(key.str(), Line(key), what);
        const std::string item = what + " " + Quoted(key.str());
        // A lone number stands for an array of one byte. Elements go through Integer too, so a
        // string or a nested array is refused.
        if (value.is_array())
            for (const toml::node& byte : *value.as_array())
                entry.bytes.push_back(static_cast<uint8_t>(Integer(byte, item, 0, 255)));
        else
            entry.bytes.push_back(static_cast<uint8_t>(Integer(value, item, 0, 255)));
        // An empty array ends here; the RAM test below counts on at least one byte when it works
        // out the last address as start + size - 1.
        if (entry.bytes.empty())
            Fail(Line(key), item + " nennt kein Byte.");
        // The sum is the address after the last byte: one byte at FFFF gives 10000h and fits, two
        // give 10001h and do not. A label has no address yet, so neither this test nor the next
        // applies to it.
        if (entry.at.address && *entry.at.address + entry.bytes.size() > 0x10000)
            Fail(Line(key), item + " reicht über FFFF hinaus.");
        // Both ends have to lie in RAM: one byte at 9FFF is accepted, while two would end at A000
        // and are refused.
        if (ramOnly && entry.at.address &&
            (*entry.at.address < CTrainerMachine::RAM_START ||
             *entry.at.address + entry.bytes.size() - 1 > CTrainerMachine::RAM_END))
            Fail(Line(key), item + " liegt nicht im RAM (1000 bis 9FFF).");
        memory.push_back(std::move(entry));
    }
    return memory;
}

std::vector<ExerciseRegister> CExerciseReader::Registers(const toml::node& node,
                                                         const std::string& what) const
{
    std::vector<ExerciseRegister> registers;
    for (auto&& [key, value] : Table(node, what))
    {
        const RegisterInfo* reg = FindRegister(key.str());
        if (!reg)
            Fail(Line(key),
                 what + ": " + Quoted(key.str()) + " ist kein Register (Register: " + RegisterNames() + ").");
        // The upper limit comes from the register's own entry, so the range message names the
        // limit of that register.
        registers.push_back(
            {reg, static_cast<uint16_t>(Integer(value, what + " " + reg->name, 0, reg->max))});
    }
    return registers;
}

std::string CExerciseReader::DisplayText(const toml::node& node, const std::string& what,
                                         std::size_t digits) const
{
    std::string text = String(node, what);
    // Lets "a" and "A" in the file stand for the same digit; the text is returned in this form.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // A point belongs to the digit before it and takes no place of its own: "12.3" counts as
        // three digits. A point at the start, or a second one in a row, gets past this test and is
        // refused by the next.
        if (c == '.' && i > 0 && text[i - 1] != '.')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-' && c != ' ' && c != '?')
            Fail(Line(node), what + ": " + Quoted(std::string(1, c)) +
                                 " zeigt keine Ziffer (0-9, A-F, -, Leerzeichen, ?, . nach einer Ziffer).");
        ++count;
    }
    if (count != digits)
        Fail(Line(node), what + " muss " + std::to_string(digits) + " Ziffern haben, nicht " +
                             std::to_string(count) + ".");
    return text;
}

// Reads one [[case]] table. Name and expectations are required; any other key that is missing
// leaves its field as ExerciseCase initialises it. Defaults from the top of the file are not
// filled in here.
ExerciseCase CExerciseReader::Case(const toml::node& node) const
{
    const toml::table& table = Table(node, "[[case]]");
    CheckKeys(table, CASE_KEYS, "[[case]]");
    ExerciseCase c;
    c.line = Line(node);
    const toml::node* name = table.get("name");
    if (!name)
        Fail(c.line, "Der Fall hat keinen Namen (name = \"...\").");
    c.name = String(*name, "name");
    if (c.name.empty())
        Fail(Line(*name), "Der Name des Falls ist leer.");
    if (const toml::node* points = table.get("points"))
        c.points = static_cast<int>(Integer(*points, "points", 0, 1'000'000));
    if (const toml::node* keys = table.get("keys"))
    {
        // Splits at white space of any length, so each key has to stand apart from the next; an
        // empty string gives no keys.
        std::istringstream words(String(*keys, "keys"));
        std::string legend;
        while (words >> legend)
        {
            const std::optional<int32_t> code = KeyCodeForLegend(legend);
            if (!code)
                Fail(Line(*keys), "keys: keine Taste heißt " + Quoted(legend) +
                                      " (Tasten: 0 bis F, RS SS RN MM EX BP TW TR RL IN - + RG EN SA SD).");
            c.keys.push_back(*code);
        }
    }
    if (const toml::node* serial = table.get("serial_in"))
        c.serialIn = Bytes(*serial, "serial_in");
    if (const toml::node* state = table.get("state"))
    {
        c.stateFile = String(*state, "state");
        if (c.stateFile.empty())
            Fail(Line(*state), "state: Der Name der Zustandsdatei ist leer.");
        // Read now rather than when the case runs, so that a bad state file is reported with the
        // exercise's line before grading. Copies of the case share the one state through the
        // pointer.
        auto read = std::make_shared<CMachineState>();
        std::string message;
        // A relative name is looked up from m_directory; an absolute one replaces it, as path's
        // operator/ does.
        if (!ReadStateFile(m_directory / c.stateFile, *read, message))
            Fail(Line(*state), "state: " + message);
        c.state = std::move(read);
    }
    if (const toml::node* start = table.get("start"))
        c.start = Address(*start, "start");
    if (const toml::node* until = table.get("until"))
        c.until = Until(*until);
    if (const toml::node* limit = table.get("max_tstates"))
        c.maxTStates = MaxTStates(*limit);

    if (const toml::node* set = table.get("set"))
    {
        const toml::table& presets = Table(*set, "[case.set]");
        CheckKeys(presets, SET_KEYS, "[case.set]");
        // Presets may only go into RAM, hence `true`. Expectations further down pass false and may
        // look at any address.
        if (const toml::node* memory = presets.get("memory"))
            c.setMemory = Memory(*memory, "set.memory", true);
        if (const toml::node* registers = presets.get("registers"))
            c.setRegisters = Registers(*registers, "set.registers");
        if (const toml::node* switches = presets.get("switches"))
            c.switches = Byte(*switches, "set.switches");
    }

    // A missing or empty table is a fault, because a case with nothing to compare would say
    // nothing about the submission.
    const toml::node* expectNode = table.get("expect");
    if (!expectNode)
        Fail(c.line, "Der Fall " + Quoted(c.name) + " erwartet nichts: [case.expect] fehlt.");
    const toml::table& expect = Table(*expectNode, "[case.expect]");
    CheckKeys(expect, EXPECT_KEYS, "[case.expect]");
    if (expect.empty())
        Fail(Line(*expectNode), "Der Fall " + Quoted(c.name) + " erwartet nichts: [case.expect] ist leer.");
    if (const toml::node* memory = expect.get("memory"))
        c.expectMemory = Memory(*memory, "expect.memory", false);
    if (const toml::node* registers = expect.get("registers"))
        c.expectRegisters = Registers(*registers, "expect.registers");
    if (const toml::node* flags = expect.get("flags"))
        for (auto&& [key, value] : Table(*flags, "expect.flags"))
        {
            // A copy of the name: a lambda may not capture a structured binding everywhere.
            const std::string name(key.str());
            // Exactly one letter, in either case: "z" and "Z" both find FLAG_Z, while "PV" is
            // refused.
            const auto known =
                std::find_if(std::begin(FLAG_NAMES), std::end(FLAG_NAMES), [&name](const FlagName& f) {
                    return name.size() == 1 && std::toupper(static_cast<unsigned char>(name[0])) == f.letter;
                });
            if (known == std::end(FLAG_NAMES))
                Fail(Line(key), "expect.flags: " + Quoted(key.str()) + " ist kein Flag (S, Z, H, P, N, C).");
            if (!value.is_boolean())
                Fail(Line(value),
                     std::string("expect.flags ") + known->letter + " muss true oder false sein.");
            // Only the flags that the file names are listed; one left out carries no expectation,
            // which is not the same as false.
            c.expectFlags.push_back({known->letter, known->mask, value.as_boolean()->get()});
        }
    if (const toml::node* text = expect.get("display_text"))
        c.displayText = DisplayText(*text, "display_text", 8);
    if (const toml::node* text = expect.get("user_display_text"))
        c.userDisplayText = DisplayText(*text, "user_display_text", 6);
    const toml::node* serialOut = expect.get("serial_out");
    const toml::node* serialRegex = expect.get("serial_out_regex");
    if (serialOut && serialRegex)
        Fail(Line(*serialRegex), "serial_out und serial_out_regex schließen einander aus.");
    if (serialOut)
        c.serialOut = Bytes(*serialOut, "serial_out");
    if (serialRegex)
    {
        // The pattern is turned into bytes like the plain text, because std::regex works on single
        // chars: U+00FF would otherwise stay two chars of UTF-8 and could not match the one byte
        // FFh.
        c.serialOutPattern = Bytes(*serialRegex, "serial_out_regex");
        try
        {
            // Compiled while the line is at hand, so that a bad pattern is a fault of the exercise
            // file and not of a submission.
            c.serialOutRegex.emplace(c.serialOutPattern, std::regex::ECMAScript);
        }
        catch (const std::regex_error& error)
        {
            Fail(Line(*serialRegex),
                 "serial_out_regex ist kein regulärer Ausdruck: " + std::string(error.what()) + ".");
        }
    }
    if (const toml::node* leds = expect.get("leds"))
        c.leds = Byte(*leds, "leds");
    return c;
}

Exercise CExerciseReader::Read(const std::string& text)
{
    toml::table root;
    try
    {
        root = toml::parse(text, m_name);
    }
    catch (const toml::parse_error& error)
    {
        // Rebuilt through Fail so that a syntax fault has the same form, name, line and message,
        // as every other fault.
        Fail(static_cast<long>(error.source().begin.line),
             "kein gültiges TOML: " + std::string(error.description()) + ".");
    }
    CheckKeys(root, TOP_KEYS, "der Aufgabe");
    Exercise exercise;
    if (const toml::node* title = root.get("title"))
        exercise.title = String(*title, "title");
    if (const toml::node* start = root.get("start"))
        exercise.start = Address(*start, "start");
    if (const toml::node* until = root.get("until"))
        exercise.until = Until(*until);
    if (const toml::node* limit = root.get("max_tstates"))
        exercise.maxTStates = MaxTStates(*limit);
    const toml::node* cases = root.get("case");
    if (!cases)
        Fail(1, "Die Aufgabe hat keinen Fall ([[case]]).");
    // Catches [case] written with single brackets, which makes one table instead of a list.
    if (!cases->is_array_of_tables())
        Fail(Line(*cases), "case muss eine Liste von Tabellen sein ([[case]]).");
    std::set<std::string> names;
    for (const toml::node& node : *cases->as_array())
    {
        ExerciseCase c = Case(node);
        // insert reports whether the name was new. Names are compared exactly, and the fault is
        // placed at the later of the two cases.
        if (!names.insert(c.name).second)
            Fail(c.line, "Zwei Fälle heißen " + Quoted(c.name) + ".");
        exercise.cases.push_back(std::move(c));
    }
    if (exercise.cases.empty())
        Fail(Line(*cases), "Die Aufgabe hat keinen Fall ([[case]]).");
    return exercise;
}

} // namespace

int Exercise::MaxPoints() const
{
    int points = 0;
    // Each case is capped at 1,000,000 points when it is read, so a 32-bit int holds the sum of up
    // to 2147 cases at that cap.
    for (const ExerciseCase& c : cases)
        points += c.points;
    return points;
}

// `name` serves only as the start of messages, and `directory` is where relative state files are
// looked up. A missing title stays empty here.
Exercise ParseExercise(const std::string& text, const std::string& name,
                       const std::filesystem::path& directory)
{
    return CExerciseReader(name, directory).Read(text);
}

Exercise ReadExercise(const std::filesystem::path& path)
{
    int error = 0;
    // NOT_REGULAR_FILE is not one of the system's error codes, so it gets its own text below
    // instead of going through SystemErrorText.
    const CFilePtr file = OpenRegularFile(path, "rb", &error);
    if (!file)
        throw CExerciseError(path.string() + ": " +
                             (error == NOT_REGULAR_FILE ? std::string("Das ist keine gewöhnliche Datei")
                                                        : SystemErrorText(error)) +
                             ".");
    std::string text;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get()))
        text.append(buffer, n);
    // fread returns 0 at the end and at a fault alike. Without this test, a file cut short by a
    // read fault would be parsed as if it were whole.
    if (std::ferror(file.get()))
        throw CExerciseError(path.string() + ": Lesefehler.");
    // Passing the file's own folder makes state files relative to the exercise, wherever the
    // program was started.
    Exercise exercise = ParseExercise(text, path.string(), path.parent_path());
    // The file name without its extension stands in for a missing or empty title: "loops.toml"
    // gives "loops".
    if (exercise.title.empty())
        exercise.title = path.stem().string();
    return exercise;
}
