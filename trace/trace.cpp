// The trace disassembler: g_traceTable and the formatters behind z80::TraceInstruction.
//
// Formatting keeps no state: each formatter reads the bytes it needs through the bus as data reads
// (never as opcode fetches), hands the template and the operand parts to the sink and returns the
// instruction's length. Nothing of the processor changes.
#include "trace/trace.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "core/z80.h"
#include "trace/trace_sink.h"

namespace
{

// Short kind names for the table below.
constexpr TraceKind PL = TraceKind::Plain;
constexpr TraceKind IB = TraceKind::ImmediateByte;
constexpr TraceKind PT = TraceKind::Port;
constexpr TraceKind RL = TraceKind::Relative;
constexpr TraceKind IW = TraceKind::ImmediateWord;
constexpr TraceKind DA = TraceKind::DirectAddress;
constexpr TraceKind CB = TraceKind::PrefixCB;
constexpr TraceKind ED = TraceKind::PrefixED;
constexpr TraceKind XY = TraceKind::PrefixIndex;

} // namespace

// Four opcodes per line; the comment gives the first of them.
// clang-format off
const TraceEntry g_traceTable[256] = {
    /* 00 */ {PL, "NOP"},           {IW, "LD\tBC,"},       {PL, "LD\t(BC),A"},    {PL, "INC\tBC"},
    /* 04 */ {PL, "INC\tB"},        {PL, "DEC\tB"},        {IB, "LD\tB,"},        {PL, "RLCA"},
    /* 08 */ {PL, "EX\tAF,AF'"},    {PL, "ADD\tHL,BC"},    {PL, "LD\tA,(BC)"},    {PL, "DEC\tBC"},
    /* 0C */ {PL, "INC\tC"},        {PL, "DEC\tC"},        {IB, "LD\tC,"},        {PL, "RRCA"},
    /* 10 */ {RL, "DJNZ\t"},        {IW, "LD\tDE,"},       {PL, "LD\t(DE),A"},    {PL, "INC\tDE"},
    /* 14 */ {PL, "INC\tD"},        {PL, "DEC\tD"},        {IB, "LD\tD,"},        {PL, "RLA"},
    /* 18 */ {RL, "JR\t"},          {PL, "ADD\tHL,DE"},    {PL, "LD\tA,(DE)"},    {PL, "DEC\tDE"},
    /* 1C */ {PL, "INC\tE"},        {PL, "DEC\tE"},        {IB, "LD\tE,"},        {PL, "RRA"},
    /* 20 */ {RL, "JR\tNZ,"},       {IW, "LD\tHL,"},       {DA, "LD\t(%04x),HL"}, {PL, "INC\tHL"},
    /* 24 */ {PL, "INC\tH"},        {PL, "DEC\tH"},        {IB, "LD\tH,"},        {PL, "DAA"},
    /* 28 */ {RL, "JR\tZ,"},        {PL, "ADD\tHL,HL"},    {DA, "LD\tHL,(%04x)"}, {PL, "DEC\tHL"},
    /* 2C */ {PL, "INC\tL"},        {PL, "DEC\tL"},        {IB, "LD\tL,"},        {PL, "CPL"},
    /* 30 */ {RL, "JR\tNC,"},       {IW, "LD\tSP,"},       {DA, "LD\t(%04x),A"},  {PL, "INC\tSP"},
    /* 34 */ {PL, "INC\t(HL)"},     {PL, "DEC\t(HL)"},     {IB, "LD\t(HL),"},     {PL, "SCF"},
    /* 38 */ {RL, "JR\tC,"},        {PL, "ADD\tHL,SP"},    {DA, "LD\tA,(%04x)"},  {PL, "DEC\tSP"},
    /* 3C */ {PL, "INC\tA"},        {PL, "DEC\tA"},        {IB, "LD\tA,"},        {PL, "CCF"},
    /* 40 */ {PL, "LD\tB,B"},       {PL, "LD\tB,C"},       {PL, "LD\tB,D"},       {PL, "LD\tB,E"},
    /* 44 */ {PL, "LD\tB,H"},       {PL, "LD\tB,L"},       {PL, "LD\tB,(HL)"},    {PL, "LD\tB,A"},
    /* 48 */ {PL, "LD\tC,B"},       {PL, "LD\tC,C"},       {PL, "LD\tC,D"},       {PL, "LD\tC,E"},
    /* 4C */ {PL, "LD\tC,H"},       {PL, "LD\tC,L"},       {PL, "LD\tC,(HL)"},    {PL, "LD\tC,A"},
    /* 50 */ {PL, "LD\tD,B"},       {PL, "LD\tD,C"},       {PL, "LD\tD,D"},       {PL, "LD\tD,E"},
    /* 54 */ {PL, "LD\tD,H"},       {PL, "LD\tD,L"},       {PL, "LD\tD,(HL)"},    {PL, "LD\tD,A"},
    /* 58 */ {PL, "LD\tE,B"},       {PL, "LD\tE,C"},       {PL, "LD\tE,D"},       {PL, "LD\tE,E"},
    /* 5C */ {PL, "LD\tE,H"},       {PL, "LD\tE,L"},       {PL, "LD\tE,(HL)"},    {PL, "LD\tE,A"},
    /* 60 */ {PL, "LD\tH,B"},       {PL, "LD\tH,C"},       {PL, "LD\tH,D"},       {PL, "LD\tH,E"},
    /* 64 */ {PL, "LD\tH,H"},       {PL, "LD\tH,L"},       {PL, "LD\tH,(HL)"},    {PL, "LD\tH,A"},
    /* 68 */ {PL, "LD\tL,B"},       {PL, "LD\tL,C"},       {PL, "LD\tL,D"},       {PL, "LD\tL,E"},
    /* 6C */ {PL, "LD\tL,H"},       {PL, "LD\tL,L"},       {PL, "LD\tL,(HL)"},    {PL, "LD\tL,A"},
    /* 70 */ {PL, "LD\t(HL),B"},    {PL, "LD\t(HL),C"},    {PL, "LD\t(HL),D"},    {PL, "LD\t(HL),E"},
    /* 74 */ {PL, "LD\t(HL),H"},    {PL, "LD\t(HL),L"},    {PL, "HALT"},          {PL, "LD\t(HL),A"},
    /* 78 */ {PL, "LD\tA,B"},       {PL, "LD\tA,C"},       {PL, "LD\tA,D"},       {PL, "LD\tA,E"},
    /* 7C */ {PL, "LD\tA,H"},       {PL, "LD\tA,L"},       {PL, "LD\tA,(HL)"},    {PL, "LD\tA,A"},
    /* 80 */ {PL, "ADD\tA,B"},      {PL, "ADD\tA,C"},      {PL, "ADD\tA,D"},      {PL, "ADD\tA,E"},
    /* 84 */ {PL, "ADD\tA,H"},      {PL, "ADD\tA,L"},      {PL, "ADD\tA,(HL)"},   {PL, "ADD\tA,A"},
    /* 88 */ {PL, "ADC\tA,B"},      {PL, "ADC\tA,C"},      {PL, "ADC\tA,D"},      {PL, "ADC\tA,E"},
    /* 8C */ {PL, "ADC\tA,H"},      {PL, "ADC\tA,L"},      {PL, "ADC\tA,(HL)"},   {PL, "ADC\tA,A"},
    /* 90 */ {PL, "SUB\tB"},        {PL, "SUB\tC"},        {PL, "SUB\tD"},        {PL, "SUB\tE"},
    /* 94 */ {PL, "SUB\tH"},        {PL, "SUB\tL"},        {PL, "SUB\t(HL)"},     {PL, "SUB\tA"},
    /* 98 */ {PL, "SBC\tA,B"},      {PL, "SBC\tA,C"},      {PL, "SBC\tA,D"},      {PL, "SBC\tA,E"},
    /* 9C */ {PL, "SBC\tA,H"},      {PL, "SBC\tA,L"},      {PL, "SBC\tA,(HL)"},   {PL, "SBC\tA,A"},
    /* A0 */ {PL, "AND\tB"},        {PL, "AND\tC"},        {PL, "AND\tD"},        {PL, "AND\tE"},
    /* A4 */ {PL, "AND\tH"},        {PL, "AND\tL"},        {PL, "AND\t(HL)"},     {PL, "AND\tA"},
    /* A8 */ {PL, "XOR\tB"},        {PL, "XOR\tC"},        {PL, "XOR\tD"},        {PL, "XOR\tE"},
    /* AC */ {PL, "XOR\tH"},        {PL, "XOR\tL"},        {PL, "XOR\t(HL)"},     {PL, "XOR\tA"},
    /* B0 */ {PL, "OR\tB"},         {PL, "OR\tC"},         {PL, "OR\tD"},         {PL, "OR\tE"},
    /* B4 */ {PL, "OR\tH"},         {PL, "OR\tL"},         {PL, "OR\t(HL)"},      {PL, "OR\tA"},
    /* B8 */ {PL, "CP\tB"},         {PL, "CP\tC"},         {PL, "CP\tD"},         {PL, "CP\tE"},
    /* BC */ {PL, "CP\tH"},         {PL, "CP\tL"},         {PL, "CP\t(HL)"},      {PL, "CP\tA"},
    /* C0 */ {PL, "RET\tNZ"},       {PL, "POP\tBC"},       {IW, "JP\tNZ,"},       {IW, "JP\t"},
    /* C4 */ {IW, "CALL\tNZ,"},     {PL, "PUSH\tBC"},      {IB, "ADD\tA,"},       {PL, "RST\t0"},
    /* C8 */ {PL, "RET\tZ"},        {PL, "RET"},           {IW, "JP\tZ,"},        {CB, ""},
    /* CC */ {IW, "CALL\tZ,"},      {IW, "CALL\t"},        {IB, "ADC\tA,"},       {PL, "RST\t8"},
    /* D0 */ {PL, "RET\tNC"},       {PL, "POP\tDE"},       {IW, "JP\tNC,"},       {PT, "OUT\t(%02x),A"},
    /* D4 */ {IW, "CALL\tNC,"},     {PL, "PUSH\tDE"},      {IB, "SUB\t"},         {PL, "RST\t10"},
    /* D8 */ {PL, "RET\tC"},        {PL, "EXX"},           {IW, "JP\tC,"},        {PT, "IN\tA,(%02x)"},
    /* DC */ {IW, "CALL\tC,"},      {XY, ""},              {IB, "SBC\tA,"},       {PL, "RST\t18"},
    /* E0 */ {PL, "RET\tPO"},       {PL, "POP\tHL"},       {IW, "JP\tPO,"},       {PL, "EX\t(SP),HL"},
    /* E4 */ {IW, "CALL\tPO,"},     {PL, "PUSH\tHL"},      {IB, "AND\t"},         {PL, "RST\t20"},
    /* E8 */ {PL, "RET\tPE"},       {PL, "JP\t(HL)"},      {IW, "JP\tPE,"},       {PL, "EX\tDE,HL"},
    /* EC */ {IW, "CALL\tPE,"},     {ED, ""},              {IB, "XOR\t"},         {PL, "RST\t28"},
    /* F0 */ {PL, "RET\tP"},        {PL, "POP\tAF"},       {IW, "JP\tP,"},        {PL, "DI"},
    /* F4 */ {IW, "CALL\tP,"},      {PL, "PUSH\tAF"},      {IB, "OR\t"},          {PL, "RST\t30"},
    /* F8 */ {PL, "RET\tM"},        {PL, "LD\tSP,HL"},     {IW, "JP\tM,"},        {PL, "EI"},
    /* FC */ {IW, "CALL\tM,"},      {XY, ""},              {IB, "CP\t"},          {PL, "RST\t38"},
};
// clang-format on

namespace
{

// Stands in when no sink is attached: the formatters still read the instruction and report its
// length, and everything they hand over is dropped.
class CDiscardTraceSink final : public CTraceSink
{
public:
    void Address(uint16_t) override {}
    void Template(const char*) override {}
    void Text(const char*) override {}
    void Byte(uint8_t) override {}
    void Word(uint16_t) override {}
    void End(int) override {}
};

CDiscardTraceSink s_discardSink;

// The bit numbers of BIT, RES and SET as the one-character text the sink receives.
constexpr const char* s_bitNames[8] = {"0", "1", "2", "3", "4", "5", "6", "7"};

uint8_t ByteAt(z80& cpu, uint16_t pc, int offset)
{
    return cpu.ReadByte(static_cast<uint16_t>(pc + offset), z80::BUS_READ);
}

// The little-endian word at p + offset, low byte read first.
uint16_t WordAt(z80& cpu, uint16_t pc, int offset)
{
    const uint8_t low = ByteAt(cpu, pc, offset);
    return static_cast<uint16_t>(low | (ByteAt(cpu, pc, offset + 1) << 8));
}

// Reads the opcode (the second of its two reads), hands its template to the sink and returns it.
uint8_t HandTemplate(z80& cpu, CTraceSink& sink, uint16_t pc)
{
    const uint8_t opcode = ByteAt(cpu, pc, 0);
    sink.Template(g_traceTable[opcode].text);
    return opcode;
}

using Formatter = int (*)(z80& cpu, CTraceSink& sink, uint16_t pc);

int FormatPlain(z80& cpu, CTraceSink& sink, uint16_t pc)
{
    HandTemplate(cpu, sink, pc);
    return 1;
}

// Immediate bytes and ports look the same to the sink; the port's template has the placeholder.
int FormatByte(z80& cpu, CTraceSink& sink, uint16_t pc)
{
    HandTemplate(cpu, sink, pc);
    sink.Byte(ByteAt(cpu, pc, 1));
    return 2;
}

int FormatRelative(z80& cpu, CTraceSink& sink, uint16_t pc)
{
    HandTemplate(cpu, sink, pc);
    // The displacement counts from the address after the two-byte instruction.
    const int8_t d = static_cast<int8_t>(ByteAt(cpu, pc, 1));
    sink.Word(static_cast<uint16_t>(pc + 2 + d));
    return 2;
}

// Immediate words and direct addresses; the direct address's template has the placeholder.
int FormatWord(z80& cpu, CTraceSink& sink, uint16_t pc)
{
    HandTemplate(cpu, sink, pc);
    sink.Word(WordAt(cpu, pc, 1));
    return 3;
}

int FormatPrefixCB(z80& cpu, CTraceSink& sink, uint16_t pc)
{
    HandTemplate(cpu, sink, pc);
    const uint8_t c = ByteAt(cpu, pc, 1);
    if (c >= 0x40)
    {
        // BIT, RES, SET: bits 5..3 are the bit number.
        sink.Text(s_bitNames[(c >> 3) & 7]);
        sink.Text(g_traceRegisterNames[c & 7]);
    }
    else if (c < 0x30 || c > 0x37)
    {
        // Rotates and shifts; 0x30..0x37 have no instruction and no operand.
        sink.Text(g_traceRegisterNames[c & 7]);
    }
    return 2;
}

int FormatPrefixED(z80& cpu, CTraceSink& sink, uint16_t pc)
{
    HandTemplate(cpu, sink, pc);
    const uint8_t c = ByteAt(cpu, pc, 1);
    // LD (nn),rr and LD rr,(nn) for BC, DE and SP carry the address; HL has no ED form here.
    const bool directLoad = c == 0x43 || c == 0x4B || c == 0x53 || c == 0x5B || c == 0x73 || c == 0x7B;
    if (!directLoad)
        return 2;
    sink.Word(WordAt(cpu, pc, 2));
    return 4;
}

// What a DD or FD instruction hands to the sink, by the byte after the prefix (x is the index
// register's name, d the displacement byte as read).
enum class IndexShape : uint8_t
{
    Unknown,   // none; length 3
    Name,      // x; length 2
    Bare,      // none; length 2 (ADD ii,ii)
    Displaced, // x, d; length 3
    StoreReg,  // x, d, the source register; length 3
    StoreByte, // x, d, the immediate byte; length 4
    NameWord,  // x, the word; length 4
    WordName,  // the word, x; length 4
    BitOp,     // x, d where the fourth byte names an instruction; length 4
};

constexpr std::array<IndexShape, 256> MakeIndexShapes()
{
    std::array<IndexShape, 256> shapes{};
    for (uint8_t c : {0x09, 0x19, 0x23, 0x2B, 0x39, 0xE1, 0xE3, 0xE5, 0xE9, 0xF9})
        shapes[c] = IndexShape::Name;
    shapes[0x29] = IndexShape::Bare;
    for (uint8_t c : {0x34, 0x35, 0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x7E, 0x86, 0x8E, 0x96, 0x9E, 0xA6,
                      0xAE, 0xB6, 0xBE})
        shapes[c] = IndexShape::Displaced;
    for (int c = 0x70; c <= 0x77; ++c)
        shapes[c] = IndexShape::StoreReg;
    shapes[0x36] = IndexShape::StoreByte;
    shapes[0x21] = shapes[0x2A] = IndexShape::NameWord;
    shapes[0x22] = IndexShape::WordName;
    shapes[0xCB] = IndexShape::BitOp;
    return shapes;
}

constexpr std::array<IndexShape, 256> s_indexShapes = MakeIndexShapes();

int FormatPrefixIndex(z80& cpu, CTraceSink& sink, uint16_t pc)
{
    const char* x = TraceIndexName(HandTemplate(cpu, sink, pc));
    const uint8_t c = ByteAt(cpu, pc, 1);
    switch (s_indexShapes[c])
    {
    case IndexShape::Unknown: return 3;
    case IndexShape::Name: sink.Text(x); return 2;
    case IndexShape::Bare: return 2;
    case IndexShape::Displaced:
        sink.Text(x);
        sink.Byte(ByteAt(cpu, pc, 2));
        return 3;
    case IndexShape::StoreReg:
        // LD (ii+d),r: the source register is bits 2..0.
        sink.Text(x);
        sink.Byte(ByteAt(cpu, pc, 2));
        sink.Text(g_traceRegisterNames[c & 7]);
        return 3;
    case IndexShape::StoreByte:
        // LD (ii+d),n: the displacement comes before the immediate byte.
        sink.Text(x);
        sink.Byte(ByteAt(cpu, pc, 2));
        sink.Byte(ByteAt(cpu, pc, 3));
        return 4;
    case IndexShape::NameWord:
        sink.Text(x);
        sink.Word(WordAt(cpu, pc, 2));
        return 4;
    case IndexShape::WordName:
        // LD (nn),ii: the address comes first in the operand field.
        sink.Word(WordAt(cpu, pc, 2));
        sink.Text(x);
        return 4;
    case IndexShape::BitOp: {
        // DD CB d op: only the forms on the indexed byte itself (operand code 6, SLL excluded) exist.
        const uint8_t d = ByteAt(cpu, pc, 2);
        const uint8_t op = ByteAt(cpu, pc, 3);
        if ((op & 7) == 6 && op != 0x36)
        {
            sink.Text(x);
            sink.Byte(d);
        }
        return 4;
    }
    }
    return 3;
}

// Indexed by TraceKind.
constexpr Formatter s_formatters[] = {
    FormatPlain,       // Plain
    FormatByte,        // ImmediateByte
    FormatByte,        // Port
    FormatRelative,    // Relative
    FormatWord,        // ImmediateWord
    FormatWord,        // DirectAddress
    FormatPrefixCB,    // PrefixCB
    FormatPrefixED,    // PrefixED
    FormatPrefixIndex, // PrefixIndex
};
static_assert(std::size(s_formatters) == static_cast<size_t>(TraceKind::PrefixIndex) + 1);

} // namespace

void z80::TraceSink(uint16_t pc)
{
    if (m_pTraceSink)
        m_pTraceSink->Address(pc);
}

int z80::TraceInstruction(uint16_t pc)
{
    CTraceSink& sink = m_pTraceSink ? *m_pTraceSink : s_discardSink;
    // The opcode is read here to pick the formatter, and once more by the formatter for the template.
    const TraceKind kind = g_traceTable[ByteAt(*this, pc, 0)].kind;
    const int length = s_formatters[static_cast<size_t>(kind)](*this, sink, pc);
    sink.End(length);
    return length;
}
