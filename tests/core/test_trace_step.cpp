// The processor's trace step: what TraceInstruction reads and hands on, and the text trace of a running
// program.
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/core_test_util.h"
#include "tests/core/test_machine.h"
#include "tests/trace/trace_test_support.h"
#include "trace/text_sink.h"
#include "trace/trace_record.h"

namespace
{

// Traces the instruction at `address` the way the execution loop does.
TraceRecord TraceOne(CTestMachine& cpu, uint16_t address)
{
    CTraceRecordCollector sink;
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

std::string TraceLine(CTestMachine& cpu, uint16_t address, const std::vector<uint8_t>& bytes)
{
    LoadBytes(cpu, address, bytes);
    std::ostringstream out;
    CTextTraceSink sink(CTraceBytes(cpu), out);
    cpu.SetTraceSink(&sink);
    cpu.TraceSink(address);
    cpu.TraceInstruction(address);
    cpu.SetTraceSink(nullptr);
    return out.str();
}

// Every field of the processor that an instruction could change.
struct CpuState
{
    coretest::Registers registers;
    uint32_t R, TStates;
    int32_t Running, StopCode;

    static CpuState Of(const z80& cpu)
    {
        return {coretest::Registers::Of(cpu), cpu.R, cpu.TStates, cpu.Running, cpu.StopCode};
    }
    bool operator==(const CpuState&) const = default;
};

// LD A,41; LD B,02; DEC B; JR NZ,0004; OUT (0c),A; then ED 00, which stops Run.
const std::initializer_list<uint8_t> s_countdown = {0x3E, 0x41, 0x06, 0x02, 0x05, 0x20,
                                                    0xFD, 0xD3, 0x0C, 0xED, 0x00};
const char* const s_countdownTrace = "0000  LD A,41\n"
                                     "0002  LD B,02\n"
                                     "0004  DEC B\n"
                                     "0005  JR NZ,0004\n"
                                     "0004  DEC B\n"
                                     "0005  JR NZ,0004\n"
                                     "0007  OUT (0c),A\n"
                                     "0009  DB ed,00\n";

} // namespace

CORE_LOOP_SUITE(TraceStep);

TYPED_TEST(TraceStep, ReadsOnlyTheInstructionAsDataAndChangesNothing)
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

TYPED_TEST(TraceStep, TraceSinkWithoutASinkDoesNothing)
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
TYPED_TEST(TraceStep, LengthIsThePcAdvanceOfEveryInstructionThatDoesNotJump)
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

// Every sequence renders completely, and "DB" marks exactly those the processor refuses. HALT is
// left out: executed, it would wait for an interrupt.
TYPED_TEST(TraceStep, MarksExactlyTheSequencesWithoutInstruction)
{
    auto cpu = std::make_unique<CTestMachine>();
    cpu->logging = false;
    constexpr uint16_t start = 0x8000;
    for (const std::vector<uint8_t>& bytes : AllShapes(0x34, 0x12, 0x05))
    {
        if (bytes[0] == 0x76)
            continue;
        SCOPED_TRACE(Describe(bytes));
        cpu->PC = start;
        cpu->B = 0x00, cpu->C = 0x01;
        cpu->Running = 1;
        cpu->StopCode = 0;
        const std::string line = TraceLine(*cpu, start, bytes);
        cpu->Step();
        EXPECT_EQ(line.find('%'), std::string::npos) << line;
        EXPECT_EQ(line.starts_with("8000  DB "), cpu->StopCode != 0) << line;
    }
}

TYPED_TEST(TraceStep, RunningProgramGivesOneLinePerExecutedInstruction)
{
    auto cpu = std::make_unique<CTestMachine>();
    cpu->Load(0x0000, s_countdown);
    std::ostringstream out;
    CTextTraceSink sink(CTraceBytes(*cpu), out);
    cpu->SetTraceSink(&sink);
    cpu->Run();

    EXPECT_EQ(out.str(), s_countdownTrace);
    EXPECT_EQ(sink.Lines(), 8u);
    EXPECT_TRUE(sink.Good());
    // The trace has no effect on execution.
    EXPECT_EQ(cpu->A, 0x41);
    EXPECT_EQ(cpu->B, 0x00);
    EXPECT_EQ(cpu->PC, 0x000B);
    EXPECT_EQ(cpu->StopCode, z80::STOP_INVALID);

    // Detached, the sink receives nothing more.
    cpu->SetTraceSink(nullptr);
    cpu->PC = 0x0000;
    cpu->Running = 1;
    cpu->Run();
    EXPECT_EQ(sink.Lines(), 8u);
}

TYPED_TEST(TraceStep, CountingSinkSeesTheSameInstructions)
{
    auto cpu = std::make_unique<CTestMachine>();
    cpu->Load(0x0000, s_countdown);
    CCountingTraceSink sink;
    cpu->SetTraceSink(&sink);
    cpu->Run();
    EXPECT_EQ(sink.Instructions(), 8u);
    EXPECT_EQ(sink.Bytes(), 14u);
    EXPECT_EQ(sink.Parts(), 5u);
    EXPECT_EQ(sink.LastAddress(), 0x0009);
}
