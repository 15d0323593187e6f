// The runner's report: one JSON object for scripts, or a few lines for a person.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/flags.h"
#include "panel/seven_seg_display.h"
#include "runner/runner.h"

namespace
{

// The flags of F from the high bit down, by their letters; bits 5 and 3 are no flags.
struct FlagLetter
{
    // Tested against F with a bitwise and, so it has to be a single bit.
    uint32_t mask;
    char letter;
};
// The order of the entries is the order of the letters in both reports.
constexpr FlagLetter FLAG_LETTERS[] = {
    {FLAG_S, 'S'}, {FLAG_Z, 'Z'}, {FLAG_H, 'H'}, {FLAG_PV, 'P'}, {FLAG_N, 'N'}, {FLAG_C, 'C'},
};

// Collects the letters of the set flags only: F = 0x41 gives "ZC", and an F without any flag gives
// an empty string.
std::string FlagLetters(uint8_t f)
{
    std::string letters;
    for (const FlagLetter& flag : FLAG_LETTERS)
        if (f & flag.mask)
            letters += flag.letter;
    return letters;
}

// Pads with zeros to at least the given number of digits but does not cut a larger value: 10 with
// two digits gives "0A", 0x123 with two digits gives "123".
std::string Hex(unsigned value, int digits)
{
    // Room for seven digits and the terminator; snprintf would cut anything longer.
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string HexBytes(const uint8_t* bytes, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
    {
        // The space goes before each byte but the first, so the text has no trailing blank, and a
        // count of 0 gives an empty string.
        if (i)
            text += ' ';
        text += Hex(bytes[i], 2);
    }
    return text;
}

// "1 instruction", "25 instructions".
std::string Counted(uint64_t count, const char* noun)
{
    // Only exactly 1 takes the singular; 0 gives "0 instructions".
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The characters that a pattern without its point reads as: the firmware's hex digits, the minus sign
// (the middle segment) and the blank.
struct PatternCharacter
{
    // Stored without the point's bit, because DisplayText clears that bit before it compares.
    uint8_t pattern;
    char character;
};
constexpr PatternCharacter PATTERN_CHARACTERS[] = {
    {0xF3, '0'}, {0x60, '1'}, {0xB5, '2'}, {0xF4, '3'}, {0x66, '4'},           {0xD6, '5'},
    {0xD7, '6'}, {0x70, '7'}, {0xF7, '8'}, {0xF6, '9'}, {0x77, 'A'},           {0xC7, 'B'},
    {0x93, 'C'}, {0xE5, 'D'}, {0x97, 'E'}, {0x17, 'F'}, {SEGMENT_MIDDLE, '-'}, {0x00, ' '},
};

} // namespace

// Gives one character per digit, plus a '.' after each digit whose point is lit, so the text can
// be longer than count: 0xF3 reads as "0", and the same pattern with its point as "0.".
std::string DisplayText(const uint8_t* patterns, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
    {
        // The complement works on int, so the result is cast back to a byte before it is compared
        // with the table.
        const auto shape = static_cast<uint8_t>(patterns[i] & ~SEGMENT_POINT);
        // Stays in place for a shape that the table does not hold, so each digit still shows up in
        // the text.
        char character = '?';
        for (const PatternCharacter& known : PATTERN_CHARACTERS)
            if (known.pattern == shape)
                character = known.character;
        text += character;
        // The point is added whatever the shape was, even after a blank or a '?'.
        if (patterns[i] & SEGMENT_POINT)
            text += '.';
    }
    return text;
}

// Turns each byte into the Unicode character of the same number, encoded as UTF-8. The JSON
// library's dump throws on strings that are not valid UTF-8, so raw serial bytes from 0x80 on
// cannot go into the report directly.
std::string SerialText(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            text += c;
        else
        {
            // Two-byte UTF-8: the top two bits go into the lead byte, the other six into the
            // continuation byte. 0xE4 becomes 0xC3 0xA4.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

std::string FormatJsonReport(const RunReport& r)
{
    // Keys in a fixed order, so that equal runs give equal bytes.
    nlohmann::ordered_json registers = {
        {"A", r.A},
        {"F", r.F},
        {"BC", r.BC},
        {"DE", r.DE},
        {"HL", r.HL},
        {"IX", r.IX},
        {"IY", r.IY},
        {"SP", r.SP},
        {"PC", r.PC},
        {"AF'", r.AF_},
        {"BC'", r.BC_},
        {"DE'", r.DE_},
        {"HL'", r.HL_},
        {"I", r.I},
        {"R", r.R},
        {"IM", r.IM},
        {"IFF1", r.IFF1 ? 1 : 0},
        {"IFF2", r.IFF2 ? 1 : 0},
    };
    // Made an object explicitly, so that a run without dumps reports {} instead of null. Two dumps
    // from the same address share a key, and the later one replaces the earlier.
    nlohmann::ordered_json memory = nlohmann::ordered_json::object();
    for (const auto& [address, bytes] : r.memory)
        memory[Hex(address, 4)] = bytes;

    // Starts as null and becomes an object with the first key assigned.
    nlohmann::ordered_json report;
    report["stop"] = r.stop;
    report["tstates"] = r.tstates;
    report["instructions"] = r.instructions;
    report["registers"] = std::move(registers);
    report["flags"] = FlagLetters(r.F);
    report["display"] = std::vector<int>(std::begin(r.display), std::end(r.display));
    report["display_text"] = r.displayText;
    report["user_display"] = std::vector<int>(std::begin(r.userDisplay), std::end(r.userDisplay));
    report["user_display_lit"] = r.userDisplayLit;
    report["user_display_text"] = r.userDisplayText;
    report["leds"] = r.leds;
    report["switches"] = r.switches;
    report["memory"] = std::move(memory);
    report["serial_out"] = SerialText(r.serialOut);
    // The key is present only on request. It gives the same output as serial_out, but as plain
    // numbers that need no decoding.
    if (r.serialBytes)
    {
        std::vector<int> bytes;
        // Through unsigned char, so that byte 0xE4 is listed as 228 and not as -28 where char is
        // signed.
        for (char c : r.serialOut)
            bytes.push_back(static_cast<unsigned char>(c));
        report["serial_out_bytes"] = std::move(bytes);
    }
    // ASCII only: the control bytes below 20 as JSON's escapes (\n, \r, \u0007, ...), the bytes from 80 on
    // as \u0080 to \u00ff.
    std::string text = report.dump(-1, ' ', true);
    // The dump has no line breaks of its own and escapes those inside strings, so the report is
    // exactly one line.
    return text + "\n";
}

std::string FormatTextReport(const RunReport& r)
{
    // When the processor has halted, RunLoaded has already set PC to the address that the stops
    // give for the HALT, so the heading and the register line agree.
    std::string text = "stop: " + r.stop + " at " + Hex(r.PC, 4) + " after " + Counted(r.tstates, "T-state") +
                       ", " + Counted(r.instructions, "instruction") + "\n";
    text += "A=" + Hex(r.A, 2) + " F=" + Hex(r.F, 2) + " (" + FlagLetters(r.F) + ") BC=" + Hex(r.BC, 4) +
            " DE=" + Hex(r.DE, 4) + " HL=" + Hex(r.HL, 4) + " IX=" + Hex(r.IX, 4) + " IY=" + Hex(r.IY, 4) +
            " SP=" + Hex(r.SP, 4) + " PC=" + Hex(r.PC, 4) + "\n";
    text += "AF'=" + Hex(r.AF_, 4) + " BC'=" + Hex(r.BC_, 4) + " DE'=" + Hex(r.DE_, 4) +
            " HL'=" + Hex(r.HL_, 4) + " I=" + Hex(r.I, 2) + " R=" + Hex(r.R, 2) +
            " IM=" + std::to_string(r.IM) + " IFF1=" + (r.IFF1 ? "1" : "0") +
            " IFF2=" + (r.IFF2 ? "1" : "0") + "\n";
    text += "display: " + HexBytes(r.display, 8) + " \"" + r.displayText + "\"\n";
    // The patterns are printed even when the display is dark; Snapshot fills the text with blanks
    // in that case, so the two can differ.
    text += "user display: " + HexBytes(r.userDisplay, 6) + (r.userDisplayLit ? " (lit)" : " (dark)") +
            " \"" + r.userDisplayText + "\"\n";
    std::string leds;
    // From bit 7 down, so the text reads as a binary number: 0x05 gives 00000101.
    for (int b = 7; b >= 0; --b)
        leds += ((r.leds >> b) & 1) ? '1' : '0';
    text += "LEDs: " + leds + "\n";
    std::string switches;
    // Same bit order as the LEDs, so the two lines can be compared column by column.
    for (int b = 7; b >= 0; --b)
        switches += ((r.switches >> b) & 1) ? '1' : '0';
    text += "switches: " + switches + "\n";
    for (const auto& [address, bytes] : r.memory)
    {
        // An empty dump never enters the loop below, so it gets its own line here. In that loop
        // the last line takes what is left, 20 bytes giving lines of 16 and 4, and the address
        // wraps at 16 bits: after FFF8 comes 0008, as RunLoaded wraps when it reads the memory.
        if (bytes.empty())
            text += "memory " + Hex(address, 4) + ": (none)\n";
        // Sixteen bytes a line, each line under its own address.
        for (std::size_t i = 0; i < bytes.size(); i += 16)
            text += "memory " + Hex(static_cast<uint16_t>(address + i), 4) + ": " +
                    HexBytes(bytes.data() + i, std::min<std::size_t>(16, bytes.size() - i)) + "\n";
    }
    return text;
}
