// Rendering traced instructions as Zilog assembler text.
//
// An unprefixed instruction's text is its template with the parts filled in. A prefixed instruction
// has the empty template; its mnemonic comes from the prefix's table in trace.h, by the opcode bytes,
// and the parts fill it in the order the formatter handed them. Markers in a template: "%02x", "%04x"
// and "%s" take the next part as it is, "%+x" takes the next byte as a signed displacement. Parts
// that no marker takes follow the template, which for immediate values and jump targets ends where
// they go.
#include "trace/text_sink.h"

#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "trace/trace.h"
#include "trace/trace_symbols.h"

namespace
{

constexpr char s_hexDigits[] = "0123456789abcdef";

void AppendHex(std::string& out, unsigned value, int digits)
{
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += s_hexDigits[(value >> shift) & 0xF];
}

void AppendPart(std::string& out, const TracePart& part, bool displacement, const CTraceSymbols* symbols)
{
    switch (part.kind)
    {
    case TracePartKind::Text: out += part.text; break;
    case TracePartKind::Word:
        if (symbols)
            if (const std::string name = symbols->WordName(static_cast<uint16_t>(part.value)); !name.empty())
            {
                out += name;
                break;
            }
        AppendHex(out, part.value, 4);
        break;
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

void Fill(std::string& out, std::string_view pattern, const std::vector<TracePart>& parts,
          const CTraceSymbols* symbols)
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
                AppendPart(out, parts[next++], displacement, symbols);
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
        AppendPart(out, parts[next++], false, symbols);
    }
}

// The mnemonic of a prefixed instruction from its prefix's table; null where the bytes name none.
const char* PatternPrefixed(const uint8_t (&opcode)[4])
{
    switch (opcode[0])
    {
    case 0xCB: return g_traceCbTable[opcode[1] >> 3].text;
    case 0xED: return g_traceEdTable[opcode[1]].text;
    case 0xDD:
    case 0xFD:
        if (opcode[1] == 0xCB)
            return TraceIndexCbText(opcode[3]);
        return TraceIndexTable(opcode[0])[opcode[1]].text;
    default: return nullptr;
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

std::string FormatTraceText(const TraceRecord& record, const uint8_t (&opcode)[4],
                            const CTraceSymbols* symbols)
{
    std::string out;
    if (!record.pattern.empty())
    {
        Fill(out, record.pattern, record.parts, symbols);
        return out;
    }
    const char* pattern = PatternPrefixed(opcode);
    if (!pattern)
        AppendUndefined(out, opcode);
    else
        Fill(out, pattern, record.parts, symbols);
    return out;
}

std::string FormatTraceLine(const TraceRecord& record, const uint8_t (&opcode)[4],
                            const CTraceSymbols* symbols)
{
    std::string line;
    AppendHex(line, record.address, 4);
    line += "  ";
    line += FormatTraceText(record, opcode, symbols);
    return line;
}

CTextTraceSink::CTextTraceSink(CTraceBytes bytes, std::ostream& out) : m_bytes(bytes), m_pOut(&out) {}

CTextTraceSink::CTextTraceSink(CTraceBytes bytes, const std::string& path) : m_bytes(bytes), m_pOut(&m_file)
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
        const auto byteAt = [&](int k) { return m_bytes(static_cast<uint16_t>(record.address + k)); };
        opcode[0] = byteAt(0);
        opcode[1] = byteAt(1);
        if ((opcode[0] == 0xDD || opcode[0] == 0xFD) && opcode[1] == 0xCB)
        {
            opcode[2] = byteAt(2);
            opcode[3] = byteAt(3);
        }
    }
    if (m_bShowBytes)
    {
        // The bytes in a column wide enough for the longest instruction, four bytes.
        constexpr int MAX_LENGTH = 4;
        m_strLine.clear();
        AppendHex(m_strLine, record.address, 4);
        m_strLine += "  ";
        for (int k = 0; k < MAX_LENGTH; ++k)
        {
            if (k < record.length)
                AppendHex(m_strLine, m_bytes(static_cast<uint16_t>(record.address + k)), 2);
            else
                m_strLine += "  ";
            m_strLine += ' ';
        }
        m_strLine += ' ';
        m_strLine += FormatTraceText(record, opcode, m_pSymbols);
    }
    else
    {
        m_strLine = FormatTraceLine(record, opcode, m_pSymbols);
    }
    m_strLine += '\n';
    m_pOut->write(m_strLine.data(), static_cast<std::streamsize>(m_strLine.size()));
    ++m_nLines;
}
