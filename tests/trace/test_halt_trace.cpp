// A HALT in the trace: one line when it is reached however often it is executed again, and one with the
// passes of its wait when it is left.
#include <cstdint>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "tests/trace/trace_test_support.h"
#include "trace/halt_trace.h"
#include "trace/text_sink.h"

namespace
{

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The processor as the fold sees it: each instruction traced as the execution loop's trace step does,
// and the machine's count of HALT wait passes.
class HaltTrace : public ::testing::Test
{
protected:
    HaltTrace()
    {
        memory.Load(0x1000, {0x3E, 0x05, 0x76});             // LD A,05; HALT
        memory.Load(0x0066, {0xDD, 0x36, 0x05, 0x7F, 0x76}); // LD (IX+05),7f; HALT
    }
    // Executes the instruction at the address, then makes `waitPasses` passes of a HALT wait.
    void Execute(uint16_t address, uint32_t waitPasses = 0)
    {
        fold.Address(address);
        FormatTraceInstruction(address, CTraceMemory::Read, &memory, fold);
        passes += waitPasses;
    }

    CTraceMemory memory;
    uint32_t passes = 0;
    std::ostringstream out;
    CTextTraceSink sink{CTraceBytes(memory), out};
    CHaltTraceFold fold{sink, out, passes};
};

} // namespace

// The host interrupts the wait twice, so the HALT is executed three times: one line for it, and the
// passes of all three parts of the wait once an interrupt has led the processor to 0066.
TEST_F(HaltTrace, RepeatsOfAWaitingHaltGiveOneLineAndThePassesFollowWhenItIsLeft)
{
    Execute(0x1000);
    Execute(0x1002, 700);
    Execute(0x1002, 534);
    EXPECT_TRUE(fold.InHalt());
    Execute(0x1002, 0);
    Execute(0x0066);
    EXPECT_FALSE(fold.InHalt());
    EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{
                                    "1000  LD A,05",
                                    "1002  HALT",
                                    "      (HALT: 1234 Durchläufe)",
                                    "0066  LD (IX+05),7f",
                                }));
    EXPECT_EQ(sink.Lines(), 3u);
}

// A wait that ends without a next instruction (a Reset, the end of the trace) gets its line from Leave,
// once; the same HALT reached after that is a new one. The count is right across the counter's wrap.
TEST_F(HaltTrace, LeaveEndsTheWaitAndTheCountCrossesTheWrap)
{
    passes = 0xFFFFFFFEu;
    Execute(0x006A, 1);
    fold.Leave();
    fold.Leave();
    Execute(0x006A, 3);
    Execute(0x006A, 2);
    fold.Leave();
    Execute(0x1002);
    Execute(0x1000);
    EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{
                                    "006a  HALT",
                                    "      (HALT: 1 Durchlauf)",
                                    "006a  HALT",
                                    "      (HALT: 5 Durchläufe)",
                                    "1002  HALT",
                                    "      (HALT: 0 Durchläufe)",
                                    "1000  LD A,05",
                                }));
}
