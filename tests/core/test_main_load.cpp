// The main table's timing, and its loads, exchanges, stack, jumps, calls, returns and port I/O.
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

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

// Returns a copy by value, so a test can take it before the step, edit the fields the instruction
// should change, and compare it whole with a second copy taken afterwards. A register that the
// test does not edit is thereby required to stay as it was.
Registers Capture(const z80& m)
{
    return Registers::Of(m);
}

// A machine with a distinct value in every register, PC at 0x1000 and SP at 0x8000.
std::unique_ptr<CTestMachine> MakeMachine()
{
    // Since no two of the 8-bit registers set below hold the same value, an instruction that reads
    // or writes the wrong one gives a visible mismatch.
    auto m = std::make_unique<CTestMachine>();
    // As pairs these give BC 0x0B0C, DE 0x0D0E and HL 0x4044. The expected bus strings below spell
    // out those addresses and bytes, so a change here has to be carried into them.
    m->A = 0x0A, m->B = 0x0B, m->C = 0x0C, m->D = 0x0D, m->E = 0x0E, m->H = 0x40, m->L = 0x44;
    // 0xC5 sets S, Z, P/V and C and leaves H and N clear. PUSH AF and EX AF,AF' expect this exact
    // byte.
    m->F = 0xC5;
    m->A_ = 0xA1, m->B_ = 0xB1, m->C_ = 0xC1, m->D_ = 0xD1, m->E_ = 0xE1, m->H_ = 0x41, m->L_ = 0x51;
    // Only bits 3 and 5 are set, which makes the alternate flags share no bit with F.
    m->F_ = 0x28;
    // SP at 0x8000 puts the first push at 0x7FFF and 0x7FFE. PC at 0x1000 is the fetch address in
    // nearly all the expected logs.
    m->IX = 0x1111, m->IY = 0x2222, m->SP = 0x8000, m->PC = 0x1000;
    m->I = 0x3F, m->IFF = 3, m->IM = 1;
    return m;
}

// A case of one instruction: setup, code at 0x1000, the expected register changes, T-states and bus log.
struct Case
{
    // Shown through SCOPED_TRACE when an expectation fails, so it should identify the case by
    // itself.
    const char* name;
    // May be null. It runs before the snapshot, so whatever it changes counts as the starting
    // state and not as an effect of the instruction.
    std::function<void(CTestMachine&)> setup;
    // Opcode first, then the operands, low byte first. A setup that moves PC moves the code too:
    // the case starting at 0xFFFE expects its fetch there.
    std::vector<uint8_t> code;
    // Receives a copy of the registers from before the step and turns it into the expected state.
    // PC has to be set here, even for an instruction that only moves on to the next one.
    std::function<void(Registers&)> expect;
    int32_t tstates;
    // The accesses in order, separated by spaces: f for an opcode fetch, r and w for a memory read
    // and write, i and o for port input and output, each with address and value in hex. "f1000:36
    // r1001:77 w4044:77" is a fetch, an operand read and a store.
    const char* bus;
};

// Runs each case on a fresh machine; `after` may look at the machine once the step is done.
void RunCases(const std::vector<Case>& cases, const std::function<void(const CTestMachine&)>& after = nullptr)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto m = MakeMachine();
        if (c.setup)
            c.setup(*m);
        // Taken after the setup and before the step. Any earlier and the setup's own changes would
        // be reported as differences; any later and the instruction's effects would be hidden.
        Registers want = Capture(*m);
        if (c.expect)
            c.expect(want);
        // This call runs the instruction, so the register and bus checks have to follow it. The
        // EXPECT macros do not stop the test, so one run reports wrong timing, registers and log
        // together.
        EXPECT_EQ(Execute(*m, c.code), c.tstates);
        EXPECT_EQ(Capture(*m), want);
        EXPECT_EQ(Bus(m->log), c.bus);
        if (after)
            after(*m);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Timing of the whole main table.

// T-states of each unprefixed opcode, laid out as the opcode map; a conditional instruction's entry is
// its taken path. -1 marks the prefixes and HALT, which are checked elsewhere.
// clang-format off
constexpr int kMainTStates[256] = {
//   x0  x1  x2  x3  x4  x5  x6  x7  x8  x9  xA  xB  xC  xD  xE  xF
      4, 10,  7,  6,  4,  4,  7,  4,  4, 11,  7,  6,  4,  4,  7,  4, // 0x
     13, 10,  7,  6,  4,  4,  7,  4, 12, 11,  7,  6,  4,  4,  7,  4, // 1x
     12, 10, 16,  6,  4,  4,  7,  4, 12, 11, 16,  6,  4,  4,  7,  4, // 2x
     12, 10, 13,  6, 11, 11, 10,  4, 12, 11, 13,  6,  4,  4,  7,  4, // 3x
      4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4, // 4x
      4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4, // 5x
      4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4, // 6x
      7,  7,  7,  7,  7,  7, -1,  7,  4,  4,  4,  4,  4,  4,  7,  4, // 7x
      4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4, // 8x
      4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4, // 9x
      4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4, // Ax
      4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4, // Bx
     11, 10, 10, 10, 17, 11,  7, 11, 11, 10, 10, -1, 17, 17,  7, 11, // Cx
     11, 10, 10, 11, 17, 11,  7, 11, 11,  4, 10, 11, 17, -1,  7, 11, // Dx
     11, 10, 10, 19, 17, 11,  7, 11, 11,  4, 10,  4, 17, -1,  7, 11, // Ex
     11, 10, 10,  4, 17, 11,  7, 11, 11,  6, 10,  4, 17, -1,  7, 11, // Fx
};

// Bytes by which each opcode advances PC when it does not jump; 0 for the instructions that set PC
// (and for conditional ones, whose paths are checked separately), -1 for the prefixes and HALT.
constexpr int kMainLength[256] = {
//   x0  x1  x2  x3  x4  x5  x6  x7  x8  x9  xA  xB  xC  xD  xE  xF
      1,  3,  1,  1,  1,  1,  2,  1,  1,  1,  1,  1,  1,  1,  2,  1, // 0x
      0,  3,  1,  1,  1,  1,  2,  1,  0,  1,  1,  1,  1,  1,  2,  1, // 1x
      0,  3,  3,  1,  1,  1,  2,  1,  0,  1,  3,  1,  1,  1,  2,  1, // 2x
      0,  3,  3,  1,  1,  1,  2,  1,  0,  1,  3,  1,  1,  1,  2,  1, // 3x
      1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, // 4x
      1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, // 5x
      1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, // 6x
      1,  1,  1,  1,  1,  1, -1,  1,  1,  1,  1,  1,  1,  1,  1,  1, // 7x
      1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, // 8x
      1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, // 9x
      1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, // Ax
      1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, // Bx
      0,  1,  0,  0,  0,  1,  2,  0,  0,  0,  0, -1,  0,  0,  2,  0, // Cx
      0,  1,  0,  2,  0,  1,  2,  0,  0,  1,  0,  2,  0, -1,  2,  0, // Dx
      0,  1,  0,  1,  0,  1,  2,  0,  0,  0,  0,  1,  0, -1,  2,  0, // Ex
      0,  1,  0,  1,  0,  1,  2,  0,  0,  1,  0,  1,  0, -1,  2,  0, // Fx
};
// clang-format on

// The condition code of a conditional jump, call or return; DJNZ is conditional on B instead.
std::optional<int> ConditionOf(uint8_t op)
{
    // JR cc has only four conditions. Bit 5 is set in all four opcodes, so the mask is 3 and not
    // 7: 0x38 >> 3 is 7, and & 3 leaves condition 3.
    if (op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38)
        return (op >> 3) & 3;
    // From 0xC0 up, low bits 0, 2 and 4 are RET cc, JP cc and CALL cc, with the condition in bits
    // 3 to 5. For 0xCA, low bits 2 mean JP, and (0xCA >> 3) & 7 is 1, the Z condition.
    if (op >= 0xC0 && ((op & 7) == 0 || (op & 7) == 2 || (op & 7) == 4))
        return (op >> 3) & 7;
    // DJNZ (0x10) ends up here as well, so a caller that wants its branch must set B itself.
    return std::nullopt;
}

// Flags that make condition cc hold or fail. All the other flags take the opposite state, so that a
// condition tested on the wrong flag goes the wrong way on one of the two paths.
uint32_t FlagsFor(int cc, bool holds)
{
    // Indexed by cc / 2, because conditions come in pairs on one flag: NZ/Z, NC/C, PO/PE, P/M. The
    // order of this array must follow that encoding.
    constexpr uint32_t masks[4] = {FLAG_Z, FLAG_C, FLAG_PV, FLAG_S};
    const uint32_t mask = masks[cc >> 1];
    // An odd condition holds when its flag is set, an even one when it is clear. For cc 2 (NC)
    // with holds true, the flag must be clear.
    const bool set = (cc & 1) ? holds : !holds;
    // With cc 3 (C) holding, the result is the carry flag alone; with cc 2 holding, it is the
    // other five flags without carry. Bits 3 and 5 are clear either way.
    return set ? mask : (FLAG_S | FLAG_Z | FLAG_H | FLAG_PV | FLAG_N | FLAG_C) & ~mask;
}

// The typed suite must be declared before the TYPED_TEST blocks that name it, as with the other
// suites further down.
CORE_LOOP_SUITE(MainTable);

// Sweeps the opcode map against the two tables, each opcode on a fresh machine. It checks only
// timing and PC; registers and bus traffic are left to the tests by instruction group.
TYPED_TEST(MainTable, TStatesAndLengthOfEveryOpcode)
{
    for (int op = 0; op < 256; ++op)
    {
        // A negative entry in the timing table skips the opcode altogether, so the -1 entries of
        // the length table are never consulted.
        if (kMainTStates[op] < 0)
            continue;
        char name[8];
        std::snprintf(name, sizeof name, "0x%02X", op);
        SCOPED_TRACE(name);
        auto m = MakeMachine();
        m->B = 2; // DJNZ takes its branch
        // The table gives the taken path, so the condition is made to hold. Opcodes without a
        // condition keep the F from MakeMachine.
        if (const auto cc = ConditionOf(uint8_t(op)))
            m->F = FlagsFor(*cc, true);
        // Two operand bytes are supplied for every opcode, and shorter instructions leave them
        // unread. They form the address 0x2000, or a displacement of 0 for the relative jumps.
        EXPECT_EQ(Execute(*m, {uint8_t(op), 0x00, 0x20}), kMainTStates[op]);
        // An entry of 0 means PC is not a plain advance, so only the timing is checked here.
        if (kMainLength[op] > 0)
        {
            EXPECT_EQ(m->PC, 0x1000 + kMainLength[op]);
        }
    }
}

// The not-taken path of every conditional instruction: its own T-states, PC past the instruction and no
// operand byte read.
TYPED_TEST(MainTable, ConditionalPathsNotTaken)
{
    struct Form
    {
        const char* name;
        // The opcode for condition 0; the others follow at steps of 8.
        uint8_t base;
        // JR has only the NZ, Z, NC and C forms, hence 4. Going on to 8 would run into 0x40 and
        // up, which are register loads.
        int conditions;
        int32_t notTaken;
        uint16_t length;
    };
    const Form forms[] = {
        {"JR cc,e", 0x20, 4, 7, 2},
        {"RET cc", 0xC0, 8, 5, 1},
        {"JP cc,nn", 0xC2, 8, 10, 3},
        {"CALL cc,nn", 0xC4, 8, 10, 3},
    };
    for (const Form& form : forms)
        for (int cc = 0; cc < form.conditions; ++cc)
        {
            // For CALL with cc 3 this is 0xC4 + 24 = 0xDC, CALL C,nn.
            const uint8_t op = uint8_t(form.base + 8 * cc);
            SCOPED_TRACE(std::string(form.name) + " cc=" + std::to_string(cc));
            auto m = MakeMachine();
            m->F = FlagsFor(cc, false);
            // Captured after F is set, so the comparison also demands that testing the condition
            // leaves the flags alone. SP must stay as well, since nothing may be pushed or popped.
            Registers want = Capture(*m);
            want.PC = uint16_t(0x1000 + form.length);
            // The operand bytes are present in memory although they must not be read, and PC still
            // has to step over them.
            EXPECT_EQ(Execute(*m, {op, 0x34, 0x12}), form.notTaken);
            EXPECT_EQ(Capture(*m), want);
            char fetch[16];
            // The fetch is the entire expected log, so any operand read, push or pop fails the
            // comparison.
            std::snprintf(fetch, sizeof fetch, "f1000:%02X", op);
            EXPECT_EQ(Bus(m->log), fetch);
        }
}

// The taken path of every conditional instruction lands where its unconditional form would.
TYPED_TEST(MainTable, ConditionalPathsTaken)
{
    struct Form
    {
        const char* name;
        uint8_t base;
        int conditions;
        int32_t taken;
        // JR adds 0x34 to the address after itself, 0x1002, giving 0x1036. RET takes 0x5678 from
        // the stack and raises SP by 2. CALL stores its return address 0x1003 at 0x7FFE, high byte
        // first.
        uint16_t pc, sp;
        const char* bus; // after the fetch
    };
    const Form forms[] = {
        {"JR cc,e", 0x20, 4, 12, 0x1036, 0x8000, "r1001:34"},
        {"RET cc", 0xC0, 8, 11, 0x5678, 0x8002, "r8000:78 r8001:56"},
        {"JP cc,nn", 0xC2, 8, 10, 0x1234, 0x8000, "r1001:34 r1002:12"},
        {"CALL cc,nn", 0xC4, 8, 17, 0x1234, 0x7FFE, "r1001:34 r1002:12 w7FFF:10 w7FFE:03"},
    };
    for (const Form& form : forms)
        for (int cc = 0; cc < form.conditions; ++cc)
        {
            const uint8_t op = uint8_t(form.base + 8 * cc);
            SCOPED_TRACE(std::string(form.name) + " cc=" + std::to_string(cc));
            auto m = MakeMachine();
            m->F = FlagsFor(cc, true);
            // Return address 0x5678, low byte first, for RET cc. The other forms ignore it, as
            // CALL writes below 0x8000.
            m->Load(0x8000, {0x78, 0x56});
            Registers want = Capture(*m);
            want.PC = form.pc;
            want.SP = form.sp;
            EXPECT_EQ(Execute(*m, {op, 0x34, 0x12}), form.taken);
            EXPECT_EQ(Capture(*m), want);
            char fetch[16];
            // The trailing space is the separator between the fetch and the rest of the expected
            // log.
            std::snprintf(fetch, sizeof fetch, "f1000:%02X ", op);
            EXPECT_EQ(Bus(m->log), fetch + std::string(form.bus));
        }
}

// ---------------------------------------------------------------------------------------------------------
// 8-bit loads.

CORE_LOOP_SUITE(MainLoad);

// Covers 49 of the 64 opcodes from 0x40 to 0x7F, including loads of a register from itself, which
// must change nothing but PC.
TYPED_TEST(MainLoad, LdRegisterToRegisterAllPairs)
{
    for (int d = 0; d < 8; ++d)
        for (int s = 0; s < 8; ++s)
        {
            // Index 6 stands for memory at HL and not for a register; 6 in both places is the
            // opcode of HALT, 0x76.
            if (d == 6 || s == 6)
                continue;
            SCOPED_TRACE(std::string("LD ") + REG_NAMES[d] + "," + REG_NAMES[s]);
            auto m = MakeMachine();
            // Destination in bits 3 to 5, source in bits 0 to 2. LD D,A is 0x40 + 8 * 2 + 7 =
            // 0x57.
            const uint8_t op = uint8_t(0x40 + 8 * d + s);
            Registers want = Capture(*m);
            // The source is read from the machine before the step, while it still holds its old
            // value.
            RegOf(want, d) = RegOf(*m, s);
            want.PC = 0x1001;
            EXPECT_EQ(Execute(*m, {op}), 4);
            EXPECT_EQ(Capture(*m), want);
            // One entry, the fetch: a register load must not touch memory.
            EXPECT_EQ(m->log.size(), 1u);
        }
}

// Three opcode families per register, each on its own machine: LD r,(HL), then LD (HL),r, then LD
// r,n.
TYPED_TEST(MainLoad, LdRegisterAndMemoryAtHL)
{
    for (int r = 0; r < 8; ++r)
    {
        if (r == 6)
            continue;
        SCOPED_TRACE(REG_NAMES[r]);
        {
            auto m = MakeMachine();
            // 0x4044 is the HL that MakeMachine sets.
            m->memory[0x4044] = 0x99;
            Registers want = Capture(*m);
            // For H and L the load overwrites half of its own address. The expected read is still
            // at 0x4044, so the address must be formed before the register changes.
            RegOf(want, r) = 0x99;
            want.PC = 0x1001;
            EXPECT_EQ(Execute(*m, {uint8_t(0x46 + 8 * r)}), 7);
            EXPECT_EQ(Capture(*m), want);
            char bus[40];
            std::snprintf(bus, sizeof bus, "f1000:%02X r4044:99", 0x46 + 8 * r);
            EXPECT_EQ(Bus(m->log), bus);
        }
        {
            auto m = MakeMachine();
            // Saved before the step for the memory and bus checks. For H and L it is half of the
            // address itself, 0x40 or 0x44.
            const uint8_t value = RegOf(*m, r);
            Registers want = Capture(*m);
            want.PC = 0x1001;
            // The skipped index 6 matters here: 0x70 + 6 would be HALT and not a store.
            EXPECT_EQ(Execute(*m, {uint8_t(0x70 + r)}), 7);
            EXPECT_EQ(Capture(*m), want);
            // Checks the stored byte itself, beside the write that the log records.
            EXPECT_EQ(m->memory[0x4044], value);
            char bus[40];
            std::snprintf(bus, sizeof bus, "f1000:%02X w4044:%02X", 0x70 + r, value);
            EXPECT_EQ(Bus(m->log), bus);
        }
        {
            auto m = MakeMachine();
            Registers want = Capture(*m);
            RegOf(want, r) = 0x5C;
            want.PC = 0x1002;
            // The register is in bits 3 to 5 again, so LD A,n is 0x06 + 8 * 7 = 0x3E.
            EXPECT_EQ(Execute(*m, {uint8_t(0x06 + 8 * r), 0x5C}), 7);
            EXPECT_EQ(Capture(*m), want);
            char bus[40];
            std::snprintf(bus, sizeof bus, "f1000:%02X r1001:5C", 0x06 + 8 * r);
            EXPECT_EQ(Bus(m->log), bus);
        }
    }
}

TYPED_TEST(MainLoad, LdThroughPairsAndDirectAddresses)
{
    // Builds a setup that plants one byte. The inner lambda captures by value because it runs long
    // after these parameters are gone.
    auto memory = [](uint16_t address, uint8_t value) {
        return [=](CTestMachine& m) { m.memory[address] = value; };
    };
    // The stores list only PC as changed, and their effect shows in the w entry. A direct address
    // is read low byte first, so operands 78 56 mean 0x5678.
    const std::vector<Case> cases = {
        {"LD (HL),n",
         nullptr,
         {0x36, 0x77},
         [](Registers& r) { r.PC = 0x1002; },
         10,
         "f1000:36 r1001:77 w4044:77"},
        {"LD A,(BC)",
         memory(0x0B0C, 0x81),
         {0x0A},
         [](Registers& r) { r.A = 0x81, r.PC = 0x1001; },
         7,
         "f1000:0A r0B0C:81"},
        {"LD A,(DE)",
         memory(0x0D0E, 0x82),
         {0x1A},
         [](Registers& r) { r.A = 0x82, r.PC = 0x1001; },
         7,
         "f1000:1A r0D0E:82"},
        {"LD (BC),A", nullptr, {0x02}, [](Registers& r) { r.PC = 0x1001; }, 7, "f1000:02 w0B0C:0A"},
        {"LD (DE),A", nullptr, {0x12}, [](Registers& r) { r.PC = 0x1001; }, 7, "f1000:12 w0D0E:0A"},
        {"LD A,(nn)",
         memory(0x5678, 0x83),
         {0x3A, 0x78, 0x56},
         [](Registers& r) { r.A = 0x83, r.PC = 0x1003; },
         13,
         "f1000:3A r1001:78 r1002:56 r5678:83"},
        {"LD (nn),A",
         nullptr,
         {0x32, 0x78, 0x56},
         [](Registers& r) { r.PC = 0x1003; },
         13,
         "f1000:32 r1001:78 r1002:56 w5678:0A"},
    };
    RunCases(cases);
}

// ---------------------------------------------------------------------------------------------------------
// 16-bit loads and the stack.

TYPED_TEST(MainLoad, SixteenBitLoads)
{
    // The cast wraps the second address: for 0xFFFF the high byte goes to 0x0000, where a plain
    // sum would index 0x10000.
    auto bytes = [](uint16_t address, uint8_t low, uint8_t high) {
        return [=](CTestMachine& m) { m.memory[address] = low, m.memory[uint16_t(address + 1)] = high; };
    };
    // Words go low byte first, both as operands and in memory: CD at 0x5678 and AB at 0x5679 load
    // HL with 0xABCD. At 0xFFFF the second byte must come from, or go to, 0x0000.
    const std::vector<Case> cases = {
        {"LD BC,nn",
         nullptr,
         {0x01, 0x34, 0x12},
         [](Registers& r) { r.SetBC(0x1234), r.PC = 0x1003; },
         10,
         "f1000:01 r1001:34 r1002:12"},
        {"LD DE,nn",
         nullptr,
         {0x11, 0x34, 0x12},
         [](Registers& r) { r.SetDE(0x1234), r.PC = 0x1003; },
         10,
         "f1000:11 r1001:34 r1002:12"},
        {"LD HL,nn",
         nullptr,
         {0x21, 0x34, 0x12},
         [](Registers& r) { r.SetHL(0x1234), r.PC = 0x1003; },
         10,
         "f1000:21 r1001:34 r1002:12"},
        {"LD SP,nn",
         nullptr,
         {0x31, 0x34, 0x12},
         [](Registers& r) { r.SP = 0x1234, r.PC = 0x1003; },
         10,
         "f1000:31 r1001:34 r1002:12"},
        {"LD HL,(nn)",
         bytes(0x5678, 0xCD, 0xAB),
         {0x2A, 0x78, 0x56},
         [](Registers& r) { r.SetHL(0xABCD), r.PC = 0x1003; },
         16,
         "f1000:2A r1001:78 r1002:56 r5678:CD r5679:AB"},
        {"LD HL,(0xFFFF) wraps",
         bytes(0xFFFF, 0xCD, 0xAB),
         {0x2A, 0xFF, 0xFF},
         [](Registers& r) { r.SetHL(0xABCD), r.PC = 0x1003; },
         16,
         "f1000:2A r1001:FF r1002:FF rFFFF:CD r0000:AB"},
        {"LD (nn),HL",
         nullptr,
         {0x22, 0x78, 0x56},
         [](Registers& r) { r.PC = 0x1003; },
         16,
         "f1000:22 r1001:78 r1002:56 w5678:44 w5679:40"},
        {"LD (0xFFFF),HL wraps",
         nullptr,
         {0x22, 0xFF, 0xFF},
         [](Registers& r) { r.PC = 0x1003; },
         16,
         "f1000:22 r1001:FF r1002:FF wFFFF:44 w0000:40"},
        {"LD SP,HL", nullptr, {0xF9}, [](Registers& r) { r.SP = 0x4044, r.PC = 0x1001; }, 6, "f1000:F9"},
    };
    RunCases(cases);
}

TYPED_TEST(MainLoad, PushAndPop)
{
    // Sets SP and puts a word there for POP, low byte at SP and high byte at SP + 1, wrapped to 16
    // bits.
    auto stack = [](uint16_t sp, uint8_t low, uint8_t high) {
        return [=](CTestMachine& m) {
            m.SP = sp;
            m.memory[sp] = low, m.memory[uint16_t(sp + 1)] = high;
        };
    };
    auto sp = [](uint16_t value) { return [=](CTestMachine& m) { m.SP = value; }; };
    // PUSH writes the high byte at SP - 1, then the low byte at SP - 2; POP reads low, then high.
    // The wrap cases split a word over the end of memory: from SP 0x0001 the push writes 0x0000,
    // then 0xFFFF, and leaves SP at 0xFFFF.
    const std::vector<Case> cases = {
        {"PUSH BC",
         nullptr,
         {0xC5},
         [](Registers& r) { r.SP = 0x7FFE, r.PC = 0x1001; },
         11,
         "f1000:C5 w7FFF:0B w7FFE:0C"},
        {"PUSH DE",
         nullptr,
         {0xD5},
         [](Registers& r) { r.SP = 0x7FFE, r.PC = 0x1001; },
         11,
         "f1000:D5 w7FFF:0D w7FFE:0E"},
        {"PUSH HL",
         nullptr,
         {0xE5},
         [](Registers& r) { r.SP = 0x7FFE, r.PC = 0x1001; },
         11,
         "f1000:E5 w7FFF:40 w7FFE:44"},
        {"PUSH AF",
         nullptr,
         {0xF5},
         [](Registers& r) { r.SP = 0x7FFE, r.PC = 0x1001; },
         11,
         "f1000:F5 w7FFF:0A w7FFE:C5"},
        {"PUSH with SP 0x0001 wraps",
         sp(0x0001),
         {0xC5},
         [](Registers& r) { r.SP = 0xFFFF, r.PC = 0x1001; },
         11,
         "f1000:C5 w0000:0B wFFFF:0C"},
        {"PUSH with SP 0x0000 wraps",
         sp(0x0000),
         {0xC5},
         [](Registers& r) { r.SP = 0xFFFE, r.PC = 0x1001; },
         11,
         "f1000:C5 wFFFF:0B wFFFE:0C"},
        {"POP BC",
         stack(0x8000, 0x34, 0x12),
         {0xC1},
         [](Registers& r) { r.SetBC(0x1234), r.SP = 0x8002, r.PC = 0x1001; },
         10,
         "f1000:C1 r8000:34 r8001:12"},
        {"POP DE",
         stack(0x8000, 0x34, 0x12),
         {0xD1},
         [](Registers& r) { r.SetDE(0x1234), r.SP = 0x8002, r.PC = 0x1001; },
         10,
         "f1000:D1 r8000:34 r8001:12"},
        {"POP HL",
         stack(0x8000, 0x34, 0x12),
         {0xE1},
         [](Registers& r) { r.SetHL(0x1234), r.SP = 0x8002, r.PC = 0x1001; },
         10,
         "f1000:E1 r8000:34 r8001:12"},
        {"POP AF",
         stack(0x8000, 0x28, 0x12),
         {0xF1},
         [](Registers& r) { r.F = 0x28, r.A = 0x12, r.SP = 0x8002, r.PC = 0x1001; },
         10,
         "f1000:F1 r8000:28 r8001:12"},
        {"POP with SP 0xFFFF wraps",
         stack(0xFFFF, 0x34, 0x12),
         {0xC1},
         [](Registers& r) { r.SetBC(0x1234), r.SP = 0x0001, r.PC = 0x1001; },
         10,
         "f1000:C1 rFFFF:34 r0000:12"},
    };
    RunCases(cases);
}

// POP AF replaces the whole flag word, bits 3 and 5 and everything above bit 7 included, and PUSH AF
// gives the same two bytes back.
TYPED_TEST(MainLoad, PopAfPushAfRoundTrip)
{
    // No flags, bits 3 and 5 alone, everything except those two, and all eight bits.
    for (uint8_t flags : {0x00, 0x28, 0xD7, 0xFF})
    {
        // The cast makes the trace print a number; a uint8_t would be printed as a character.
        SCOPED_TRACE(int(flags));
        auto m = MakeMachine();
        // Every bit above bit 7 is set and the low byte is clear, so a POP that replaced only the
        // low byte would leave a value unequal to flags.
        m->F = 0xFFFFFF00u;
        m->Load(0x8000, {flags, 0x5A});
        // POP AF and PUSH AF are loaded together and stepped one by one, so the second runs on the
        // state left by the first.
        m->Load(0x1000, {0xF1, 0xF5});
        m->Step();
        EXPECT_EQ(m->F, flags);
        EXPECT_EQ(m->A, 0x5A);
        // Wipes the popped bytes. Otherwise the memory checks below would pass even if PUSH wrote
        // nothing.
        m->memory[0x8000] = m->memory[0x8001] = 0;
        m->Step();
        // POP took SP to 0x8002 and PUSH brings it back.
        EXPECT_EQ(m->SP, 0x8000);
        EXPECT_EQ(m->memory[0x8000], flags);
        EXPECT_EQ(m->memory[0x8001], 0x5A);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Exchanges.

TYPED_TEST(MainLoad, Exchanges)
{
    // Puts the word 0x1234 at sp, with the high byte's address wrapped to 16 bits.
    auto stack = [](uint16_t sp) {
        return [=](CTestMachine& m) {
            m.SP = sp;
            m.memory[sp] = 0x34, m.memory[uint16_t(sp + 1)] = 0x12;
        };
    };
    // 0x1D7 has a bit above bit 7, which an exchange of single bytes would lose.
    auto wideFlags = [](CTestMachine& m) { m.F_ = 0x1D7; };
    // EX (SP),HL must leave SP unchanged. Its log alternates per byte, reading the old one and
    // then writing L or H over it, so a version that did both reads first would fail on order.
    const std::vector<Case> cases = {
        {"EX AF,AF' swaps the whole flag words",
         wideFlags,
         {0x08},
         [](Registers& r) {
             std::swap(r.A, r.A_);
             // The full 0x1D7 arrives in F, and the 0xC5 from MakeMachine goes to the alternate
             // set.
             r.F = 0x1D7, r.F_ = 0xC5, r.PC = 0x1001;
         },
         4,
         "f1000:08"},
        {"EXX",
         nullptr,
         {0xD9},
         [](Registers& r) {
             // A and F are not swapped, so EXX must leave both of them and their alternates alone.
             std::swap(r.B, r.B_), std::swap(r.C, r.C_), std::swap(r.D, r.D_);
             std::swap(r.E, r.E_), std::swap(r.H, r.H_), std::swap(r.L, r.L_);
             r.PC = 0x1001;
         },
         4,
         "f1000:D9"},
        {"EX DE,HL",
         nullptr,
         {0xEB},
         [](Registers& r) {
             std::swap(r.D, r.H), std::swap(r.E, r.L);
             r.PC = 0x1001;
         },
         4,
         "f1000:EB"},
        {"EX (SP),HL",
         stack(0x8000),
         {0xE3},
         [](Registers& r) { r.SetHL(0x1234), r.PC = 0x1001; },
         19,
         "f1000:E3 r8000:34 w8000:44 r8001:12 w8001:40"},
        {"EX (SP),HL with SP 0xFFFF wraps",
         stack(0xFFFF),
         {0xE3},
         [](Registers& r) { r.SetHL(0x1234), r.PC = 0x1001; },
         19,
         "f1000:E3 rFFFF:34 wFFFF:44 r0000:12 w0000:40"},
    };
    RunCases(cases);
}

// ---------------------------------------------------------------------------------------------------------
// Jumps, calls, returns.

CORE_LOOP_SUITE(MainJump);

TYPED_TEST(MainJump, UnconditionalTransfers)
{
    // Moves the start of the instruction, for the cases near either end of memory and for a CALL
    // from another address.
    auto at = [](uint16_t pc) { return [=](CTestMachine& m) { m.PC = pc; }; };
    auto stack = [](CTestMachine& m) { m.Load(0x8000, {0x78, 0x56}); };
    auto b = [](uint8_t value) { return [=](CTestMachine& m) { m.B = value; }; };
    // A displacement is signed and counts from the address after the two-byte instruction: 0x80 at
    // 0x1000 gives 0x1002 - 128 = 0x0F82. The sum wraps to 16 bits, so 0xFFF2 + 0x7F gives 0x0071.
    // DJNZ decrements B first and tests the result, so 0 becomes 0xFF and jumps; when it falls
    // through, the displacement is not read. CALL at 0x2000 pushes 0x2003.
    const std::vector<Case> cases = {
        {"JP nn",
         nullptr,
         {0xC3, 0x34, 0x12},
         [](Registers& r) { r.PC = 0x1234; },
         10,
         "f1000:C3 r1001:34 r1002:12"},
        {"JP nn with its operand across 0xFFFF",
         at(0xFFFE),
         {0xC3, 0x34, 0x12},
         [](Registers& r) { r.PC = 0x1234; },
         10,
         "fFFFE:C3 rFFFF:34 r0000:12"},
        {"JP (HL)", nullptr, {0xE9}, [](Registers& r) { r.PC = 0x4044; }, 4, "f1000:E9"},
        {"JR e forward", nullptr, {0x18, 0x10}, [](Registers& r) { r.PC = 0x1012; }, 12, "f1000:18 r1001:10"},
        {"JR -2 jumps to itself",
         nullptr,
         {0x18, 0xFE},
         [](Registers& r) { r.PC = 0x1000; },
         12,
         "f1000:18 r1001:FE"},
        {"JR -128 lands 126 bytes before the JR",
         nullptr,
         {0x18, 0x80},
         [](Registers& r) { r.PC = 0x0F82; },
         12,
         "f1000:18 r1001:80"},
        {"JR forward across 0xFFFF",
         at(0xFFF0),
         {0x18, 0x7F},
         [](Registers& r) { r.PC = 0x0071; },
         12,
         "fFFF0:18 rFFF1:7F"},
        {"JR backward across 0x0000",
         at(0x0010),
         {0x18, 0x80},
         [](Registers& r) { r.PC = 0xFF92; },
         12,
         "f0010:18 r0011:80"},
        {"DJNZ with B 2 jumps",
         b(2),
         {0x10, 0xFE},
         [](Registers& r) { r.B = 1, r.PC = 0x1000; },
         13,
         "f1000:10 r1001:FE"},
        {"DJNZ with B 1 falls through",
         b(1),
         {0x10, 0xFE},
         [](Registers& r) { r.B = 0, r.PC = 0x1002; },
         8,
         "f1000:10"},
        {"DJNZ with B 0 wraps to 0xFF and jumps",
         b(0),
         {0x10, 0x05},
         [](Registers& r) { r.B = 0xFF, r.PC = 0x1007; },
         13,
         "f1000:10 r1001:05"},
        {"CALL pushes the address after its operand",
         at(0x2000),
         {0xCD, 0x34, 0x12},
         [](Registers& r) { r.PC = 0x1234, r.SP = 0x7FFE; },
         17,
         "f2000:CD r2001:34 r2002:12 w7FFF:20 w7FFE:03"},
        {"RET",
         stack,
         {0xC9},
         [](Registers& r) { r.PC = 0x5678, r.SP = 0x8002; },
         10,
         "f1000:C9 r8000:78 r8001:56"},
    };
    RunCases(cases);
}

TYPED_TEST(MainJump, RestartsPushAndJumpToTheirVector)
{
    for (int p = 0; p < 8; ++p)
    {
        SCOPED_TRACE(p);
        auto m = MakeMachine();
        Registers want = Capture(*m);
        // The opcode carries the vector in bits 3 to 5: p 7 is 0xFF and jumps to 0x0038.
        want.PC = uint16_t(8 * p);
        want.SP = 0x7FFE;
        EXPECT_EQ(Execute(*m, {uint8_t(0xC7 + 8 * p)}), 11);
        EXPECT_EQ(Capture(*m), want);
        char bus[40];
        // The pushed address is 0x1001, just after the one-byte instruction, high byte first.
        std::snprintf(bus, sizeof bus, "f1000:%02X w7FFF:10 w7FFE:01", 0xC7 + 8 * p);
        EXPECT_EQ(Bus(m->log), bus);
    }
}

// The return address 0x1003 goes to 0xFFFF and 0xFFFE, so SP has to wrap downwards from 0.
TYPED_TEST(MainJump, CallWithSPZeroWrapsItsPush)
{
    auto m = MakeMachine();
    m->SP = 0x0000;
    EXPECT_EQ(Execute(*m, {0xCD, 0x34, 0x12}), 17);
    EXPECT_EQ(m->SP, 0xFFFE);
    EXPECT_EQ(Bus(m->log), "f1000:CD r1001:34 r1002:12 wFFFF:10 wFFFE:03");
}

// ---------------------------------------------------------------------------------------------------------
// Ports and processor control.

CORE_LOOP_SUITE(MainIo);

// A takes part in both instructions, yet the expected port in the log is only the operand byte,
// 18, with nothing from A above it.
TYPED_TEST(MainIo, PortsGetThePortNumberAlone)
{
    auto port = [](CTestMachine& m) {
        m.portValues[0x18] = 0x77;
        // With all eight flag bits set, an IN that cleared any of them would show up, since the
        // case lists only A and PC as changed.
        m.F = 0xFF;
    };
    auto a41 = [](CTestMachine& m) { m.A = 0x41; };
    const std::vector<Case> cases = {
        {"IN A,(n) leaves the flags",
         port,
         {0xDB, 0x18},
         [](Registers& r) { r.A = 0x77, r.PC = 0x1002; },
         11,
         "f1000:DB r1001:18 i18:77"},
        {"OUT (n),A", a41, {0xD3, 0x18}, [](Registers& r) { r.PC = 0x1002; }, 11, "f1000:D3 r1001:18 o18:41"},
    };
    RunCases(cases);
}

CORE_LOOP_SUITE(MainControl);

TYPED_TEST(MainControl, NopDiEi)
{
    // Sets the starting IFF, replacing the 3 from MakeMachine.
    auto iff = [](uint8_t value) { return [=](CTestMachine& m) { m.IFF = value; }; };
    // The starts at 2 and 1, with one of the two bits set, show that DI and EI assign both bits:
    // the result is 0 or 3 wherever they begin.
    const std::vector<Case> cases = {
        {"NOP", nullptr, {0x00}, [](Registers& r) { r.PC = 0x1001; }, 4, "f1000:00"},
        {"DI from 3", iff(3), {0xF3}, [](Registers& r) { r.IFF = 0, r.PC = 0x1001; }, 4, "f1000:F3"},
        {"DI from 2", iff(2), {0xF3}, [](Registers& r) { r.IFF = 0, r.PC = 0x1001; }, 4, "f1000:F3"},
        {"EI from 0", iff(0), {0xFB}, [](Registers& r) { r.IFF = 3, r.PC = 0x1001; }, 4, "f1000:FB"},
        {"EI from 1", iff(1), {0xFB}, [](Registers& r) { r.IFF = 3, r.PC = 0x1001; }, 4, "f1000:FB"},
    };
    RunCases(cases);
}

// ---------------------------------------------------------------------------------------------------------
// Writes into read-only memory.

TYPED_TEST(MainLoad, WritesToReadOnlyMemoryAreLost)
{
    // Marks the range read-only and then plants 0xEE straight into the array at the four addresses
    // the cases aim at. 0x4FFF, the last address given for the range, is one of them.
    auto rom = [](CTestMachine& m) {
        m.SetReadOnly(0x4000, 0x4FFF);
        m.memory[0x4044] = 0xEE;
        m.memory[0x4567] = 0xEE;
        m.memory[0x4FFF] = 0xEE;
        m.memory[0x4FFE] = 0xEE;
    };
    // With SP at 0x5000, just above the range, both bytes of a push fall inside it, at 0x4FFF and
    // 0x4FFE.
    auto romStack = [rom](CTestMachine& m) {
        rom(m);
        m.SP = 0x5000;
    };
    // The write still appears in the bus log with the value sent, and T-states and SP are the same
    // as for writable memory. Only the stored byte must not change.
    const std::vector<Case> cases = {
        {"LD (HL),n",
         rom,
         {0x36, 0x77},
         [](Registers& r) { r.PC = 0x1002; },
         10,
         "f1000:36 r1001:77 w4044:77"},
        {"LD (nn),A",
         rom,
         {0x32, 0x67, 0x45},
         [](Registers& r) { r.PC = 0x1003; },
         13,
         "f1000:32 r1001:67 r1002:45 w4567:0A"},
        {"LD (HL),A", rom, {0x77}, [](Registers& r) { r.PC = 0x1001; }, 7, "f1000:77 w4044:0A"},
        {"PUSH BC",
         romStack,
         {0xC5},
         [](Registers& r) { r.SP = 0x4FFE, r.PC = 0x1001; },
         11,
         "f1000:C5 w4FFF:0B w4FFE:0C"},
    };
    // The log cannot tell a lost write from a stored one, so this hook looks at memory after each
    // case. All four addresses are checked every time, not just the one written.
    RunCases(cases, [](const CTestMachine& m) {
        for (uint16_t address : {0x4044, 0x4567, 0x4FFF, 0x4FFE})
            EXPECT_EQ(m.memory[address], 0xEE) << std::hex << address;
    });
}

} // namespace
