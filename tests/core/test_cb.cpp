// Tests of the CB table: rotates and shifts, BIT, RES and SET on the registers B to A and on (HL).
#include <array>
#include <cstdint>
#include <gtest/gtest.h>

#include "tests/core/core_test_util.h"
#include "tests/core/test_machine.h"

namespace
{
using namespace coretest;

constexpr uint16_t OPERAND = 0x4000; // where HL points for the (HL) forms
constexpr int HLI = 6;               // operand code of (HL)

// The eight operands in encoding order; slot 6 is the byte at OPERAND.
std::array<uint8_t, 8> Operands(const CTestMachine& m)
{
    // The order follows the low three opcode bits, so callers can index the result with r. The
    // array is a copy: taken before a run, it stays as the state the registers and the byte had
    // then.
    return {m.B, m.C, m.D, m.E, m.H, m.L, m.memory[OPERAND], m.A};
}

// Distinct values in every register, HL at OPERAND, and v in operand r.
void Prepare(CTestMachine& m, int r, uint8_t v)
{
    // F is not touched here, so each test sets it after this call.
    m.A = 0xA7, m.B = 0xB0, m.C = 0xC1, m.D = 0xD2, m.E = 0xE3;
    // HL must be loaded before v is stored: for r = 4 or 5 the final store replaces H or L, and
    // loading HL afterwards would wipe v out. HL then no longer points to OPERAND, which the
    // register forms do not need.
    m.SetHL(OPERAND);
    m.memory[OPERAND] = 0x66;
    // Slot 6 is the fixed address OPERAND, not whatever HL points to, so the slots stay valid when
    // H or L is the operand.
    uint8_t* const slots[8] = {&m.B, &m.C, &m.D, &m.E, &m.H, &m.L, &m.memory[OPERAND], &m.A};
    *slots[r] = v;
}

CORE_LOOP_SUITE(CbPrefix);

TYPED_TEST(CbPrefix, SecondByteIsADataReadAndTheInstructionCountsOnce)
{
    CTestMachine m;
    m.B = 0x80;
    // Two bytes are read for this instruction, yet R must go from 0x41 to 0x42 and not to 0x43.
    m.R = 0x41;
    EXPECT_EQ(Exec(m, {0xCB, 0x00}, 2), 8); // RLC B
    // The prefix is logged as a Fetch, the byte after it as a plain Read. Comparing the whole log
    // also rules out any further access by a register form.
    const std::vector<BusAccess> expected = {{BusAccess::Fetch, CODE, 0xCB},
                                             {BusAccess::Read, CODE + 1, 0x00}};
    EXPECT_EQ(m.log, expected);
    EXPECT_EQ(m.B, 0x01);
    EXPECT_EQ(m.R, 0x42u);
}

TYPED_TEST(CbPrefix, OpcodeAfterThePrefixIsReadAcrossTheTopOfMemory)
{
    CTestMachine m;
    m.A = 0x01;
    m.memory[0xFFFF] = 0xCB;
    m.memory[0x0000] = 0x0F; // RRC A
    // The prefix sits in the last byte of memory, so PC has to wrap to 0x0000 for the second byte
    // and end at 0x0001.
    m.PC = 0xFFFF;
    EXPECT_EQ(m.Step(), 8);
    EXPECT_EQ(m.PC, 0x0001);
    EXPECT_EQ(m.A, 0x80);
    // 0x01 rotated right gives 0x80: bit 0 goes to carry and to bit 7, which sets S. One set bit
    // is odd parity, so P/V stays clear.
    EXPECT_EQ(m.F, FS | FC);
}

CORE_LOOP_SUITE(CbRotateShift);

TYPED_TEST(CbRotateShift, KnownResults)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint8_t value;
        // Becomes the whole of F before the run: either FC or 0.
        uint32_t carryIn;
        uint8_t result;
        uint32_t flags;
    };
    // SRA on 0x81 (1000 0001) moves bit 0 into carry and repeats bit 7, giving 1100 0000 = 0xC0;
    // two set bits are even parity, hence FPV. In the last row SRL ignores the carry that was set
    // and clears it, because bit 0 of 0x02 is 0.
    const Case cases[] = {
        {"RlcHighBitWrapsIntoCarry", 0x00, 0x80, 0, 0x01, FC},
        {"RrcLowBitWrapsToSign", 0x0F, 0x01, 0, 0x80, FS | FC},
        {"RlOutOfHighBitToZero", 0x10, 0x80, 0, 0x00, FC | FZ | FPV},
        {"RlCarryEntersBitZero", 0x11, 0x00, FC, 0x01, 0},
        {"RrCarryEntersBitSeven", 0x1A, 0x01, FC, 0x80, FS | FC},
        {"SlaHighBitToZero", 0x23, 0x80, 0, 0x00, FC | FZ | FPV},
        {"SraKeepsSign", 0x2C, 0x81, 0, 0xC0, FS | FPV | FC},
        {"SrlClearsSign", 0x3D, 0x81, 0, 0x40, FC},
        {"SrlOnHlOperand", 0x3E, 0x02, FC, 0x01, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestMachine m;
        // 0x3E & 7 is 6, so that row works on the byte at OPERAND.
        const int r = c.opcode & 7;
        Prepare(m, r, c.value);
        m.F = c.carryIn;
        Exec(m, {0xCB, c.opcode}, 2);
        EXPECT_EQ(Operands(m)[r], c.result);
        EXPECT_EQ(m.F, c.flags);
    }
}

TYPED_TEST(CbRotateShift, EveryOperationOperandAndValue)
{
    // One machine serves all combinations, so Prepare and the store to F must restore each input
    // that the previous run changed.
    CTestMachine m;
    for (int op : SHIFT_OPS)
        for (int r = 0; r < 8; ++r)
            for (int v = 0; v < 256; ++v)
                for (uint32_t before : {0u, FC, FALL & ~FC, FALL})
                {
                    SCOPED_TRACE(testing::Message() << SHIFT_NAMES[op] << " " << REG_NAMES[r] << " on " << v
                                                    << " with F " << before);
                    Prepare(m, r, static_cast<uint8_t>(v));
                    m.F = before;
                    // The snapshot comes before the run and only slot r is replaced, so a change
                    // to any other register or to the byte at OPERAND fails the comparison.
                    std::array<uint8_t, 8> expected = Operands(m);
                    // Only the FC bit of the old F goes in as carry. The value FALL & ~FC in the
                    // loop shows that the other flags do not pass for a carry.
                    const Shifted s = Shift(op, static_cast<uint8_t>(v), (before & FC) != 0);
                    expected[r] = s.value;

                    EXPECT_EQ(Exec(m, {0xCB, static_cast<uint8_t>(op << 3 | r)}, 2), r == HLI ? 15 : 8);
                    EXPECT_EQ(Operands(m), expected);
                    // H and N are absent from the expected value, so they must be cleared even
                    // when they were set before. Bits 3 and 5 come from the old F, not from the
                    // result.
                    EXPECT_EQ(m.F, SignZeroParity(s.value) | (s.carry ? FC : 0) | (before & F35));
                    // The write check holds only if the log covers this run alone, not the earlier
                    // ones on the same machine.
                    const std::vector<BusAccess> writes = m.AccessesOfKind(BusAccess::Write);
                    if (r == HLI)
                        EXPECT_EQ(writes, (std::vector<BusAccess>{{BusAccess::Write, OPERAND, s.value}}));
                    else
                        EXPECT_TRUE(writes.empty());
                    // Stops at the first bad combination; otherwise one mistake could print
                    // thousands of failures.
                    if (testing::Test::HasFailure())
                        return;
                }
}

TYPED_TEST(CbRotateShift, HlOperandIsReadBeforeItIsWritten)
{
    CTestMachine m;
    for (int op : SHIFT_OPS)
    {
        SCOPED_TRACE(SHIFT_NAMES[op]);
        Prepare(m, HLI, 0x96);
        // No carry in, to match the false passed to Shift below.
        m.F = 0;
        const uint8_t opcode = static_cast<uint8_t>(op << 3 | HLI);
        Exec(m, {0xCB, opcode}, 2);
        // Entries 0 and 1 are the prefix and the opcode. The assertion ends the test before the
        // fixed indexes below can run past the end, and it demands at least one read after the
        // write.
        ASSERT_GE(m.log.size(), 5u);
        EXPECT_EQ(m.log[2], (BusAccess{BusAccess::Read, OPERAND, 0x96}));
        EXPECT_EQ(m.log[3], (BusAccess{BusAccess::Write, OPERAND, Shift(op, 0x96, false).value}));
        // The flags come from what the address holds after the write.
        for (size_t i = 4; i < m.log.size(); ++i)
            EXPECT_TRUE(m.log[i].kind == BusAccess::Read && m.log[i].address == OPERAND) << "access " << i;
    }
}

TYPED_TEST(CbRotateShift, ReadOnlyByteStaysAndGivesSignZeroParity)
{
    CTestMachine m;
    // Prepare stores straight into the memory array, so it can still change the byte between runs.
    // The check below expects the write made by the instruction to leave it alone.
    m.readOnly[OPERAND] = true;
    for (int op : SHIFT_OPS)
        for (int v = 0; v < 256; ++v)
            for (uint32_t before : {0u, FALL})
            {
                SCOPED_TRACE(testing::Message() << SHIFT_NAMES[op] << " on " << v << " with F " << before);
                Prepare(m, HLI, static_cast<uint8_t>(v));
                m.F = before;
                // Only the carry of s is used. SLA on 0x80 would give 0, but the byte stays 0x80,
                // so the flags are S and C instead of Z, P/V and C.
                const Shifted s = Shift(op, static_cast<uint8_t>(v), (before & FC) != 0);
                EXPECT_EQ(Exec(m, {0xCB, static_cast<uint8_t>(op << 3 | HLI)}, 2), 15);
                EXPECT_EQ(m.memory[OPERAND], v);
                // C is the bit shifted out of the byte as read; S, Z and P/V describe the unchanged byte.
                EXPECT_EQ(m.F, SignZeroParity(static_cast<uint8_t>(v)) | (s.carry ? FC : 0) | (before & F35));
                if (testing::Test::HasFailure())
                    return;
            }
}

CORE_LOOP_SUITE(CbBit);

TYPED_TEST(CbBit, KnownResults)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint8_t value;
        uint32_t before;
        uint32_t flags;
    };
    // Opcode 0x5A is 01 011 010: bit 3 of operand 2, which is D. BIT 6 on 0x40 leaves S clear
    // although the tested bit is set, since S is set only by testing bit 7.
    const Case cases[] = {
        {"Bit7OnSetSignBit", 0x78, 0x80, 0, FS | FH},
        {"Bit7OnZero", 0x7F, 0x00, FC, FZ | FPV | FH | FC},
        {"Bit3OnAllOnes", 0x5A, 0xFF, FS | FZ | FPV | FN, FH},
        {"Bit0OnHlClear", 0x46, 0xFE, FN | F35, FZ | FPV | FH | F35},
        {"Bit6OnlyBitSetKeepsSignClear", 0x70, 0x40, FS, FH},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestMachine m;
        const int r = c.opcode & 7;
        Prepare(m, r, c.value);
        m.F = c.before;
        Exec(m, {0xCB, c.opcode}, 2);
        EXPECT_EQ(m.F, c.flags);
        EXPECT_EQ(Operands(m)[r], c.value);
    }
}

TYPED_TEST(CbBit, EveryBitOperandAndValue)
{
    CTestMachine m;
    for (int b = 0; b < 8; ++b)
        for (int r = 0; r < 8; ++r)
            for (int v = 0; v < 256; ++v)
                for (uint32_t before : {0u, FALL})
                {
                    SCOPED_TRACE(testing::Message() << "BIT " << b << "," << REG_NAMES[r] << " on " << v
                                                    << " with F " << before);
                    Prepare(m, r, static_cast<uint8_t>(v));
                    m.F = before;
                    const std::array<uint8_t, 8> expected = Operands(m);
                    // The shift binds tighter than &, so this takes bit b of v.
                    const bool bit = (v >> b & 1) != 0;

                    // The (HL) form takes 12 clocks here against 15 for the shifts, as it reads
                    // the byte but does not write it back.
                    EXPECT_EQ(Exec(m, {0xCB, static_cast<uint8_t>(0x40 | b << 3 | r)}, 2), r == HLI ? 12 : 8);
                    EXPECT_EQ(Operands(m), expected);
                    // Z and P/V go together: both are set when the tested bit is 0. C and bits 3
                    // and 5 survive from the old F, and N must be cleared.
                    EXPECT_EQ(m.F,
                              FH | (bit ? 0 : FZ | FPV) | (b == 7 && bit ? FS : 0) | (before & (FC | F35)));
                    EXPECT_TRUE(m.AccessesOfKind(BusAccess::Write).empty());
                    if (testing::Test::HasFailure())
                        return;
                }
}

CORE_LOOP_SUITE(CbResSet);

TYPED_TEST(CbResSet, ChangeOnlyTheirBitOnEveryOperand)
{
    CTestMachine m;
    for (bool set : {false, true})
        for (int b = 0; b < 8; ++b)
            for (int r = 0; r < 8; ++r)
                for (uint8_t v : {0x00, 0xFF, 0x5A, 0xA5})
                    for (uint32_t before : {0u, 0xFFu})
                    {
                        // The cast to int prints v as a number; a uint8_t would be streamed as a
                        // character.
                        SCOPED_TRACE(testing::Message() << (set ? "SET " : "RES ") << b << "," << REG_NAMES[r]
                                                        << " on " << int(v) << " with F " << before);
                        Prepare(m, r, v);
                        m.F = before;
                        std::array<uint8_t, 8> expected = Operands(m);
                        const uint8_t mask = static_cast<uint8_t>(1 << b);
                        // The mask is widened to int before ~, so the result is cast back to a
                        // byte. RES 3 on 0xFF gives 0xFF & ~0x08 = 0xF7.
                        expected[r] = set ? static_cast<uint8_t>(v | mask) : static_cast<uint8_t>(v & ~mask);
                        // SET 3,A becomes 0xC0 | 3 << 3 | 7 = 0xDF.
                        const uint8_t opcode = static_cast<uint8_t>((set ? 0xC0 : 0x80) | b << 3 | r);

                        EXPECT_EQ(Exec(m, {0xCB, opcode}, 2), r == HLI ? 15 : 8);
                        EXPECT_EQ(Operands(m), expected);
                        EXPECT_EQ(m.F, before);
                        // The (HL) form must write once even when the value does not change, as
                        // with SET on 0xFF.
                        const std::vector<BusAccess> writes = m.AccessesOfKind(BusAccess::Write);
                        if (r == HLI)
                            EXPECT_EQ(writes,
                                      (std::vector<BusAccess>{{BusAccess::Write, OPERAND, expected[r]}}));
                        else
                            EXPECT_TRUE(writes.empty());
                        if (testing::Test::HasFailure())
                            return;
                    }
}

} // namespace
