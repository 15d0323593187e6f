// The instruction history on a machine without a thread: a history smaller than the run keeps the latest
// instructions, within its bounds on instructions and overwritten bytes, and steps back and forward through
// exactly the states the run went through.
#include <gtest/gtest.h>
#include <vector>

#include "machine/instruction_history.h"
#include "machine/trainer_machine.h"

namespace
{

// What a step back has to bring back.
struct CSeen
{
    std::vector<uint16_t> registers;
    uint64_t tStates = 0;
    uint64_t instructions = 0;
    std::array<uint8_t, 65536> memory{};

    bool operator==(const CSeen&) const = default;
};

CSeen SeenIn(CTrainerMachine& machine)
{
    machine.CountRun();
    CSeen seen;
    seen.registers = {uint16_t(machine.A << 8 | machine.F),
                      uint16_t(machine.B << 8 | machine.C),
                      uint16_t(machine.D << 8 | machine.E),
                      uint16_t(machine.H << 8 | machine.L),
                      machine.IX,
                      machine.SP,
                      machine.PC,
                      uint16_t(machine.R & 0xFF)};
    seen.tStates = machine.RunCounts().TStates();
    seen.instructions = machine.RunCounts().Instructions();
    seen.memory = machine.Memory();
    return seen;
}

// Lets `count` instructions run, each seen before the history records it.
class CCountedRun : public CBoundaryUser
{
public:
    CCountedRun(CTrainerMachine& machine, CInstructionHistory& history, int count)
        : m_machine(machine), m_history(history), m_nLeft(count)
    {
    }
    bool NeedsBoundaryHook() const override { return true; }
    bool OnBoundary(bool halted) override
    {
        if (m_nLeft == 0)
            return false;
        --m_nLeft;
        seen.push_back(SeenIn(m_machine));
        return m_history.OnBoundary(halted);
    }
    std::vector<CSeen> seen;

private:
    CTrainerMachine& m_machine;
    CInstructionHistory& m_history;
    int m_nLeft;
};

} // namespace

TEST(InstructionHistory, TheLatestInstructionsWithinItsBoundsBackAndForward)
{
    // 0000: LD SP,9000h; LD HL,8000h; loop: INC (HL); PUSH HL; POP DE; LD (DE),A; INC A; INC HL; LDI;
    // JR loop
    const std::vector<uint8_t> code = {0x31, 0x00, 0x90, 0x21, 0x00, 0x80, 0x34, 0xE5,
                                       0xD1, 0x12, 0x3C, 0x23, 0xED, 0xA0, 0x18, 0xF6};
    struct Case
    {
        std::size_t capacity;
        std::size_t writeCapacity;
        std::size_t expectedDepth; // after 1000 instructions
    };
    // The instruction bound, then the bound of the overwritten bytes (the loop's 8 instructions overwrite 5),
    // then all of them.
    for (const Case& c : {Case{64, 1024, 64}, Case{1000, 64, 103}, Case{2000, 100000, 1000}})
    {
        SCOPED_TRACE(c.capacity);
        CTrainerMachine machine;
        machine.StoreMemory(0, code.data(), code.size());
        CInstructionHistory history(machine, c.capacity, c.writeCapacity);
        history.SetRecording(true);
        CCountedRun run(machine, history, 1000);
        machine.SetBoundaryUser(&run);
        machine.Run();
        machine.SetBoundaryUser(nullptr);
        ASSERT_EQ(run.seen.size(), 1000u);
        const CSeen present = SeenIn(machine);
        const std::size_t depth = history.Depth();
        EXPECT_LE(depth, c.expectedDepth);
        EXPECT_GE(depth, c.expectedDepth - 8) << "the writes of one loop at most";

        for (std::size_t back = 1; back <= depth; ++back)
        {
            ASSERT_TRUE(history.StepBack());
            ASSERT_TRUE(SeenIn(machine) == run.seen[1000 - back]) << back;
        }
        EXPECT_FALSE(history.StepBack()) << "the start of what is held";
        for (std::size_t forward = depth; forward-- > 1;)
        {
            ASSERT_TRUE(history.StepForward());
            ASSERT_TRUE(SeenIn(machine) == run.seen[1000 - forward]) << forward;
        }
        ASSERT_TRUE(history.StepForward());
        EXPECT_TRUE(SeenIn(machine) == present);
        EXPECT_FALSE(history.StepForward());

        // Halfway back, a new instruction drops what came after.
        history.MoveTo(depth / 2);
        CCountedRun more(machine, history, 1);
        machine.SetBoundaryUser(&more);
        machine.Run();
        EXPECT_EQ(history.Depth(), depth / 2 + 1);
        EXPECT_FALSE(history.InPast());
        machine.SetBoundaryUser(nullptr);
        history.SetRecording(false);
        EXPECT_EQ(history.Depth(), 0u);
    }
}
