// Tests of the ED table: port I/O, ADC/SBC HL, NEG, interrupt control, I and R, RRD/RLD, block instructions.
#include <algorithm>
#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "tests/core/core_test_util.h"
#include "tests/core/test_machine.h"

namespace
{
using namespace coretest;

// Register pair by its code in bits 5 and 4: 0 BC, 1 DE, 2 HL, 3 SP.
void SetPair(CTestMachine& m, int p, uint16_t v)
{
    // Any code other than 0 to 2 selects SP, so callers mask the opcode down to two bits first.
    switch (p)
    {
    case 0: m.SetBC(v); break;
    case 1: m.SetDE(v); break;
    case 2: m.SetHL(v); break;
    default: m.SP = v; break;
    }
}

// The counterpart of SetPair, with the same codes, so that a test can store and check a pair by
// one number.
uint16_t Pair(const CTestMachine& m, int p)
{
    switch (p)
    {
    case 0: return m.BC();
    case 1: return m.DE();
    case 2: return m.HLpair();
    default: return m.SP;
    }
}

void FillPattern(CTestMachine& m)
{
    // The counter is wider than 16 bits because a uint16_t could never reach 65536 and the loop
    // would not end. The factor 7 is odd, so all 256 bytes of a page differ, and a >> 8 shifts the
    // pattern by one from page to page: address 0x0000 holds 1, address 0x0100 holds 2. A copy
    // from a wrong address nearby therefore shows.
    for (unsigned a = 0; a < 65536; ++a)
        m.memory[a] = static_cast<uint8_t>(a * 7 + (a >> 8) + 1);
}

// --- Port input and output through C ----------------------------------------------------------------

CORE_LOOP_SUITE(EdPortIo);

TYPED_TEST(EdPortIo, InReadsPortCIntoEachRegister)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        // The code in opcode bits 5 to 3, as RegOf takes it: 0x78 >> 3 & 7 is 7, register A. Code
        // 6 has no row.
        int reg;
        uint8_t value;
        uint32_t before;
        uint32_t flags;
    };
    // The first row starts with H and N set and expects them cleared, while C and bits 3 and 5
    // stay. Parity is taken from the byte read: 0x81 has two set bits and sets P/V, 0x7F has seven
    // and does not.
    const Case cases[] = {
        {"InBZeroSetsZeroAndParity", 0x40, 0, 0x00, FH | FN | FC | F35, FZ | FPV | FC | F35},
        {"InCSign", 0x48, 1, 0x80, 0, FS},
        {"InDSignAndParity", 0x50, 2, 0x81, FZ, FS | FPV},
        {"InEOddParity", 0x58, 3, 0x01, FS | FPV | FH | FN, 0},
        {"InHAllOnes", 0x60, 4, 0xFF, FC, FS | FPV | FC},
        {"InLOddParity", 0x68, 5, 0x7F, FZ | FN, 0},
        {"InAEvenParity", 0x78, 7, 0x03, FH | FC, FPV | FC},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestMachine m;
        // Each register starts with its own value, so a result left in the wrong register is
        // noticed.
        m.A = 0xA1, m.B = 0x12, m.C = 0x34, m.D = 0xD4, m.E = 0xE5, m.H = 0x48, m.L = 0x4C;
        m.portValues[0x34] = c.value;
        // The port numbered by B answers with the complement, so using B as the port number would
        // load a wrong value: 0x7E instead of 0x81.
        m.portValues[0x12] = static_cast<uint8_t>(~c.value);
        m.F = c.before;
        EXPECT_EQ(Exec(m, {0xED, c.opcode}, 2), 12);
        // Only C reaches the port; B is not part of the port number.
        EXPECT_EQ(m.AccessesOfKind(BusAccess::PortIn),
                  (std::vector<BusAccess>{{BusAccess::PortIn, 0x34, c.value}}));
        EXPECT_EQ(RegOf(m, c.reg), c.value);
        EXPECT_EQ(m.F, c.flags);
    }
}

TYPED_TEST(EdPortIo, OutWritesEachRegisterToPortC)
{
    // Code 6 is left out because it names no register.
    for (int reg : {0, 1, 2, 3, 4, 5, 7})
    {
        SCOPED_TRACE(reg);
        CTestMachine m;
        m.A = 0xA1, m.B = 0x12, m.C = 0x34, m.D = 0xD4, m.E = 0xE5, m.H = 0x48, m.L = 0x4C;
        m.F = 0xD7;
        // For reg 1 the value sent is C itself, so 0x34 goes out to port 0x34.
        const uint8_t value = RegOf(m, reg);
        // The register code goes into bits 5 to 3: reg 7 gives 0x41 | 0x38 = 0x79, OUT (C),A.
        EXPECT_EQ(Exec(m, {0xED, static_cast<uint8_t>(0x41 | reg << 3)}, 2), 12);
        EXPECT_EQ(m.AccessesOfKind(BusAccess::PortOut),
                  (std::vector<BusAccess>{{BusAccess::PortOut, 0x34, value}}));
        EXPECT_EQ(m.F, 0xD7u);
    }
}

// --- ADC HL,rr and SBC HL,rr --------------------------------------------------------------------------

CORE_LOOP_SUITE(EdAdcSbcHl);

TYPED_TEST(EdAdcSbcHl, KnownResults)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint16_t hl;
        uint16_t operand; // ignored for the HL forms
        // FC or 0, merged with the other starting flags below.
        uint32_t carry;
        uint16_t result;
        uint32_t flags;
    };
    // H is the carry or borrow at bit 12, not at bit 4 or 8. 0x7FFF + 1 = 0x8000 carries out of
    // bit 11 and turns positive into negative, so H and P/V are set but not C. 0x0E80 + 0x0080 + 1
    // = 0x0F01 carries out of the low byte but stays below 0x1000, so H is clear. For SBC, 0x0100
    // - 1 - 1 = 0x00FE borrows from bit 8 only, which again leaves H clear.
    const Case cases[] = {
        {"AdcWrapsToZeroSetsZero", 0x4A, 0xFFFF, 0x0001, 0, 0x0000, FZ | FH | FC},
        {"AdcPositiveOverflow", 0x4A, 0x7FFF, 0x0001, 0, 0x8000, FS | FH | FPV},
        {"AdcMinusThreeHasNoOverflow", 0x5A, 0x0005, 0xFFFD, 0, 0x0002, FH | FC},
        {"AdcNegativeOverflowToZero", 0x5A, 0x8000, 0x8000, 0, 0x0000, FZ | FPV | FC},
        {"AdcNegativeOverflowToPositive", 0x4A, 0x8000, 0xFFFF, 0, 0x7FFF, FPV | FC},
        {"AdcCarryInOverflows", 0x4A, 0x7FFF, 0x0000, FC, 0x8000, FS | FH | FPV},
        {"AdcCarryInCarriesOutOfBit11", 0x5A, 0x0FFF, 0x0000, FC, 0x1000, FH},
        {"AdcCarryInWithoutHalfCarry", 0x5A, 0x0F00, 0x0000, FC, 0x0F01, 0},
        {"AdcLowByteCarryAndCarryInStayBelowBit12", 0x5A, 0x0E80, 0x0080, FC, 0x0F01, 0},
        {"AdcHlHl", 0x6A, 0x4000, 0, 0, 0x8000, FS | FPV},
        {"AdcHlSpCarryInWrapsToZero", 0x7A, 0x0000, 0xFFFF, FC, 0x0000, FZ | FH | FC},
        {"SbcPositiveResultOverflow", 0x52, 0x8000, 0x0001, 0, 0x7FFF, FH | FPV | FN},
        {"SbcBorrowBelowZero", 0x52, 0x0000, 0x0001, 0, 0xFFFF, FS | FH | FN | FC},
        {"SbcHlHlWithCarry", 0x62, 0x1234, 0, FC, 0xFFFF, FS | FH | FN | FC},
        {"SbcHlHlWithoutCarry", 0x62, 0x1234, 0, 0, 0x0000, FZ | FN},
        {"SbcEqualNegativesDoNotOverflow", 0x52, 0x8000, 0x8000, 0, 0x0000, FZ | FN},
        {"SbcNegativeOperandOverflows", 0x42, 0x0005, 0x8000, 0, 0x8005, FS | FPV | FN | FC},
        {"SbcCarryInOverflows", 0x42, 0x8000, 0x0000, FC, 0x7FFF, FH | FPV | FN},
        {"SbcBorrowWrapsToZeroSetsZero", 0x72, 0x0000, 0xFFFF, FC, 0x0000, FZ | FH | FN | FC},
        {"SbcCarryInBorrowsFromBit12", 0x42, 0x1000, 0x0000, FC, 0x0FFF, FH | FN},
        {"SbcLowByteBorrowAndCarryInStayAboveBit12", 0x42, 0x0100, 0x0001, FC, 0x00FE, FN},
    };
    // The second pass starts with all flags but C set. The same result flags must come out, so an
    // old S, Z, H, P/V or N can neither survive nor influence the sum; only bits 3 and 5 carry
    // over.
    for (const Case& c : cases)
        for (uint32_t others : {0u, FALL & ~FC})
        {
            SCOPED_TRACE(testing::Message() << c.name << " with F " << (others | c.carry));
            CTestMachine m;
            // Bits 5 and 4 hold the pair: 0x5A >> 4 & 3 is 1, DE.
            const int p = c.opcode >> 4 & 3;
            // The pair goes first. For the HL forms this stores the unused operand in HL, and the
            // next line must overwrite it.
            SetPair(m, p, c.operand);
            m.SetHL(c.hl);
            m.F = others | c.carry;
            EXPECT_EQ(Exec(m, {0xED, c.opcode}, 2), 15);
            EXPECT_EQ(m.HLpair(), c.result);
            EXPECT_EQ(m.F, c.flags | (others & F35));
            // With p = 2 the pair is HL, which now holds the result, so there is no separate
            // operand left to check.
            if (p != 2)
            {
                EXPECT_EQ(Pair(m, p), c.operand);
            }
        }
}

TYPED_TEST(EdAdcSbcHl, AgreeWithThe16BitOperationOnSpreadOperands)
{
    CTestMachine m;
    // A fixed seed gives the same operands on each run, so a failure can be repeated.
    uint32_t seed = 0x2468ACE1;
    auto next = [&seed] {
        // Unsigned arithmetic wraps modulo 2^32 as the generator needs. The upper half is returned
        // because the low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint16_t>(seed >> 16);
    };
    for (uint8_t opcode : {0x4A, 0x5A, 0x6A, 0x7A, 0x42, 0x52, 0x62, 0x72})
        for (int i = 0; i < 2000; ++i)
        {
            const int p = opcode >> 4 & 3;
            const bool add = (opcode & 0x08) != 0;
            const uint16_t h = next();
            // Every other operand is chosen near h, so that small results and zero come up often.
            const uint16_t v = p == 2 ? h : (i % 2 ? next() : static_cast<uint16_t>(h + (next() & 3) - 1));
            // Bit 1 of i gives the carry and bit 0 chooses the kind of operand, so four steps
            // cover all four pairings. With carry set, an operand of h - 1 makes SBC give exactly
            // zero.
            const int c = i >> 1 & 1;
            SCOPED_TRACE(testing::Message()
                         << "ED " << int(opcode) << " HL " << h << " operand " << v << " C " << c);
            SetPair(m, p, v);
            m.SetHL(h);
            // The carry is used directly as a flag value, which works because C is bit 0 of F.
            // Bits 3 and 5 are set in one step out of four, so both states are seen to survive.
            m.F = static_cast<uint32_t>(c) | (i % 4 == 0 ? F35 : 0);
            // The expected value and flags come from separate reference functions, with v equal to
            // h for the HL forms, where one register pair is both operands.
            const WideResult expected = add ? ReferenceAdc16(h, v, c) : ReferenceSbc16(h, v, c);
            EXPECT_EQ(Exec(m, {0xED, opcode}, 2), 15);
            EXPECT_EQ(m.HLpair(), expected.value);
            EXPECT_EQ(m.F, expected.flags | (i % 4 == 0 ? F35 : 0));
            if (testing::Test::HasFailure())
                return;
        }
}

// --- NEG ----------------------------------------------------------------------------------------------

CORE_LOOP_SUITE(EdNeg);

TYPED_TEST(EdNeg, KnownResults)
{
    struct Case
    {
        const char* name;
        uint8_t a;
        uint8_t result;
        uint32_t flags;
    };
    // Negating 0x80 gives 0x80 again, as +128 does not fit in a signed byte, so P/V is set. C is
    // set for every value but 0. 0x10 has a low digit of 0, so nothing is borrowed from the upper
    // digit and H stays clear.
    const Case cases[] = {
        {"MinimumStaysAndOverflows", 0x80, 0x80, FS | FPV | FN | FC},
        {"ZeroStaysZeroWithoutCarry", 0x00, 0x00, FZ | FN},
        {"OneBecomesAllOnes", 0x01, 0xFF, FS | FH | FN | FC},
        {"LowDigitZeroHasNoHalfBorrow", 0x10, 0xF0, FS | FN | FC},
        {"NegativeBecomesPositive", 0xFF, 0x01, FH | FN | FC},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestMachine m;
        m.A = c.a;
        // Z and P/V start set, so the rows without them show that NEG clears them.
        m.F = FZ | FPV;
        EXPECT_EQ(Exec(m, {0xED, 0x44}, 2), 8);
        EXPECT_EQ(m.A, c.result);
        EXPECT_EQ(m.F, c.flags);
    }
}

TYPED_TEST(EdNeg, EveryValue)
{
    CTestMachine m;
    for (int v = 0; v < 256; ++v)
    {
        SCOPED_TRACE(v);
        m.A = static_cast<uint8_t>(v);
        m.F = F35;
        // NEG is 0 - A on the adder: 0 + ~A + 1.
        const Ripple r = RippleSubtract(0, static_cast<unsigned>(v), 0, 8);
        const uint8_t result = static_cast<uint8_t>(r.sum);
        // On the adder a borrow is a missing carry, so H and C are the inverted carries out of
        // bits 3 and 7. For A = 1, 0 + 0xFE + 1 = 0xFF has neither carry, so both flags are set;
        // for A = 0 the sum 0x100 has both, so both are clear. Overflow means that the carries out
        // of bits 6 and 7 differ: A = 0x80 gives 0x7F + 1 = 0x80, with a carry out of bit 6 alone.
        const uint32_t flags = (result & FS) | (result == 0 ? FZ : 0) | (!r.CarryOut(3) ? FH : 0) |
                               (r.CarryOut(6) != r.CarryOut(7) ? FPV : 0) | FN | (!r.CarryOut(7) ? FC : 0) |
                               F35;
        EXPECT_EQ(Exec(m, {0xED, 0x44}, 2), 8);
        EXPECT_EQ(m.A, result);
        EXPECT_EQ(m.F, flags);
        if (testing::Test::HasFailure())
            return;
    }
}

// --- Interrupt returns and modes --------------------------------------------------------------------

CORE_LOOP_SUITE(EdInterruptControl);

TYPED_TEST(EdInterruptControl, RetnCopiesIff2IntoIff1AndRetiLeavesIff)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        // Both flip-flops in one byte: bit 0 is IFF1, bit 1 is IFF2.
        uint8_t iff;
        uint8_t iffAfter;
    };
    const Case cases[] = {
        {"RetnBothClear", 0x45, 0, 0}, {"RetnOnlyIff1", 0x45, 1, 1},  {"RetnOnlyIff2", 0x45, 2, 3},
        {"RetnBothSet", 0x45, 3, 3},   {"RetiBothClear", 0x4D, 0, 0}, {"RetiOnlyIff1", 0x4D, 1, 1},
        {"RetiOnlyIff2", 0x4D, 2, 2},  {"RetiBothSet", 0x4D, 3, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestMachine m;
        m.IFF = c.iff;
        m.F = 0xD7;
        m.SP = 0xFFFF; // the pop wraps: low byte at 0xFFFF, high byte at 0x0000
        m.memory[0xFFFF] = 0x34;
        m.memory[0x0000] = 0x12;
        m.PC = CODE;
        // The instruction ends at the popped address instead of the one after it, so PC is checked
        // separately here.
        EXPECT_EQ(m.Step({0xED, c.opcode}), 14);
        EXPECT_EQ(m.PC, 0x1234);
        // Two bytes are popped, so SP goes from 0xFFFF through 0x0000 to 0x0001.
        EXPECT_EQ(m.SP, 0x0001);
        EXPECT_EQ(m.IFF, c.iffAfter);
        EXPECT_EQ(m.F, 0xD7u);
    }
}

TYPED_TEST(EdInterruptControl, InterruptModes)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        int32_t mode;
    };
    const Case cases[] = {{"Im0", 0x46, 0}, {"Im1", 0x56, 1}, {"Im2", 0x5E, 2}};
    // Each mode is entered from all three, so setting the mode that is already active is covered
    // as well.
    for (const Case& c : cases)
        for (int32_t before : {0, 1, 2})
        {
            SCOPED_TRACE(testing::Message() << c.name << " from " << before);
            CTestMachine m;
            m.IM = before;
            m.F = 0x55;
            EXPECT_EQ(Exec(m, {0xED, c.opcode}, 2), 8);
            EXPECT_EQ(m.IM, c.mode);
            EXPECT_EQ(m.F, 0x55u);
        }
}

// --- I and R ------------------------------------------------------------------------------------------

CORE_LOOP_SUITE(EdIAndR);

TYPED_TEST(EdIAndR, LdIACopiesWithoutFlags)
{
    CTestMachine m;
    m.A = 0x5A;
    m.F = 0xD7;
    EXPECT_EQ(Exec(m, {0xED, 0x47}, 2), 9);
    // F is loaded with a mixed pattern above and compared as a whole afterwards, so a single
    // changed bit fails.
    EXPECT_EQ(m.I, 0x5A);
    EXPECT_EQ(m.F, 0xD7u);
}

TYPED_TEST(EdIAndR, LdAIFlagsAndIff2)
{
    struct Case
    {
        const char* name;
        uint8_t i;
        uint8_t iff;
        uint32_t flags; // besides the kept C and bits 3 and 5
    };
    // P/V shows IFF2, not the parity of the value: 0x00 has even parity but leaves P/V clear with
    // both flip-flops off, and 0x80 has odd parity but sets it when IFF2 is on.
    const Case cases[] = {
        {"ZeroWithInterruptsOff", 0x00, 0, FZ},
        {"NegativeWithIff2", 0x80, 2, FS | FPV},
        {"Iff1AloneIsNotParity", 0x7F, 1, 0},
        {"BothFlipFlops", 0x01, 3, FPV},
    };
    // The first starting value has H and N set and C clear, the second has everything set.
    // Together they show that H and N are cleared and that C and bits 3 and 5 keep either state.
    for (const Case& c : cases)
        for (uint32_t before : {FH | FN, FALL})
        {
            SCOPED_TRACE(testing::Message() << c.name << " with F " << before);
            CTestMachine m;
            m.I = c.i;
            m.IFF = c.iff;
            m.F = before;
            EXPECT_EQ(Exec(m, {0xED, 0x57}, 2), 9);
            EXPECT_EQ(m.A, c.i);
            EXPECT_EQ(m.F, c.flags | (before & (FC | F35)));
        }
}

TYPED_TEST(EdIAndR, LdAReadsTheLowByteOfTheCountBeforeTheInstruction)
{
    struct Case
    {
        const char* name;
        // The count is wider than the byte the program can read.
        uint32_t r;
        uint8_t iff;
        uint8_t a;
        uint32_t flags;
    };
    // With a count of 0x1FF, A must receive 0xFF. Had the instruction been counted first, the
    // count would be 0x200 and A would be 0.
    const Case cases[] = {
        {"LowByteOnly", 0x000001FF, 0, 0xFF, FS},
        {"ZeroLowByteWithIff2", 0x12345600, 2, 0x00, FZ | FPV},
        {"PositiveWithIff1Only", 0x00000042, 1, 0x42, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestMachine m;
        m.R = c.r;
        m.IFF = c.iff;
        m.F = FH | FN | FC;
        EXPECT_EQ(Exec(m, {0xED, 0x5F}, 2), 9);
        EXPECT_EQ(m.A, c.a);
        EXPECT_EQ(m.F, c.flags | FC);
        // The increment runs through the full width: 0x1FF becomes 0x200, not 0x100.
        EXPECT_EQ(m.R, c.r + 1);
    }
}

TYPED_TEST(EdIAndR, LdRAReplacesTheWholeCount)
{
    CTestMachine m;
    // The upper bytes start nonzero so that a load which replaced only the low byte would be
    // caught.
    m.R = 0x12345678;
    m.A = 0x40;
    m.F = 0xD7;
    m.PC = CODE;
    EXPECT_EQ(m.Step({0xED, 0x4F}), 9);
    EXPECT_EQ(m.PC, CODE + 2);
    EXPECT_EQ(m.R, 0x41u); // the count restarts from A and includes the LD R,A itself
    EXPECT_EQ(m.F, 0xD7u);
    // Three more instructions, then LD A,R.
    m.Load(m.PC, {0x00, 0x00, 0x00, 0xED, 0x5F});
    // Three NOPs and the LD A,R itself. The count stands at 0x41 after LD R,A and at 0x44 when LD
    // A,R reads it.
    for (int i = 0; i < 4; ++i)
        m.Step();
    EXPECT_EQ(m.A, 0x44);
}

TYPED_TEST(EdIAndR, LdARRightAfterLdRA)
{
    CTestMachine m;
    m.A = 0x7F;
    m.IFF = 3;
    m.PC = CODE;
    // Both instructions are placed in memory beforehand, so they run back to back.
    m.Load(CODE, {0xED, 0x4F, 0xED, 0x5F});
    m.Step();
    // A is cleared between the two, so the value checked below can only have come from R.
    m.A = 0;
    EXPECT_EQ(m.Step(), 9);
    // Counting LD R,A takes 0x7F to 0x80: the count carries into bit 7, so the value read is
    // negative and S is set.
    EXPECT_EQ(m.A, 0x80);
    // P/V comes from IFF2, which is set in IFF = 3.
    EXPECT_EQ(m.F, FS | FPV);
}

// --- RRD and RLD --------------------------------------------------------------------------------------

CORE_LOOP_SUITE(EdNibbleRotate);

TYPED_TEST(EdNibbleRotate, RrdAndRld)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint8_t a;
        uint8_t m;
        uint8_t aAfter;
        uint8_t mAfter;
        uint32_t flags;
    };
    // RRD with A = 0x12 and memory 0x34: the low digit 4 goes to A, 3 moves down and the 2 from A
    // enters on top, giving 0x14 and 0x23. RLD goes the other way: 3 goes to A, 4 moves up and 2
    // enters below, giving 0x13 and 0x42. The flags describe the new A: 0x14 has two set bits and
    // sets P/V, 0x13 has three and does not.
    const Case cases[] = {
        {"Rrd", 0x67, 0x12, 0x34, 0x14, 0x23, FPV},
        {"Rld", 0x6F, 0x12, 0x34, 0x13, 0x42, 0},
        {"RrdNegativeOddParity", 0x67, 0x80, 0x05, 0x85, 0x00, FS},
        {"RldToZero", 0x6F, 0x00, 0x0F, 0x00, 0xF0, FZ | FPV},
    };
    for (const Case& c : cases)
        for (uint32_t before : {FH | FN, FALL})
        {
            SCOPED_TRACE(testing::Message() << c.name << " with F " << before);
            CTestMachine m;
            m.A = c.a;
            m.SetHL(0x5000);
            m.memory[0x5000] = c.m;
            m.F = before;
            EXPECT_EQ(Exec(m, {0xED, c.opcode}, 2), 18);
            EXPECT_EQ(m.A, c.aAfter);
            EXPECT_EQ(m.memory[0x5000], c.mAfter);
            // The high digit of A never changes, so S follows the A that was there before. H and N
            // are cleared in both passes.
            EXPECT_EQ(m.F, c.flags | (before & (FC | F35)));
            EXPECT_EQ(m.HLpair(), 0x5000);
        }
}

// --- LD (nn),rr and LD rr,(nn) -----------------------------------------------------------------------

CORE_LOOP_SUITE(EdDirectLoads);

TYPED_TEST(EdDirectLoads, StoreAndLoadEachPair)
{
    struct Case
    {
        const char* name;
        // The store and load opcodes of a row differ in bit 3 only, so both name the same pair.
        uint8_t store;
        uint8_t load;
        uint16_t nn;
    };
    const Case cases[] = {
        {"BcWrapsAtTopOfMemory", 0x43, 0x4B, 0xFFFF},
        {"De", 0x53, 0x5B, 0x8000},
        {"SpWrapsAtTopOfMemory", 0x73, 0x7B, 0xFFFF},
        {"SpLowMemory", 0x73, 0x7B, 0x0200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestMachine m;
        // Taken from the store opcode but valid for both: 0x73 and 0x7B give 3, SP.
        const int p = c.store >> 4 & 3;
        const uint8_t low = static_cast<uint8_t>(c.nn), high = static_cast<uint8_t>(c.nn >> 8);
        // The cast wraps the second address: for 0xFFFF the high byte goes to 0x0000.
        const uint16_t next = static_cast<uint16_t>(c.nn + 1);
        // The two halves differ, so a swapped byte order would show in the writes below.
        SetPair(m, p, 0xBEEF);
        m.F = 0xD7;
        EXPECT_EQ(Exec(m, {0xED, c.store, low, high}, 4), 20);
        // The low byte is expected first, at nn, and then the high byte at nn + 1.
        EXPECT_EQ(m.AccessesOfKind(BusAccess::Write),
                  (std::vector<BusAccess>{{BusAccess::Write, c.nn, 0xEF}, {BusAccess::Write, next, 0xBE}}));

        // New bytes replace the stored ones and the pair is cleared, so the load cannot pass on a
        // value left from the store.
        m.memory[c.nn] = 0x34;
        m.memory[next] = 0x12;
        SetPair(m, p, 0);
        EXPECT_EQ(Exec(m, {0xED, c.load, low, high}, 4), 20);
        EXPECT_EQ(Pair(m, p), 0x1234);
        EXPECT_EQ(m.F, 0xD7u);
    }
}

// --- Block transfer -----------------------------------------------------------------------------------

CORE_LOOP_SUITE(EdBlockTransfer);

TYPED_TEST(EdBlockTransfer, LdiAndLddSingleStep)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint16_t hl, de, bc;
        uint16_t hlAfter, deAfter, bcAfter;
    };
    // BC is decremented before it is tested, so a count of 0 becomes 0xFFFF and sets P/V as if
    // more were to come. 0x0100 becomes 0x00FF, which shows that B and C count as one 16-bit
    // number.
    const Case cases[] = {
        {"LdiMore", 0xA0, 0x3000, 0x4000, 0x0002, 0x3001, 0x4001, 0x0001},
        {"LdiLast", 0xA0, 0x3000, 0x4000, 0x0001, 0x3001, 0x4001, 0x0000},
        {"LdiFromZeroCount", 0xA0, 0x3000, 0x4000, 0x0000, 0x3001, 0x4001, 0xFFFF},
        {"LdiBorrowsIntoB", 0xA0, 0x3000, 0x4000, 0x0100, 0x3001, 0x4001, 0x00FF},
        {"LdiWrapsAtTopOfMemory", 0xA0, 0xFFFF, 0xFFFF, 0x0005, 0x0000, 0x0000, 0x0004},
        {"LddMore", 0xA8, 0x3000, 0x4000, 0x0002, 0x2FFF, 0x3FFF, 0x0001},
        {"LddWrapsAtBottomOfMemory", 0xA8, 0x0000, 0x0000, 0x0001, 0xFFFF, 0xFFFF, 0x0000},
    };
    for (const Case& c : cases)
        for (uint32_t before : {0u, FALL})
        {
            SCOPED_TRACE(testing::Message() << c.name << " with F " << before);
            CTestMachine m;
            m.SetHL(c.hl), m.SetDE(c.de), m.SetBC(c.bc);
            m.memory[c.hl] = 0x9C;
            m.F = before;
            EXPECT_EQ(Exec(m, {0xED, c.opcode}, 2), 16);
            // In the rows where HL and DE are equal the byte is copied onto itself, and that write
            // must still take place.
            EXPECT_EQ(m.AccessesOfKind(BusAccess::Write),
                      (std::vector<BusAccess>{{BusAccess::Write, c.de, 0x9C}}));
            EXPECT_EQ(m.HLpair(), c.hlAfter);
            EXPECT_EQ(m.DE(), c.deAfter);
            EXPECT_EQ(m.BC(), c.bcAfter);
            // P/V reports whether BC is still nonzero. H and N are cleared, and the other flags
            // stay as they were.
            EXPECT_EQ(m.F, (before & (FS | FZ | FC | F35)) | (c.bcAfter != 0 ? FPV : 0));
        }
}

TYPED_TEST(EdBlockTransfer, LdirAndLddrCopyLikeSingleStepsInSequence)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint16_t hl, de, bc;
    };
    // In the overlap rows the destination lies one step ahead of the source in the direction of
    // travel, so each read returns the byte just written.
    const Case cases[] = {
        {"LdirOne", 0xB0, 0x3000, 0x4000, 1},
        {"LdirThree", 0xB0, 0x3000, 0x4000, 3},
        {"LddrThree", 0xB8, 0x3000, 0x4000, 3},
        {"LdirAcrossTopOfMemory", 0xB0, 0xFFFE, 0x7FFE, 5},
        {"LddrAcrossBottomOfMemory", 0xB8, 0x0002, 0x8002, 5},
        {"LdirOverlapFillsUpwards", 0xB0, 0x3000, 0x3001, 0x10},
        {"LddrOverlapFillsDownwards", 0xB8, 0x3010, 0x300F, 0x10},
        {"LdirZeroCountMovesAllMemory", 0xB0, 0x8000, 0x0000, 0},
        {"LddrZeroCountMovesAllMemory", 0xB8, 0x1234, 0x9234, 0},
    };
    for (const Case& c : cases)
        for (uint32_t before : {0u, FALL})
        {
            SCOPED_TRACE(testing::Message() << c.name << " with F " << before);
            // A fresh machine per run, because the copies alter memory and the zero count rows
            // rewrite all of it.
            CTestMachine m;
            FillPattern(m);
            // The instruction has to be in memory before the snapshot below, and after the pattern
            // that would overwrite it. Otherwise expected would lack the two opcode bytes, and the
            // final comparison of all memory would fail.
            m.Load(CODE, {0xED, c.opcode});
            m.SetHL(c.hl), m.SetDE(c.de), m.SetBC(c.bc);
            m.F = before;

            const int step = c.opcode == 0xB0 ? 1 : -1;
            // A count of 0 wraps on the first decrement and gives 65536 moves. These also write
            // over the instruction at CODE, and the run is still expected to complete.
            const int n = c.bc == 0 ? 65536 : c.bc;
            std::array<uint8_t, 65536> expected = m.memory;
            uint16_t hl = c.hl, de = c.de;
            // Bytes are moved one at a time so that later reads see earlier writes. A block copy
            // that protects overlapping ranges would give different bytes for the overlap rows.
            for (int i = 0; i < n; ++i)
            {
                expected[de] = expected[hl];
                hl = static_cast<uint16_t>(hl + step);
                de = static_cast<uint16_t>(de + step);
            }

            // A step that repeats costs 21 clocks and the last one 16, hence the 5 taken off: one
            // move takes 16, three take 21 + 21 + 16 = 58.
            EXPECT_EQ(Exec(m, {0xED, c.opcode}, 2), 21 * n - 5);
            // Compared as one condition, so that a mismatch does not print two arrays of 65536
            // bytes.
            EXPECT_TRUE(m.memory == expected);
            EXPECT_EQ(m.AccessesOfKind(BusAccess::Write).size(), static_cast<size_t>(n));
            EXPECT_EQ(m.HLpair(), hl);
            EXPECT_EQ(m.DE(), de);
            EXPECT_EQ(m.BC(), 0);
            // BC has reached 0, so P/V is clear whatever it was before.
            EXPECT_EQ(m.F, before & (FS | FZ | FC | F35));
        }
}

TYPED_TEST(EdBlockTransfer, LdirWithDestinationOneAboveSourceFillsWithTheFirstByte)
{
    CTestMachine m;
    FillPattern(m);
    m.memory[0x3000] = 0xAA;
    // The last byte written is 0x3001 + 0x10 - 1 = 0x3010. The byte after it is saved to show that
    // the fill stops there.
    const uint8_t after = m.memory[0x3011];
    m.SetHL(0x3000), m.SetDE(0x3001), m.SetBC(0x0010);
    EXPECT_EQ(Exec(m, {0xED, 0xB0}, 2), 21 * 16 - 5);
    // Covers 17 addresses: the source byte and the 16 copies of it.
    for (unsigned a = 0x3000; a <= 0x3010; ++a)
        EXPECT_EQ(m.memory[a], 0xAA) << "address " << a;
    EXPECT_EQ(m.memory[0x3011], after);
}

// --- Block search -------------------------------------------------------------------------------------

CORE_LOOP_SUITE(EdBlockSearch);

TYPED_TEST(EdBlockSearch, CpiAndCpdSingleStep)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint8_t a, m;
        uint16_t bc;
        uint16_t hlAfter;
        uint32_t flags; // besides the kept C and bits 3 and 5
    };
    // The flags describe A minus the byte. 0x10 - 0x01 = 0x0F borrows from the upper digit and
    // sets H; 0x00 - 0x01 = 0xFF sets S as well. P/V tells whether BC is nonzero afterwards, so a
    // match on the last byte sets Z without P/V.
    const Case cases[] = {
        {"CpiMatchWithMoreToGo", 0xA1, 0x42, 0x42, 2, 0x3001, FZ | FPV | FN},
        {"CpiLowDigitBorrowOnLastByte", 0xA1, 0x10, 0x01, 1, 0x3001, FH | FN},
        {"CpiDifferenceNegative", 0xA1, 0x80, 0x00, 2, 0x3001, FS | FPV | FN},
        {"CpdNegativeWithHalfBorrow", 0xA9, 0x00, 0x01, 5, 0x2FFF, FS | FH | FPV | FN},
        {"CpdMatchOnLastByte", 0xA9, 0xFF, 0xFF, 1, 0x2FFF, FZ | FN},
    };
    for (const Case& c : cases)
        for (uint32_t before : {0u, FALL})
        {
            SCOPED_TRACE(testing::Message() << c.name << " with F " << before);
            CTestMachine m;
            m.A = c.a;
            m.SetHL(0x3000);
            m.memory[0x3000] = c.m;
            m.SetBC(c.bc);
            // DE takes no part in a search; the marker shows that it is left alone.
            m.SetDE(0x4444);
            m.F = before;
            EXPECT_EQ(Exec(m, {0xED, c.opcode}, 2), 16);
            EXPECT_EQ(m.A, c.a);
            EXPECT_EQ(m.HLpair(), c.hlAfter);
            // The subtraction is done in int, so each row needs a count of at least 1. A count of
            // 0 would compare 0xFFFF with -1.
            EXPECT_EQ(m.BC(), c.bc - 1);
            EXPECT_EQ(m.DE(), 0x4444);
            // C is kept even where the comparison borrows, as in 0x00 - 0x01.
            EXPECT_EQ(m.F, c.flags | (before & (FC | F35)));
            EXPECT_TRUE(m.AccessesOfKind(BusAccess::Write).empty());
        }
}

TYPED_TEST(EdBlockSearch, CpirAndCpdrStopConditions)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint8_t a;
        std::vector<uint8_t> bytes; // from HL in the direction of the search
        uint16_t hl, bc;
        int iterations;
        uint32_t flags; // besides the kept H and C and bits 3 and 5
    };
    // Z and P/V together tell why the search ended: both set is a match with count left, Z alone a
    // match on the last count, neither a search that ran out. In the row that starts at 0xFFFE
    // with a count of 0, the match is the fourth byte, at 0x0001, which leaves HL at 0x0002 and BC
    // at 0xFFFC.
    const Case cases[] = {
        {"CpirFindsFirstByte", 0xB1, 0x42, {0x42}, 0x3000, 5, 1, FZ | FPV | FN},
        {"CpirFindsThirdByte", 0xB1, 0x42, {0x01, 0x02, 0x42}, 0x3000, 5, 3, FZ | FPV | FN},
        {"CpirFindsOnTheLastCount", 0xB1, 0x42, {0x01, 0x02, 0x42}, 0x3000, 3, 3, FZ | FN},
        {"CpirRunsOutOfCount", 0xB1, 0x42, {0x01, 0x02, 0x03}, 0x3000, 3, 3, FN},
        {"CpirSignFromLastDifference", 0xB1, 0x00, {0x01}, 0x3000, 1, 1, FS | FN},
        {"CpirFindsAcrossTopOfMemory", 0xB1, 0x42, {0x00, 0x00, 0x00, 0x42}, 0xFFFE, 0, 4, FZ | FPV | FN},
        {"CpdrFindsThirdByte", 0xB9, 0x42, {0x01, 0x02, 0x42}, 0x3000, 5, 3, FZ | FPV | FN},
        {"CpdrRunsOutOfCount", 0xB9, 0x01, {0x02, 0x81}, 0x3000, 2, 2, FS | FN},
    };
    for (const Case& c : cases)
        for (uint32_t before : {0u, FALL})
        {
            SCOPED_TRACE(testing::Message() << c.name << " with F " << before);
            CTestMachine m;
            const int step = c.opcode == 0xB1 ? 1 : -1;
            // Sixteen bits wide, so the bytes of a row continue at 0x0000 after 0xFFFF, just as
            // the search does.
            uint16_t address = c.hl;
            for (uint8_t b : c.bytes)
            {
                m.memory[address] = b;
                address = static_cast<uint16_t>(address + step);
            }
            m.A = c.a;
            m.SetHL(c.hl), m.SetBC(c.bc);
            m.F = before;
            // The step that ends the search costs 16 clocks, whether it ends on a match or on the
            // count.
            EXPECT_EQ(Exec(m, {0xED, c.opcode}, 2), 21 * c.iterations - 5);
            // HL ends one step past the last byte compared, also after a match.
            EXPECT_EQ(m.HLpair(), static_cast<uint16_t>(c.hl + step * c.iterations));
            EXPECT_EQ(m.BC(), static_cast<uint16_t>(c.bc - c.iterations));
            EXPECT_EQ(m.A, c.a);
            EXPECT_EQ(m.F, c.flags | (before & (FH | FC | F35)));
            // One read for each byte compared, plus one for the opcode after the prefix. The
            // opcode is thus not read again on each repetition.
            EXPECT_EQ(m.AccessesOfKind(BusAccess::Read).size(), static_cast<size_t>(c.iterations) + 1);
            EXPECT_TRUE(m.AccessesOfKind(BusAccess::Write).empty());
        }
}

TYPED_TEST(EdBlockSearch, CpirWithZeroCountSearchesAllMemory)
{
    CTestMachine m;
    // The search covers all of memory only if no byte holds 0x42.
    m.A = 0x42;
    m.SetHL(0x2000), m.SetBC(0);
    // Starting at 0x2000 and going up, the search wraps and reaches 0x1FFF last. 0x42 - 0x43 =
    // 0xFF, so S comes from this byte.
    m.memory[0x1FFF] = 0x43; // the last byte compared
    EXPECT_EQ(Exec(m, {0xED, 0xB1}, 2), 21 * 65536 - 5);
    // After 65536 steps HL is back where it started.
    EXPECT_EQ(m.HLpair(), 0x2000);
    EXPECT_EQ(m.BC(), 0);
    EXPECT_EQ(m.F, FS | FN);
}

// --- Block input and output ---------------------------------------------------------------------------

CORE_LOOP_SUITE(EdBlockIo);

TYPED_TEST(EdBlockIo, SingleSteps)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint8_t b;
        uint16_t hlAfter;
    };
    // B is decremented before it is tested, so starting from 0 it becomes 0xFF and Z stays clear.
    const Case cases[] = {
        {"IniMore", 0xA2, 2, 0x3001},          {"IniLast", 0xA2, 1, 0x3001},
        {"IniFromZeroCount", 0xA2, 0, 0x3001}, {"IndLast", 0xAA, 1, 0x2FFF},
        {"OutiMore", 0xA3, 2, 0x3001},         {"OutiLast", 0xA3, 1, 0x3001},
        {"OutdMore", 0xAB, 0x80, 0x2FFF},
    };
    for (const Case& c : cases)
        for (uint32_t before : {0u, FALL})
        {
            SCOPED_TRACE(testing::Message() << c.name << " with F " << before);
            CTestMachine m;
            // Bit 0 of the opcode separates the two directions: clear for 0xA2 and 0xAA, set for
            // 0xA3 and 0xAB.
            const bool input = (c.opcode & 1) == 0;
            m.B = c.b, m.C = 0x34;
            m.SetHL(0x3000);
            // The memory byte and the port value differ, so a transfer in the wrong direction
            // cannot pass unnoticed.
            m.memory[0x3000] = 0x6B;
            m.portValues[0x34] = 0xC5;
            m.F = before;
            // The cast wraps 0 to 0xFF, as the register does.
            const uint8_t bAfter = static_cast<uint8_t>(c.b - 1);
            EXPECT_EQ(Exec(m, {0xED, c.opcode}, 2), 16);
            EXPECT_EQ(m.B, bAfter);
            EXPECT_EQ(m.C, 0x34);
            EXPECT_EQ(m.HLpair(), c.hlAfter);
            if (input)
            {
                EXPECT_EQ(m.AccessesOfKind(BusAccess::PortIn),
                          (std::vector<BusAccess>{{BusAccess::PortIn, 0x34, 0xC5}}));
                EXPECT_EQ(m.memory[0x3000], 0xC5);
            }
            else
            {
                EXPECT_EQ(m.AccessesOfKind(BusAccess::PortOut),
                          (std::vector<BusAccess>{{BusAccess::PortOut, 0x34, 0x6B}}));
                // Output only reads memory, so no write may appear in the log.
                EXPECT_TRUE(m.AccessesOfKind(BusAccess::Write).empty());
            }
            // Z reports that B has reached 0 and N is set. The remaining flags keep their old
            // state.
            EXPECT_EQ(m.F, (before & (FS | FH | FPV | FC | F35)) | FN | (bAfter == 0 ? FZ : 0));
        }
}

TYPED_TEST(EdBlockIo, RepeatingFormsRunUntilBIsZero)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint8_t b;
    };
    const Case cases[] = {
        {"InirOne", 0xB2, 1}, {"InirThree", 0xB2, 3}, {"InirZeroCount", 0xB2, 0}, {"IndrThree", 0xBA, 3},
        {"OtirOne", 0xB3, 1}, {"OtirThree", 0xB3, 3}, {"OtirZeroCount", 0xB3, 0}, {"OtdrZeroCount", 0xBB, 0},
    };
    // Z is left out of the starting flags because the repeating forms end with it set; starting
    // with it clear shows that they set it.
    for (const Case& c : cases)
        for (uint32_t before : {0u, FALL & ~FZ})
        {
            SCOPED_TRACE(testing::Message() << c.name << " with F " << before);
            CTestMachine m;
            // The bytes around HL differ from their neighbours, so the output rows also check the
            // order of the addresses.
            FillPattern(m);
            const bool input = (c.opcode & 1) == 0;
            // Bit 3 of the opcode selects counting down: set in 0xBA and 0xBB.
            const int step = (c.opcode & 0x08) ? -1 : 1;
            // B is decremented before the test, so 0 stands for 256 repetitions.
            const int n = c.b == 0 ? 256 : c.b;
            // In the middle of a page, so 256 steps cross a page boundary either way: up to 0x317F
            // or down to 0x2F81. The address must therefore carry or borrow into H.
            const uint16_t hl = 0x3080;
            m.B = c.b, m.C = 0x34;
            m.SetHL(hl);
            m.portValues[0x34] = 0xC5;
            m.F = before;

            // Each iteration does the bus work of one single step, in order; the port is always C.
            std::vector<BusAccess> expected;
            for (int i = 0; i < n; ++i)
            {
                const uint16_t address = static_cast<uint16_t>(hl + step * i);
                if (input)
                {
                    expected.push_back({BusAccess::PortIn, 0x34, 0xC5});
                    expected.push_back({BusAccess::Write, address, 0xC5});
                }
                else
                {
                    // The expected bytes are taken before the run, which is valid because output
                    // leaves memory as it is.
                    expected.push_back({BusAccess::Read, address, m.memory[address]});
                    expected.push_back({BusAccess::PortOut, 0x34, m.memory[address]});
                }
            }

            EXPECT_EQ(Exec(m, {0xED, c.opcode}, 2), 21 * n - 5);
            // The two extra entries are the prefix and the opcode, read once for all repetitions.
            // This has to be an assertion, as the comparison below would run past the end of a
            // shorter log.
            ASSERT_EQ(m.log.size(), expected.size() + 2);
            // Skips those two entries and compares the rest in order, so a swapped read and output
            // within one step would fail.
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), m.log.begin() + 2));
            EXPECT_EQ(m.B, 0);
            EXPECT_EQ(m.C, 0x34);
            // For three steps up HL ends at 0x3083, one past the last address used.
            EXPECT_EQ(m.HLpair(), static_cast<uint16_t>(hl + step * n));
            EXPECT_EQ(m.F, (before & (FS | FH | FPV | FC | F35)) | FZ | FN);
        }
}

} // namespace
