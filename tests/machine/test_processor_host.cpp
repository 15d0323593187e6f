// The processor host: the machine's bus on the processor thread, the boundary users together and apart, and
// the one count that the debugger, the clock and the headless runner all read.
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "machine/processor_host.h"
#include "machine_fixture.h"
#include "tests/support/wait_for.h"

namespace
{

// OUT (0Ch),A with A counting up, for ever: every pass is a device call on the processor's thread.
const std::vector<uint8_t> LED_COUNTER = {0x3C, 0xD3, 0x0C, 0x18, 0xFB}; // INC A; OUT (0Ch),A; JR -5

// LD A,5 (7); LD R,A (9); NOP (4); HALT: three instructions of 20 T-states, then a HALT wait.
const std::vector<uint8_t> LOAD_R_THEN_HALT = {0x3E, 0x05, 0xED, 0x4F, 0x00, 0x76};

class ProcessorHostTest : public MachineTest
{
protected:
    bool HookOn()
    {
        return doc.WithProcessorParked(
            [](CProcessorHost::CParked& parked) { return parked.Machine().BoundaryHookOn(); });
    }
    uint16_t ParkedPC()
    {
        return doc.WithProcessorParked([](CProcessorHost::CParked& parked) { return parked.Machine().PC; });
    }
};

} // namespace

// The trainer's bus operations are final and its loop is bound to them: the panel's devices are reached only
// from the processor's own thread, never from the thread that owns the document.
TEST_F(ProcessorHostTest, TheBusRunsOnTheProcessorThread)
{
    WriteFirmware(LED_COUNTER);
    AttachPanel();
    std::mutex mutex;
    std::set<std::thread::id> threads;
    panel.onCall = [&](CRecordingPanel::Kind kind) {
        if (kind != CRecordingPanel::WriteBinIOCall)
            return;
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    };
    ASSERT_TRUE(PowerOnAndStart());
    ASSERT_TRUE(WaitFor([&] { return panel.CallCount() > 1000; }));
    ASSERT_TRUE(Power());
    std::lock_guard lock(mutex);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    EXPECT_TRUE(doc.MayTouchProcessor()); // with the power off the owner may touch the machine again
}

// The pacer and the debugger share the hook: it stays on while either needs it, whichever is switched off
// first, and changes made while the processor runs take effect at once.
TEST_F(ProcessorHostTest, PacerAndDebuggerShareTheHook)
{
    WriteFirmware(LED_COUNTER);
    AttachPanel();
    ASSERT_TRUE(PowerOnAndStart());
    EXPECT_FALSE(HookOn());

    doc.SetClockFrequency(1'000'000);
    EXPECT_TRUE(HookOn());
    doc.SetBreakpoint(0x0003, true); // set while running
    ASSERT_TRUE(WaitFor([&] { return doc.IsDebugPaused(); }));
    EXPECT_EQ(doc.GetDebugStopReason(), DebugStop::Breakpoint);
    EXPECT_EQ(ParkedPC(), 0x0003);

    // The pacer off, the breakpoint stays: still stopped there on the next round.
    doc.SetClockFrequency(0);
    EXPECT_TRUE(HookOn());
    doc.DebugContinue();
    ASSERT_TRUE(WaitFor([&] { return doc.IsDebugPaused() && doc.GetDebugStopAddress() == 0x0003; }));

    // The breakpoint off while paced: the pacer keeps the hook; both off: no hook.
    doc.SetClockFrequency(2'000'000);
    doc.SetBreakpoint(0x0003, false);
    doc.DebugContinue();
    EXPECT_TRUE(HookOn());
    EXPECT_FALSE(doc.IsDebugPaused());
    doc.SetClockFrequency(0);
    EXPECT_FALSE(HookOn());
    const std::size_t calls = panel.CallCount();
    EXPECT_TRUE(WaitFor([&] { return panel.CallCount() > calls + 1000; }));
    ASSERT_TRUE(Power());
}

// Breakpoints alone need no hook: the processor tests them itself and calls the debugger at one, which
// passes the one it stands at once after Continue.
TEST_F(ProcessorHostTest, BreakpointsAloneAreTestedByTheProcessor)
{
    WriteFirmware(LED_COUNTER);
    AttachPanel();
    ASSERT_TRUE(PowerOnAndStart());
    const auto testOn = [&] {
        return doc.WithProcessorParked(
            [](CProcessorHost::CParked& parked) { return parked.Machine().BreakpointTestOn(); });
    };
    doc.SetBreakpoint(0x1234, true); // never reached
    EXPECT_FALSE(HookOn());
    EXPECT_TRUE(testOn());
    const std::size_t calls = panel.CallCount();
    EXPECT_TRUE(WaitFor([&] { return panel.CallCount() > calls + 1000; }));

    doc.SetBreakpoint(0x0003, true);
    ASSERT_TRUE(WaitFor([&] { return doc.IsDebugPaused(); }));
    EXPECT_EQ(doc.GetDebugStopReason(), DebugStop::Breakpoint);
    EXPECT_EQ(ParkedPC(), 0x0003);
    EXPECT_TRUE(HookOn()); // paused: every boundary is the debugger's
    EXPECT_FALSE(testOn());
    const uint32_t stops = doc.GetProcessorHost().Debug().GetStopCount();
    const std::size_t before = panel.CallCount();
    doc.DebugContinue();
    ASSERT_TRUE(WaitFor([&] { return doc.GetProcessorHost().Debug().GetStopCount() > stops; }));
    EXPECT_EQ(doc.GetDebugStopAddress(), 0x0003);
    EXPECT_EQ(panel.CallCount(), before + 1); // once round the loop
    doc.SetBreakpoint(0x0003, false);
    doc.SetBreakpoint(0x1234, false);
    doc.DebugContinue();
    EXPECT_FALSE(HookOn());
    EXPECT_FALSE(testOn());
    ASSERT_TRUE(Power());
}

// After an invalid opcode the processor runs on in its loop, not one instruction a call: Running is set
// again, and StopCode keeps what the opcode recorded.
TEST_F(ProcessorHostTest, AnInvalidOpcodeLeavesTheProcessorRunning)
{
    WriteFirmware({0xED, 0x00, 0x3C, 0xD3, 0x0C, 0x18, 0xFB}); // ED 00; then LED_COUNTER's loop
    AttachPanel();
    ASSERT_TRUE(PowerOnAndStart());
    EXPECT_TRUE(WaitFor([&] { return panel.CallCount() > 1000; }));
    const auto [running, stopCode] = doc.WithProcessorParked([](CProcessorHost::CParked& parked) {
        return std::pair<int32_t, int32_t>(parked.Machine().Running, parked.Machine().StopCode);
    });
    EXPECT_EQ(running, 1);
    EXPECT_EQ(stopCode, z80::STOP_INVALID);
    ASSERT_TRUE(Power());
}

// One count: the debugger's T-states and instructions, the clock's T-states and the headless runner's
// counts come from the same folding of the processor's counters, exact across LD R,A and HALT passes.
TEST_F(ProcessorHostTest, OneCountForDebuggerAndClock)
{
    WriteFirmware(LOAD_R_THEN_HALT);
    AttachPanel();
    doc.SetClockFrequency(1'000'000); // the HALT wait is paced: passes of 4 T-states
    ASSERT_TRUE(PowerOnAndStart());
    ASSERT_TRUE(WaitFor([&] { return doc.SampleTStates() > 2000; }));
    doc.DebugPause();
    ASSERT_TRUE(WaitFor([&] { return doc.IsDebugPaused(); }));
    CDebugSnapshot snapshot;
    doc.TakeDebugSnapshot(snapshot);
    // Paused inside the HALT's wait, with PC back on the HALT: three instructions and the HALT ran.
    EXPECT_EQ(snapshot.Register(DebugRegister::PC), 0x0005);
    EXPECT_EQ(snapshot.instructions, 4u);
    EXPECT_GT(snapshot.tStates, 2000u);
    EXPECT_EQ((snapshot.tStates - 20) % 4, 0u);
    // The clock reads the same T-states (the first power-on's Reset started both at zero).
    EXPECT_EQ(doc.SampleTStates(), snapshot.tStates);
    // Steps in the wait add passes, never instructions.
    const uint64_t before = snapshot.tStates;
    for (int i = 0; i < 3; ++i)
    {
        doc.DebugStep();
        ASSERT_TRUE(WaitFor([&] { return doc.IsDebugPaused(); }));
    }
    doc.TakeDebugSnapshot(snapshot);
    EXPECT_EQ(snapshot.instructions, 4u);
    EXPECT_GT(snapshot.tStates, before);
    EXPECT_EQ((snapshot.tStates - 20) % 4, 0u);
    EXPECT_EQ(doc.SampleTStates(), snapshot.tStates);
    ASSERT_TRUE(Power());
}

// The processor's state as the clock pane and the dock show it: in a HALT wait (paced or not), or not.
TEST_F(ProcessorHostTest, AHaltWaitIsSeenPacedOrNot)
{
    // LD B,0 / DJNZ $ (a while, not halted) / HALT
    WriteFirmware({0x06, 0x00, 0x10, 0xFE, 0x76});
    AttachPanel();
    ASSERT_TRUE(PowerOnAndStart());
    ASSERT_TRUE(WaitFor([&] { return doc.SampleProcessor().halted; }));
    CDebugSnapshot snapshot;
    doc.TakeDebugSnapshot(snapshot);
    EXPECT_TRUE(snapshot.halted);
    doc.SetClockFrequency(1'000'000);
    EXPECT_TRUE(WaitFor([&] { return doc.SampleProcessor().halted; }));
    // A Reset leaves the wait: the loop runs again for a while.
    doc.SetClockFrequency(100'000);
    EXPECT_TRUE(router.ExecuteCommand(ID_CONTROL_RESET));
    EXPECT_FALSE(doc.SampleProcessor().halted);
    ASSERT_TRUE(Power());
    EXPECT_FALSE(doc.SampleProcessor().halted);
}

// A program loaded into the running machine: every block checked before anything is written, the bytes in
// RAM and PC at the lowest address with the processor parked, the other registers as they were; a paused
// processor stays paused at the start.
TEST_F(ProcessorHostTest, AProgramLoadedWhileRunningGoesIntoRamOnly)
{
    WriteFirmware(LED_COUNTER);
    AttachPanel();
    ASSERT_TRUE(PowerOnAndStart());
    doc.DebugPause();
    ASSERT_TRUE(WaitFor([&] { return doc.IsDebugPaused(); }));
    CDebugSnapshot before;
    doc.TakeDebugSnapshot(before);

    // A block that reaches past the RAM: refused with its range, nothing written, PC where it was.
    EXPECT_THROW(doc.LoadProgramImage({{0x2000, {0x11, 0x22}}, {0x9FFF, {0x33, 0x44}}}), CCommandFailure);
    try
    {
        doc.LoadProgramImage({{0x0FFF, {0x00, 0x00}}});
    }
    catch (const CCommandFailure& failure)
    {
        EXPECT_NE(std::string(failure.what()).find("0FFF bis 1000"), std::string::npos) << failure.what();
    }
    CDebugSnapshot after;
    doc.TakeDebugSnapshot(after);
    EXPECT_EQ(after.memory, before.memory);
    EXPECT_EQ(after.Register(DebugRegister::PC), before.Register(DebugRegister::PC));

    EXPECT_EQ(doc.LoadProgramImage({{0x3000, {0xC3, 0x00, 0x20}}, {0x2000, {0x3C, 0x76}}}), 0x2000);
    doc.TakeDebugSnapshot(after);
    EXPECT_TRUE(after.paused);
    EXPECT_EQ(after.Register(DebugRegister::PC), 0x2000);
    EXPECT_EQ(after.Register(DebugRegister::SP), before.Register(DebugRegister::SP));
    EXPECT_EQ(after.Register(DebugRegister::AF), before.Register(DebugRegister::AF));
    EXPECT_EQ(after.memory[0x2000], 0x3C);
    EXPECT_EQ(after.memory[0x3002], 0x20);
    ASSERT_TRUE(Power());
}

// Parking the processor ends its run as a return does: whatever looks at the history while the processor is
// parked (a command right after a stop, before the thread's own look) finds its present where the machine
// stands.
TEST_F(ProcessorHostTest, ParkedTheHistorysPresentIsWhereTheMachineStands)
{
    WriteFirmware(LED_COUNTER);
    AttachPanel();
    doc.SetHistoryRecording(true);
    ASSERT_TRUE(PowerOnAndStart());
    std::vector<uint64_t> behind;
    for (int park = 0; park < 20; ++park)
    {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        doc.WithProcessorParked([&](CProcessorHost::CParked& parked) {
            const CInstructionHistory& history = parked.History();
            EXPECT_EQ(history.Position(), history.Depth());
            // The first recorded boundary stays where it is, so this is the same at every park.
            parked.Machine().CountRun();
            behind.push_back(parked.Machine().InstructionsRun() - history.Depth());
        });
    }
    ASSERT_TRUE(Power());
    EXPECT_EQ(std::set<uint64_t>(behind.begin(), behind.end()).size(), 1u);
}
