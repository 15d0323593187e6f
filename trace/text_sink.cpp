// Rendering traced instructions as Zilog assembler text.
//
// An unprefixed instruction's text is its template with the parts filled in. A prefixed instruction
// has the empty template; its mnemonic comes from the opcode bytes, in the same template language,
// and the parts fill it in the order the formatter handed them. Markers in a template: "%02x", "%04x"
// and "%s" take the next part as it is, "%+x" takes the next byte as a signed displacement. Parts
// that no marker takes follow the template, which for immediate values and jump targets ends where
// they go.
#include "trace/text_sink.h"

#include <array>
#include <cerrno>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "core/z80.h"
#include "trace/trace.h"

namespace
{

constexpr char s_hexDigits[] = "0123456789abcdef";

void AppendHex(std::string& out, unsigned value, int digits)
{
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += s_hexDigits[(value >> shift) & 0xF];
}

void AppendPart(std::string& out, const TracePart& part, bool displacement)
{
    switch (part.kind)
    {
    case TracePartKind::Text: out += part.text; break;
    case TracePartKind::Word: AppendHex(out, part.value, 4); break;
    case TracePartKind::Byte:
        if (displacement)
        {
            const int d = static_cast<int8_t>(part.value);
            out += d < 0 ? '-' : '+';
            AppendHex(out, static_cast<unsigned>(d < 0 ? -d : d), 2);
        }
        else
        {
            AppendHex(out, part.value & 0xFF, 2);
        }
        break;
    }
}

void Fill(std::string& out, std::string_view pattern, const std::vector<TracePart>& parts)
{
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        const char ch = pattern[i];
        if (ch == '\t')
        {
            out += ' ';
            continue;
        }
        if (ch == '%')
        {
            const std::string_view rest = pattern.substr(i);
            size_t markerLength = 0;
            bool displacement = false;
            if (rest.starts_with("%02x") || rest.starts_with("%04x"))
                markerLength = 4;
            else if (rest.starts_with("%+x"))
            {
                markerLength = 3;
                displacement = true;
            }
            else if (rest.starts_with("%s"))
                markerLength = 2;
            // A marker without a part to fill it stays as it is.
            if (markerLength != 0 && next < parts.size())
            {
                AppendPart(out, parts[next++], displacement);
                i += markerLength - 1;
                continue;
            }
        }
        out += ch;
    }
    for (bool first = true; next < parts.size(); first = false)
    {
        if (!first)
            out += ',';
        AppendPart(out, parts[next++], false);
    }
}

// Rotates and shifts of the CB group by bits 5..3; 6 (SLL) has no instruction.
constexpr const char* s_shiftNames[8] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", nullptr, "SRL"};
constexpr const char* s_bitOpNames[3] = {"BIT", "RES", "SET"};

// CB c: the parts are the register name, after the bit number for BIT, RES and SET.
std::string PatternCB(uint8_t c)
{
    if (c >= 0x40)
        return std::string(s_bitOpNames[(c >> 6) - 1]) + "\t%s,%s";
    const char* name = s_shiftNames[(c >> 3) & 7];
    return name ? std::string(name) + "\t%s" : std::string();
}

// DD CB d op and FD CB d op: the parts are the index name and d; the bit number is in op.
std::string PatternIndexedCB(uint8_t op)
{
    if ((op & 7) != 6 || op == 0x36)
        return {};
    if (op >= 0x40)
        return std::string(s_bitOpNames[(op >> 6) - 1]) + "\t" + char('0' + ((op >> 3) & 7)) + ",(%s%+x)";
    return std::string(s_shiftNames[(op >> 3) & 7]) + "\t(%s%+x)";
}

struct EdMnemonic
{
    uint8_t opcode;
    const char* text;
};

// The ED instructions; the direct loads take the address as their one part.
constexpr EdMnemonic s_edMnemonics[] = {
    {0x40, "IN\tB,(C)"},  {0x41, "OUT\t(C),B"},    {0x42, "SBC\tHL,BC"}, {0x43, "LD\t(%04x),BC"},
    {0x44, "NEG"},        {0x45, "RETN"},          {0x46, "IM\t0"},      {0x47, "LD\tI,A"},
    {0x48, "IN\tC,(C)"},  {0x49, "OUT\t(C),C"},    {0x4A, "ADC\tHL,BC"}, {0x4B, "LD\tBC,(%04x)"},
    {0x4D, "RETI"},       {0x4F, "LD\tR,A"},       {0x50, "IN\tD,(C)"},  {0x51, "OUT\t(C),D"},
    {0x52, "SBC\tHL,DE"}, {0x53, "LD\t(%04x),DE"}, {0x56, "IM\t1"},      {0x57, "LD\tA,I"},
    {0x58, "IN\tE,(C)"},  {0x59, "OUT\t(C),E"},    {0x5A, "ADC\tHL,DE"}, {0x5B, "LD\tDE,(%04x)"},
    {0x5E, "IM\t2"},      {0x5F, "LD\tA,R"},       {0x60, "IN\tH,(C)"},  {0x61, "OUT\t(C),H"},
    {0x62, "SBC\tHL,HL"}, {0x67, "RRD"},           {0x68, "IN\tL,(C)"},  {0x69, "OUT\t(C),L"},
    {0x6A, "ADC\tHL,HL"}, {0x6F, "RLD"},           {0x72, "SBC\tHL,SP"}, {0x73, "LD\t(%04x),SP"},
    {0x78, "IN\tA,(C)"},  {0x79, "OUT\t(C),A"},    {0x7A, "ADC\tHL,SP"}, {0x7B, "LD\tSP,(%04x)"},
    {0xA0, "LDI"},        {0xA1, "CPI"},           {0xA2, "INI"},        {0xA3, "OUTI"},
    {0xA8, "LDD"},        {0xA9, "CPD"},           {0xAA, "IND"},        {0xAB, "OUTD"},
    {0xB0, "LDIR"},       {0xB1, "CPIR"},          {0xB2, "INIR"},       {0xB3, "OTIR"},
    {0xB8, "LDDR"},       {0xB9, "CPDR"},          {0xBA, "INDR"},       {0xBB, "OTDR"},
};

constexpr std::array<const char*, 256> MakeEdPatterns()
{
    std::array<const char*, 256> patterns{};
    for (const EdMnemonic& m : s_edMnemonics)
        patterns[m.opcode] = m.text;
    return patterns;
}

constexpr std::array<const char*, 256> s_edPatterns = MakeEdPatterns();

std::string ReplaceFirst(std::string text, std::string_view from, std::string_view to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

bool OneOf(uint8_t c, std::initializer_list<uint8_t> values)
{
    for (uint8_t v : values)
        if (c == v)
            return true;
    return false;
}

// DD c and FD c, built from the unprefixed instruction that has HL or (HL) in the same place.
std::string PatternIndex(uint8_t prefix, uint8_t c, uint8_t op)
{
    if (OneOf(c, {0x09, 0x19, 0x23, 0x2B, 0x39, 0xE1, 0xE3, 0xE5, 0xE9, 0xF9}))
        return ReplaceFirst(g_traceTable[c].text, "HL", "%s");
    if (OneOf(c, {0x34, 0x35, 0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x7E, 0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE,
                  0xB6, 0xBE}))
        return ReplaceFirst(g_traceTable[c].text, "(HL)", "(%s%+x)");
    // LD (ii+d),r; 0x76 (the place of HALT) has no instruction.
    if (c >= 0x70 && c <= 0x77 && c != 0x76)
        return "LD\t(%s%+x),%s";
    switch (c)
    {
    case 0x36: return "LD\t(%s%+x),%02x";
    case 0x21: return "LD\t%s,%04x";
    case 0x2A: return "LD\t%s,(%04x)";
    case 0x22: return "LD\t(%04x),%s";
    case 0x29: {
        // The formatter hands no part for ADD ii,ii: the prefix names the register.
        const std::string x = TraceIndexName(prefix);
        return "ADD\t" + x + "," + x;
    }
    case 0xCB: return PatternIndexedCB(op);
    default: return {};
    }
}

// The mnemonic of a prefixed instruction; empty where the bytes name none.
std::string PatternPrefixed(const uint8_t (&opcode)[4])
{
    switch (opcode[0])
    {
    case 0xCB: return PatternCB(opcode[1]);
    case 0xED: return s_edPatterns[opcode[1]] ? s_edPatterns[opcode[1]] : std::string();
    case 0xDD:
    case 0xFD: return PatternIndex(opcode[0], opcode[1], opcode[3]);
    default: return {};
    }
}

// The bytes the processor consumes for a sequence without an instruction: the prefix and the byte
// after it, all four bytes after DD CB or FD CB.
void AppendUndefined(std::string& out, const uint8_t (&opcode)[4])
{
    const bool prefix = opcode[0] == 0xCB || opcode[0] == 0xED || opcode[0] == 0xDD || opcode[0] == 0xFD;
    const bool indexedBits = (opcode[0] == 0xDD || opcode[0] == 0xFD) && opcode[1] == 0xCB;
    const int count = indexedBits ? 4 : prefix ? 2 : 1;
    out += "DB ";
    for (int i = 0; i < count; ++i)
    {
        if (i != 0)
            out += ',';
        AppendHex(out, opcode[i], 2);
    }
}

} // namespace

std::string FormatTraceText(const TraceRecord& record, const uint8_t (&opcode)[4])
{
    std::string out;
    if (!record.pattern.empty())
    {
        Fill(out, record.pattern, record.parts);
        return out;
    }
    const std::string pattern = PatternPrefixed(opcode);
    if (pattern.empty())
        AppendUndefined(out, opcode);
    else
        Fill(out, pattern, record.parts);
    return out;
}

std::string FormatTraceLine(const TraceRecord& record, const uint8_t (&opcode)[4])
{
    std::string line;
    AppendHex(line, record.address, 4);
    line += "  ";
    line += FormatTraceText(record, opcode);
    return line;
}

CTextTraceSink::CTextTraceSink(z80& cpu, std::ostream& out) : m_cpu(cpu), m_pOut(&out) {}

CTextTraceSink::CTextTraceSink(z80& cpu, const std::string& path) : m_cpu(cpu), m_pOut(&m_file)
{
    errno = 0;
    m_file.open(path, std::ios::out | std::ios::trunc);
    if (!m_file.is_open())
    {
        const int error = errno;
        std::string message = "Cannot open trace file \"" + path + "\"";
        if (error != 0)
            message += ": " + std::generic_category().message(error);
        throw std::runtime_error(message);
    }
}

void CTextTraceSink::OnInstruction(const TraceRecord& record)
{
    // Only a prefixed instruction needs its bytes, and only DD CB and FD CB need all four.
    uint8_t opcode[4] = {};
    if (record.pattern.empty())
    {
        const auto byteAt = [&](int k) {
            return m_cpu.ReadByte(static_cast<uint16_t>(record.address + k), z80::BUS_READ);
        };
        opcode[0] = byteAt(0);
        opcode[1] = byteAt(1);
        if ((opcode[0] == 0xDD || opcode[0] == 0xFD) && opcode[1] == 0xCB)
        {
            opcode[2] = byteAt(2);
            opcode[3] = byteAt(3);
        }
    }
    m_strLine = FormatTraceLine(record, opcode);
    m_strLine += '\n';
    m_pOut->write(m_strLine.data(), static_cast<std::streamsize>(m_strLine.size()));
    ++m_nLines;
}
