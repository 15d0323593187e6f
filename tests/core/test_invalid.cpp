// Tests of the undefined entries of the prefixed tables and of what the invalid-opcode handlers leave behind.
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/core/core_test_util.h"
#include "tests/core/test_machine.h"

namespace
{
using coretest::CODE;

// Everything an invalid opcode must leave alone; PC, R, TStates, Running and StopCode are checked apart.
using coretest::Registers;

Registers Capture(const CTestMachine& m)
{
    Registers r = Registers::Of(m);
    r.PC = 0;
    return r;
}

// Distinct values in every register, chosen so that any defined instruction ends quickly: BC and B
// bound the block instructions, and memory is zero so that nothing jumps far.
void Prepare(CTestMachine& m)
{
    m.A = 0x11, m.B = 0x02, m.C = 0x03, m.D = 0x74, m.E = 0x05, m.H = 0x60, m.L = 0x07;
    m.F = 0xFF;
    m.IX = 0x6108, m.IY = 0x6209;
    m.A_ = 0x8A, m.B_ = 0x8B, m.C_ = 0x8C, m.D_ = 0x8D, m.E_ = 0x8E, m.H_ = 0x8F, m.L_ = 0x90;
    m.F_ = 0x5A;
    m.SP = 0x8000;
    m.I = 0x3C;
    m.IFF = 2;
    m.IM = 1;
    m.R = 0x77;
}

bool CbDefined(uint8_t op)
{
    return op < 0x30 || op > 0x37;
}

bool EdDefined(uint8_t op)
{
    static const uint8_t defined[] = {
        0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4D, 0x4F, // IN, OUT, ADC...
        0x50, 0x51, 0x52, 0x53, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5E, 0x5F,             //
        0x60, 0x61, 0x62, 0x67, 0x68, 0x69, 0x6A, 0x6F,                                     //
        0x72, 0x73, 0x78, 0x79, 0x7A, 0x7B,                                                 //
        0xA0, 0xA1, 0xA2, 0xA3, 0xA8, 0xA9, 0xAA, 0xAB, // block instructions
        0xB0, 0xB1, 0xB2, 0xB3, 0xB8, 0xB9, 0xBA, 0xBB,
    };
    return std::find(std::begin(defined), std::end(defined), op) != std::end(defined);
}

bool IndexDefined(uint8_t op)
{
    static const uint8_t defined[] = {
        0x09, 0x19, 0x21, 0x22, 0x23, 0x29, 0x2A, 0x2B, 0x34, 0x35, 0x36, 0x39,             //
        0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77, 0x7E, //
        0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE, 0xB6, 0xBE,                                     //
        0xCB, 0xE1, 0xE3, 0xE5, 0xE9, 0xF9,
    };
    return std::find(std::begin(defined), std::end(defined), op) != std::end(defined);
}

bool IndexedBitDefined(uint8_t op)
{
    return (op & 7) == 6 && op != 0x36;
}

struct Table
{
    const char* name;
    std::vector<uint8_t> lead; // the bytes before the byte value that indexes the table
    bool (*defined)(uint8_t);
    int definedCount;
    int32_t stopCode;
};

void PrintTo(const Table& t, std::ostream* os)
{
    *os << t.name;
}

// Each table through both loops: the parameter is the table and whether the loop is the bound one.
class PrefixedTable : public testing::TestWithParam<std::tuple<Table, bool>>
{
protected:
    void SetUp() override { CTestMachine::s_boundLoop = std::get<1>(GetParam()); }
    void TearDown() override { CTestMachine::s_boundLoop = false; }
};

// Every byte value of the table either runs an instruction or is refused by the invalid-opcode handler,
// which consumes the bytes read so far, takes no time and changes nothing but PC and R.
TEST_P(PrefixedTable, EveryByteValueIsAnInstructionOrInvalid)
{
    const Table& table = std::get<0>(GetParam());
    int defined = 0;
    for (int value = 0; value < 256; ++value)
    {
        const uint8_t op = static_cast<uint8_t>(value);
        SCOPED_TRACE(testing::Message() << table.name << " byte 0x" << std::hex << value);
        auto m = std::make_unique<CTestMachine>();
        Prepare(*m);
        std::vector<uint8_t> bytes = table.lead;
        bytes.push_back(op);
        // Operands for a defined instruction; after DD CB or FD CB they make BIT 0,(ii+0).
        bytes.push_back(0x00);
        bytes.push_back(0x46);
        for (size_t i = 0; i < bytes.size(); ++i)
            m->memory[CODE + i] = bytes[i];
        m->PC = CODE;
        const Registers before = Capture(*m);
        const uint32_t r = m->R;

        const int32_t t = m->Step();
        const bool invalid = m->StopCode != 0;
        EXPECT_EQ(invalid, !table.defined(op));
        if (!invalid)
        {
            ++defined;
            continue;
        }
        EXPECT_EQ(t, 0);
        EXPECT_EQ(m->StopCode, table.stopCode);
        EXPECT_EQ(m->Running, 0);
        EXPECT_EQ(m->PC, static_cast<uint16_t>(CODE + table.lead.size() + 1));
        EXPECT_EQ(m->R, r + 1);
        EXPECT_EQ(Capture(*m), before);
        // The prefix is the one opcode fetch; the bytes after it are data reads, and nothing else happens.
        std::vector<BusAccess> expected = {{BusAccess::Fetch, CODE, bytes[0]}};
        for (size_t i = 1; i <= table.lead.size(); ++i)
            expected.push_back({BusAccess::Read, static_cast<uint16_t>(CODE + i), bytes[i]});
        EXPECT_EQ(m->log, expected);
        if (testing::Test::HasFailure())
            return;
    }
    EXPECT_EQ(defined, table.definedCount);
}

INSTANTIATE_TEST_SUITE_P(
    AllPrefixes, PrefixedTable,
    testing::Combine(
        testing::Values(Table{"CB", {0xCB}, CbDefined, 248, z80::STOP_INVALID},
                        Table{"ED", {0xED}, EdDefined, 56, z80::STOP_INVALID},
                        Table{"DD", {0xDD}, IndexDefined, 40, z80::STOP_INVALID},
                        Table{"FD", {0xFD}, IndexDefined, 40, z80::STOP_INVALID},
                        Table{"DDCB", {0xDD, 0xCB, 0x05}, IndexedBitDefined, 31, z80::STOP_INVALID_INDEXED},
                        Table{"FDCB", {0xFD, 0xCB, 0xFB}, IndexedBitDefined, 31, z80::STOP_INVALID_INDEXED}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<Table, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Bound" : "Generic");
    });

CORE_LOOP_SUITE(InvalidOpcodes);

TYPED_TEST(InvalidOpcodes, ExecutionContinuesWithTheFollowingByte)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t stopCode;
    };
    const Case cases[] = {
        {"DdDd", {0xDD, 0xDD}, z80::STOP_INVALID},
        {"DdEd", {0xDD, 0xED}, z80::STOP_INVALID},
        {"DdFd", {0xDD, 0xFD}, z80::STOP_INVALID},
        {"FdFd", {0xFD, 0xFD}, z80::STOP_INVALID},
        {"FdDd", {0xFD, 0xDD}, z80::STOP_INVALID},
        {"FdEd", {0xFD, 0xED}, z80::STOP_INVALID},
        {"EdCb", {0xED, 0xCB}, z80::STOP_INVALID},
        {"EdDd", {0xED, 0xDD}, z80::STOP_INVALID},
        {"EdEd", {0xED, 0xED}, z80::STOP_INVALID},
        {"EdFd", {0xED, 0xFD}, z80::STOP_INVALID},
        {"Ed00", {0xED, 0x00}, z80::STOP_INVALID},
        {"EdInHlDirectForm", {0xED, 0x63}, z80::STOP_INVALID},
        {"EdInFlagsForm", {0xED, 0x70}, z80::STOP_INVALID},
        {"CbUndefinedShift", {0xCB, 0x37}, z80::STOP_INVALID},
        {"DdWithoutHl", {0xDD, 0x00}, z80::STOP_INVALID},
        {"DdLoadFromA", {0xDD, 0x78}, z80::STOP_INVALID},
        {"DdHighHalfIncrement", {0xDD, 0x24}, z80::STOP_INVALID},
        {"DdHighHalfLoad", {0xDD, 0x44}, z80::STOP_INVALID},
        {"FdHighHalfToA", {0xFD, 0x7C}, z80::STOP_INVALID},
        {"DdHalt", {0xDD, 0x76}, z80::STOP_INVALID},
        {"DdCbRegisterCopyForm", {0xDD, 0xCB, 0x05, 0x00}, z80::STOP_INVALID_INDEXED},
        {"DdCbUndefinedShift", {0xDD, 0xCB, 0x05, 0x36}, z80::STOP_INVALID_INDEXED},
        {"FdCbRegisterCopyForm", {0xFD, 0xCB, 0x80, 0xC7}, z80::STOP_INVALID_INDEXED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestMachine m;
        Prepare(m);
        for (size_t i = 0; i < c.bytes.size(); ++i)
            m.memory[CODE + i] = c.bytes[i];
        const uint16_t next = static_cast<uint16_t>(CODE + c.bytes.size());
        m.memory[next] = 0x3C; // INC A
        m.PC = CODE;
        EXPECT_EQ(m.Step(), 0);
        EXPECT_EQ(m.StopCode, c.stopCode);
        EXPECT_EQ(m.Running, 0);
        EXPECT_EQ(m.PC, next);

        EXPECT_EQ(m.Step(), 4);
        EXPECT_EQ(m.A, 0x12);
        EXPECT_EQ(m.PC, next + 1);
    }
}

TYPED_TEST(InvalidOpcodes, RunReturnsAfterTheInvalidInstructionAndResumesBehindIt)
{
    CTestMachine m;
    // A HALT that stops Run keeps the test from running away should the invalid opcode be executed.
    m.raiseRequest = z80::INT_STOP_REQUEST;
    m.raiseAfterHaltCalls = 1;
    m.Load(CODE, {0xED, 0x00, 0x3C, 0x76});
    m.PC = CODE;
    m.R = 0;
    ASSERT_EQ(m.Running, 1);

    m.Run();
    EXPECT_EQ(m.PC, CODE + 2);
    EXPECT_EQ(m.TStates, 0u);
    EXPECT_EQ(m.R, 1u);
    EXPECT_EQ(m.StopCode, z80::STOP_INVALID);
    EXPECT_EQ(m.Running, 0);

    // Running stays clear, so each further call runs exactly one instruction.
    m.Run();
    EXPECT_EQ(m.PC, CODE + 3);
    EXPECT_EQ(m.A, 1);
    EXPECT_EQ(m.TStates, 4u);
    EXPECT_EQ(m.R, 2u);
    EXPECT_EQ(m.haltCalls, 0);
}

TYPED_TEST(InvalidOpcodes, BytesAreConsumedAcrossTheTopOfMemory)
{
    struct Case
    {
        const char* name;
        uint16_t start;
        std::vector<uint8_t> bytes;
        uint16_t pcAfter;
        int32_t stopCode;
    };
    const Case cases[] = {
        {"EdAtTop", 0xFFFF, {0xED, 0x00}, 0x0001, z80::STOP_INVALID},
        {"DdCbDisplacementAtBottom", 0xFFFE, {0xDD, 0xCB, 0x05, 0x01}, 0x0002, z80::STOP_INVALID_INDEXED},
        {"FdCbSubOpcodeAtBottom", 0xFFFD, {0xFD, 0xCB, 0x05, 0x37}, 0x0001, z80::STOP_INVALID_INDEXED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestMachine m;
        uint16_t address = c.start;
        for (uint8_t b : c.bytes)
            m.memory[address++] = b;
        m.PC = c.start;
        EXPECT_EQ(m.Step(), 0);
        EXPECT_EQ(m.PC, c.pcAfter);
        EXPECT_EQ(m.StopCode, c.stopCode);
        EXPECT_TRUE(m.AccessesOfKind(BusAccess::Write).empty());
    }
}

} // namespace
