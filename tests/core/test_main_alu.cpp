// The main table's arithmetic, logic, increments, 16-bit addition, rotates of A, DAA and the carry flag.
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/alu.h"
#include "core/flags.h"
#include "tests/core/core_test_util.h"
#include "tests/core/test_machine.h"

namespace
{
using coretest::Bus;
using coretest::Execute;
using coretest::REG_NAMES;
using coretest::Registers;
using coretest::RegOf;

// Returns a copy that no longer follows the machine, so a test can take it before the run, edit
// the fields it expects to change and compare the rest as untouched.
Registers Capture(const z80& m)
{
    return Registers::Of(m);
}

// A machine with a distinct value in every register, HL = 0x4044, PC at 0x1000 and SP at 0x8000.
std::unique_ptr<CTestMachine> MakeMachine()
{
    // F is not set here, so a test whose result depends on the incoming flags sets it itself. The
    // object goes on the heap because its two 64 Ki-entry arrays make it large.
    auto m = std::make_unique<CTestMachine>();
    m->A = 0x0A, m->B = 0x0B, m->C = 0x0C, m->D = 0x0D, m->E = 0x0E, m->H = 0x40, m->L = 0x44;
    m->IX = 0x1111, m->IY = 0x2222, m->SP = 0x8000, m->PC = 0x1000;
    m->A_ = 0xA1, m->F_ = 0x5A;
    return m;
}

// Gives at least two upper-case digits, so 5 becomes "05". Callers with a 16-bit value pass its
// halves one at a time.
std::string Hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// A one-instruction case on A and F alone: everything else must stay as it was.
struct AccumulatorCase
{
    const char* name;
    std::vector<uint8_t> code;
    uint8_t a;
    // The whole of F before the instruction; wantF is likewise the whole of F after it, so kept
    // bits, including 3 and 5, must be listed there too.
    uint32_t f;
    uint8_t wantA;
    uint32_t wantF;
};

// Runs each case on a fresh machine, with its code at 0x1000. One T-state count serves the whole
// list, so a list may only hold instructions of equal length in time: 7 for the immediate forms, 4
// for the one-byte ones.
void RunAccumulatorCases(const std::vector<AccumulatorCase>& cases, int32_t tstates)
{
    for (const AccumulatorCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto m = MakeMachine();
        m->A = c.a;
        m->F = c.f;
        // Taken after A and F are loaded and before the run; only A, PC and F are then adjusted,
        // so a change to another captured register fails the comparison.
        Registers want = Capture(*m);
        want.A = c.wantA;
        want.PC = uint16_t(0x1000 + c.code.size());
        EXPECT_EQ(Execute(*m, c.code), tstates);
        EXPECT_EQ(coretest::FlagLetters(m->F), coretest::FlagLetters(c.wantF));
        // The flags were compared as letters just above; copying them keeps a flag error from
        // being reported a second time as a register difference.
        want.F = m->F;
        EXPECT_EQ(Capture(*m), want);
        // One bus access per code byte: the opcode fetch and, for an immediate form, the operand
        // read. An extra memory access would make the log longer.
        EXPECT_EQ(m->log.size(), c.code.size());
    }
}

// ---------------------------------------------------------------------------------------------------------
// 8-bit arithmetic and logic.

CORE_LOOP_SUITE(MainAlu);

TYPED_TEST(MainAlu, WorkedExamples)
{
    // In the first case 7F+01 gives 80: F+1 carries out of bit 3 (H), two positive operands give a
    // negative result (P/V), and bit 7 is set (S) without a carry out. The logic cases start from
    // F=D7, every flag but bits 3 and 5, to show which flags get cleared. There P/V is parity: 03
    // has two ones and sets it, 01 has one and does not.
    const std::vector<AccumulatorCase> cases = {
        {"ADD A,n 7F+01 overflows into the sign", {0xC6, 0x01}, 0x7F, 0x00, 0x80, FLAG_S | FLAG_H | FLAG_PV},
        {"ADD A,n 80+80 carries and overflows to zero",
         {0xC6, 0x80},
         0x80,
         0x00,
         0x00,
         FLAG_Z | FLAG_PV | FLAG_C},
        {"ADC A,n 0F+00+1 half carries", {0xCE, 0x00}, 0x0F, FLAG_C, 0x10, FLAG_H},
        {"ADC A,n FF+00+1 wraps to zero", {0xCE, 0x00}, 0xFF, FLAG_C, 0x00, FLAG_Z | FLAG_H | FLAG_C},
        {"SUB n 00-01 borrows", {0xD6, 0x01}, 0x00, 0x00, 0xFF, FLAG_S | FLAG_H | FLAG_N | FLAG_C},
        {"SBC A,n 80-00-1 overflows", {0xDE, 0x00}, 0x80, FLAG_C, 0x7F, FLAG_H | FLAG_PV | FLAG_N},
        {"SBC A,n 10-00-1 borrows from the high digit", {0xDE, 0x00}, 0x10, FLAG_C, 0x0F, FLAG_H | FLAG_N},
        {"CP n equal", {0xFE, 0x40}, 0x40, 0x00, 0x40, FLAG_Z | FLAG_N},
        {"CP n greater operand", {0xFE, 0x20}, 0x10, 0x00, 0x10, FLAG_S | FLAG_N | FLAG_C},
        {"CP n overflow", {0xFE, 0x01}, 0x80, 0x00, 0x80, FLAG_H | FLAG_PV | FLAG_N},
        {"AND n to zero clears C and N", {0xE6, 0x0F}, 0xF0, 0xD7, 0x00, FLAG_Z | FLAG_H | FLAG_PV},
        {"XOR n clears H", {0xEE, 0x0F}, 0xFF, 0xD7, 0xF0, FLAG_S | FLAG_PV},
        {"OR n odd parity", {0xF6, 0x02}, 0x01, 0xD7, 0x03, FLAG_PV},
        {"OR n odd parity clears P/V", {0xF6, 0x00}, 0x01, 0xD7, 0x01, 0},
    };
    RunAccumulatorCases(cases, 7);
}

TYPED_TEST(MainAlu, AccumulatorAsOperand)
{
    // Both operands are A, so 88+88 = 110 leaves 10 with C, H from 8+8, and P/V because two
    // negatives gave a positive. SBC A,A depends on the carry alone: FF with it, 00 without it.
    const std::vector<AccumulatorCase> cases = {
        {"ADD A,A 44", {0x87}, 0x44, 0x00, 0x88, FLAG_S | FLAG_PV},
        {"ADD A,A 88", {0x87}, 0x88, 0x00, 0x10, FLAG_H | FLAG_PV | FLAG_C},
        {"ADC A,A 80 with carry", {0x8F}, 0x80, FLAG_C, 0x01, FLAG_PV | FLAG_C},
        {"SUB A", {0x97}, 0x5A, 0xD7, 0x00, FLAG_Z | FLAG_N},
        {"SBC A,A with carry", {0x9F}, 0x5A, FLAG_C, 0xFF, FLAG_S | FLAG_H | FLAG_N | FLAG_C},
        {"SBC A,A without carry", {0x9F}, 0x5A, 0xD6, 0x00, FLAG_Z | FLAG_N},
        {"AND A", {0xA7}, 0x5A, 0xD7, 0x5A, FLAG_H | FLAG_PV},
        {"XOR A", {0xAF}, 0x5A, 0xD7, 0x00, FLAG_Z | FLAG_PV},
        {"OR A", {0xB7}, 0x81, 0xD7, 0x81, FLAG_S | FLAG_PV},
        {"CP A", {0xBF}, 0x5A, 0xD7, 0x5A, FLAG_Z | FLAG_N},
    };
    RunAccumulatorCases(cases, 4);
}

// Every opcode of the group applies its own operation to its own operand: registers, (HL) and the
// immediate byte, each against the helper that the flag sweep verifies.
TYPED_TEST(MainAlu, EveryOpcodeUsesItsOperationAndOperand)
{
    // The order is that of opcode bits 3 to 5 and also the operation number handed to Alu8, so the
    // entries cannot be reordered.
    const char* const ops[8] = {"ADD", "ADC", "SUB", "SBC", "AND", "XOR", "OR", "CP"};
    // Values on both sides of the half-carry and sign boundaries, plus zero, all ones and a BCD
    // extreme. With four values of F this makes 256 runs for each opcode.
    const uint8_t samples[] = {0x00, 0x01, 0x0F, 0x10, 0x7F, 0x80, 0x99, 0xFF};
    for (int op = 0; op < 8; ++op)
        for (int source = 0; source < 9; ++source) // 8 stands for the immediate form
        {
            const bool immediate = source == 8;
            // Operation 3 with source 1 gives 0x80 + 24 + 1 = 0x99, SBC A,C; its immediate form is
            // 0xC6 + 24 = 0xDE.
            const uint8_t opcode = immediate ? uint8_t(0xC6 + 8 * op) : uint8_t(0x80 + 8 * op + source);
            SCOPED_TRACE(std::string(ops[op]) + " " + (immediate ? "n" : REG_NAMES[source]));
            for (uint8_t a : samples)
                for (uint8_t v : samples)
                    for (uint32_t f : {0x00u, 0x01u, 0xD6u, 0xD7u})
                    {
                        auto m = MakeMachine();
                        m->A = a;
                        m->F = f;
                        std::vector<uint8_t> code = {opcode};
                        std::string bus = "f1000:" + Hex(opcode);
                        // Source 7 is A itself, so its operand becomes `a` and the loop over v
                        // merely repeats the same case.
                        uint8_t operand = v;
                        if (immediate)
                            code.push_back(v), bus += " r1001:" + Hex(v);
                        else if (source == 6)
                            m->memory[0x4044] = v, bus += " r4044:" + Hex(v);
                        else if (source == 7)
                            operand = a;
                        else
                            RegOf(*m, source) = v;
                        // Captured only once the operand is in place, so a source register counts
                        // as state that the instruction must leave alone.
                        Registers want = Capture(*m);
                        const AluResult8 r = Alu8(op, a, operand, f);
                        // This also holds for CP, which requires Alu8 to hand back the old A there
                        // and not the difference.
                        want.A = r.value;
                        want.F = r.flags;
                        want.PC = uint16_t(0x1000 + code.size());
                        const int32_t tstates = Execute(*m, code);
                        // A plain comparison instead of EXPECT macros: the long message is put
                        // together only for a mismatch, not for each of the thousands of
                        // combinations.
                        if (Capture(*m) == want && tstates == (source == 6 || immediate ? 7 : 4) &&
                            Bus(m->log) == bus)
                            continue;
                        ADD_FAILURE()
                            << "A=" << Hex(a) << " operand=" << Hex(operand)
                            << " F=" << coretest::FlagLetters(f) << ": got "
                            << testing::PrintToString(Capture(*m)) << " in " << tstates << " T-states, bus "
                            << Bus(m->log) << "; want " << testing::PrintToString(want) << ", bus " << bus;
                        // Ends the test at the first mismatch, since one wrong opcode could
                        // otherwise produce hundreds of similar failures.
                        return;
                    }
        }
}

// ---------------------------------------------------------------------------------------------------------
// 8-bit increment and decrement.

CORE_LOOP_SUITE(MainIncDec);

TYPED_TEST(MainIncDec, RegistersKeepCarryAndBits3And5)
{
    struct Case
    {
        const char* name;
        bool inc;
        uint8_t before, after;
        uint32_t flags; // besides C and bits 3 and 5, which keep their values
    };
    // P/V marks signed overflow here, not parity: it is set only for 7F to 80 on INC and 80 to 7F
    // on DEC. DEC sets N, INC clears it.
    const Case cases[] = {
        {"INC FF wraps to zero", true, 0xFF, 0x00, FLAG_Z | FLAG_H},
        {"INC 7F overflows", true, 0x7F, 0x80, FLAG_S | FLAG_H | FLAG_PV},
        {"INC 0F half carries", true, 0x0F, 0x10, FLAG_H},
        {"INC 80", true, 0x80, 0x81, FLAG_S},
        {"DEC 80 overflows", false, 0x80, 0x7F, FLAG_H | FLAG_PV | FLAG_N},
        {"DEC 01 to zero", false, 0x01, 0x00, FLAG_Z | FLAG_N},
        {"DEC 00 wraps", false, 0x00, 0xFF, FLAG_S | FLAG_H | FLAG_N},
        {"DEC 11", false, 0x11, 0x10, FLAG_N},
    };
    for (const Case& c : cases)
        for (int r = 0; r < 8; ++r)
            for (uint32_t f : {0x00u, 0xFFu})
            {
                // Index 6 is the (HL) form, which takes 11 T-states and uses the bus; it has its
                // own test below.
                if (r == 6)
                    continue;
                SCOPED_TRACE(std::string(c.name) + " in " + REG_NAMES[r] + " F=" + coretest::FlagLetters(f));
                auto m = MakeMachine();
                m->F = f;
                RegOf(*m, r) = c.before;
                Registers want = Capture(*m);
                RegOf(want, r) = c.after;
                want.PC = 0x1001;
                // The register number sits in bits 3 to 5: INC A, with r = 7, is 0x04 + 56 = 0x3C,
                // and DEC A is 0x3D.
                EXPECT_EQ(Execute(*m, {uint8_t((c.inc ? 0x04 : 0x05) + 8 * r)}), 4);
                // For INC of FF with F=FF the expected value is Z and H (50) plus the kept C and
                // bits 3 and 5 (29), so 79. Starting from both 00 and FF shows that kept bits
                // survive and the others are really rewritten.
                EXPECT_EQ(coretest::FlagLetters(m->F),
                          coretest::FlagLetters(c.flags | (f & (FLAG_C | FLAGS_UNCOMPUTED))));
                want.F = m->F;
                EXPECT_EQ(Capture(*m), want);
            }
}

// INC (HL) and DEC (HL) read the byte, read it again and write it changed, then read it back once for
// each of P/V, S and Z. On read-only memory the byte stays as it was: H describes the changed value,
// S, Z and P/V the unchanged byte.
TYPED_TEST(MainIncDec, MemoryAtHLReadsWritesAndReadsBack)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint8_t before;
        bool readOnly;
        // What memory holds afterwards, which is also what the three read-backs return. On
        // read-only memory it equals `before`, not the value written.
        uint8_t after;
        uint32_t flags;
    };
    // In "INC 7F read-only" the write of 80 is dropped. H is still set by the step from 7F to 80,
    // but the read-backs see 7F, so S and P/V stay clear. "INC 80 read-only" reads back 80, the
    // value that means overflow after INC, and so sets P/V although 81 was written.
    const Case cases[] = {
        {"INC 7F", 0x34, 0x7F, false, 0x80, FLAG_S | FLAG_H | FLAG_PV},
        {"INC FF", 0x34, 0xFF, false, 0x00, FLAG_Z | FLAG_H},
        {"DEC 01", 0x35, 0x01, false, 0x00, FLAG_Z | FLAG_N},
        {"DEC 80", 0x35, 0x80, false, 0x7F, FLAG_H | FLAG_PV | FLAG_N},
        {"INC 7F read-only", 0x34, 0x7F, true, 0x7F, FLAG_H},
        {"INC 80 read-only", 0x34, 0x80, true, 0x80, FLAG_S | FLAG_PV},
        {"INC 00 read-only", 0x34, 0x00, true, 0x00, FLAG_Z},
        {"DEC 80 read-only", 0x35, 0x80, true, 0x80, FLAG_S | FLAG_H | FLAG_N},
        {"DEC 7F read-only", 0x35, 0x7F, true, 0x7F, FLAG_PV | FLAG_N},
    };
    for (const Case& c : cases)
        for (uint32_t f : {0x00u, 0xFFu})
        {
            SCOPED_TRACE(std::string(c.name) + " F=" + coretest::FlagLetters(f));
            auto m = MakeMachine();
            m->F = f;
            m->memory[0x4044] = c.before;
            if (c.readOnly)
                m->SetReadOnly(0x4044, 0x4044);
            Registers want = Capture(*m);
            want.PC = 0x1001;
            EXPECT_EQ(Execute(*m, {c.opcode}), 11);
            EXPECT_EQ(m->memory[0x4044], c.after);
            EXPECT_EQ(coretest::FlagLetters(m->F),
                      coretest::FlagLetters(c.flags | (f & (FLAG_C | FLAGS_UNCOMPUTED))));
            want.F = m->F;
            EXPECT_EQ(Capture(*m), want);
            // The value put on the bus is worked out from `before`, because WriteByte logs the
            // attempted write even when the address is read-only.
            const std::string v = Hex(c.before), w = Hex(uint8_t(c.before + (c.opcode == 0x34 ? 1 : -1)));
            const std::string back = Hex(c.after);
            // Seven accesses in a fixed order. Merging the two reads before the write, or the
            // three after it, would leave memory and flags the same on plain RAM but fail here.
            EXPECT_EQ(Bus(m->log), "f1000:" + Hex(c.opcode) + " r4044:" + v + " r4044:" + v + " w4044:" + w +
                                       " r4044:" + back + " r4044:" + back + " r4044:" + back);
        }
}

// A bus whose byte at one address answers a scripted sequence of reads, so that each read of INC (HL)
// and DEC (HL) can be told apart by the flag it feeds.
class CScriptedMachine : public CTestMachine
{
public:
    uint16_t scriptAddress = 0;
    // Answers are handed out one per read, in order; what is written to the address does not
    // affect them.
    std::vector<uint8_t> script;

    uint8_t ReadByte(uint16_t address, int kind) override
    {
        // Fetches, other addresses and reads beyond the end of the script fall through to RAM. The
        // trace step's reads are BUS_READ too, so the scripted address must lie outside the
        // instruction's own bytes or they would use up answers.
        if (kind != BUS_READ || address != scriptAddress || m_nNext >= script.size())
            return CTestMachine::ReadByte(address, kind);
        const uint8_t value = script[m_nNext++];
        // The base class is bypassed on this path, so the access has to be logged here for the
        // read count in the test to come out right.
        log.push_back({kind, address, value});
        return value;
    }

private:
    size_t m_nNext = 0;
};

TYPED_TEST(MainIncDec, EachReadOfMemoryAtHLFeedsItsOwnFlag)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        std::vector<uint8_t> reads; // for H, for the write, then for P/V, S and Z
        uint8_t written;
        uint32_t flags;
    };
    // For INC, 0F sets H because F+1 carries, 20 is what gets incremented and written as 21, 80
    // sets P/V, 00 leaves S clear and 7F leaves Z clear. Feeding any flag from another read would
    // change the result. DEC gives the read-backs values that set all three flags.
    const Case cases[] = {
        {"INC (HL)", 0x34, {0x0F, 0x20, 0x80, 0x00, 0x7F}, 0x21, FLAG_H | FLAG_PV},
        {"DEC (HL)", 0x35, {0x10, 0x33, 0x7F, 0x80, 0x00}, 0x32, FLAG_S | FLAG_Z | FLAG_H | FLAG_PV | FLAG_N},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The script position is private and never rewound, so each case needs its own machine.
        CScriptedMachine m;
        m.PC = 0x1000;
        m.SetHL(0x4044);
        m.scriptAddress = 0x4044;
        m.script = c.reads;
        EXPECT_EQ(m.Step({c.opcode}), 11);
        EXPECT_EQ(coretest::FlagLetters(m.F), coretest::FlagLetters(c.flags));
        EXPECT_EQ(m.memory[0x4044], c.written);
        // Five reads mean that the whole script was used and nothing was read beyond it; the trace
        // step's reads are not counted, as they have been moved to traceLog.
        EXPECT_EQ(m.AccessesOfKind(BusAccess::Read).size(), 5u);
    }
}

// ---------------------------------------------------------------------------------------------------------
// 16-bit increment, decrement and addition.

CORE_LOOP_SUITE(MainArith16);

TYPED_TEST(MainArith16, IncDecPairsCarryBetweenHalvesAndKeepFlags)
{
    struct Case
    {
        uint16_t before, after;
    };
    const Case incs[] = {{0x00FF, 0x0100}, {0xFFFF, 0x0000}, {0x1234, 0x1235}};
    // Must have as many entries as `incs`: the loop chooses between the two with ?:, which yields
    // an array to iterate over only when both have the same type.
    const Case decs[] = {{0x0100, 0x00FF}, {0x0000, 0xFFFF}, {0x1234, 0x1233}};
    const char* const pairs[4] = {"BC", "DE", "HL", "SP"};
    auto setPair = [](CTestMachine& m, int p, uint16_t v) {
        if (p == 0)
            m.SetBC(v);
        else if (p == 1)
            m.SetDE(v);
        else if (p == 2)
            m.SetHL(v);
        else
            m.SP = v;
    };
    for (int p = 0; p < 4; ++p)
        for (bool inc : {true, false})
            for (const Case& c : inc ? incs : decs)
                for (uint32_t f : {0x00u, 0xFFu})
                {
                    SCOPED_TRACE(std::string(inc ? "INC " : "DEC ") + pairs[p] + " " + Hex(c.before >> 8) +
                                 Hex(c.before & 0xFF) + " F=" + coretest::FlagLetters(f));
                    auto m = MakeMachine();
                    m->F = f;
                    setPair(*m, p, c.before);
                    // The expected state comes from a second machine set up the same way, so that
                    // setPair can place the result as well as the input.
                    auto expected = MakeMachine();
                    expected->F = f;
                    setPair(*expected, p, c.after);
                    expected->PC = 0x1001;
                    // The pair number sits in bits 4 and 5: INC SP, with p = 3, is 0x03 + 48 =
                    // 0x33, and DEC SP is 0x3B.
                    EXPECT_EQ(Execute(*m, {uint8_t((inc ? 0x03 : 0x0B) + 16 * p)}), 6);
                    EXPECT_EQ(Capture(*m), Capture(*expected));
                    EXPECT_EQ(m->log.size(), 1u);
                }
}

TYPED_TEST(MainArith16, AddHL)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint16_t hl, operand;
        uint32_t f;
        uint16_t result;
        uint32_t wantF;
    };
    // H is the carry out of bit 11. 00FF+0001 carries only from the low byte, so H ends clear,
    // while in 0EFF+0101 the high bytes make 0F and the low byte's carry takes them to 10, which
    // sets it. S, Z and P/V keep their old values even when the result is 0000 or 8000.
    const Case cases[] = {
        {"ADD HL,DE carries from bit 11", 0x19, 0x0FFF, 0x0001, FLAG_S | FLAG_Z | FLAG_PV, 0x1000,
         FLAG_S | FLAG_Z | FLAG_PV | FLAG_H},
        {"ADD HL,HL 8000 carries out, Z unchanged", 0x29, 0x8000, 0x8000, 0x00, 0x0000, FLAG_C},
        {"ADD HL,HL keeps Z set", 0x29, 0x8000, 0x8000, FLAG_Z, 0x0000, FLAG_Z | FLAG_C},
        {"ADD HL,BC low carry alone sets no H", 0x09, 0x00FF, 0x0001, FLAG_H | FLAG_N | FLAG_C, 0x0100, 0},
        {"ADD HL,BC low carry completes the half carry", 0x09, 0x0EFF, 0x0101, 0x00, 0x1000, FLAG_H},
        {"ADD HL,DE into the sign leaves S alone", 0x19, 0x7FFF, 0x0001, 0x00, 0x8000, FLAG_H},
        {"ADD HL,SP wraps", 0x39, 0xFFFF, 0x0001, FLAGS_UNCOMPUTED, 0x0000,
         FLAGS_UNCOMPUTED | FLAG_H | FLAG_C},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto m = MakeMachine();
        m->F = c.f;
        m->SetHL(c.hl);
        // Opcode 0x29 needs no branch: its operand is HL, already loaded, and `operand` in those
        // rows just repeats it.
        if (c.opcode == 0x09)
            m->SetBC(c.operand);
        else if (c.opcode == 0x19)
            m->SetDE(c.operand);
        else if (c.opcode == 0x39)
            m->SP = c.operand;
        Registers want = Capture(*m);
        want.H = uint8_t(c.result >> 8), want.L = uint8_t(c.result);
        want.PC = 0x1001;
        EXPECT_EQ(Execute(*m, {c.opcode}), 11);
        EXPECT_EQ(coretest::FlagLetters(m->F), coretest::FlagLetters(c.wantF));
        want.F = m->F;
        EXPECT_EQ(Capture(*m), want);
        EXPECT_EQ(m->log.size(), 1u);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Rotates of A, CPL, SCF, CCF.

TYPED_TEST(MainAlu, RotatesOfA)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint8_t a;
        bool carry;
        uint8_t result;
        bool carryOut;
    };
    // RLCA and RRCA copy the bit that falls out to both C and the other end, so 81 becomes 03 and
    // the incoming carry has no effect. RLA and RRA rotate through C: 80 without carry becomes 00,
    // and 01 with carry becomes 03.
    const Case cases[] = {
        {"RLCA 81", 0x07, 0x81, false, 0x03, true}, {"RLCA 40 with carry", 0x07, 0x40, true, 0x80, false},
        {"RRCA 81", 0x0F, 0x81, false, 0xC0, true}, {"RRCA 02 with carry", 0x0F, 0x02, true, 0x01, false},
        {"RLA 80", 0x17, 0x80, false, 0x00, true},  {"RLA 01 with carry", 0x17, 0x01, true, 0x03, false},
        {"RRA 01", 0x1F, 0x01, false, 0x00, true},  {"RRA 80 with carry", 0x1F, 0x80, true, 0xC0, false},
    };
    // S, Z and P/V stay, H and N are cleared, and the result never sets Z.
    for (const Case& c : cases)
        for (uint32_t others : {0x00u, 0xFEu})
        {
            SCOPED_TRACE(std::string(c.name) + " F=" + coretest::FlagLetters(others));
            const uint32_t f = others | (c.carry ? FLAG_C : 0);
            const uint32_t wantF =
                (others & (FLAG_S | FLAG_Z | FLAG_PV | FLAGS_UNCOMPUTED)) | (c.carryOut ? FLAG_C : 0);
            // Passed as a list of one because the flags depend on `others`. RLA of 80 with
            // others=FE starts from F=FE and must end at ED: H and N gone, C set, the rest kept.
            RunAccumulatorCases({{c.name, {c.opcode}, c.a, f, c.result, wantF}}, 4);
        }
}

TYPED_TEST(MainAlu, ComplementAndCarryFlag)
{
    const uint32_t all = FLAG_S | FLAG_Z | FLAG_H | FLAG_PV | FLAG_N | FLAG_C | FLAGS_UNCOMPUTED;
    // CCF moves the old carry into H before inverting it, so H ends set only in the case that
    // starts with C. SCF on A=5A, which has bit 3 set, must still leave bit 3 of F clear: the bit
    // comes from the old F, not from A.
    const std::vector<AccumulatorCase> cases = {
        {"CPL", {0x2F}, 0x5A, 0x00, 0xA5, FLAG_H | FLAG_N},
        {"CPL keeps the rest", {0x2F}, 0x00, all & ~(FLAG_H | FLAG_N), 0xFF, all},
        {"SCF", {0x37}, 0x5A, FLAG_H | FLAG_N, 0x5A, FLAG_C},
        {"SCF keeps the rest", {0x37}, 0x5A, all & ~FLAG_C, 0x5A, all & ~(FLAG_H | FLAG_N)},
        {"CCF with carry", {0x3F}, 0x5A, FLAG_C | FLAG_N, 0x5A, FLAG_H},
        {"CCF without carry", {0x3F}, 0x5A, all & ~FLAG_C, 0x5A, all & ~(FLAG_H | FLAG_N)},
    };
    RunAccumulatorCases(cases, 4);
}

// ---------------------------------------------------------------------------------------------------------
// DAA.

CORE_LOOP_SUITE(MainDaa);

TYPED_TEST(MainDaa, WorkedExamples)
{
    // Each case starts from the binary result and flags of the sum or difference it names. 61+99
    // leaves FA: both digits need correcting, FA+66 = 160, so A=60 with C. 99+99 leaves 32 with H
    // and C, and these flags alone call for the 66 that makes 98. 9A with only N set loses 06 from
    // the low digit, and the high digit stays.
    const std::vector<AccumulatorCase> cases = {
        {"after 15+27", {0x27}, 0x3C, 0x00, 0x42, FLAG_H | FLAG_PV},
        {"after 61+99", {0x27}, 0xFA, 0x00, 0x60, FLAG_H | FLAG_PV | FLAG_C},
        {"after 99+99", {0x27}, 0x32, FLAG_H | FLAG_C, 0x98, FLAG_S | FLAG_C},
        {"after 42-15", {0x27}, 0x2D, FLAG_H | FLAG_N, 0x27, FLAG_PV | FLAG_N},
        {"9A after a subtraction stays 94 without borrow", {0x27}, 0x9A, FLAG_N, 0x94, FLAG_S | FLAG_N},
        {"keeps bits 3 and 5", {0x27}, 0x00, FLAGS_UNCOMPUTED, 0x00, FLAGS_UNCOMPUTED | FLAG_Z | FLAG_PV},
    };
    RunAccumulatorCases(cases, 4);
}

// Packs 0 to 99 as two decimal digits, so 42 becomes 0x42. Callers must bring n into that range
// first.
uint8_t Bcd(int n)
{
    return uint8_t((n / 10) << 4 | (n % 10));
}

// Every sum and difference of two two-digit BCD bytes, with and without carry in, comes out of DAA as
// the correct BCD result with C as the decimal carry or borrow.
TYPED_TEST(MainDaa, CorrectsEveryBcdSumAndDifference)
{
    struct Form
    {
        const char* name;
        uint8_t opcode;
        bool subtract;
        int carry;
    };
    // ADD and SUB ignore the incoming carry and appear once; ADC and SBC appear with it clear and
    // set. Six forms of 10,000 pairs make 60,000 runs.
    const Form forms[] = {
        {"ADD", 0xC6, false, 0}, {"ADC", 0xCE, false, 0}, {"ADC", 0xCE, false, 1},
        {"SUB", 0xD6, true, 0},  {"SBC", 0xDE, true, 0},  {"SBC", 0xDE, true, 1},
    };
    CTestMachine m;
    // One machine serves every pair, so the loop sets PC, A and F anew each time. With logging
    // off, no accesses are recorded and the check of the trace step's reads is skipped as well.
    m.logging = false;
    int failures = 0;
    for (const Form& form : forms)
        for (int x = 0; x < 100; ++x)
            for (int y = 0; y < 100; ++y)
            {
                m.PC = 0x1000;
                m.A = Bcd(x);
                m.F = form.carry ? FLAG_C : 0;
                // Places the arithmetic instruction, its operand and DAA in a row but runs only
                // the first; the following Step runs the DAA at 0x1002, leaving PC at 0x1003.
                m.Step({form.opcode, Bcd(y), 0x27});
                m.Step();
                const int exact = form.subtract ? x - y - form.carry : x + y + form.carry;
                // `exact` runs from -100 to 199, so adding 100 keeps the remainder from going
                // negative. For 15-42 it is -27, which gives the digits 73 and a borrow; 0-99-1
                // gives 00 with a borrow.
                const uint8_t digits = Bcd((exact + 100) % 100);
                const bool carry = form.subtract ? exact < 0 : exact > 99;
                const uint32_t wantF = (digits & FLAG_S) | (digits == 0 ? FLAG_Z : 0) | ParityFlag(digits) |
                                       (form.subtract ? FLAG_N : 0) | (carry ? FLAG_C : 0);
                const uint32_t mask = FLAG_S | FLAG_Z | FLAG_PV | FLAG_N | FLAG_C;
                if (m.A == digits && (m.F & mask) == wantF && m.PC == 0x1003)
                    continue;
                // Only the first eight mismatches are described, while all are counted for the
                // check after the loops.
                if (++failures <= 8)
                    ADD_FAILURE() << form.name << " " << Hex(Bcd(x)) << "," << Hex(Bcd(y)) << " carry "
                                  << form.carry << ": got A=" << Hex(m.A)
                                  << " F=" << coretest::FlagLetters(m.F) << ", want A=" << Hex(digits)
                                  << " F=" << coretest::FlagLetters(wantF) << " (H not compared)";
            }
    EXPECT_EQ(failures, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Bits 3 and 5 of F.

// Whatever POP AF put into bits 3 and 5 stays there through every other unprefixed instruction, whether
// the results would suggest those bits or not; nothing appears above bit 7 either.
CORE_LOOP_SUITE(FlagBits3And5);

TYPED_TEST(FlagBits3And5, KeptThroughEveryMainTableInstruction)
{
    struct Variant
    {
        // f and a are what POP AF loads; fill goes into the other six 8-bit registers, the byte at
        // HL and the operand bytes.
        uint8_t f, a, fill;
    };
    // The first two variants are opposites: bits 3 and 5 set in F with all data zero, then clear
    // in F with exactly those bits set in the data. The last two repeat this with the remaining
    // flags set as well.
    const Variant variants[] = {
        {0x28, 0x00, 0x00}, {0x00, 0x28, 0x28}, {0xFF, 0x00, 0x00}, {0xD7, 0xFF, 0xFF}};
    for (int op = 0; op < 256; ++op)
    {
        // Left out are the four prefixes, HALT (76), and the two instructions that replace F as a
        // whole, POP AF (F1) and EX AF,AF' (08).
        if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD || op == 0x76 || op == 0xF1 || op == 0x08)
            continue;
        for (const Variant& v : variants)
        {
            SCOPED_TRACE("opcode " + Hex(op) + " after POP AF of F=" + coretest::FlagLetters(v.f) +
                         " A=" + Hex(v.a));
            CTestMachine m;
            m.PC = 0x1000;
            m.SP = 0x8000;
            m.B = m.C = m.D = m.E = m.H = m.L = v.fill;
            // HL is the fill byte twice, so this lands at 0x0000, 0x2828 or 0xFFFF, clear of the
            // code at 0x1000 and the stack at 0x8000.
            m.memory[m.HLpair()] = v.fill;
            m.Load(0x8000, {v.f, v.a});
            // POP AF comes first and takes F from the lower stack address, then A. The opcode
            // under test follows at 0x1001, with two fill bytes for the longest operand.
            m.Load(0x1000, {0xF1, uint8_t(op), v.fill, v.fill});
            m.Step();
            // Stops the test if F was not loaded exactly, since the check after the second step
            // would then prove nothing.
            ASSERT_EQ(m.F, v.f);
            m.Step();
            // The mask drops the flags that the instruction may change and keeps bits 3 and 5
            // along with everything above bit 7, which has to be zero.
            EXPECT_EQ(coretest::FlagLetters(m.F & (FLAGS_UNCOMPUTED | 0xFFFFFF00u)),
                      coretest::FlagLetters(v.f & FLAGS_UNCOMPUTED));
        }
    }
}

} // namespace
