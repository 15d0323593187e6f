// The formatters behind z80::TraceInstruction: what the sink receives, the lengths, and that tracing
// reads the instruction as data and changes nothing.
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tests/core/test_machine.h"
#include "tests/trace/trace_test_support.h"
#include "trace/trace.h"
#include "trace/trace_record.h"

namespace
{

struct FormatCase
{
    const char* name;
    uint16_t address;
    std::vector<uint8_t> bytes;
    std::string pattern;
    std::vector<TracePart> parts;
    int length;
};

// Traces the instruction at `address` the way the execution loop does.
TraceRecord TraceOne(CTestMachine& cpu, uint16_t address)
{
    CRecordingTraceSink sink;
    cpu.SetTraceSink(&sink);
    cpu.TraceSink(address);
    const int length = cpu.TraceInstruction(address);
    cpu.SetTraceSink(nullptr);
    EXPECT_EQ(sink.Records().size(), 1u);
    if (sink.Records().empty())
        return {};
    EXPECT_EQ(sink.Records()[0].length, length);
    return sink.Records()[0];
}

void LoadBytes(CTestMachine& cpu, uint16_t address, const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes)
        cpu.memory[address++] = b;
}

// Every field of the processor that an instruction could change.
struct CpuState
{
    uint8_t A, B, C, D, E, H, L, A_, B_, C_, D_, E_, H_, L_, I, IFF;
    uint32_t F, F_, R, TStates;
    uint16_t IX, IY, PC, SP;
    int32_t Running, StopCode, IM, IntRequest;

    static CpuState Of(const z80& cpu)
    {
        return {cpu.A,  cpu.B,   cpu.C,  cpu.D,       cpu.E,        cpu.H,       cpu.L,
                cpu.A_, cpu.B_,  cpu.C_, cpu.D_,      cpu.E_,       cpu.H_,      cpu.L_,
                cpu.I,  cpu.IFF, cpu.F,  cpu.F_,      cpu.R,        cpu.TStates, cpu.IX,
                cpu.IY, cpu.PC,  cpu.SP, cpu.Running, cpu.StopCode, cpu.IM,      cpu.IntRequest.load()};
    }
    bool operator==(const CpuState&) const = default;
};

} // namespace

TEST(TraceFormat, HandsTemplateAndPartsAndReturnsTheLength)
{
    const FormatCase cases[] = {
        {"NOP", 0x0000, {0x00}, "NOP", {}, 1},
        {"LD A,n", 0x0000, {0x3E, 0x41}, "LD\tA,", {BytePart(0x41)}, 2},
        {"ADD A,n", 0x0000, {0xC6, 0xFF}, "ADD\tA,", {BytePart(0xFF)}, 2},
        {"OUT (n),A", 0x0000, {0xD3, 0x0C}, "OUT\t(%02x),A", {BytePart(0x0C)}, 2},
        {"IN A,(n)", 0x0000, {0xDB, 0x19}, "IN\tA,(%02x)", {BytePart(0x19)}, 2},
        {"JR to itself", 0x0100, {0x18, 0xFE}, "JR\t", {WordPart(0x0100)}, 2},
        {"JR forward", 0x0100, {0x18, 0x02}, "JR\t", {WordPart(0x0104)}, 2},
        {"JR NZ wraps forward past 0xFFFF", 0xFFF0, {0x20, 0x7F}, "JR\tNZ,", {WordPart(0x0071)}, 2},
        {"DJNZ wraps back past 0x0000", 0x0000, {0x10, 0x80}, "DJNZ\t", {WordPart(0xFF82)}, 2},
        {"LD BC,nn", 0x0000, {0x01, 0x34, 0x12}, "LD\tBC,", {WordPart(0x1234)}, 3},
        {"CALL NZ,nn", 0x0000, {0xC4, 0x00, 0x80}, "CALL\tNZ,", {WordPart(0x8000)}, 3},
        {"LD (nn),A", 0x0000, {0x32, 0x00, 0x90}, "LD\t(%04x),A", {WordPart(0x9000)}, 3},
        {"LD HL,(nn)", 0x0000, {0x2A, 0x34, 0x12}, "LD\tHL,(%04x)", {WordPart(0x1234)}, 3},
        {"operand bytes wrap past 0xFFFF", 0xFFFF, {0x21, 0x34, 0x12}, "LD\tHL,", {WordPart(0x1234)}, 3},
        {"CB BIT 7,(HL)", 0x0000, {0xCB, 0x7E}, "", {TextPart("7"), TextPart("(HL)")}, 2},
        {"CB SET 0,A", 0x0000, {0xCB, 0xC7}, "", {TextPart("0"), TextPart("A")}, 2},
        {"CB RLC B", 0x0000, {0xCB, 0x00}, "", {TextPart("B")}, 2},
        {"CB SRL A", 0x0000, {0xCB, 0x3F}, "", {TextPart("A")}, 2},
        {"CB 30 has no instruction", 0x0000, {0xCB, 0x30}, "", {}, 2},
        {"CB 37 has no instruction", 0x0000, {0xCB, 0x37}, "", {}, 2},
        {"ED LDIR", 0x0000, {0xED, 0xB0}, "", {}, 2},
        {"ED LD DE,(nn)", 0x0000, {0xED, 0x5B, 0x34, 0x12}, "", {WordPart(0x1234)}, 4},
        {"ED LD (nn),SP", 0x0000, {0xED, 0x73, 0xFF, 0xFF}, "", {WordPart(0xFFFF)}, 4},
        {"ED 63 has no HL form", 0x0000, {0xED, 0x63, 0x34, 0x12}, "", {}, 2},
        {"ED 00", 0x0000, {0xED, 0x00}, "", {}, 2},
        {"ED LD BC,(nn) wraps", 0xFFFE, {0xED, 0x4B, 0x34, 0x12}, "", {WordPart(0x1234)}, 4},
        {"FD LD (IY+d),n",
         0x0000,
         {0xFD, 0x36, 0x05, 0x7F},
         "",
         {TextPart("IY"), BytePart(0x05), BytePart(0x7F)},
         4},
        {"DD JP (IX)", 0x0000, {0xDD, 0xE9}, "", {TextPart("IX")}, 2},
        {"FD ADD IY,BC", 0x0000, {0xFD, 0x09}, "", {TextPart("IY")}, 2},
        {"DD ADD IX,IX", 0x0000, {0xDD, 0x29}, "", {}, 2},
        {"DD 00 has no instruction", 0x0000, {0xDD, 0x00}, "", {}, 3},
        {"DD LD IX,nn", 0x0000, {0xDD, 0x21, 0x34, 0x12}, "", {TextPart("IX"), WordPart(0x1234)}, 4},
        {"FD LD IY,(nn)", 0x0000, {0xFD, 0x2A, 0x34, 0x12}, "", {TextPart("IY"), WordPart(0x1234)}, 4},
        {"DD LD (nn),IX", 0x0000, {0xDD, 0x22, 0x34, 0x12}, "", {WordPart(0x1234), TextPart("IX")}, 4},
        {"DD LD A,(IX+d) hands d as read",
         0x0000,
         {0xDD, 0x7E, 0xFF},
         "",
         {TextPart("IX"), BytePart(0xFF)},
         3},
        {"FD INC (IY+d)", 0x0000, {0xFD, 0x34, 0x80}, "", {TextPart("IY"), BytePart(0x80)}, 3},
        {"DD LD (IX+d),B",
         0x0000,
         {0xDD, 0x70, 0x05},
         "",
         {TextPart("IX"), BytePart(0x05), TextPart("B")},
         3},
        {"DD LD (IX+d),A",
         0x0000,
         {0xDD, 0x77, 0x05},
         "",
         {TextPart("IX"), BytePart(0x05), TextPart("A")},
         3},
        {"DD CB BIT 0,(IX+d)", 0x0000, {0xDD, 0xCB, 0x05, 0x46}, "", {TextPart("IX"), BytePart(0x05)}, 4},
        {"FD CB SET 7,(IY+d)", 0x0000, {0xFD, 0xCB, 0xFE, 0xFE}, "", {TextPart("IY"), BytePart(0xFE)}, 4},
        {"DD CB register copy form", 0x0000, {0xDD, 0xCB, 0x05, 0x00}, "", {}, 4},
        {"DD CB SLL form", 0x0000, {0xDD, 0xCB, 0x05, 0x36}, "", {}, 4},
        {"DD CB wraps", 0xFFFD, {0xDD, 0xCB, 0x05, 0x06}, "", {TextPart("IX"), BytePart(0x05)}, 4},
    };
    for (const FormatCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto cpu = std::make_unique<CTestMachine>();
        LoadBytes(*cpu, c.address, c.bytes);
        const TraceRecord record = TraceOne(*cpu, c.address);
        EXPECT_EQ(record.address, c.address);
        EXPECT_EQ(record.pattern, c.pattern);
        EXPECT_EQ(record.parts, c.parts);
        EXPECT_EQ(record.length, c.length);
        // Without a sink the length is the same.
        EXPECT_EQ(cpu->TraceInstruction(c.address), c.length);
    }
}

TEST(TraceFormat, ReadsOnlyTheInstructionAsDataAndChangesNothing)
{
    // At 0xFFFE the instruction's bytes wrap to 0x0000 and 0x0001.
    constexpr uint16_t address = 0xFFFE;
    auto cpu = std::make_unique<CTestMachine>();
    cpu->A = 0x11, cpu->B = 0x22, cpu->C = 0x33, cpu->D = 0x44, cpu->E = 0x55, cpu->H = 0x66, cpu->L = 0x77;
    cpu->F = 0xFF, cpu->IX = 0x1234, cpu->IY = 0x5678, cpu->SP = 0x9ABC, cpu->PC = address;
    cpu->I = 0x3F, cpu->IFF = 3, cpu->R = 0x12345, cpu->TStates = 999, cpu->IM = 1;
    const CpuState before = CpuState::Of(*cpu);

    for (const std::vector<uint8_t>& bytes : AllShapes(0x34, 0x12, 0x05))
    {
        SCOPED_TRACE(Describe(bytes));
        LoadBytes(*cpu, address, bytes);
        cpu->log.clear();
        const int length = TraceOne(*cpu, address).length;
        ASSERT_GE(length, 1);
        ASSERT_LE(length, 4);
        for (const BusAccess& access : cpu->log)
        {
            EXPECT_EQ(access.kind, BusAccess::Read);
            EXPECT_LT(static_cast<uint16_t>(access.address - address), length)
                << "read at " << access.address;
        }
        EXPECT_EQ(CpuState::Of(*cpu), before);
    }
}

TEST(TraceFormat, TraceSinkWithoutASinkDoesNothing)
{
    auto cpu = std::make_unique<CTestMachine>();
    cpu->Load(0x0000, {0xDD, 0x36, 0x05, 0x7F});
    cpu->TraceSink(0x0000);
    EXPECT_TRUE(cpu->log.empty());
    EXPECT_EQ(cpu->TraceInstruction(0x0000), 4);
}

// For every instruction that does not jump, the processor moves PC by the traced length. Prefixed
// byte sequences without an instruction are left out: the processor stops after the bytes it has
// consumed, which for DD and FD is fewer than the trace reports.
TEST(TraceFormat, LengthIsThePcAdvanceOfEveryInstructionThatDoesNotJump)
{
    auto cpu = std::make_unique<CTestMachine>();
    cpu->logging = false;
    constexpr uint16_t start = 0x8000;
    int compared = 0;
    for (const std::vector<uint8_t>& bytes : AllShapes(0x00, 0x00, 0x00))
    {
        const uint8_t op = bytes[0];
        const bool relative = op >= 0x10 && (op & 0xC7) == 0x00;
        const bool conditional = (op & 0xC7) == 0xC0 || (op & 0xC7) == 0xC2 || (op & 0xC7) == 0xC4;
        const bool restart = (op & 0xC7) == 0xC7;
        const bool jump = op == 0xC3 || op == 0xC9 || op == 0xCD || op == 0xE9 || op == 0x76;
        const bool edReturn = op == 0xED && (bytes[1] == 0x45 || bytes[1] == 0x4D);
        const bool indexJump = (op == 0xDD || op == 0xFD) && bytes[1] == 0xE9;
        if (relative || conditional || restart || jump || edReturn || indexJump)
            continue;
        SCOPED_TRACE(Describe(bytes));

        // Small counters keep the block instructions short; data goes far from the code.
        cpu->B = 0x00, cpu->C = 0x01, cpu->D = 0x10, cpu->E = 0x00, cpu->H = 0x20, cpu->L = 0x00;
        cpu->IX = 0x3000, cpu->IY = 0x4000, cpu->SP = 0xF000, cpu->A = 0;
        cpu->PC = start;
        cpu->Running = 1;
        cpu->StopCode = 0;
        LoadBytes(*cpu, start, bytes);
        const int length = cpu->TraceInstruction(start);
        cpu->Step();
        if (cpu->StopCode != 0)
            continue;
        EXPECT_EQ(cpu->PC - start, length);
        ++compared;
    }
    // The documented instruction set, less its 47 jumps, calls, returns, restarts and HALT: 209 unprefixed,
    // 248 CB, 54 ED, and 38 plus the 31 indexed bit instructions for each of DD and FD.
    EXPECT_EQ(compared, 209 + 248 + 54 + 2 * (38 + 31));
}
