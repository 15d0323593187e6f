// The terminal connection on loopback: the command's dialog loop, the wait and the serial ports with clients.
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "machine_fixture.h"
#include "terminal_fixture.h"

namespace
{

class TerminalTest : public MachineTest
{
protected:
    TerminalTest() { doc.SetDialogHost(&host); }

    // The Terminal command; returns the failure text it raised, or "" when it ended normally.
    std::string Terminal()
    {
        try
        {
            doc.OpenTerminal();
            return "";
        }
        catch (const CCommandFailure& failure)
        {
            return failure.what();
        }
    }

    // OK on the loopback address and `port`; the wait connects `client` and reports the client there.
    void Connect()
    {
        host.AnswerOk(LOOPBACK, std::to_string(port));
        host.onWait = [this](SOCKET listener) {
            EXPECT_EQ(LocalAddress(listener), LOOPBACK);
            EXPECT_TRUE(client.Connect(port));
            return CDialogHost::WaitResult::Ready;
        };
        ASSERT_EQ(Terminal(), "");
        ASSERT_TRUE(doc.IsTerminalConnected());
    }

    uint8_t Status() { return doc.InPort(CVekTrainerDoc::PORT_SERIAL_STATUS); }
    // Reads the status until the client's end has arrived and the connection is gone.
    bool StatusSeesTheEnd()
    {
        return WaitFor([&] { return Status() == 0x01 && !doc.IsTerminalConnected(); });
    }
    uint8_t Data() { return doc.InPort(CVekTrainerDoc::PORT_SERIAL_DATA); }

    CScriptedDialogHost host;
    uint16_t port = FreeLoopbackPort();
    CTestClient client;
};

TEST_F(TerminalTest, WithoutAClientStatusAndDataReadOneAndWritesVanish)
{
    EXPECT_FALSE(doc.IsTerminalConnected());
    doc.OutPort(CVekTrainerDoc::PORT_SERIAL_DATA, 'x');
    EXPECT_EQ(Status(), 0x01);
    EXPECT_EQ(Data(), 0x01);
}

TEST_F(TerminalTest, ConnectedWithNothingWaitingStatusIsOneAndDataZero)
{
    Connect();
    EXPECT_EQ(Status(), 0x01);
    EXPECT_EQ(Data(), 0x00);
    EXPECT_TRUE(doc.IsTerminalConnected());
}

TEST_F(TerminalTest, BytesOfTheClientArriveThroughStatusAndData)
{
    Connect();
    ASSERT_TRUE(client.Send("AB"));
    ASSERT_TRUE(WaitForSerialStatus(doc, 0x03));
    EXPECT_EQ(Data(), 0x41);
    EXPECT_EQ(Status(), 0x03);
    EXPECT_EQ(Data(), 0x42);
    EXPECT_EQ(Status(), 0x01);
    EXPECT_EQ(Data(), 0x00);
}

TEST_F(TerminalTest, BytesGoOutRawIncludingTelnetCommands)
{
    Connect();
    // IAC DO ECHO from the client reaches the firmware as it is; nothing is answered or filtered.
    ASSERT_TRUE(client.Send("\xFF\xFD\x01"));
    ASSERT_TRUE(WaitForSerialStatus(doc, 0x03));
    EXPECT_EQ(Data(), 0xFF);
    EXPECT_EQ(Data(), 0xFD);
    EXPECT_EQ(Data(), 0x01);
    for (const int byte : {0xFF, 0x00, 0x5A})
        doc.OutPort(CVekTrainerDoc::PORT_SERIAL_DATA, static_cast<uint8_t>(byte));
    EXPECT_EQ(client.Receive(3), std::string("\xFF\x00Z", 3));
    EXPECT_EQ(client.Receive(1, 50), "");
}

TEST_F(TerminalTest, TheDialogStartsWithLoopbackAndPort1234AndKeepsWhatWasConfirmed)
{
    host.AnswerCancel();
    EXPECT_EQ(Terminal(), "");
    ASSERT_EQ(host.shown.size(), 1U);
    EXPECT_EQ(host.shown[0].address, LOOPBACK);
    EXPECT_EQ(host.shown[0].port, "1234");

    Connect();
    EXPECT_EQ(doc.m_ipAddress, LOOPBACK);
    EXPECT_EQ(doc.m_port, port);
    client.Close();
    ASSERT_TRUE(StatusSeesTheEnd());
    host.AnswerCancel();
    EXPECT_EQ(Terminal(), "");
    ASSERT_EQ(host.shown.size(), 3U);
    EXPECT_EQ(host.shown[2].address, LOOPBACK);
    EXPECT_EQ(host.shown[2].port, std::to_string(port));
}

TEST_F(TerminalTest, CancelLeavesAddressPortAndConnectionUnchanged)
{
    const auto editEverything = [](CValueControls& c) {
        c.SetAddress(IDC_IPADDRESS, 0x0A000001);
        c.SetDlgItemText(IDC_PORT, "4321");
    };
    // Cancel after editing, and Cancel after an OK that the port field refused.
    host.AnswerCancel(editEverything);
    host.answers.push_back({[](CValueControls& c) {
                                c.SetAddress(IDC_IPADDRESS, 0x0A000001);
                                c.SetDlgItemText(IDC_PORT, "66770");
                            },
                            IDOK});
    host.AnswerCancel();
    const int socketsBefore = OpenSocketCount();
    EXPECT_EQ(Terminal(), "");
    EXPECT_EQ(Terminal(), "");
    EXPECT_EQ(host.shown.size(), 2U);
    EXPECT_EQ(doc.m_ipAddress, CVekTrainerDoc::DEFAULT_TERMINAL_ADDRESS);
    EXPECT_EQ(doc.m_port, CVekTrainerDoc::DEFAULT_TERMINAL_PORT);
    EXPECT_FALSE(doc.IsTerminalConnected());
    EXPECT_TRUE(host.waitTexts.empty());
    EXPECT_EQ(OpenSocketCount(), socketsBefore);

    // With a client connected the command opens no dialog at all.
    Connect();
    const std::size_t shownBefore = host.shown.size();
    host.AnswerCancel(editEverything);
    EXPECT_EQ(Terminal(), "");
    EXPECT_EQ(host.shown.size(), shownBefore);
    EXPECT_TRUE(doc.IsTerminalConnected());
    EXPECT_EQ(doc.m_port, port);
}

TEST_F(TerminalTest, APortOutOfRangeKeepsTheDialogOpenUntilAGoodOne)
{
    host.answers.push_back({[](CValueControls& c) { c.SetDlgItemText(IDC_PORT, "66770"); }, IDOK});
    host.answers.push_back({[](CValueControls& c) { c.SetDlgItemText(IDC_PORT, "0"); }, IDOK});
    Connect();
    ASSERT_EQ(host.shown.size(), 1U);
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{MinMaxUIntMessage(1, 65535), MinMaxUIntMessage(1, 65535)}));
    EXPECT_EQ(doc.m_port, port);
}

TEST_F(TerminalTest, AFailedBindLeavesNoSocketAndTheSamePortWorksOnceFree)
{
    CSocketHandle occupant(SocketCreateTcp());
    ASSERT_TRUE(SocketBind(occupant.Get(), LOOPBACK, port));
    ASSERT_TRUE(SocketListen(occupant.Get()));
    const int socketsBefore = OpenSocketCount();
    host.AnswerOk(LOOPBACK, std::to_string(port));
    EXPECT_EQ(Terminal(), CVekTrainerDoc::MESSAGE_BIND_FAILED);
    EXPECT_EQ(std::string(CVekTrainerDoc::MESSAGE_BIND_FAILED), "Kann das Socket nicht \"binden\"");
    EXPECT_EQ(OpenSocketCount(), socketsBefore);
    EXPECT_FALSE(doc.IsTerminalConnected());
    EXPECT_TRUE(host.waitTexts.empty());
    EXPECT_EQ(doc.m_port, port);

    occupant.Close();
    Connect();
    EXPECT_EQ(host.shown.size(), 2U);
}

TEST_F(TerminalTest, GivingUpTheWaitClosesTheListenerAndShowsTheDialogAgain)
{
    const int socketsBefore = OpenSocketCount();
    uint16_t listenedOn = 0;
    host.onWait = [&](SOCKET listener) {
        listenedOn = SocketLocalPort(listener);
        return CDialogHost::WaitResult::Cancelled;
    };
    host.AnswerOk(LOOPBACK, std::to_string(port));
    host.AnswerCancel();
    EXPECT_EQ(Terminal(), "");
    EXPECT_EQ(listenedOn, port);
    ASSERT_EQ(host.shown.size(), 2U);
    EXPECT_EQ(host.shown[1].port, std::to_string(port));
    ASSERT_EQ(host.waitTexts.size(), 1U);
    EXPECT_EQ(host.waitTexts[0], "Warte auf eine TELNET Verbindung an 127.0.0.1, Port " +
                                     std::to_string(port) + ".\nCancel bricht das Warten ab.");
    EXPECT_FALSE(doc.IsTerminalConnected());
    EXPECT_EQ(OpenSocketCount(), socketsBefore);
    CTestClient refused;
    EXPECT_FALSE(refused.Connect(port));
}

TEST_F(TerminalTest, AnAcceptThatFindsNoClientShowsTheDialogAgain)
{
    // The wait reports a client that has already gone again: the accept fails and the user is asked anew.
    host.onWait = [](SOCKET) { return CDialogHost::WaitResult::Ready; };
    host.AnswerOk(LOOPBACK, std::to_string(port));
    host.AnswerCancel();
    EXPECT_EQ(Terminal(), "");
    EXPECT_EQ(host.shown.size(), 2U);
    EXPECT_EQ(host.waitTexts.size(), 1U);
    EXPECT_FALSE(doc.IsTerminalConnected());
}

TEST_F(TerminalTest, OnlyOneClientIsAccepted)
{
    CTestClient second;
    host.AnswerOk(LOOPBACK, std::to_string(port));
    host.onWait = [&](SOCKET) {
        EXPECT_TRUE(client.Connect(port));
        EXPECT_TRUE(second.Connect(port)); // queued behind the first; refused when the listener closes
        return CDialogHost::WaitResult::Ready;
    };
    ASSERT_EQ(Terminal(), "");
    ASSERT_TRUE(client.Send("1"));
    EXPECT_EQ(second.Receive(1, 2000), "");
    ASSERT_TRUE(WaitForSerialStatus(doc, 0x03));
    EXPECT_EQ(Data(), '1');
    CTestClient late;
    EXPECT_FALSE(late.Connect(port));
}

// A client that ends its connection in any way ends the connected state, whichever access meets the end,
// and the Terminal command then connects a new client on the same port.
TEST_F(TerminalTest, AGoneClientIsLetGoAndANewOneConnectsOnTheSamePort)
{
    enum class End
    {
        Orderly,
        Reset
    };
    enum class Seen
    {
        ByStatus,
        ByData,
        ByCommand,
        BySend
    };
    struct Case
    {
        const char* name;
        End end;
        Seen seen;
    };
    const Case cases[] = {
        {"orderly end, status read", End::Orderly, Seen::ByStatus},
        {"orderly end, data read", End::Orderly, Seen::ByData},
        {"orderly end, Terminal command", End::Orderly, Seen::ByCommand},
        {"reset, status read", End::Reset, Seen::ByStatus},
        {"reset, data read", End::Reset, Seen::ByData},
        {"reset, Terminal command", End::Reset, Seen::ByCommand},
        {"reset, data write", End::Reset, Seen::BySend},
    };
    const int socketsBefore = OpenSocketCount();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Connect();
        // What the client sent before it went still reaches the firmware first.
        ASSERT_TRUE(client.Send("Q"));
        ASSERT_TRUE(WaitForSerialStatus(doc, 0x03));
        if (c.end == End::Orderly)
        {
            client.Close();
            EXPECT_EQ(Status(), 0x03);
            EXPECT_EQ(Data(), 'Q');
        }
        else
        {
            EXPECT_EQ(Data(), 'Q');
            client.Reset();
        }
        ::usleep(20000); // the end travels through the loopback device
        switch (c.seen)
        {
        case Seen::ByStatus: EXPECT_EQ(Status(), 0x01); break;
        case Seen::ByData: EXPECT_EQ(Data(), 0x00); break;
        case Seen::BySend: doc.OutPort(CVekTrainerDoc::PORT_SERIAL_DATA, 'x'); break;
        case Seen::ByCommand: break;
        }
        if (c.seen != Seen::ByCommand)
        {
            EXPECT_FALSE(doc.IsTerminalConnected());
            EXPECT_EQ(Status(), 0x01);
            EXPECT_EQ(Data(), 0x01);
        }
        Connect();
        ASSERT_TRUE(client.Send("R"));
        ASSERT_TRUE(WaitForSerialStatus(doc, 0x03));
        EXPECT_EQ(Data(), 'R');
        client.Close();
        EXPECT_TRUE(StatusSeesTheEnd());
        EXPECT_EQ(OpenSocketCount(), socketsBefore);
    }
}

TEST_F(TerminalTest, TheTransmitterIsBusyWhileTheClientTakesNoMore)
{
    host.AnswerOk(LOOPBACK, std::to_string(port));
    host.onWait = [this](SOCKET) {
        EXPECT_TRUE(client.Connect(port, 4096));
        return CDialogHost::WaitResult::Ready;
    };
    ASSERT_EQ(Terminal(), "");
    std::size_t sent = 0;
    while (sent < (16U << 20) && (Status() & CVekTrainerDoc::SERIAL_TX_READY))
        doc.OutPort(CVekTrainerDoc::PORT_SERIAL_DATA, static_cast<uint8_t>(sent++ % 251));
    ASSERT_LT(sent, 16U << 20);
    EXPECT_EQ(Status(), 0x00);
    const std::string received = client.Receive(sent);
    ASSERT_EQ(received.size(), sent);
    for (std::size_t i = 0; i < sent; ++i)
        ASSERT_EQ(static_cast<uint8_t>(received[i]), i % 251) << i;
    EXPECT_TRUE(WaitForSerialStatus(doc, 0x01));
}

TEST_F(TerminalTest, WritingToAGoneClientNeverKillsTheProgram)
{
    Connect();
    client.Reset();
    for (int i = 0; i < 100000 && doc.IsTerminalConnected(); ++i)
        doc.OutPort(CVekTrainerDoc::PORT_SERIAL_DATA, 'x');
    EXPECT_FALSE(doc.IsTerminalConnected());
}

TEST_F(TerminalTest, TheConnectionIsClosedWithTheDocument)
{
    const int socketsBefore = OpenSocketCount();
    {
        CVekTrainerDoc other;
        CScriptedDialogHost otherHost;
        other.SetDialogHost(&otherHost);
        otherHost.AnswerOk(LOOPBACK, std::to_string(port));
        otherHost.onWait = [&](SOCKET) {
            EXPECT_TRUE(client.Connect(port));
            return CDialogHost::WaitResult::Ready;
        };
        other.OpenTerminal();
        ASSERT_TRUE(other.IsTerminalConnected());
    }
    EXPECT_EQ(client.Receive(1, 2000), ""); // the end of the connection
    client.Close();
    EXPECT_EQ(OpenSocketCount(), socketsBefore);
}

// Sends 1 MiB, byte i being (i & 0xFF) ^ ((i >> 8) & 0xFF), waiting for the transmitter before each.
// The first time the transmitter is not ready it writes 1 to user display digit 1; at the end it writes 1
// to digit 2 and halts.
const std::vector<uint8_t> SEND_ONE_MIB = {
    0x21, 0x00, 0x00, //        LD HL,0
    0x0E, 0x10,       //        LD C,16
    0x1E, 0x00,       //        LD E,0
    0xDB, 0x19,       //  poll: IN A,(19h)
    0x0F,             //        RRCA
    0x38, 0x0A,       //        JR C,send
    0x7B,             //        LD A,E
    0xB7,             //        OR A
    0x20, 0xF7,       //        JR NZ,poll
    0x1C,             //        INC E
    0x7B,             //        LD A,E
    0xD3, 0x11,       //        OUT (11h),A
    0x18, 0xF1,       //        JR poll
    0x7D,             //  send: LD A,L
    0xAC,             //        XOR H
    0xD3, 0x18,       //        OUT (18h),A
    0x23,             //        INC HL
    0x7C,             //        LD A,H
    0xB5,             //        OR L
    0x20, 0xE8,       //        JR NZ,poll
    0x0D,             //        DEC C
    0x20, 0xE5,       //        JR NZ,poll
    0x3E, 0x01,       //        LD A,1
    0xD3, 0x12,       //        OUT (12h),A
    0x76,             //        HALT
};

constexpr std::size_t ONE_MIB = 1 << 20;

TEST_F(TerminalTest, OneMebibyteFromTheClientPassesTheFirmwareWithoutLoss)
{
    WriteFirmware(ECHO_FLIP_CASE);
    AttachPanel();
    PowerOnAndStart();
    Connect();

    std::string sent(ONE_MIB, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>((i * 7 + (i >> 9)) & 0xFF);
    std::atomic<bool> sendOk{false};
    std::thread sender([&] { sendOk = client.Send(sent); });
    const std::string echoed = client.Receive(ONE_MIB);
    sender.join();
    EXPECT_TRUE(sendOk);
    ASSERT_EQ(echoed.size(), ONE_MIB);
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < ONE_MIB; ++i)
        mismatches += (static_cast<uint8_t>(echoed[i]) != (static_cast<uint8_t>(sent[i]) ^ 0x20)) ? 1 : 0;
    EXPECT_EQ(mismatches, 0U);
    ASSERT_TRUE(Power());
}

TEST_F(TerminalTest, AClientThatNeverReadsStallsTheFirmwareWithoutLossOrHang)
{
    // Connected before the power comes on: without a client the firmware's bytes would vanish.
    WriteFirmware(SEND_ONE_MIB);
    AttachPanel();
    host.AnswerOk(LOOPBACK, std::to_string(port));
    host.onWait = [this](SOCKET) {
        EXPECT_TRUE(client.Connect(port, 4096));
        return CDialogHost::WaitResult::Ready;
    };
    ASSERT_EQ(Terminal(), "");
    ASSERT_TRUE(doc.IsTerminalConnected());
    PowerOnAndStart();

    // The firmware fills the connection, finds the transmitter busy and waits for it.
    ASSERT_TRUE(WaitFor([&] { return panel.UserDisplayValues(1) == std::vector<int>{1}; }));
    ::usleep(100000);
    EXPECT_TRUE(panel.UserDisplayValues(2).empty());
    // Meanwhile the window thread is free: the command returns at once and shows no dialog.
    host.AnswerCancel();
    EXPECT_EQ(Terminal(), "");
    EXPECT_TRUE(doc.IsTerminalConnected());
    EXPECT_EQ(host.shown.size(), 1U);

    const std::string received = client.Receive(ONE_MIB);
    ASSERT_EQ(received.size(), ONE_MIB);
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < ONE_MIB; ++i)
        mismatches += static_cast<uint8_t>(received[i]) != ((i & 0xFF) ^ ((i >> 8) & 0xFF)) ? 1 : 0;
    EXPECT_EQ(mismatches, 0U);
    EXPECT_TRUE(WaitFor([&] { return panel.UserDisplayValues(2) == std::vector<int>{1}; }));
    EXPECT_EQ(client.Receive(1, 50), "");
    ASSERT_TRUE(Power());
}

} // namespace
