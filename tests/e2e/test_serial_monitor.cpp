// The bundled serial monitor over a real loopback connection: prompt, dump, HEX loading and running.
#include "tests/e2e/trainer_rig.h"
#include "tests/machine/terminal_fixture.h"

namespace
{

constexpr uint8_t GREETING[8] = {0x04, 0xE3, 0xB7, 0x57, 0x00, 0xF7, 0xF3, 0x04};

// The rig with a terminal client connected through the Terminal command.
class SerialMonitor : public ::testing::Test
{
protected:
    CTrainerRig rig;
    CScriptedDialogHost host;
    CTestClient client;
    std::string received; // everything the firmware has sent so far

    void SetUp() override
    {
        rig.doc.SetDialogHost(&host);
        rig.PowerOn();
        ASSERT_TRUE(rig.WaitFor([&] { return rig.DigitsShow(GREETING); }));

        const uint16_t port = FreeLoopbackPort();
        host.AnswerOk(LOOPBACK, std::to_string(port));
        host.onWait = [&, port](SOCKET listener) {
            EXPECT_TRUE(client.Connect(port));
            return SocketWaitReadable(listener, 5000) == 1 ? CDialogHost::WaitResult::Ready
                                                           : CDialogHost::WaitResult::Cancelled;
        };
        rig.router.ExecuteCommand(ID_CONTROL_TERMINAL);
        ASSERT_NE(rig.doc.GetTerminalSocket(), -1) << "no connection";
    }
    void TearDown() override
    {
        rig.PowerOff();
        rig.doc.SetDialogHost(nullptr);
    }

    // Receives until the text has arrived (at most about five seconds of silence); true if it did.
    bool Expect(const std::string& text)
    {
        for (int i = 0; i < 50 && received.find(text) == std::string::npos; ++i)
        {
            const std::string more = client.Receive(1, 100);
            received += more;
            if (!more.empty())
                received += client.Receive(4096, 20);
        }
        return received.find(text) != std::string::npos;
    }
    void Command(const std::string& line)
    {
        received.clear();
        ASSERT_TRUE(client.Send(line + "\r"));
    }
    // Loads a program through the terminal, runs it and checks what it did.
    void LoadAndRun()
    {
        ASSERT_TRUE(client.Send("\r"));
        ASSERT_TRUE(Expect("> "));
        Command("L");
        // LD A,5Ah / OUT (0Ch),A / RST 38h at 2000.
        ASSERT_TRUE(client.Send(":052000003E5AD30CFF65\r\n:00000001FF\r\n"));
        ASSERT_TRUE(Expect("> ")) << received;
        Command("G 2000");
        ASSERT_TRUE(rig.WaitFor([&] { return rig.view.m_binIO.m_leds[1].m_bOn.load() != 0; }));
        const bool expected[8] = {false, true, false, true, true, false, true, false}; // 0x5A, bit 7 leftmost
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(rig.view.m_binIO.m_leds[i].m_bOn.load() != 0, expected[i]) << "LED " << i;

        rig.PowerOff();
        EXPECT_EQ(rig.doc.Memory()[0x2000], 0x3E);
        EXPECT_EQ(rig.doc.Memory()[0x2004], 0xFF);
    }
};

TEST_F(SerialMonitor, AKeyOnTheTerminalBringsThePrompt)
{
    ASSERT_TRUE(client.Send("\r"));
    EXPECT_TRUE(Expect("> ")) << received;
}

TEST_F(SerialMonitor, DumpsMemory)
{
    ASSERT_TRUE(client.Send("\r"));
    ASSERT_TRUE(Expect("> "));
    Command("D 1000 10");
    EXPECT_TRUE(Expect("1000")) << received;
    // The demo program's first bytes, in hex, on the dump line.
    char firstByte[4];
    std::snprintf(firstByte, sizeof firstByte, "%02X", rig.doc.Memory()[0x1000]);
    EXPECT_NE(received.find(firstByte), std::string::npos) << received;
    EXPECT_TRUE(Expect("> "));
}

TEST_F(SerialMonitor, LoadsAHexProgramAndRunsIt)
{
    LoadAndRun();
}

// Paced like the board, the monitor answers and loads the same; the clock changes while it runs.
TEST_F(SerialMonitor, WorksTheSameAtOneMegahertz)
{
    rig.doc.SetClockFrequency(1'000'000);
    LoadAndRun();
}

TEST_F(SerialMonitor, ABadChecksumIsReportedAndNotStored)
{
    ASSERT_TRUE(client.Send("\r"));
    ASSERT_TRUE(Expect("> "));
    Command("L");
    ASSERT_TRUE(client.Send(":052100003E5AD30CFF66\r\n:00000001FF\r\n"));
    EXPECT_TRUE(Expect("Zeile 1")) << received;
    rig.PowerOff();
    EXPECT_NE(rig.doc.Memory()[0x2100], 0x3E);
}

} // namespace
