// The debugger on the running trainer: pause and steps across the processor thread, breakpoints, Reset and
// Power off while paused, edits, snapshots, the commands' states and the trace file.
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "machine_fixture.h"
#include "trace/text_sink.h"

namespace
{

// At 0000: INC A; JR 0000.
const std::vector<uint8_t> COUNTING_LOOP = {0x3C, 0x18, 0xFD};

// The fixture starts the trainer on a two-instruction loop, so the processor thread is running
// while the test thread gives commands through doc. A stop can be seen in three ways: in a
// snapshot, by IsDebugPaused, or as ID_DEBUG_STOPPED posted to the main window. Conditions that
// depend on the other thread are polled with WaitFor, not checked at once.
class DebugTest : public MachineTest
{
protected:
    // The firmware has to be written before the power comes on, so that the processor finds the
    // loop at 0000. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        WriteFirmware(COUNTING_LOOP);
        ASSERT_TRUE(PowerOnAndStart());
    }

    // Takes a fresh snapshot on each call. While the processor runs, two calls can differ, so
    // values that belong together must come from one stored snapshot.
    CDebugSnapshot Snapshot()
    {
        CDebugSnapshot s;
        doc.TakeDebugSnapshot(s);
        return s;
    }
    uint16_t Reg(const CDebugSnapshot& s, DebugRegister reg) { return s.Register(reg); }
    // Asks whether at least one stop message is there, not which stop it came from. A test that
    // waits for a new stop calls TakePosted first, or an older message would satisfy the wait at
    // once.
    bool StopPosted() const
    {
        const std::vector<int> posted = mainWnd.Posted();
        return std::count(posted.begin(), posted.end(), ID_DEBUG_STOPPED) > 0;
    }
    bool Enabled(int id) { return router.UpdateCommand(id).m_bEnabled; }
};

TEST_F(DebugTest, PauseHoldsTheProcessorAndStepsMoveItOneInstruction)
{
    ASSERT_TRUE(WaitFor([&] { return Snapshot().instructions > 100; }));
    doc.DebugPause();
    ASSERT_TRUE(doc.IsDebugPaused());
    EXPECT_EQ(doc.GetDebugStopReason(), DebugStop::Pause);
    const CDebugSnapshot first = Snapshot();
    EXPECT_TRUE(first.paused);
    EXPECT_EQ(doc.GetDebugStopAddress(), Reg(first, DebugRegister::PC));
    EXPECT_TRUE(WaitFor([&] { return StopPosted(); }));
    // Held: nothing moves however long one waits for it.
    const CDebugSnapshot again = Snapshot();
    EXPECT_EQ(again.instructions, first.instructions);
    EXPECT_EQ(again.tStates, first.tStates);

    // Step to the JR at 0001 first, then each step is one instruction of the loop.
    if (Reg(first, DebugRegister::PC) == 0x0000)
        doc.DebugStep();
    ASSERT_TRUE(WaitFor([&] { return Snapshot().Register(DebugRegister::PC) == 0x0001; }));
    const CDebugSnapshot atJr = Snapshot();
    mainWnd.TakePosted();
    doc.DebugStep();
    ASSERT_TRUE(WaitFor([&] { return StopPosted(); }));
    CDebugSnapshot s = Snapshot();
    EXPECT_TRUE(s.paused);
    EXPECT_EQ(s.reason, DebugStop::Step);
    EXPECT_EQ(Reg(s, DebugRegister::PC), 0x0000);
    // A JR that is taken costs 12 T states.
    EXPECT_EQ(s.tStates, atJr.tStates + 12);
    // PC reaches 0001 before the step over has stopped there: wait for the stop itself.
    mainWnd.TakePosted();
    // INC A is no call, so the step over moves one instruction, yet it reports its own reason.
    doc.DebugStepOver();
    ASSERT_TRUE(WaitFor([&] { return StopPosted(); }));
    s = Snapshot();
    EXPECT_EQ(Reg(s, DebugRegister::PC), 0x0001);
    EXPECT_EQ(s.reason, DebugStop::StepOver);
    // A is the high byte of AF. The loop has run an unknown number of rounds, so A may be FF here;
    // the cast lets the expected value wrap to 00 as the register does.
    EXPECT_EQ(s.Register(DebugRegister::AF) >> 8,
              static_cast<uint8_t>((Reg(atJr, DebugRegister::AF) >> 8) + 1));

    doc.DebugContinue();
    EXPECT_FALSE(doc.IsDebugPaused());
    EXPECT_TRUE(WaitFor([&] { return Snapshot().instructions > s.instructions + 100; }));
}

TEST_F(DebugTest, BreakpointStopsTheRunningProcessorAndTellsTheWindow)
{
    mainWnd.TakePosted();
    // Returns true because the breakpoint is now set; the toggle that removes it returns false.
    EXPECT_TRUE(doc.ToggleBreakpoint(0x0001));
    ASSERT_TRUE(WaitFor([&] { return doc.IsDebugPaused(); }));
    EXPECT_EQ(doc.GetDebugStopReason(), DebugStop::Breakpoint);
    EXPECT_EQ(doc.GetDebugStopAddress(), 0x0001);
    EXPECT_TRUE(WaitFor([&] { return StopPosted(); }));
    EXPECT_EQ(Reg(Snapshot(), DebugRegister::PC), 0x0001);

    // Continue passes the breakpoint once and meets it on the next round.
    const uint64_t before = Snapshot().instructions;
    doc.DebugContinue();
    ASSERT_TRUE(WaitFor([&] { return doc.IsDebugPaused(); }));
    // The stop comes before the instruction at 0001 executes. One round from there is JR and INC
    // A, hence two instructions.
    EXPECT_EQ(Snapshot().instructions, before + 2);
    EXPECT_EQ(doc.GetBreakpoints(), std::vector<uint16_t>{0x0001});

    // Removed while still paused; otherwise Continue would stop again two instructions later.
    EXPECT_FALSE(doc.ToggleBreakpoint(0x0001));
    doc.DebugContinue();
    EXPECT_TRUE(WaitFor([&] { return Snapshot().instructions > before + 1000; }));
    EXPECT_FALSE(doc.IsDebugPaused());
}

TEST_F(DebugTest, ResetWhilePausedStaysPausedAtZero)
{
    doc.SetBreakpoint(0x0001, true);
    ASSERT_TRUE(WaitFor([&] { return doc.IsDebugPaused(); }));
    // R is a register of its own: setting it leaves the count of instructions alone.
    const uint64_t before = Snapshot().instructions;
    // Makes sure the count is not zero beforehand, so that the zero after the Reset proves
    // something.
    ASSERT_GT(Snapshot().tStates, 0u);
    // From 7F the next opcode fetch carries the low seven bits of R over to 00; the step below
    // must still count as one instruction.
    EXPECT_TRUE(doc.SetDebugRegister(DebugRegister::R, 0x7F));
    EXPECT_EQ(Snapshot().instructions, before);
    doc.DebugStep();
    // The breakpoint was the first stop, so a second one shows that the step has finished.
    ASSERT_TRUE(WaitFor([&] { return Snapshot().stops > 1; }));
    EXPECT_EQ(Snapshot().instructions, before + 1);

    // Both counts start again at a Reset.
    EXPECT_TRUE(router.ExecuteCommand(ID_CONTROL_RESET));
    const CDebugSnapshot s = Snapshot();
    EXPECT_TRUE(s.paused);
    EXPECT_EQ(Reg(s, DebugRegister::PC), 0x0000);
    EXPECT_EQ(doc.GetDebugStopAddress(), 0x0000);
    EXPECT_EQ(s.instructions, 0u);
    EXPECT_EQ(s.tStates, 0u);
}

TEST_F(DebugTest, PowerOffWhilePausedEndsTheThreadAndTheNextPowerOnRuns)
{
    doc.DebugPause();
    ASSERT_TRUE(doc.IsDebugPaused());
    // The processor is held at a boundary at this moment, and the power off has to get it out of
    // that wait.
    ASSERT_TRUE(Power());
    EXPECT_FALSE(doc.IsPowerOn());
    EXPECT_FALSE(doc.IsDebugPaused());
    EXPECT_FALSE(Enabled(ID_DEBUG_PAUSE));
    // The new run must not inherit the pause: it has to execute instructions without a Continue.
    ASSERT_TRUE(PowerOnAndStart());
    EXPECT_TRUE(WaitFor([&] { return Snapshot().instructions > 1000; }));
}

TEST_F(DebugTest, CommandStatesFollowPowerAndPause)
{
    EXPECT_TRUE(Enabled(ID_DEBUG_PAUSE));
    // The machine says only whether it is paused (the check); the window's menu table has the texts.
    EXPECT_EQ(router.UpdateCommand(ID_DEBUG_PAUSE).m_nCheck, 0);
    EXPECT_EQ(router.UpdateCommand(ID_DEBUG_PAUSE).m_pText, nullptr);
    for (int id : {ID_DEBUG_STEP, ID_DEBUG_STEP_OVER, ID_DEBUG_STEP_OUT})
        EXPECT_FALSE(Enabled(id));
    EXPECT_TRUE(router.ExecuteCommand(ID_DEBUG_PAUSE));
    EXPECT_TRUE(doc.IsDebugPaused());
    EXPECT_EQ(router.UpdateCommand(ID_DEBUG_PAUSE).m_nCheck, 1);
    for (int id : {ID_DEBUG_STEP, ID_DEBUG_STEP_OVER, ID_DEBUG_STEP_OUT})
        EXPECT_TRUE(Enabled(id));
    EXPECT_TRUE(router.ExecuteCommand(ID_DEBUG_PAUSE));
    EXPECT_FALSE(doc.IsDebugPaused());
    ASSERT_TRUE(Power());
    for (int id : {ID_DEBUG_PAUSE, ID_DEBUG_STEP, ID_DEBUG_STEP_OVER, ID_DEBUG_STEP_OUT})
        EXPECT_FALSE(Enabled(id));
    // Pausing is not possible with the power off.
    doc.DebugPause();
    EXPECT_FALSE(doc.IsDebugPaused());
}

TEST_F(DebugTest, EditsOnlyWhilePausedAndMemoryOnlyInRam)
{
    EXPECT_FALSE(doc.SetDebugRegister(DebugRegister::HL, 0x1234));
    EXPECT_FALSE(doc.SetDebugMemory(0x1000, 0xAB));
    doc.DebugPause();
    EXPECT_TRUE(doc.SetDebugRegister(DebugRegister::HL, 0x1234));
    EXPECT_FALSE(doc.SetDebugRegister(DebugRegister::IM, 7));
    EXPECT_TRUE(doc.SetDebugMemory(0x1000, 0xAB));
    EXPECT_TRUE(doc.SetDebugMemory(0x9FFF, 0xCD));
    for (uint16_t rom : {0x0000, 0x0FFF, 0xA000, 0xFFFF})
        EXPECT_FALSE(doc.SetDebugMemory(rom, 0xEE)) << rom;
    const CDebugSnapshot s = Snapshot();
    EXPECT_EQ(Reg(s, DebugRegister::HL), 0x1234);
    EXPECT_EQ(s.memory[0x1000], 0xAB);
    EXPECT_EQ(s.memory[0x9FFF], 0xCD);
    EXPECT_EQ(s.memory[0x0000], COUNTING_LOOP[0]);

    // A new PC is where the processor goes on: here a program in RAM, LD A,77h; JR $.
    ASSERT_TRUE(doc.SetDebugMemory(0x2000, 0x3E) && doc.SetDebugMemory(0x2001, 0x77));
    ASSERT_TRUE(doc.SetDebugMemory(0x2002, 0x18) && doc.SetDebugMemory(0x2003, 0xFE));
    ASSERT_TRUE(doc.SetDebugRegister(DebugRegister::PC, 0x2000));
    // The stop is where PC now points, for whoever shows it.
    EXPECT_EQ(doc.GetDebugStopAddress(), 0x2000);
    EXPECT_EQ(doc.GetDebugStopReason(), DebugStop::Pause);
    doc.DebugContinue();
    EXPECT_TRUE(WaitFor([&] { return Snapshot().Register(DebugRegister::AF) >> 8 == 0x77; }));
}

// At a chosen clock the pacer and the debugger share the boundary hook: both keep working.
TEST_F(DebugTest, PauseStepAndBreakpointAtAChosenClock)
{
    doc.SetClockFrequency(1'000'000);
    doc.SetBreakpoint(0x0001, true);
    ASSERT_TRUE(WaitFor([&] { return doc.IsDebugPaused(); }));
    EXPECT_EQ(doc.GetDebugStopReason(), DebugStop::Breakpoint);
    const CDebugSnapshot atJr = Snapshot();
    doc.DebugStep();
    ASSERT_TRUE(WaitFor([&] { return doc.IsDebugPaused(); }));
    const CDebugSnapshot s = Snapshot();
    EXPECT_EQ(Reg(s, DebugRegister::PC), 0x0000);
    EXPECT_EQ(s.tStates, atJr.tStates + 12);
    // Cleared before Continue, or the processor would stop at 0001 again instead of running on.
    doc.SetBreakpoint(0x0001, false);
    doc.DebugContinue();
    EXPECT_TRUE(WaitFor([&] { return Snapshot().instructions > s.instructions + 1000; }));
    doc.SetClockFrequency(0);
    // The pacer alone no longer needs the hook, nor does the debugger.
    EXPECT_TRUE(WaitFor([&] { return !doc.BoundaryHookOn(); }));
}

TEST_F(DebugTest, PowerOffClosesTheTraceFile)
{
    const std::string path = (dir.Path() / "trace.txt").string();
    // Pausing before the trace starts limits the file to the two steps below.
    doc.DebugPause();
    doc.StartTrace(path);
    EXPECT_TRUE(doc.IsTracing());
    doc.DebugStep();
    ASSERT_TRUE(WaitFor([&] { return doc.IsDebugPaused(); }));
    doc.DebugStep();
    ASSERT_TRUE(WaitFor([&] { return doc.IsDebugPaused(); }));
    ASSERT_TRUE(Power());
    EXPECT_FALSE(doc.IsTracing());
    std::ifstream in(path);
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    // Two steps give exactly two lines, so a third read must fail.
    EXPECT_FALSE(std::getline(in, third));
    // The pause can fall on either instruction of the loop, so both are accepted as the first
    // line; the second must then differ.
    EXPECT_TRUE(first == "0000  3c           INC A" || first == "0001  18 fd        JR 0000") << first;
    EXPECT_NE(first, second);

    // The folder does not exist, so opening fails with an exception and no trace is left in
    // progress.
    EXPECT_THROW(doc.StartTrace((dir.Path() / "no" / "such" / "trace.txt").string()), CCommandFailure);
    EXPECT_FALSE(doc.IsTracing());
}

// A machine that runs its own ROM, for what the debugger counts and traces of it.
class DebugProgramTest : public MachineTest
{
protected:
    ~DebugProgramTest() override
    {
        if (doc.IsPowerOn())
            Power();
    }
    CDebugSnapshot Snapshot()
    {
        CDebugSnapshot s;
        doc.TakeDebugSnapshot(s);
        return s;
    }
};

// The count of instructions leaves out the passes of a HALT wait, after instructions longer than four
// T-states as well; the T-states count four for every pass. Each snapshot interrupts the wait, and the
// processor executes the HALT again: still one instruction.
TEST_F(DebugProgramTest, InstructionsLeaveOutTheHaltPassesWhichCountFourTStates)
{
    // LD IX,1234 (14); LD IY,5678 (14); LD HL,(2000) (16); HALT at 000B.
    WriteFirmware({0xDD, 0x21, 0x34, 0x12, 0xFD, 0x21, 0x78, 0x56, 0x2A, 0x00, 0x20, 0x76});
    ASSERT_TRUE(PowerOnAndStart());
    ASSERT_TRUE(WaitFor([&] { return Snapshot().tStates > 44 + 4 * 10000; }));
    for (int i = 0; i < 3; ++i)
    {
        const CDebugSnapshot s = Snapshot();
        EXPECT_EQ(s.Register(DebugRegister::PC), 0x000B);
        EXPECT_EQ(s.instructions, 4u);
        EXPECT_EQ((s.tStates - 44) % 4, 0u);
    }
}

// Paced, the processor leaves the HALT wait at the end of every slice and executes the HALT again after
// its sleep. The trace file has the HALT once, and when its wait is over (here by a Reset, and by the end
// of the trace) a line with the passes the wait made.
TEST_F(DebugProgramTest, PacedHaltIsOneLineOfTheTraceAndItsPassesAnother)
{
    // LD A,(2000); INC A; LD (2000),A; HALT: 30 T-states before the HALT.
    WriteFirmware({0x3A, 0x00, 0x20, 0x3C, 0x32, 0x00, 0x20, 0x76});
    const std::string path = (dir.Path() / "trace.txt").string();
    doc.SetClockFrequency(2'500'000);
    doc.StartTrace(path);
    ASSERT_TRUE(PowerOnAndStart());
    // Five slices of 2500 T-states.
    ASSERT_TRUE(WaitFor([&] { return Snapshot().tStates > 30 + 5 * 2500; }));
    doc.DebugPause();
    const CDebugSnapshot first = Snapshot();
    ASSERT_EQ(first.Register(DebugRegister::PC), 0x0007);
    EXPECT_TRUE(router.ExecuteCommand(ID_CONTROL_RESET));
    doc.DebugContinue();
    ASSERT_TRUE(WaitFor([&] { return Snapshot().tStates > 30 + 2 * 2500; }));
    doc.DebugPause();
    const CDebugSnapshot second = Snapshot();
    ASSERT_EQ(second.Register(DebugRegister::PC), 0x0007);
    EXPECT_TRUE(doc.StopTrace());

    const auto passes = [](const CDebugSnapshot& s) {
        EXPECT_EQ((s.tStates - 30) % 4, 0u);
        return "      (HALT: " + std::to_string((s.tStates - 30) / 4) + " Durchläufe)";
    };
    const std::vector<std::string> program = {
        "0000  3a 00 20     LD A,(2000)",
        "0003  3c           INC A",
        "0004  32 00 20     LD (2000),A",
        "0007  76           HALT",
    };
    std::vector<std::string> expected = program;
    expected.push_back(passes(first));
    expected.insert(expected.end(), program.begin(), program.end());
    expected.push_back(passes(second));
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, expected);
}

} // namespace

// The document has two bases, the document first: a trace of it reads the processor's own bus, whatever
// the offset of its z80.
TEST(DebugTraceBytes, TheDocumentsTraceReadsItsOwnBus)
{
    CVekTrainerDoc doc;
    const uint8_t code[] = {0xDD, 0x21, 0x34, 0x12}; // LD IX,1234
    doc.StoreMemory(0x1000, code, sizeof code);
    std::ostringstream out;
    CTextTraceSink sink(CTraceBytes(doc), out);
    sink.SetShowBytes(true);
    sink.Address(0x1000);
    FormatTraceInstruction(0x1000, CTraceBytes(doc).Reader(), CTraceBytes(doc).Context(), sink);
    EXPECT_EQ(out.str(), "1000  dd 21 34 12  LD IX,1234\n");
}
