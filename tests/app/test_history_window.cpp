// Stepping backwards in the real main window: the instruction history recorded while the debugger's dock is
// open, stepped back and forward again through the menu's commands, with the panel's devices.
#include <random>

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "app/debugger_dock.h"
#include "app_fixture.h"
#include "machine/trainer_commands.h"
#include "panel/trainer_view.h"
#include "platform/qt/view_host.h"

namespace
{

// Everything a step changes that the user sees: the snapshot's registers, counts and memory, and the panel.
struct CSeen
{
    CDebugSnapshot snapshot;
    CPanelState panel;
};

class HistoryWindow : public AppFixture
{
protected:
    // The monitor ROM holds `code` at 0000; the dock is open, the power on, the processor stopped at `stop`.
    void StartStopped(const std::vector<uint8_t>& code, uint16_t stop)
    {
        WriteRoms(
            QByteArray(reinterpret_cast<const char*>(code.data()), static_cast<qsizetype>(code.size())));
        Write(QStringLiteral("program.hex"), EMPTY_PROGRAM);
        ASSERT_TRUE(Start({Path(QStringLiteral("program.hex"))}));
        Frame().show();
        Command(ID_DEBUG_WINDOW);
        ASSERT_TRUE(Doc().IsHistoryRecording());
        Doc().SetBreakpoint(stop, true);
        Command(ID_CONTROL_POWER);
        ASSERT_TRUE(WaitFor([&] { return Doc().IsDebugPaused(); }));
        ASSERT_EQ(Doc().GetDebugStopAddress(), stop);
        Doc().SetBreakpoint(stop, false);
    }
    uint32_t Stops() const { return Doc().GetProcessorHost().Debug().GetStopCount(); }
    // A command that stops the processor again, and the wait for that stop.
    void CommandAndStop(int id)
    {
        const uint32_t stops = Stops();
        Command(id);
        ASSERT_TRUE(WaitFor([&] { return Stops() != stops && Doc().IsDebugPaused(); }));
    }
    CSeen Seen() const
    {
        CSeen seen;
        Doc().TakeDebugSnapshot(seen.snapshot);
        Frame().GetView().SavePanelState(seen.panel);
        return seen;
    }
    static void ExpectSame(const CSeen& now, const CSeen& recorded)
    {
        EXPECT_EQ(now.snapshot.registers, recorded.snapshot.registers);
        EXPECT_EQ(now.snapshot.flags, recorded.snapshot.flags);
        EXPECT_EQ(now.snapshot.tStates, recorded.snapshot.tStates);
        EXPECT_EQ(now.snapshot.instructions, recorded.snapshot.instructions);
        EXPECT_EQ(now.snapshot.halted, recorded.snapshot.halted);
        EXPECT_TRUE(now.snapshot.memory == recorded.snapshot.memory);
        EXPECT_EQ(now.panel, recorded.panel);
    }
    uint16_t Pc() const { return Seen().snapshot.Register(DebugRegister::PC); }
};

// A random program of loads, arithmetic, stores, the stack, a call, a block move and the panel's ports.
std::vector<uint8_t> RandomProgram(unsigned seed)
{
    // 0000: LD SP,9000h; LD HL,8000h; LD DE,8100h; LD BC,0040h; then at 0010 the random part.
    std::vector<uint8_t> code = {0x31, 0x00, 0x90, 0x21, 0x00, 0x80, 0x11, 0x00, 0x81, 0x01, 0x40, 0x00};
    code.resize(0x10, 0x00);
    const std::vector<std::vector<uint8_t>> pieces = {
        {0x3E, 0x5A},             // LD A,5Ah
        {0x06, 0x17},             // LD B,17h
        {0x80},                   // ADD A,B
        {0x3C},                   // INC A
        {0x77},                   // LD (HL),A
        {0x23},                   // INC HL
        {0x34},                   // INC (HL)
        {0xF5, 0xC1},             // PUSH AF; POP BC
        {0xE5, 0xD1},             // PUSH HL; POP DE
        {0xEB},                   // EX DE,HL
        {0xD9},                   // EXX
        {0x08},                   // EX AF,AF'
        {0x32, 0x50, 0x80},       // LD (8050h),A
        {0x7E},                   // LD A,(HL)
        {0x07},                   // RLCA
        {0xEE, 0xA5},             // XOR A5h
        {0x27},                   // DAA
        {0xED, 0xA0},             // LDI
        {0xCD, 0x00, 0x08},       // CALL 0800h
        {0xD3, 0x0C},             // OUT (0Ch),A: the LEDs
        {0xD3, 0x12},             // OUT (12h),A: a user display digit
        {0xDB, 0x0C},             // IN A,(0Ch): the switches
        {0xDD, 0x77, 0x03},       // LD (IX+3),A
        {0xDD, 0x21, 0x00, 0x82}, // LD IX,8200h
    };
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    while (code.size() < 0x200)
    {
        const std::vector<uint8_t>& piece = pieces[pick(random)];
        code.insert(code.end(), piece.begin(), piece.end());
    }
    // JP 0010h
    code.insert(code.end(), {0xC3, 0x10, 0x00});
    // 0800: INC (HL); LD (DE),A; RET
    code.resize(0x800, 0x00);
    code.insert(code.end(), {0x34, 0x12, 0xC9});
    return code;
}

} // namespace

// N steps forward, N back and N forward again: every state on the way back and forward again is the one
// recorded going forward (registers, counts, memory, the panel's devices).
TEST_F(HistoryWindow, RandomProgramStepsBackAndForwardThroughTheRecordedStates)
{
    StartStopped(RandomProgram(31), 0x0010);
    constexpr int STEPS = 400;
    // The instructions before the stop are in the history as well.
    const std::size_t before = Doc().GetHistoryDepth();
    std::vector<CSeen> recorded;
    recorded.push_back(Seen());
    for (int i = 0; i < STEPS; ++i)
    {
        CommandAndStop(ID_DEBUG_STEP);
        recorded.push_back(Seen());
    }
    ASSERT_EQ(Doc().GetHistoryDepth(), before + STEPS);
    EXPECT_TRUE(State(ID_DEBUG_STEP_BACK).m_bEnabled);

    for (int i = STEPS - 1; i >= 0; --i)
    {
        SCOPED_TRACE(i);
        CommandAndStop(ID_DEBUG_STEP_BACK);
        ExpectSame(Seen(), recorded[i]);
        if (HasFailure())
            return;
    }
    EXPECT_EQ(Doc().GetHistoryPosition(), before);
    EXPECT_FALSE(State(ID_DEBUG_STEP_OVER).m_bEnabled) << "no step over in the past";
    EXPECT_EQ(Frame().GetPromptPane().text().contains(QStringLiteral("Schritt zurück")), true);

    for (int i = 1; i <= STEPS; ++i)
    {
        SCOPED_TRACE(i);
        CommandAndStop(ID_DEBUG_STEP);
        ExpectSame(Seen(), recorded[i]);
        if (HasFailure())
            return;
    }
    EXPECT_FALSE(Doc().IsInHistoryPast());
    EXPECT_TRUE(State(ID_DEBUG_STEP_OVER).m_bEnabled);

    // Back to a breakpoint: the last time the processor stood at the call's target.
    Doc().SetBreakpoint(0x0800, true);
    int last = -1;
    for (int i = 0; i < STEPS; ++i)
        if (recorded[i].snapshot.Register(DebugRegister::PC) == 0x0800)
            last = i;
    ASSERT_GE(last, 0) << "the program calls its routine";
    CommandAndStop(ID_DEBUG_BACK_TO_BREAKPOINT);
    ExpectSame(Seen(), recorded[last]);
    EXPECT_TRUE(Frame().GetPromptPane().text().contains(QStringLiteral("Haltepunkt")));
    // Without a breakpoint it goes back to the history's start.
    Doc().SetBreakpoint(0x0800, false);
    CommandAndStop(ID_DEBUG_BACK_TO_BREAKPOINT);
    EXPECT_EQ(Doc().GetHistoryPosition(), 0u);
    EXPECT_TRUE(Frame().GetPromptPane().text().contains(QStringLiteral("Anfang des Verlaufs")));
    // F5 from the past replays up to the first breakpoint met.
    const uint16_t target = recorded[STEPS / 2].snapshot.Register(DebugRegister::PC);
    const auto first = std::find_if(recorded.begin(), recorded.end(), [target](const CSeen& seen) {
        return seen.snapshot.Register(DebugRegister::PC) == target;
    });
    Doc().SetBreakpoint(target, true);
    CommandAndStop(ID_DEBUG_PAUSE);
    ExpectSame(Seen(), *first);
    EXPECT_TRUE(Doc().IsInHistoryPast());
    // Without one it replays to the present and runs on from there.
    Doc().SetBreakpoint(target, false);
    Command(ID_DEBUG_PAUSE);
    EXPECT_FALSE(Doc().IsDebugPaused());
    // The replay to the present is the processor's: it is over once the processor runs on live.
    EXPECT_TRUE(WaitFor([&] { return !Doc().IsInHistoryPast(); }));
    CommandAndStop(ID_DEBUG_PAUSE);
    EXPECT_FALSE(Doc().IsInHistoryPast());
    EXPECT_GT(Seen().snapshot.instructions, recorded[STEPS].snapshot.instructions);
}

// Back over OUT (0Ch),A the LEDs show what they showed before it; forward again what it wrote.
TEST_F(HistoryWindow, StepBackOverOutUndoesTheLeds)
{
    // 0000: LD A,0Fh; OUT (0Ch),A; LD A,F0h; OUT (0Ch),A; JR $
    StartStopped({0x3E, 0x0F, 0xD3, 0x0C, 0x3E, 0xF0, 0xD3, 0x0C, 0x18, 0xFE}, 0x0000);
    const auto leds = [&] { return Seen().panel.leds; };
    for (int i = 0; i < 4; ++i)
        CommandAndStop(ID_DEBUG_STEP);
    ASSERT_EQ(leds(), 0xF0);
    // Ctrl+F11 also while the panel has the keyboard and its keys press the keypad's.
    Command(ID_EXTRAS_KEYBOARD_KEYPAD);
    Frame().activateWindow();
    Frame().GetViewHost().setFocus();
    const uint32_t stops = Stops();
    QTest::keyClick(&Frame().GetViewHost(), Qt::Key_F11, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return Stops() != stops; }));
    EXPECT_EQ(Pc(), 0x0006);
    EXPECT_EQ(leds(), 0x0F);
    CommandAndStop(ID_DEBUG_STEP_BACK);
    CommandAndStop(ID_DEBUG_STEP_BACK);
    EXPECT_EQ(Pc(), 0x0002);
    EXPECT_EQ(leds(), 0x00) << "dark, as before the first OUT";
    CommandAndStop(ID_DEBUG_STEP);
    EXPECT_EQ(leds(), 0x0F);
    EXPECT_EQ(Pc(), 0x0004);

    // The dock shows the depth, and jumps to an entry.
    CDebuggerDock& dock = Frame().GetDebuggerDock();
    EXPECT_EQ(dock.HistoryLabel()->text(), QStringLiteral("Verlauf: 4 Befehle, 2 zurück"));
    dock.HistoryBackBox()->setValue(4);
    dock.HistoryJumpButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(Pc(), 0x0000);
    EXPECT_EQ(dock.HistoryLabel()->text(), QStringLiteral("Verlauf: 4 Befehle, 4 zurück"));
    dock.HistoryBackBox()->setValue(0);
    dock.HistoryJumpButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(Pc(), 0x0008);
    EXPECT_EQ(leds(), 0xF0);
    EXPECT_EQ(dock.HistoryLabel()->text(), QStringLiteral("Verlauf: 4 Befehle"));
}

// A key read from the controller's FIFO, stepped back over, is back in the FIFO; forward again the
// processor reads the same key as recorded, without asking the controller.
TEST_F(HistoryWindow, StepBackOverAKeyReadReadsTheSameKeyAgain)
{
    // 0000: IN A,(01h); AND 07h; JR Z,0000; IN A,(00h); LD B,A; LD (9000h),A; JR $
    StartStopped({0xDB, 0x01, 0xE6, 0x07, 0x28, 0xFA, 0xDB, 0x00, 0x47, 0x32, 0x00, 0x90, 0x18, 0xFE},
                 0x0000);
    CKeyPad& keypad = Frame().GetView().m_keyPad;
    keypad.KeyInput(0x12, nullptr);
    keypad.KeyInput(KEY_CODE_NONE, nullptr);
    Doc().SetBreakpoint(0x000C, true);
    CommandAndStop(ID_DEBUG_PAUSE);
    ASSERT_EQ(Pc(), 0x000C);
    ASSERT_EQ(Seen().snapshot.memory[0x9000], 0x12);
    // Back to before the read.
    while (Pc() != 0x0006)
        CommandAndStop(ID_DEBUG_STEP_BACK);
    CSeen before = Seen();
    EXPECT_EQ(before.panel.fifoCount, 1);
    EXPECT_EQ(before.panel.fifo[0], 0x12);
    EXPECT_EQ(before.snapshot.memory[0x9000], 0x00);
    CommandAndStop(ID_DEBUG_STEP);
    CSeen after = Seen();
    EXPECT_EQ(after.snapshot.Register(DebugRegister::AF) >> 8, 0x12);
    EXPECT_EQ(after.panel.fifoCount, 0);
    EXPECT_TRUE(Doc().IsInHistoryPast());
    CommandAndStop(ID_DEBUG_STEP);
    CommandAndStop(ID_DEBUG_STEP);
    EXPECT_EQ(Pc(), 0x000C);
    EXPECT_EQ(Seen().snapshot.memory[0x9000], 0x12);
    EXPECT_FALSE(Doc().IsInHistoryPast());

    // Closing the dock ends the recording and forgets the history.
    Command(ID_DEBUG_WINDOW);
    EXPECT_FALSE(Doc().IsHistoryRecording());
    EXPECT_EQ(Doc().GetHistoryDepth(), 0u);
    EXPECT_FALSE(State(ID_DEBUG_STEP_BACK).m_bEnabled);
}

// At full speed the history records without a look at every instruction: checkpoints between the
// processor's returns, which its ticker brings about. Back to the start and forward again, and back to a
// breakpoint in the loop, from a run of many times the checkpoints' spacing.
TEST_F(HistoryWindow, AFreeRunIsReachedBackAndForward)
{
    StartStopped(RandomProgram(7), 0x0010);
    Command(ID_DEBUG_PAUSE);
    ASSERT_TRUE(WaitFor([&] { return !Doc().IsDebugPaused(); }));
    ASSERT_TRUE(WaitFor([&] { return Doc().GetHistoryDepth() > 4 * CInstructionHistory::DEFAULT_SPACING; }));
    CommandAndStop(ID_DEBUG_PAUSE);
    const CSeen present = Seen();
    const std::size_t depth = Doc().GetHistoryDepth();
    ASSERT_EQ(Doc().GetHistoryPosition(), depth);

    CommandAndStop(ID_DEBUG_BACK_TO_BREAKPOINT);
    EXPECT_EQ(Doc().GetHistoryPosition(), 0u);
    EXPECT_TRUE(Frame().GetPromptPane().text().contains(QStringLiteral("Anfang des Verlaufs")));
    Doc().DebugMoveInHistory(depth);
    ExpectSame(Seen(), present);

    Doc().SetBreakpoint(0x0800, true);
    CommandAndStop(ID_DEBUG_BACK_TO_BREAKPOINT);
    EXPECT_EQ(Pc(), 0x0800);
    EXPECT_LT(Doc().GetHistoryPosition(), depth);
    const CSeen atBreakpoint = Seen();
    CommandAndStop(ID_DEBUG_STEP_BACK);
    CommandAndStop(ID_DEBUG_STEP);
    ExpectSame(Seen(), atBreakpoint);
    Doc().SetBreakpoint(0x0800, false);
    // F5 replays to the present and runs on live from there.
    Command(ID_DEBUG_PAUSE);
    EXPECT_TRUE(WaitFor([&] { return !Doc().IsInHistoryPast() && Doc().GetHistoryDepth() > depth; }));
    CommandAndStop(ID_DEBUG_PAUSE);
    EXPECT_GT(Seen().snapshot.instructions, present.snapshot.instructions);
}
