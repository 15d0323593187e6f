// The instruction history on a machine without a thread: runs in slices as the processor thread makes them,
// with ports whose answers change on every read and keys pressed between slices; stepping back and forward
// and jumping reach exactly the states the run went through, within the history's bounds, without asking
// the devices again.
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

#include "machine/instruction_history.h"
#include "machine/trainer_machine.h"

namespace
{

// A panel with a state of its own: the FIFO, the LEDs, the switches that the user flips at every read.
class CStatePanel : public CTrainerPanel
{
public:
    uint8_t ReadData() override
    {
        ++dataReads;
        const uint8_t code = state.fifoCount > 0 ? state.fifo[0] : 0xFF;
        if (state.fifoCount > 0)
            std::copy(state.fifo.begin() + 1, state.fifo.end(), state.fifo.begin());
        --state.fifoCount;
        inputsAtLastRead = keyInputs;
        return code;
    }
    uint8_t ReadStatus() override
    {
        inputsAtLastRead = keyInputs;
        return static_cast<uint8_t>(state.fifoCount < 0 ? 0x10 : state.fifoCount & 7);
    }
    void WriteData(uint8_t value, CWnd*) override { state.digitPatterns[state.command & 7] = value; }
    void WriteCommand(uint8_t value) override { state.command = value; }
    void WriteBinIO(uint8_t value, CWnd*) override { state.leds = value; }
    uint8_t ReadBinIO() override { return state.switches = static_cast<uint8_t>(state.switches * 5 + 1); }
    void WriteUserDisplay(int digit, uint8_t value) override { state.userPatterns[digit] = value; }
    void ResetPanel() override {}
    void DarkenPanel() override {}
    void SavePanelState(CPanelState& saved) const override { saved = state; }
    void RestorePanelState(const CPanelState& restored) override { state = restored; }
    uint32_t KeyInputs() const override { return keyInputs; }
    CWnd* PanelWnd() const override { return nullptr; }

    void PressKey(uint8_t code)
    {
        if (state.fifoCount < 0)
            state.fifoCount = 0;
        if (state.fifoCount < CPanelState::FIFO_SIZE)
            state.fifo[state.fifoCount++] = code;
        state.lastKey = code;
        ++keyInputs;
    }

    CPanelState state;
    uint32_t keyInputs = 0;
    uint32_t inputsAtLastRead = 0;
    int dataReads = 0;
};

// A serial line whose every read gives a new byte.
class CCountingSerial : public CSerialDevice
{
public:
    uint8_t SerialReceive() override { return static_cast<uint8_t>(++received * 7); }
    void SerialTransmit(uint8_t value) override { sent.push_back(value); }
    uint8_t SerialStatus() override { return static_cast<uint8_t>(++statusReads & 3); }

    int received = 0;
    int statusReads = 0;
    std::vector<uint8_t> sent;
};

// What a step back has to bring back: the registers, counts, memory and the panel's devices but the
// switches (they stay where the user has them); the FIFO only where no key was pressed since the
// controller was last read (until then the history has not seen the key).
struct CSeen
{
    std::vector<uint16_t> registers;
    uint64_t tStates = 0;
    uint64_t instructions = 0;
    std::vector<uint8_t> memory;
    CPanelState panel;
    bool keysUnseen = false;

    bool Matches(const CSeen& now) const
    {
        CPanelState a = panel;
        CPanelState b = now.panel;
        a.switches = b.switches;
        if (keysUnseen)
        {
            a.fifo = b.fifo;
            a.fifoCount = b.fifoCount;
            a.lastKey = b.lastKey;
        }
        return registers == now.registers && tStates == now.tStates && instructions == now.instructions &&
               memory == now.memory && a == b;
    }
};

CSeen SeenIn(CTrainerMachine& machine, const CStatePanel& panel)
{
    machine.CountRun();
    CSeen seen;
    seen.registers = {uint16_t(machine.A << 8 | (machine.F & 0xFF)),
                      uint16_t(machine.B << 8 | machine.C),
                      uint16_t(machine.D << 8 | machine.E),
                      uint16_t(machine.H << 8 | machine.L),
                      machine.SP,
                      machine.PC,
                      uint16_t(machine.R & 0xFF)};
    seen.tStates = machine.RunCounts().TStates();
    seen.instructions = machine.InstructionsRun();
    seen.memory.assign(machine.Memory().begin(), machine.Memory().end());
    seen.panel = panel.state;
    seen.keysUnseen = panel.keyInputs != panel.inputsAtLastRead;
    return seen;
}

// Lets `count` instructions run and notes the state at every boundary, by its count of instructions.
class CSlice : public CBoundaryUser
{
public:
    CSlice(CTrainerMachine& machine, const CStatePanel& panel, std::map<uint64_t, CSeen>& seen, int count)
        : m_machine(machine), m_panel(panel), m_seen(seen), m_nLeft(count)
    {
    }
    bool NeedsBoundaryHook() const override { return true; }
    bool OnBoundary(bool) override
    {
        CSeen seen = SeenIn(m_machine, m_panel);
        m_seen[seen.instructions] = seen;
        return m_nLeft-- > 0;
    }

private:
    CTrainerMachine& m_machine;
    const CStatePanel& m_panel;
    std::map<uint64_t, CSeen>& m_seen;
    int m_nLeft;
};

// 0000: LD SP,9000h; LD HL,8000h
// 0006: IN A,(19h); IN A,(18h); LD (HL),A; INC HL; IN A,(01h); AND 0Fh; JR Z,+2; IN A,(00h); PUSH AF; POP BC;
//       OUT (0Ch),A; IN A,(0Ch); OUT (18h),A; ADD A,B; LD (8800h),A; JR 0006h
const std::vector<uint8_t> PROGRAM = {0x31, 0x00, 0x90, 0x21, 0x00, 0x80, 0xDB, 0x19, 0xDB, 0x18, 0x77, 0x23,
                                      0xDB, 0x01, 0xE6, 0x0F, 0x28, 0x02, 0xDB, 0x00, 0xF5, 0xC1, 0xD3, 0x0C,
                                      0xDB, 0x0C, 0xD3, 0x18, 0x80, 0x32, 0x00, 0x88, 0x18, 0xE4};
constexpr uint16_t KEY_READ = 0x0012;

class InstructionHistory : public testing::Test
{
protected:
    void SetUp() override
    {
        machine.StoreMemory(0, PROGRAM.data(), PROGRAM.size());
        machine.SetPanel(&panel);
        machine.SetSerialDevice(&serial);
    }
    void TearDown() override
    {
        machine.SetBoundaryUser(nullptr);
        machine.SetPanel(nullptr);
        machine.SetSerialDevice(nullptr);
    }
    // Runs `total` instructions in slices of random length, as the processor thread does, a key pressed now
    // and then between two of them.
    void RunSlices(CInstructionHistory& history, int total, unsigned seed)
    {
        std::mt19937 random(seed);
        int done = 0;
        while (done < total)
        {
            const int count = std::min(total - done, static_cast<int>(random() % 97 + 1));
            if (random() % 4 == 0)
                panel.PressKey(static_cast<uint8_t>(random() % 24));
            CSlice slice(machine, panel, seen, count);
            machine.SetBoundaryUser(&slice);
            history.BeforeRun();
            machine.Run();
            history.AfterRun();
            machine.SetBoundaryUser(nullptr);
            done += count;
        }
    }
    // The state the history stands at is the one seen at its boundary.
    ::testing::AssertionResult AtSeen()
    {
        const CSeen now = SeenIn(machine, panel);
        const auto it = seen.find(now.instructions);
        if (it == seen.end())
            return ::testing::AssertionFailure() << "no boundary " << now.instructions;
        if (!it->second.Matches(now))
            return ::testing::AssertionFailure() << "not as seen at " << now.instructions;
        return ::testing::AssertionSuccess();
    }

    CTrainerMachine machine;
    CStatePanel panel;
    CCountingSerial serial;
    std::map<uint64_t, CSeen> seen;
};

} // namespace

// Every boundary back, some jumps and every one forward again: each state the one the run went through,
// while the devices are not asked again and nothing is sent twice. Back to a breakpoint, the last boundary
// at its address; forward to one, the next.
TEST_F(InstructionHistory, EveryBoundaryBackAndForwardAsTheRunWentThrough)
{
    CInstructionHistory history(machine, 100000, 1 << 16, 50, std::chrono::microseconds(0));
    history.SetRecording(true);
    RunSlices(history, 3000, 31);
    const CSeen present = SeenIn(machine, panel);
    ASSERT_EQ(history.Depth(), 3000u);
    const int received = serial.received;
    const std::size_t sent = serial.sent.size();
    ASSERT_GT(panel.dataReads, 5) << "keys were read";

    for (std::size_t back = 1; back <= 3000; ++back)
    {
        ASSERT_TRUE(history.StepBack());
        ASSERT_TRUE(AtSeen()) << back;
    }
    EXPECT_FALSE(history.StepBack()) << "the start of what is held";
    EXPECT_EQ(history.Position(), 0u);
    std::mt19937 random(7);
    for (int jump = 0; jump < 50; ++jump)
    {
        history.MoveTo(random() % 3001);
        ASSERT_TRUE(AtSeen()) << history.Position();
    }
    history.MoveTo(1000);
    for (std::size_t position = 1001; position < 3000; ++position)
    {
        ASSERT_TRUE(history.StepForward());
        ASSERT_EQ(history.Position(), position);
        ASSERT_TRUE(AtSeen()) << position;
    }
    ASSERT_TRUE(history.StepForward());
    EXPECT_TRUE(SeenIn(machine, panel).Matches(present));
    EXPECT_FALSE(history.InPast());
    EXPECT_FALSE(history.StepForward());
    EXPECT_EQ(serial.received, received) << "bytes received are not asked again";
    EXPECT_EQ(serial.sent.size(), sent) << "nor bytes sent again";

    CBreakpointSet breakpoints;
    breakpoints.set(KEY_READ);
    uint64_t last = 0;
    for (const auto& [index, state] : seen)
        if (index < 3000 && state.registers[5] == KEY_READ)
            last = index;
    ASSERT_TRUE(history.BackToBreakpoint(breakpoints));
    EXPECT_EQ(history.Position(), last);
    EXPECT_TRUE(AtSeen());
    history.MoveTo(0);
    uint64_t first = 0;
    for (const auto& [index, state] : seen)
        if (index > 0 && state.registers[5] == KEY_READ)
        {
            first = index;
            break;
        }
    ASSERT_TRUE(history.ForwardToBreakpoint(breakpoints));
    EXPECT_EQ(history.Position(), first);
    EXPECT_TRUE(AtSeen());
    breakpoints.reset();
    EXPECT_FALSE(history.ForwardToBreakpoint(breakpoints));
    EXPECT_FALSE(history.InPast());
    EXPECT_TRUE(SeenIn(machine, panel).Matches(present));
    history.MoveTo(0);
    EXPECT_FALSE(history.BackToBreakpoint(breakpoints)) << "nothing before the start";
}

// The bounds: instructions (at least `capacity` held once that many ran), and the port reads between
// checkpoints, whose journal drops the oldest checkpoints, and where only one is left starts afresh.
TEST_F(InstructionHistory, KeepsTheLatestWithinItsBounds)
{
    struct Case
    {
        const char* name;
        uint64_t capacity;
        std::size_t inputs;
        uint64_t spacing;
        std::size_t minDepth, maxDepth; // after 6000 instructions
    };
    const Case cases[] = {
        {"instructions", 1000, 1 << 16, 100, 1000, 1200},
        // 4 or 5 reads in a loop of 15 or 16 instructions.
        {"reads", 100000, 1024, 100, 3000, 3900},
        {"one checkpoint too many reads", 100000, 256, 6000, 0, 1000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        seen.clear();
        machine.ResetMachine();
        CInstructionHistory history(machine, c.capacity, c.inputs, c.spacing, std::chrono::microseconds(0));
        history.SetRecording(true);
        RunSlices(history, 6000, 5);
        EXPECT_GE(history.Depth(), c.minDepth);
        EXPECT_LE(history.Depth(), c.maxDepth);
        history.MoveTo(0);
        EXPECT_TRUE(AtSeen());
        history.MoveTo(history.Depth());
        EXPECT_FALSE(history.InPast());
        history.SetRecording(false);
        EXPECT_EQ(history.Depth(), 0u);
    }
}

// An edit in the past drops what lay after it and is where the history goes on from; running from the past
// drops it as well. Positions before the edit are still as the run went through them.
TEST_F(InstructionHistory, AnEditOrARunFromThePastDropsTheFuture)
{
    CInstructionHistory history(machine, 100000, 1 << 16, 50, std::chrono::microseconds(0));
    history.SetRecording(true);
    RunSlices(history, 1000, 3);
    history.MoveTo(600);
    machine.B = 0x42;
    history.NoteChange();
    EXPECT_EQ(history.Depth(), 600u);
    EXPECT_FALSE(history.InPast());
    const CSeen edited = SeenIn(machine, panel);
    history.MoveTo(300);
    EXPECT_TRUE(AtSeen());
    history.MoveTo(600);
    EXPECT_TRUE(SeenIn(machine, panel).Matches(edited));
    // 600 on, the run goes on from the edit.
    for (auto it = seen.lower_bound(600); it != seen.end();)
        it = seen.erase(it);
    RunSlices(history, 200, 4);
    EXPECT_EQ(history.Depth(), 800u);
    history.MoveTo(700);
    EXPECT_TRUE(AtSeen());
    history.MoveTo(599);
    EXPECT_TRUE(AtSeen());

    for (auto it = seen.lower_bound(599); it != seen.end();)
        it = seen.erase(it);
    RunSlices(history, 10, 5);
    EXPECT_EQ(history.Depth(), 609u);
    EXPECT_FALSE(history.InPast());
    history.MoveTo(605);
    EXPECT_TRUE(AtSeen());
}

// A HALT that the processor waits in: back, the boundary before it; forward again, the wait as it was.
TEST_F(InstructionHistory, BackOutOfAHaltWaitAndIntoItAgain)
{
    const std::vector<uint8_t> code = {0x3E, 0x07, 0xD3, 0x0C, 0x76}; // LD A,7; OUT (0Ch),A; HALT
    machine.StoreMemory(0, code.data(), code.size());
    CInstructionHistory history(machine, 100000, 1 << 16, 50, std::chrono::microseconds(0));
    history.SetRecording(true);
    RunSlices(history, 40, 1);
    machine.CountRun();
    ASSERT_TRUE(machine.InHaltWait());
    const CSeen waiting = SeenIn(machine, panel);
    ASSERT_EQ(history.Depth(), 3u);
    ASSERT_TRUE(history.StepBack());
    EXPECT_FALSE(machine.InHaltWait());
    EXPECT_EQ(machine.PC, 0x0004);
    EXPECT_EQ(panel.state.leds, 7);
    ASSERT_TRUE(history.StepBack());
    EXPECT_EQ(panel.state.leds, 0) << "before the OUT";
    history.MoveTo(3);
    EXPECT_TRUE(machine.InHaltWait());
    EXPECT_TRUE(SeenIn(machine, panel).Matches(waiting));
}
