// The trace table against the Z80 opcode map: templates, their shape and the formatter kinds.
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "trace/trace.h"

namespace
{

// The unprefixed opcode map as the table spells it, one row per high nibble, cells separated by '|'.
// The space stands for the template's tab; the prefix cells are empty.
// clang-format off
const char* const s_opcodeMap[16] = {
    /* 0x */ "NOP|LD BC,|LD (BC),A|INC BC|INC B|DEC B|LD B,|RLCA|"
             "EX AF,AF'|ADD HL,BC|LD A,(BC)|DEC BC|INC C|DEC C|LD C,|RRCA",
    /* 1x */ "DJNZ |LD DE,|LD (DE),A|INC DE|INC D|DEC D|LD D,|RLA|"
             "JR |ADD HL,DE|LD A,(DE)|DEC DE|INC E|DEC E|LD E,|RRA",
    /* 2x */ "JR NZ,|LD HL,|LD (%04x),HL|INC HL|INC H|DEC H|LD H,|DAA|"
             "JR Z,|ADD HL,HL|LD HL,(%04x)|DEC HL|INC L|DEC L|LD L,|CPL",
    /* 3x */ "JR NC,|LD SP,|LD (%04x),A|INC SP|INC (HL)|DEC (HL)|LD (HL),|SCF|"
             "JR C,|ADD HL,SP|LD A,(%04x)|DEC SP|INC A|DEC A|LD A,|CCF",
    /* 4x */ "LD B,B|LD B,C|LD B,D|LD B,E|LD B,H|LD B,L|LD B,(HL)|LD B,A|"
             "LD C,B|LD C,C|LD C,D|LD C,E|LD C,H|LD C,L|LD C,(HL)|LD C,A",
    /* 5x */ "LD D,B|LD D,C|LD D,D|LD D,E|LD D,H|LD D,L|LD D,(HL)|LD D,A|"
             "LD E,B|LD E,C|LD E,D|LD E,E|LD E,H|LD E,L|LD E,(HL)|LD E,A",
    /* 6x */ "LD H,B|LD H,C|LD H,D|LD H,E|LD H,H|LD H,L|LD H,(HL)|LD H,A|"
             "LD L,B|LD L,C|LD L,D|LD L,E|LD L,H|LD L,L|LD L,(HL)|LD L,A",
    /* 7x */ "LD (HL),B|LD (HL),C|LD (HL),D|LD (HL),E|LD (HL),H|LD (HL),L|HALT|LD (HL),A|"
             "LD A,B|LD A,C|LD A,D|LD A,E|LD A,H|LD A,L|LD A,(HL)|LD A,A",
    /* 8x */ "ADD A,B|ADD A,C|ADD A,D|ADD A,E|ADD A,H|ADD A,L|ADD A,(HL)|ADD A,A|"
             "ADC A,B|ADC A,C|ADC A,D|ADC A,E|ADC A,H|ADC A,L|ADC A,(HL)|ADC A,A",
    /* 9x */ "SUB B|SUB C|SUB D|SUB E|SUB H|SUB L|SUB (HL)|SUB A|"
             "SBC A,B|SBC A,C|SBC A,D|SBC A,E|SBC A,H|SBC A,L|SBC A,(HL)|SBC A,A",
    /* Ax */ "AND B|AND C|AND D|AND E|AND H|AND L|AND (HL)|AND A|"
             "XOR B|XOR C|XOR D|XOR E|XOR H|XOR L|XOR (HL)|XOR A",
    /* Bx */ "OR B|OR C|OR D|OR E|OR H|OR L|OR (HL)|OR A|"
             "CP B|CP C|CP D|CP E|CP H|CP L|CP (HL)|CP A",
    /* Cx */ "RET NZ|POP BC|JP NZ,|JP |CALL NZ,|PUSH BC|ADD A,|RST 0|"
             "RET Z|RET|JP Z,||CALL Z,|CALL |ADC A,|RST 8",
    /* Dx */ "RET NC|POP DE|JP NC,|OUT (%02x),A|CALL NC,|PUSH DE|SUB |RST 10|"
             "RET C|EXX|JP C,|IN A,(%02x)|CALL C,||SBC A,|RST 18",
    /* Ex */ "RET PO|POP HL|JP PO,|EX (SP),HL|CALL PO,|PUSH HL|AND |RST 20|"
             "RET PE|JP (HL)|JP PE,|EX DE,HL|CALL PE,||XOR |RST 28",
    /* Fx */ "RET P|POP AF|JP P,|DI|CALL P,|PUSH AF|OR |RST 30|"
             "RET M|LD SP,HL|JP M,|EI|CALL M,||CP |RST 38",
};
// clang-format on

std::vector<std::string> SplitCells(const std::string& row)
{
    // Starts with one empty cell and opens another at each bar, so 15 bars make 16 cells and two
    // bars in a row leave an empty one. That keeps the prefix opcodes in place: the empty cell in
    // row Cx sits at index 11, which is 0xCB.
    std::vector<std::string> cells(1);
    for (char ch : row)
    {
        if (ch == '|')
            cells.emplace_back();
        else
            cells.back() += ch;
    }
    return cells;
}

std::string Hex(int opcode)
{
    // Expects 0 to 255, as each half of the value indexes the 16 digits: 0xCB takes digits 12 and
    // 11.
    static const char digits[] = "0123456789ABCDEF";
    return std::string("opcode 0x") + digits[opcode >> 4] + digits[opcode & 15];
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    // The search resumes one character after each match, so overlapping matches would count as
    // well. None of the strings looked for here can overlap itself.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(TraceTable, TemplatesMatchTheOpcodeMap)
{
    for (int high = 0; high < 16; ++high)
    {
        const std::vector<std::string> cells = SplitCells(s_opcodeMap[high]);
        // Stops the test on a row with a missing or extra bar; otherwise cells[low] could run past
        // the end, or every later cell would be compared with the wrong opcode.
        ASSERT_EQ(cells.size(), 16u) << "row " << high;
        for (int low = 0; low < 16; ++low)
        {
            const int opcode = high * 16 + low;
            SCOPED_TRACE(Hex(opcode));
            std::string expected = cells[low];
            // The map is written with spaces to stay readable, while the table separates mnemonic
            // and operands by a tab: "LD BC," is compared as LD, tab, BC and the comma.
            std::replace(expected.begin(), expected.end(), ' ', '\t');
            // A null pointer has to end the test here, as the comparison below reads the text as a
            // C string.
            ASSERT_NE(g_traceTable[opcode].text, nullptr);
            EXPECT_EQ(g_traceTable[opcode].text, expected);
        }
    }
}

// Derives the shape each template must have from its kind alone, without the opcode map, so a slip
// made in both the table and the map can still be noticed.
TEST(TraceTable, OneTabExactlyWhenTheInstructionHasOperands)
{
    for (int opcode = 0; opcode < 256; ++opcode)
    {
        SCOPED_TRACE(Hex(opcode));
        const TraceKind kind = g_traceTable[opcode].kind;
        const std::string text = g_traceTable[opcode].text;
        const bool prefix =
            kind == TraceKind::PrefixCB || kind == TraceKind::PrefixED || kind == TraceKind::PrefixIndex;
        if (prefix)
        {
            EXPECT_EQ(text, "");
            // The remaining rules do not apply to an empty template: it has no mnemonic, and
            // text.back() needs at least one character.
            continue;
        }
        const size_t tab = text.find('\t');
        // Without a tab the position is npos, and substr then takes the whole text, as for HALT.
        const std::string mnemonic = text.substr(0, tab);
        EXPECT_FALSE(mnemonic.empty());
        EXPECT_TRUE(std::all_of(mnemonic.begin(), mnemonic.end(), [](char ch) { return std::isupper(ch); }))
            << mnemonic;
        // With spaces ruled out, the tab is the only separator, so a space typed in its place is
        // caught here.
        EXPECT_EQ(text.find(' '), std::string::npos);
        EXPECT_LE(Count(text, "\t"), 1);

        // A formatter that supplies a value needs the tab in front of the operand field.
        const std::string operands = tab == std::string::npos ? std::string() : text.substr(tab + 1);
        // Two reasons call for a tab: a value supplied while tracing, or operands spelled out in
        // the template. DJNZ has nothing after its tab but is of kind Relative, RST 28 is Plain
        // but has an operand, and RET has neither and so no tab.
        const bool suppliesValue = kind != TraceKind::Plain;
        EXPECT_EQ(tab != std::string::npos, suppliesValue || !operands.empty());

        // Immediate values and jump targets follow the template, which ends where they go.
        const bool valueFollows = kind == TraceKind::ImmediateByte || kind == TraceKind::ImmediateWord ||
                                  kind == TraceKind::Relative;
        // A value is appended right behind the template, so it must end in the tab, as JP does, or
        // in a comma, as JP NZ, does. LD (%04x),A ends in a register and takes its value inside.
        const bool endsOpen = text.back() == '\t' || text.back() == ',';
        EXPECT_EQ(endsOpen, valueFollows) << text;

        // Ports and direct addresses stand in their parentheses as placeholders; nothing else does.
        const int ports = kind == TraceKind::Port ? 1 : 0;
        const int addresses = kind == TraceKind::DirectAddress ? 1 : 0;
        // Counting the bare percent sign as well catches a placeholder of another form or outside
        // parentheses. OUT (%02x),A has one sign and one port match; with a second marker the sign
        // count would no longer agree.
        EXPECT_EQ(Count(text, "%"), ports + addresses) << text;
        EXPECT_EQ(Count(text, "(%02x)"), ports) << text;
        EXPECT_EQ(Count(text, "(%04x)"), addresses) << text;
    }
}

TEST(TraceTable, KindsFollowTheOperandsOfEachOpcode)
{
    // Lists only the opcodes whose kind is not Plain. An opcode belongs in one list: if it stood
    // in two, the later kind in the map's order would win without notice.
    const std::map<TraceKind, std::vector<int>> lists = {
        {TraceKind::ImmediateByte,
         {0x06, 0x0E, 0x16, 0x1E, 0x26, 0x2E, 0x36, 0x3E, 0xC6, 0xCE, 0xD6, 0xDE, 0xE6, 0xEE, 0xF6, 0xFE}},
        {TraceKind::Port, {0xD3, 0xDB}},
        {TraceKind::Relative, {0x10, 0x18, 0x20, 0x28, 0x30, 0x38}},
        {TraceKind::ImmediateWord, {0x01, 0x11, 0x21, 0x31, 0xC2, 0xC3, 0xC4, 0xCA, 0xCC, 0xCD, 0xD2,
                                    0xD4, 0xDA, 0xDC, 0xE2, 0xE4, 0xEA, 0xEC, 0xF2, 0xF4, 0xFA, 0xFC}},
        {TraceKind::DirectAddress, {0x22, 0x2A, 0x32, 0x3A}},
        {TraceKind::PrefixCB, {0xCB}},
        {TraceKind::PrefixED, {0xED}},
        {TraceKind::PrefixIndex, {0xDD, 0xFD}},
    };
    TraceKind expected[256];
    // Everything starts as Plain, so an opcode left out of the lists is still checked, and a table
    // entry with another kind fails.
    std::fill(std::begin(expected), std::end(expected), TraceKind::Plain);
    for (const auto& [kind, opcodes] : lists)
        for (int opcode : opcodes)
            expected[opcode] = kind;

    int plain = 0;
    for (int opcode = 0; opcode < 256; ++opcode)
    {
        SCOPED_TRACE(Hex(opcode));
        EXPECT_EQ(g_traceTable[opcode].kind, expected[opcode]);
        // The comparison adds 1 when true and 0 when false.
        plain += g_traceTable[opcode].kind == TraceKind::Plain;
    }
    // The lists hold 16 + 2 + 6 + 22 + 4 + 1 + 1 + 2 = 54 opcodes, which leaves 256 - 54 = 202.
    // The fixed number also guards the lists: moving an opcode into or out of them together with
    // the table means changing it here too.
    EXPECT_EQ(plain, 202);
}
