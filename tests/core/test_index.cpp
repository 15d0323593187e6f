// Tests of the DD and FD tables (IX and IY in the place of HL) and of the DDCB and FDCB indexed bit tables.
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

#include "tests/core/core_test_util.h"
#include "tests/core/test_machine.h"

namespace
{
using namespace coretest;

// PC is left out of the snapshot: Exec checks it.
Registers Capture(const CTestMachine& m)
{
    Registers r = Registers::Of(m);
    // A snapshot taken before an instruction is compared whole with one taken after it, and PC
    // moves in between, so it is forced to the same value on both sides.
    r.PC = 0;
    return r;
}

// The two index registers: the prefix that selects one, where it lives in the processor and in a snapshot.
struct IndexRegister
{
    const char* name;
    uint8_t prefix;
    // Pointers to members let one loop body serve both registers: m.*ir.reg reaches the live
    // register and expected.*ir.saved the same register in a snapshot.
    uint16_t z80::*reg;
    uint16_t Registers::*saved;
};
constexpr IndexRegister INDEX_REGISTERS[] = {
    {"IX", 0xDD, &z80::IX, &Registers::IX},
    {"IY", 0xFD, &z80::IY, &Registers::IY},
};

// Distinct values everywhere; the halves of IX and IY differ from H and L.
void Prepare(CTestMachine& m)
{
    // F and memory are not touched here, so a test that depends on flags sets F itself before it
    // takes the snapshot. The loops that keep one machine call this again on each pass to undo
    // register changes.
    m.A = 0xA1, m.B = 0xB2, m.C = 0xC3, m.D = 0xD4, m.E = 0xE5, m.H = 0x48, m.L = 0x4C;
    m.IX = 0x6A6B, m.IY = 0x7A7B, m.SP = 0x8000;
}

// Index registers and displacements that reach the edges of the 16-bit address space.
struct Displacement
{
    const char* name;
    uint16_t ii;
    uint8_t d;
    // The sum of ii and d taken as a signed byte, cut to 16 bits. For d = 0x80 that is 0x2000 -
    // 128 = 0x1F80, and 0xFFFF + 1 comes round to 0x0000.
    uint16_t address;
};
constexpr Displacement DISPLACEMENTS[] = {
    {"Zero", 0x2000, 0x00, 0x2000},        {"MinusOne", 0x2000, 0xFF, 0x1FFF},
    {"PlusMost", 0x2000, 0x7F, 0x207F},    {"MinusMost", 0x2000, 0x80, 0x1F80},
    {"WrapsUpward", 0xFFFF, 0x01, 0x0000}, {"WrapsDownward", 0x0000, 0xFF, 0xFFFF},
};

// --- 16-bit loads and arithmetic ----------------------------------------------------------------------

CORE_LOOP_SUITE(IndexLoads16);

// One snapshot is carried through the whole sequence and only its index register is updated, so a
// change to F, HL or any other captured register at an earlier step still shows in a later
// comparison.
TYPED_TEST(IndexLoads16, ImmediateAndDirect)
{
    for (const IndexRegister& ir : INDEX_REGISTERS)
    {
        SCOPED_TRACE(ir.name);
        CTestMachine m;
        Prepare(m);
        m.F = 0xD7;
        Registers expected = Capture(m);

        // The operand follows the opcode low byte first, so 0x34, 0x12 loads 0x1234. The last
        // argument equals the number of instruction bytes, and the returned count is in clock
        // cycles.
        EXPECT_EQ(Exec(m, {ir.prefix, 0x21, 0x34, 0x12}, 4), 14); // LD ii,0x1234
        expected.*ir.saved = 0x1234;
        EXPECT_EQ(Capture(m), expected);

        for (uint16_t nn : {0x5000, 0xFFFF})
        {
            SCOPED_TRACE(nn);
            const uint8_t low = static_cast<uint8_t>(nn), high = static_cast<uint8_t>(nn >> 8);
            // For nn = 0xFFFF the second byte belongs at 0x0000. Without the cast the sum would be
            // the int 0x10000, which is no longer a 16-bit address.
            const uint16_t next = static_cast<uint16_t>(nn + 1);
            // The snapshot is not updated for this value, because the load further down replaces
            // it before the registers are compared again.
            m.*ir.reg = 0xBEEF;
            EXPECT_EQ(Exec(m, {ir.prefix, 0x22, low, high}, 4), 20); // LD (nn),ii
            // The low byte goes out first: 0xEF to nn, then 0xBE to nn + 1. The log is compared as
            // a list, so swapped or extra writes fail.
            EXPECT_EQ(m.AccessesOfKind(BusAccess::Write),
                      (std::vector<BusAccess>{{BusAccess::Write, nn, 0xEF}, {BusAccess::Write, next, 0xBE}}));

            // Fresh bytes replace what the store left behind, so the load must really fetch 0x5678
            // from memory and cannot pass by leaving 0xBEEF in the register.
            m.memory[nn] = 0x78, m.memory[next] = 0x56;
            EXPECT_EQ(Exec(m, {ir.prefix, 0x2A, low, high}, 4), 20); // LD ii,(nn)
            expected.*ir.saved = 0x5678;
            EXPECT_EQ(Capture(m), expected);
        }
    }
}

CORE_LOOP_SUITE(IndexArithmetic16);

// Each case runs with F all clear and all set. As F is part of the snapshot and only the index
// register is changed in it, a flag altered in either direction fails.
TYPED_TEST(IndexArithmetic16, IncAndDecWrapWithoutFlags)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint16_t before, after;
    };
    const Case cases[] = {
        {"IncWrapsToZero", 0x23, 0xFFFF, 0x0000},
        {"IncCarriesIntoHighByte", 0x23, 0x00FF, 0x0100},
        {"DecWrapsToAllOnes", 0x2B, 0x0000, 0xFFFF},
        {"DecBorrowsFromHighByte", 0x2B, 0x0100, 0x00FF},
    };
    for (const IndexRegister& ir : INDEX_REGISTERS)
        for (const Case& c : cases)
            for (uint32_t f : {0u, 0xFFu})
            {
                SCOPED_TRACE(testing::Message() << ir.name << " " << c.name << " with F " << f);
                CTestMachine m;
                Prepare(m);
                m.*ir.reg = c.before;
                m.F = f;
                Registers expected = Capture(m);
                expected.*ir.saved = c.after;
                EXPECT_EQ(Exec(m, {ir.prefix, c.opcode}, 2), 10);
                EXPECT_EQ(Capture(m), expected);
            }
}

// Checks ADD ii,rr by loading the operand pair that the opcode selects, then predicting the index
// register and F. The other registers must come out as they went in.
TYPED_TEST(IndexArithmetic16, AddIndexPairSetsOnlyHalfCarryCarryAndN)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint16_t ii, operand; // operand ignored for ADD ii,ii
        uint16_t result;
        uint32_t flags;
    };
    // H is the carry out of bit 11 and C the carry out of bit 15. So 0x00FF + 0x0F01 = 0x1000 sets
    // H alone, while 0x8000 + 0x8000 leaves 0x0000 with C alone; Z stays out of it although the
    // result is zero.
    const Case cases[] = {
        {"SpCarriesOutOfBit11", 0x39, 0x0FFF, 0x0001, 0x1000, FH},
        {"IndexDoubledCarriesOut", 0x29, 0x8000, 0, 0x0000, FC},
        {"BcWrapsToZero", 0x09, 0xFFFF, 0x0001, 0x0000, FH | FC},
        {"DeWithoutCarries", 0x19, 0x1234, 0x1111, 0x2345, 0},
        {"LowByteCarryReachesBit12", 0x19, 0x00FF, 0x0F01, 0x1000, FH},
        {"BcHighBytesOnlyCarry", 0x09, 0x8000, 0x8000, 0x0000, FC},
    };
    for (const IndexRegister& ir : INDEX_REGISTERS)
        for (const Case& c : cases)
            for (uint32_t before : {0u, FALL & ~(FH | FC)})
            {
                SCOPED_TRACE(testing::Message() << ir.name << " " << c.name << " with F " << before);
                CTestMachine m;
                Prepare(m);
                m.SetHL(0x5555); // ADD ii,ii must not use HL
                // Bits 4 and 5 of the opcode choose the pair: 0x09 gives 0 for BC, 0x19 gives 1
                // for DE, 0x39 gives 3 for SP. 0x29 gives 2, the index register itself, which
                // needs no separate operand. This must come before the snapshot, which has to
                // contain the operand.
                switch (c.opcode >> 4)
                {
                case 0: m.SetBC(c.operand); break;
                case 1: m.SetDE(c.operand); break;
                case 3: m.SP = c.operand; break;
                default: break;
                }
                m.*ir.reg = c.ii;
                m.F = before;
                Registers expected = Capture(m);
                expected.*ir.saved = c.result;
                // S, Z, P/V and bits 3 and 5 carry over from before. N is missing from the mask,
                // so it must be cleared when it was set, and H and C start out clear, so they can
                // only come from the addition.
                expected.F = (before & (FS | FZ | FPV | F35)) | c.flags;
                EXPECT_EQ(Exec(m, {ir.prefix, c.opcode}, 2), 15);
                EXPECT_EQ(Capture(m), expected);
            }
}

// --- Stack and jumps ----------------------------------------------------------------------------------

CORE_LOOP_SUITE(IndexStack);

// Pushes a word and pops it back with SP at the bottom of memory, so that the two stack bytes lie
// on either side of the wrap.
TYPED_TEST(IndexStack, PushAndPopWrapAroundMemory)
{
    for (const IndexRegister& ir : INDEX_REGISTERS)
    {
        SCOPED_TRACE(ir.name);
        CTestMachine m;
        Prepare(m);
        m.*ir.reg = 0x1234;
        // The push steps SP down before each write: the high byte 0x12 goes to 0x0000, then SP
        // wraps and the low byte 0x34 goes to 0xFFFF.
        m.SP = 0x0001;
        // Taken before the push, this also describes the state after the pop, which has to bring
        // back both SP = 0x0001 and the index register.
        const Registers expected = Capture(m);
        EXPECT_EQ(Exec(m, {ir.prefix, 0xE5}, 2), 15);
        EXPECT_EQ(
            m.AccessesOfKind(BusAccess::Write),
            (std::vector<BusAccess>{{BusAccess::Write, 0x0000, 0x12}, {BusAccess::Write, 0xFFFF, 0x34}}));
        EXPECT_EQ(m.SP, 0xFFFF);

        // Clearing the register makes the pop prove that it reloads 0x1234 from the stack.
        m.*ir.reg = 0;
        EXPECT_EQ(Exec(m, {ir.prefix, 0xE1}, 2), 14);
        EXPECT_EQ(Capture(m), expected);
    }
}

TYPED_TEST(IndexStack, ExchangeWithTopOfStackKeepsSp)
{
    for (const IndexRegister& ir : INDEX_REGISTERS)
        for (uint16_t sp : {0x8000, 0xFFFF})
        {
            SCOPED_TRACE(testing::Message() << ir.name << " SP " << sp);
            CTestMachine m;
            Prepare(m);
            // With SP = 0xFFFF the high byte of the word lies at 0x0000, so the exchange must wrap
            // for its second address while SP itself stays put.
            const uint16_t above = static_cast<uint16_t>(sp + 1);
            m.SP = sp;
            m.memory[sp] = 0x34, m.memory[above] = 0x12;
            m.*ir.reg = 0xABCD;
            EXPECT_EQ(Exec(m, {ir.prefix, 0xE3}, 2), 23);
            EXPECT_EQ(m.*ir.reg, 0x1234);
            EXPECT_EQ(m.SP, sp);
            EXPECT_EQ(m.memory[sp], 0xCD);
            EXPECT_EQ(m.memory[above], 0xAB);
            // The word is read high byte first; the low byte of the index register goes to SP.
            const std::vector<BusAccess> reads = m.AccessesOfKind(BusAccess::Read);
            // The first read is the opcode byte 0xE3, which is skipped here; the prefix is logged
            // as a fetch and so is not in this list. What remains are the two stack reads.
            EXPECT_EQ(std::vector<BusAccess>(reads.begin() + 1, reads.end()),
                      (std::vector<BusAccess>{{BusAccess::Read, above, 0x12}, {BusAccess::Read, sp, 0x34}}));
            EXPECT_EQ(
                m.AccessesOfKind(BusAccess::Write),
                (std::vector<BusAccess>{{BusAccess::Write, sp, 0xCD}, {BusAccess::Write, above, 0xAB}}));
        }
}

CORE_LOOP_SUITE(IndexJumps);

// Runs LD SP,ii and JP (ii) from the same register value, then checks that neither touched F or
// took its value from HL.
TYPED_TEST(IndexJumps, JumpAndLoadSp)
{
    for (const IndexRegister& ir : INDEX_REGISTERS)
    {
        SCOPED_TRACE(ir.name);
        CTestMachine m;
        Prepare(m);
        m.*ir.reg = 0x4321;
        m.F = 0xD7;
        EXPECT_EQ(Exec(m, {ir.prefix, 0xF9}, 2), 10); // LD SP,ii
        EXPECT_EQ(m.SP, 0x4321);

        // The jump does not end up behind its own bytes, so it is run with Step and PC is compared
        // here. PC is set back to CODE because the instruction before has moved it on.
        m.PC = CODE;
        EXPECT_EQ(m.Step({ir.prefix, 0xE9}), 8); // JP (ii)
        // Despite the parentheses in its name, JP (ii) jumps to the register value itself and not
        // to a word read from memory.
        EXPECT_EQ(m.PC, 0x4321);
        EXPECT_EQ(m.F, 0xD7u);
        EXPECT_EQ(m.HLpair(), 0x484C);
    }
}

// --- Indexed byte operand -----------------------------------------------------------------------------

CORE_LOOP_SUITE(IndexedLoads);

// Register code 6 is left out of the loop because it stands for the memory operand: 0x46 with 6 in
// bits 3 to 5 is 0x76, which is HALT.
TYPED_TEST(IndexedLoads, LoadRegisterFromEveryDisplacement)
{
    for (const IndexRegister& ir : INDEX_REGISTERS)
        for (const Displacement& disp : DISPLACEMENTS)
            for (int r : {0, 1, 2, 3, 4, 5, 7})
            {
                SCOPED_TRACE(testing::Message() << ir.name << " " << disp.name << " register " << r);
                CTestMachine m;
                Prepare(m);
                m.*ir.reg = disp.ii;
                // 0x5E differs from each register value that Prepare sets, so a load that does
                // nothing cannot pass.
                m.memory[disp.address] = 0x5E;
                Registers expected = Capture(m);
                // Codes 4 and 5 mean the real H and L here, not the halves of the index register,
                // because the prefix is already used up by the (ii+d) operand. Opcode 0x66
                // therefore loads H.
                RegOf(expected, r) = 0x5E;
                EXPECT_EQ(Exec(m, {ir.prefix, static_cast<uint8_t>(0x46 | r << 3), disp.d}, 3), 19);
                EXPECT_EQ(Capture(m), expected);
            }
}

TYPED_TEST(IndexedLoads, StoreRegisterAtEveryDisplacement)
{
    for (const IndexRegister& ir : INDEX_REGISTERS)
        for (const Displacement& disp : DISPLACEMENTS)
            for (int r : {0, 1, 2, 3, 4, 5, 7})
            {
                SCOPED_TRACE(testing::Message() << ir.name << " " << disp.name << " register " << r);
                CTestMachine m;
                Prepare(m);
                m.*ir.reg = disp.ii;
                Registers expected = Capture(m);
                // The value comes from the snapshot, so code 4 must store H = 0x48 and not the
                // high byte of IX or IY.
                const uint8_t value = RegOf(expected, r);
                EXPECT_EQ(Exec(m, {ir.prefix, static_cast<uint8_t>(0x70 | r), disp.d}, 3), 19);
                EXPECT_EQ(m.AccessesOfKind(BusAccess::Write),
                          (std::vector<BusAccess>{{BusAccess::Write, disp.address, value}}));
                EXPECT_EQ(Capture(m), expected);
            }
}

TYPED_TEST(IndexedLoads, StoreImmediateReadsDisplacementBeforeValue)
{
    for (const IndexRegister& ir : INDEX_REGISTERS)
        for (const Displacement& disp : DISPLACEMENTS)
        {
            SCOPED_TRACE(testing::Message() << ir.name << " " << disp.name);
            CTestMachine m;
            Prepare(m);
            m.*ir.reg = disp.ii;
            const Registers expected = Capture(m);
            EXPECT_EQ(Exec(m, {ir.prefix, 0x36, disp.d, 0x42}, 4), 19);
            // The complete list of reads is compared, so this also shows that the target address
            // is not read before it is written.
            EXPECT_EQ(m.AccessesOfKind(BusAccess::Read),
                      (std::vector<BusAccess>{{BusAccess::Read, CODE + 1, 0x36},
                                              {BusAccess::Read, CODE + 2, disp.d},
                                              {BusAccess::Read, CODE + 3, 0x42}}));
            EXPECT_EQ(m.AccessesOfKind(BusAccess::Write),
                      (std::vector<BusAccess>{{BusAccess::Write, disp.address, 0x42}}));
            EXPECT_EQ(Capture(m), expected);
        }
}

CORE_LOOP_SUITE(IndexedArithmetic);

// Runs the eight accumulator operations on (ii+d), each with the remaining flags clear and set, so
// that results depend on the carry passed in and not on other old flags.
TYPED_TEST(IndexedArithmetic, AccumulatorWithIndexedByte)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint8_t a, m;
        uint32_t carry;
        // A after the instruction. The compare rows repeat the value of A here, since CP sets
        // flags from the difference but drops the result.
        uint8_t result;
        uint32_t flags;
    };
    // SBC with A = 0x10, byte 0x0F and carry in gives 0x00: Z for the result, H for the borrow out
    // of the low four bits, N for a subtraction. For the logic rows P/V is parity: 0xF0 and 0x3C
    // leave 0x30, two bits set, so it is set.
    const Case cases[] = {
        {"AddOverflowsToNegative", 0x86, 0x7F, 0x01, 0, 0x80, FS | FH | FPV},
        {"AddCarriesToZero", 0x86, 0xFF, 0x01, 0, 0x00, FZ | FH | FC},
        {"AdcCarryInHalfCarry", 0x8E, 0x0F, 0x00, FC, 0x10, FH},
        {"AdcCarryInOverflows", 0x8E, 0x7F, 0x00, FC, 0x80, FS | FH | FPV},
        {"SubBorrows", 0x96, 0x00, 0x01, 0, 0xFF, FS | FH | FN | FC},
        {"SubOverflowsToPositive", 0x96, 0x80, 0x01, 0, 0x7F, FH | FPV | FN},
        {"SbcCarryInOverflows", 0x9E, 0x80, 0x00, FC, 0x7F, FH | FPV | FN},
        {"SbcCarryInToZero", 0x9E, 0x10, 0x0F, FC, 0x00, FZ | FH | FN},
        {"AndSetsHalfCarry", 0xA6, 0xF0, 0x3C, FC, 0x30, FH | FPV},
        {"XorToZero", 0xAE, 0xFF, 0xFF, FC, 0x00, FZ | FPV},
        {"OrEvenParity", 0xB6, 0x80, 0x01, FC, 0x81, FS | FPV},
        {"CpEqual", 0xBE, 0x40, 0x40, 0, 0x40, FZ | FN},
        {"CpBelow", 0xBE, 0x01, 0x02, 0, 0x01, FS | FH | FN | FC},
        {"CpOverflow", 0xBE, 0x80, 0x01, FC, 0x80, FH | FPV | FN},
    };
    for (const IndexRegister& ir : INDEX_REGISTERS)
        for (const Case& c : cases)
            for (uint32_t others : {0u, FALL & ~FC})
            {
                SCOPED_TRACE(testing::Message()
                             << ir.name << " " << c.name << " with F " << (others | c.carry));
                CTestMachine m;
                Prepare(m);
                m.*ir.reg = 0x3005;
                m.memory[0x3000] = c.m; // d = -5
                m.A = c.a;
                m.F = others | c.carry;
                Registers expected = Capture(m);
                expected.A = c.result;
                // Of the old F only bits 3 and 5 survive; the other flags must match the row
                // exactly, whatever they were before.
                expected.F = c.flags | (others & F35);
                EXPECT_EQ(Exec(m, {ir.prefix, c.opcode, 0xFB}, 3), 19);
                EXPECT_EQ(Capture(m), expected);
                EXPECT_EQ(m.memory[0x3000], c.m);
            }
}

TYPED_TEST(IndexedArithmetic, IncAndDecIndexedByte)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint8_t value;
        bool readOnly;
        // The byte in memory afterwards, which for a read-only address is the old value. DEC on a
        // read-only 0x80 expects H because the low digit 0 borrows, S because 0x80 is still there,
        // and no P/V because 0x7F never arrives.
        uint8_t result;
        uint32_t flags; // besides the kept C and bits 3 and 5
    };
    const Case cases[] = {
        {"IncOverflows", 0x34, 0x7F, false, 0x80, FS | FH | FPV},
        {"IncWrapsToZero", 0x34, 0xFF, false, 0x00, FZ | FH},
        {"IncHalfCarry", 0x34, 0x0F, false, 0x10, FH},
        {"IncPlain", 0x34, 0x00, false, 0x01, 0},
        {"DecOverflows", 0x35, 0x80, false, 0x7F, FH | FPV | FN},
        {"DecToZero", 0x35, 0x01, false, 0x00, FZ | FN},
        {"DecWrapsToAllOnes", 0x35, 0x00, false, 0xFF, FS | FH | FN},
        // Read-only memory: H from the byte as read, S, Z and P/V from the byte that stays.
        {"IncReadOnly", 0x34, 0x7F, true, 0x7F, FH},
        {"DecReadOnly", 0x35, 0x01, true, 0x01, FN},
        {"DecReadOnlyNegative", 0x35, 0x80, true, 0x80, FS | FH | FN},
    };
    for (const IndexRegister& ir : INDEX_REGISTERS)
        for (const Case& c : cases)
            for (uint32_t before : {0u, FALL})
            {
                SCOPED_TRACE(testing::Message() << ir.name << " " << c.name << " with F " << before);
                CTestMachine m;
                Prepare(m);
                m.*ir.reg = 0x0050; // d = -128 wraps to 0xFFD0
                m.memory[0xFFD0] = c.value;
                m.readOnly[0xFFD0] = c.readOnly;
                m.F = before;
                Registers expected = Capture(m);
                // INC and DEC leave C alone, so it is taken from the old F together with bits 3
                // and 5, while the rest must come from the row.
                expected.F = c.flags | (before & (FC | F35));
                EXPECT_EQ(Exec(m, {ir.prefix, c.opcode, 0x80}, 3), 23);
                EXPECT_EQ(m.memory[0xFFD0], c.result);
                EXPECT_EQ(Capture(m), expected);
            }
}

// --- DDCB and FDCB ------------------------------------------------------------------------------------

constexpr uint16_t INDEX_BASE = 0x4000;
constexpr uint8_t INDEX_D = 0xFD;         // -3
constexpr uint16_t INDEX_TARGET = 0x3FFD; // INDEX_BASE + INDEX_D

// The four bytes are read in order: prefix (the fetch), CB, displacement, sub-opcode.
void ExpectIndexedBitHeader(const CTestMachine& m, const IndexRegister& ir, uint8_t d, uint8_t op)
{
    // Copying four entries from a shorter log would run past its end. ASSERT leaves only this
    // helper, so the calling test goes on until its own HasFailure check.
    ASSERT_GE(m.log.size(), 4u);
    // The log must hold just the one instruction for its first four entries to be the header;
    // entries after these are the data accesses.
    const std::vector<BusAccess> header(m.log.begin(), m.log.begin() + 4);
    EXPECT_EQ(header, (std::vector<BusAccess>{{BusAccess::Fetch, CODE, ir.prefix},
                                              {BusAccess::Read, CODE + 1, 0xCB},
                                              {BusAccess::Read, CODE + 2, d},
                                              {BusAccess::Read, CODE + 3, op}}));
}

CORE_LOOP_SUITE(IndexedBit);

// Compares each shift operation with the Shift model for all 256 byte values, with carry clear and
// set, on writable and read-only memory.
TYPED_TEST(IndexedBit, RotatesAndShiftsEveryValue)
{
    CTestMachine m;
    for (const IndexRegister& ir : INDEX_REGISTERS)
        for (bool readOnly : {false, true})
            for (int op : SHIFT_OPS)
                for (int v = 0; v < 256; ++v)
                    for (uint32_t before : {0u, FC, FALL & ~FC, FALL})
                    {
                        SCOPED_TRACE(testing::Message()
                                     << SHIFT_NAMES[op] << " (" << ir.name << "+d) on " << v
                                     << (readOnly ? " read-only" : "") << " with F " << before);
                        Prepare(m);
                        m.*ir.reg = INDEX_BASE;
                        m.memory[INDEX_TARGET] = static_cast<uint8_t>(v);
                        // Set on every pass, because the machine is shared and the flag from the
                        // passes before would otherwise still apply.
                        m.readOnly[INDEX_TARGET] = readOnly;
                        m.F = before;
                        const Shifted s = Shift(op, static_cast<uint8_t>(v), (before & FC) != 0);
                        // The processor writes the shifted value in both cases, but a read-only
                        // address keeps the old byte, and S, Z and P/V follow that.
                        const uint8_t stays = readOnly ? static_cast<uint8_t>(v) : s.value;
                        Registers expected = Capture(m);
                        // C from the byte as read; S, Z and P/V from what the address holds afterwards.
                        expected.F = SignZeroParity(stays) | (s.carry ? FC : 0) | (before & F35);
                        // Bits 3 to 5 hold the operation and the low bits 6 select the memory
                        // operand, so operation 5 gives 0x2E.
                        const uint8_t opcode = static_cast<uint8_t>(op << 3 | 6);

                        EXPECT_EQ(Exec(m, {ir.prefix, 0xCB, INDEX_D, opcode}, 4), 23);
                        ExpectIndexedBitHeader(m, ir, INDEX_D, opcode);
                        EXPECT_EQ(m.memory[INDEX_TARGET], stays);
                        EXPECT_EQ(Capture(m), expected);
                        // The log records the attempted write, so the shifted value is expected
                        // here even where read-only memory does not take it.
                        EXPECT_EQ(m.AccessesOfKind(BusAccess::Write),
                                  (std::vector<BusAccess>{{BusAccess::Write, INDEX_TARGET, s.value}}));
                        // Ends at the first failing combination, as thousands more would bury its
                        // message. The check also catches failures raised inside
                        // ExpectIndexedBitHeader.
                        if (testing::Test::HasFailure())
                            return;
                    }
}

TYPED_TEST(IndexedBit, BitTestsEveryBitAndValue)
{
    CTestMachine m;
    for (const IndexRegister& ir : INDEX_REGISTERS)
        for (int b = 0; b < 8; ++b)
            for (int v = 0; v < 256; ++v)
                for (uint32_t before : {0u, FALL})
                {
                    SCOPED_TRACE(testing::Message()
                                 << "BIT " << b << ",(" << ir.name << "+d) on " << v << " with F " << before);
                    Prepare(m);
                    m.*ir.reg = INDEX_BASE;
                    m.memory[INDEX_TARGET] = static_cast<uint8_t>(v);
                    m.F = before;
                    const bool bit = (v >> b & 1) != 0;
                    Registers expected = Capture(m);
                    // A clear bit sets Z and P/V together, and S appears only when bit 7 is tested
                    // and found set. BIT 7 on 0x80 gives H and S, on 0x00 it gives H, Z and P/V. N
                    // is always cleared; C and bits 3 and 5 are kept.
                    expected.F = FH | (bit ? 0 : FZ | FPV) | (b == 7 && bit ? FS : 0) | (before & (FC | F35));
                    const uint8_t opcode = static_cast<uint8_t>(0x46 | b << 3);

                    EXPECT_EQ(Exec(m, {ir.prefix, 0xCB, INDEX_D, opcode}, 4), 20);
                    ExpectIndexedBitHeader(m, ir, INDEX_D, opcode);
                    // The byte is read once and never written.
                    EXPECT_EQ(m.log.size(), 5u);
                    EXPECT_EQ(m.log.back(),
                              (BusAccess{BusAccess::Read, INDEX_TARGET, static_cast<uint8_t>(v)}));
                    EXPECT_EQ(Capture(m), expected);
                    if (testing::Test::HasFailure())
                        return;
                }
}

TYPED_TEST(IndexedBit, ResAndSetChangeOnlyTheirBit)
{
    CTestMachine m;
    for (const IndexRegister& ir : INDEX_REGISTERS)
        for (bool set : {false, true})
            for (int b = 0; b < 8; ++b)
                for (uint8_t v : {0x00, 0xFF, 0x5A, 0xA5})
                    for (uint32_t before : {0u, 0xFFu})
                    {
                        SCOPED_TRACE(testing::Message() << (set ? "SET " : "RES ") << b << ",(" << ir.name
                                                        << "+d) on " << int(v) << " with F " << before);
                        Prepare(m);
                        m.*ir.reg = INDEX_BASE;
                        m.memory[INDEX_TARGET] = v;
                        m.F = before;
                        // RES and SET change neither registers nor flags, so the snapshot is the
                        // expected state as it stands.
                        const Registers expected = Capture(m);
                        const uint8_t mask = static_cast<uint8_t>(1 << b);
                        const uint8_t result =
                            set ? static_cast<uint8_t>(v | mask) : static_cast<uint8_t>(v & ~mask);
                        // Bits 3 to 5 carry the bit number, so SET 7 is 0xC6 | 0x38 = 0xFE and RES
                        // 0 is plain 0x86.
                        const uint8_t opcode = static_cast<uint8_t>((set ? 0xC6 : 0x86) | b << 3);

                        EXPECT_EQ(Exec(m, {ir.prefix, 0xCB, INDEX_D, opcode}, 4), 23);
                        ExpectIndexedBitHeader(m, ir, INDEX_D, opcode);
                        EXPECT_EQ(m.memory[INDEX_TARGET], result);
                        // One write is expected even if the bit already has the wanted value, as
                        // with SET 1 on 0x5A.
                        EXPECT_EQ(m.AccessesOfKind(BusAccess::Write),
                                  (std::vector<BusAccess>{{BusAccess::Write, INDEX_TARGET, result}}));
                        EXPECT_EQ(Capture(m), expected);
                        if (testing::Test::HasFailure())
                            return;
                    }
}

// Three instructions work on the same byte in turn, each starting from what the last one left, so
// their order matters: 0x01 becomes 0x81, is tested, and is then rotated to 0x03.
TYPED_TEST(IndexedBit, DisplacementReachesEveryEdge)
{
    for (const IndexRegister& ir : INDEX_REGISTERS)
        for (const Displacement& disp : DISPLACEMENTS)
        {
            SCOPED_TRACE(testing::Message() << ir.name << " " << disp.name);
            CTestMachine m;
            Prepare(m);
            m.*ir.reg = disp.ii;
            m.memory[disp.address] = 0x01;
            EXPECT_EQ(Exec(m, {ir.prefix, 0xCB, disp.d, 0xFE}, 4), 23); // SET 7
            EXPECT_EQ(m.memory[disp.address], 0x81);
            // BIT keeps C and bits 3 and 5, so F must start at zero for the result to be exactly
            // H.
            m.F = 0;
            EXPECT_EQ(Exec(m, {ir.prefix, 0xCB, disp.d, 0x46}, 4), 20); // BIT 0
            EXPECT_EQ(m.F, FH);
            EXPECT_EQ(Exec(m, {ir.prefix, 0xCB, disp.d, 0x06}, 4), 23); // RLC
            EXPECT_EQ(m.memory[disp.address], 0x03);
            // Rotating 0x81 left moves bit 7 into both C and bit 0. The result 0x03 has two bits
            // set, which is even parity, so P/V is set as well, and the H left by BIT is cleared.
            EXPECT_EQ(m.F, FPV | FC);
        }
}

// Results written out by hand, so they do not lean on the Shift and SignZeroParity helpers that
// the exhaustive test uses for its expectations.
TYPED_TEST(IndexedBit, KnownResults)
{
    struct Case
    {
        const char* name;
        uint8_t prefix;
        uint16_t ii;
        uint8_t d, op;
        uint16_t address;
        uint8_t value;
        uint8_t result;
        uint32_t flags;
    };
    // In the SRA row 0x2000 + 2 gives 0x2002, where 0x81 shifts right with its sign kept to 0xC0.
    // Bit 0 goes to C, S is set, and two set bits make P/V even.
    const Case cases[] = {
        {"BitZeroBelowIx", 0xDD, 0x3000, 0xFF, 0x46, 0x2FFF, 0x01, 0x01, FH},
        {"SetZeroAboveIy", 0xFD, 0x2000, 0x05, 0xC6, 0x2005, 0x00, 0x01, 0},
        {"BitSevenOnSignByte", 0xFD, 0x2000, 0x10, 0x7E, 0x2010, 0x80, 0x80, FS | FH},
        {"RlcHighBitToCarry", 0xDD, 0x2000, 0x01, 0x06, 0x2001, 0x80, 0x01, FC},
        {"SraKeepsSign", 0xDD, 0x2000, 0x02, 0x2E, 0x2002, 0x81, 0xC0, FS | FPV | FC},
        {"SrlToZero", 0xFD, 0x2000, 0x03, 0x3E, 0x2003, 0x01, 0x00, FZ | FPV | FC},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestMachine m;
        Prepare(m);
        (c.prefix == 0xDD ? m.IX : m.IY) = c.ii;
        m.memory[c.address] = c.value;
        m.memory[c.ii] = static_cast<uint8_t>(~c.value); // a wrong address would show
        // The top two bits of the opcode name the group: 01 is BIT, such as 0x46 and 0x7E, at 20
        // cycles; shifts and SET write back and take 23.
        EXPECT_EQ(Exec(m, {c.prefix, 0xCB, c.d, c.op}, 4), (c.op & 0xC0) == 0x40 ? 20 : 23);
        EXPECT_EQ(m.memory[c.address], c.result);
        // The whole of F is compared although the test does not set it, so the rows count on a new
        // machine starting with F at zero. SET leaves flags alone, and its row expects 0.
        EXPECT_EQ(m.F, c.flags);
    }
}

} // namespace
