// The demo program: text on the eight digits, a counter on the user display, a running light, exit on a key.
#include <gtest/gtest.h>

#include "tests/firmware/firmware_machine.h"

using namespace firmware_test;

namespace
{

class DemoProgram : public ::testing::Test
{
protected:
    CFirmwareMachine m;

    void SetUp() override
    {
        ASSERT_TRUE(m.LoadImages());
        ASSERT_TRUE(m.LoadHex("demo.hex"));
        m.memory[0x1003] = 1; // the shortest pause between steps
        m.Reset();
        ASSERT_TRUE(m.RunUntilIdle());
        m.ledLog.clear();
    }
    void TearDown() override { EXPECT_FALSE(m.invalidOpcode); }

    // Runs until the demo has lit the LEDs `count` times in all.
    bool RunUntilLedWrites(size_t count)
    {
        for (int i = 0; i < 20'000'000 && m.ledLog.size() < count; ++i)
            if (!m.Step())
                return false;
        return m.ledLog.size() == count;
    }
};

TEST_F(DemoProgram, RunsFromTheStartAddressAndDrivesThePanel)
{
    // After a reset the monitor shows 1000, so RN alone starts the demo.
    m.QueueKey(key::RN);
    // The greeting comes in from the right: "HALLO - UEK Z80 TRAINER".
    ASSERT_TRUE(RunUntilLedWrites(3));
    EXPECT_EQ(m.Digits(), "      HA");
    ASSERT_TRUE(RunUntilLedWrites(12));
    for (size_t i = 0; i < m.ledLog.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.ledLog[i], 0x80 >> (i % 8));
    }
    EXPECT_EQ(m.UserDisplay(), "000011");
    EXPECT_TRUE(m.UserDisplayLit());
    EXPECT_EQ(m.Digits(), "L0 - UEk");
}

TEST_F(DemoProgram, AKeyReturnsToTheMonitor)
{
    m.QueueKey(key::RN);
    ASSERT_TRUE(RunUntilLedWrites(3));
    m.QueueKey(key::PLUS);
    ASSERT_TRUE(m.RunUntilIdle());
    EXPECT_EQ(m.Digits(), "1000.  18"); // back at the start address, where JR begins the demo
    EXPECT_EQ(m.resets, 0);
    EXPECT_EQ(m.FifoCount(), 0);
    ASSERT_TRUE(m.Keys("+"));
    EXPECT_EQ(m.Digits(), "1001.  02");
}

TEST_F(DemoProgram, RunsFromTheTerminalToo)
{
    ASSERT_TRUE(m.Send("\r"));
    m.input += "G 1000\r";
    ASSERT_TRUE(RunUntilLedWrites(2));
    m.QueueKey(key::EN);
    ASSERT_TRUE(m.RunUntilIdle());
    const std::string sent = m.TakeSent();
    const std::string end = "G 1000\r\n\r\nProgramm beendet\r\n> ";
    ASSERT_GE(sent.size(), end.size());
    EXPECT_EQ(sent.substr(sent.size() - end.size()), end);
}

} // namespace
