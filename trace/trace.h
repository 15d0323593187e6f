// The trace disassembler's tables: one per prefix, shared by the formatter and the text sink.
//
// A template is the Zilog mnemonic in upper case and, where the instruction has operands, one tab and
// the operand field (parts separated by commas, no spaces). Immediate operands and jump targets are
// not in the template: it ends where they go, and the formatter hands the value to the sink after it.
// Ports and direct addresses stand inside their parentheses as "%02x" and "%04x". The four prefix
// opcodes have the empty template: the formatter hands only the parts of a prefixed instruction, and a
// sink that wants its text takes the template from the prefix's own table below, where "%s" takes the
// next part as it is and "%+x" the next byte as a signed displacement.
#pragma once

#include <array>
#include <cstdint>

// How an instruction's operands are read and handed to the sink, ordered by their operand bytes (the
// reads-only formatter relies on the order). p is the address of the instruction, byte(k) the byte at
// p + k (wrapping at 16 bits).
enum class TraceKind : uint8_t
{
    Plain,         // no operand; length 1
    ImmediateByte, // byte(1); length 2
    Port,          // byte(1), the value of "%02x"; length 2
    Relative,      // the target p + 2 + d, d = byte(1) as a signed displacement; length 2
    ImmediateWord, // byte(1) + 256 * byte(2); length 3
    DirectAddress, // byte(1) + 256 * byte(2), the value of "%04x"; length 3
    PrefixCB,      // register name, or bit number and register name; length 2
    PrefixED,      // the address of a 16-bit load to or from memory, if any; length 2 or 4
    PrefixIndex,   // index register name, displacement, word or byte; length 2, 3 or 4
};

struct TraceEntry
{
    TraceKind kind;
    const char* text; // the mnemonic template
};

namespace tracetables
{

// Short kind names for the grid below.
constexpr TraceKind PL = TraceKind::Plain;
constexpr TraceKind IB = TraceKind::ImmediateByte;
constexpr TraceKind PT = TraceKind::Port;
constexpr TraceKind RL = TraceKind::Relative;
constexpr TraceKind IW = TraceKind::ImmediateWord;
constexpr TraceKind DA = TraceKind::DirectAddress;
constexpr TraceKind CB = TraceKind::PrefixCB;
constexpr TraceKind ED = TraceKind::PrefixED;
constexpr TraceKind XY = TraceKind::PrefixIndex;

// Four opcodes per line; the comment gives the first of them.
// clang-format off
inline constexpr TraceEntry s_main[256] = {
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

} // namespace tracetables

// The unprefixed opcodes, by the first byte.
inline constexpr const TraceEntry (&g_traceTable)[256] = tracetables::s_main;

// Operand names by the 3-bit register code of an opcode.
inline constexpr const char* g_traceRegisterNames[8] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};

// The bit numbers of BIT, RES and SET as the one-character text the sink receives.
inline constexpr const char* g_traceBitNames[8] = {"0", "1", "2", "3", "4", "5", "6", "7"};

// The index register that a prefix byte selects: 0xDD IX, 0xFD IY.
constexpr const char* TraceIndexName(uint8_t prefix)
{
    return prefix == 0xDD ? "IX" : "IY";
}

// After CB, by bits 7..3 of the second byte c: the parts are the register name of c & 7, after the bit
// number for BIT, RES and SET. Group 6 (the place of SLL) has no instruction and no parts.
enum class TraceCbShape : uint8_t
{
    None,
    Register,
    BitAndRegister,
};

struct TraceCbEntry
{
    TraceCbShape shape;
    const char* text;
};

// clang-format off
inline constexpr TraceCbEntry g_traceCbTable[32] = {
    {TraceCbShape::Register, "RLC\t%s"},          {TraceCbShape::Register, "RRC\t%s"},
    {TraceCbShape::Register, "RL\t%s"},           {TraceCbShape::Register, "RR\t%s"},
    {TraceCbShape::Register, "SLA\t%s"},          {TraceCbShape::Register, "SRA\t%s"},
    {TraceCbShape::None, nullptr},                {TraceCbShape::Register, "SRL\t%s"},
    {TraceCbShape::BitAndRegister, "BIT\t%s,%s"}, {TraceCbShape::BitAndRegister, "BIT\t%s,%s"},
    {TraceCbShape::BitAndRegister, "BIT\t%s,%s"}, {TraceCbShape::BitAndRegister, "BIT\t%s,%s"},
    {TraceCbShape::BitAndRegister, "BIT\t%s,%s"}, {TraceCbShape::BitAndRegister, "BIT\t%s,%s"},
    {TraceCbShape::BitAndRegister, "BIT\t%s,%s"}, {TraceCbShape::BitAndRegister, "BIT\t%s,%s"},
    {TraceCbShape::BitAndRegister, "RES\t%s,%s"}, {TraceCbShape::BitAndRegister, "RES\t%s,%s"},
    {TraceCbShape::BitAndRegister, "RES\t%s,%s"}, {TraceCbShape::BitAndRegister, "RES\t%s,%s"},
    {TraceCbShape::BitAndRegister, "RES\t%s,%s"}, {TraceCbShape::BitAndRegister, "RES\t%s,%s"},
    {TraceCbShape::BitAndRegister, "RES\t%s,%s"}, {TraceCbShape::BitAndRegister, "RES\t%s,%s"},
    {TraceCbShape::BitAndRegister, "SET\t%s,%s"}, {TraceCbShape::BitAndRegister, "SET\t%s,%s"},
    {TraceCbShape::BitAndRegister, "SET\t%s,%s"}, {TraceCbShape::BitAndRegister, "SET\t%s,%s"},
    {TraceCbShape::BitAndRegister, "SET\t%s,%s"}, {TraceCbShape::BitAndRegister, "SET\t%s,%s"},
    {TraceCbShape::BitAndRegister, "SET\t%s,%s"}, {TraceCbShape::BitAndRegister, "SET\t%s,%s"},
};
// clang-format on

// After ED, by the second byte: the 16-bit loads to and from memory carry the address (length 4),
// every other byte has no parts (length 2). A null text marks a byte without an instruction.
enum class TraceEdShape : uint8_t
{
    None,
    DirectAddress,
};

struct TraceEdEntry
{
    TraceEdShape shape;
    const char* text;
};

namespace tracetables
{

struct EdMnemonic
{
    uint8_t opcode;
    const char* text;
};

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

constexpr std::array<TraceEdEntry, 256> MakeEdTable()
{
    std::array<TraceEdEntry, 256> table{};
    for (const EdMnemonic& m : s_edMnemonics)
    {
        const bool direct = m.opcode == 0x43 || m.opcode == 0x4B || m.opcode == 0x53 || m.opcode == 0x5B ||
                            m.opcode == 0x73 || m.opcode == 0x7B;
        table[m.opcode] = {direct ? TraceEdShape::DirectAddress : TraceEdShape::None, m.text};
    }
    return table;
}

} // namespace tracetables

inline constexpr std::array<TraceEdEntry, 256> g_traceEdTable = tracetables::MakeEdTable();

// After DD or FD, by the second byte c, with x the index register's name and d the displacement byte as
// read. The shape fixes the parts and the length; the text is the mnemonic (null where none exists).
enum class TraceIndexShape : uint8_t
{
    Unknown,   // none; length 3
    Name,      // x; length 2
    Bare,      // none; length 2 (ADD ii,ii, whose text names the register)
    Displaced, // x, d; length 3
    StoreReg,  // x, d, the register name of c & 7; length 3
    StoreByte, // x, d, the immediate byte; length 4
    NameWord,  // x, the word; length 4
    WordName,  // the word, x; length 4
    BitOp,     // x, d where the fourth byte names an instruction (g_traceIndexCbTable); length 4
};

struct TraceIndexEntry
{
    TraceIndexShape shape;
    const char* text;
};

namespace tracetables
{

struct IndexMnemonic
{
    uint8_t opcode;
    TraceIndexShape shape;
    const char* text;
};

constexpr TraceIndexShape NM = TraceIndexShape::Name;
constexpr TraceIndexShape DS = TraceIndexShape::Displaced;

constexpr IndexMnemonic s_indexMnemonics[] = {
    {0x09, NM, "ADD\t%s,BC"},
    {0x19, NM, "ADD\t%s,DE"},
    {0x23, NM, "INC\t%s"},
    {0x2B, NM, "DEC\t%s"},
    {0x39, NM, "ADD\t%s,SP"},
    {0xE1, NM, "POP\t%s"},
    {0xE3, NM, "EX\t(SP),%s"},
    {0xE5, NM, "PUSH\t%s"},
    {0xE9, NM, "JP\t(%s)"},
    {0xF9, NM, "LD\tSP,%s"},
    {0x34, DS, "INC\t(%s%+x)"},
    {0x35, DS, "DEC\t(%s%+x)"},
    {0x46, DS, "LD\tB,(%s%+x)"},
    {0x4E, DS, "LD\tC,(%s%+x)"},
    {0x56, DS, "LD\tD,(%s%+x)"},
    {0x5E, DS, "LD\tE,(%s%+x)"},
    {0x66, DS, "LD\tH,(%s%+x)"},
    {0x6E, DS, "LD\tL,(%s%+x)"},
    {0x7E, DS, "LD\tA,(%s%+x)"},
    {0x86, DS, "ADD\tA,(%s%+x)"},
    {0x8E, DS, "ADC\tA,(%s%+x)"},
    {0x96, DS, "SUB\t(%s%+x)"},
    {0x9E, DS, "SBC\tA,(%s%+x)"},
    {0xA6, DS, "AND\t(%s%+x)"},
    {0xAE, DS, "XOR\t(%s%+x)"},
    {0xB6, DS, "OR\t(%s%+x)"},
    {0xBE, DS, "CP\t(%s%+x)"},
    {0x36, TraceIndexShape::StoreByte, "LD\t(%s%+x),%02x"},
    {0x21, TraceIndexShape::NameWord, "LD\t%s,%04x"},
    {0x2A, TraceIndexShape::NameWord, "LD\t%s,(%04x)"},
    {0x22, TraceIndexShape::WordName, "LD\t(%04x),%s"},
    {0xCB, TraceIndexShape::BitOp, ""},
};

// One table for each index register; they differ only in the text of ADD ii,ii, which has no parts.
constexpr std::array<TraceIndexEntry, 256> MakeIndexTable(const char* addToItself)
{
    std::array<TraceIndexEntry, 256> table{};
    for (const IndexMnemonic& m : s_indexMnemonics)
        table[m.opcode] = {m.shape, m.text};
    // LD (ii+d),r; 0x76, the place of HALT, has the shape but no instruction.
    for (int c = 0x70; c <= 0x77; ++c)
        table[c] = {TraceIndexShape::StoreReg, c == 0x76 ? nullptr : "LD\t(%s%+x),%s"};
    table[0x29] = {TraceIndexShape::Bare, addToItself};
    return table;
}

} // namespace tracetables

inline constexpr std::array<TraceIndexEntry, 256> g_traceDdTable = tracetables::MakeIndexTable("ADD\tIX,IX");
inline constexpr std::array<TraceIndexEntry, 256> g_traceFdTable = tracetables::MakeIndexTable("ADD\tIY,IY");

constexpr const std::array<TraceIndexEntry, 256>& TraceIndexTable(uint8_t prefix)
{
    return prefix == 0xDD ? g_traceDdTable : g_traceFdTable;
}

// After DD CB d or FD CB d, by bits 7..3 of the fourth byte op; only the forms on the indexed byte itself
// (op & 7 == 6) exist, and group 6 (SLL) does not. Parts: x and d.
// clang-format off
inline constexpr const char* g_traceIndexCbTable[32] = {
    "RLC\t(%s%+x)",   "RRC\t(%s%+x)",   "RL\t(%s%+x)",    "RR\t(%s%+x)",
    "SLA\t(%s%+x)",   "SRA\t(%s%+x)",   nullptr,          "SRL\t(%s%+x)",
    "BIT\t0,(%s%+x)", "BIT\t1,(%s%+x)", "BIT\t2,(%s%+x)", "BIT\t3,(%s%+x)",
    "BIT\t4,(%s%+x)", "BIT\t5,(%s%+x)", "BIT\t6,(%s%+x)", "BIT\t7,(%s%+x)",
    "RES\t0,(%s%+x)", "RES\t1,(%s%+x)", "RES\t2,(%s%+x)", "RES\t3,(%s%+x)",
    "RES\t4,(%s%+x)", "RES\t5,(%s%+x)", "RES\t6,(%s%+x)", "RES\t7,(%s%+x)",
    "SET\t0,(%s%+x)", "SET\t1,(%s%+x)", "SET\t2,(%s%+x)", "SET\t3,(%s%+x)",
    "SET\t4,(%s%+x)", "SET\t5,(%s%+x)", "SET\t6,(%s%+x)", "SET\t7,(%s%+x)",
};
// clang-format on

// The indexed bit instruction's template, or null where the fourth byte names none.
constexpr const char* TraceIndexCbText(uint8_t op)
{
    return (op & 7) == 6 ? g_traceIndexCbTable[op >> 3] : nullptr;
}
