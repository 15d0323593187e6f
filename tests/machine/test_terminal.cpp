// The terminal connection on loopback: the command's dialog loop, the wait and the serial ports with clients.
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>

#include "machine_fixture.h"
#include "terminal_fixture.h"

namespace
{

// The firmware's silence after a client's end that lets the connection go, shortened for the tests.
constexpr int QUIET_MS = 200;

class TerminalTest : public MachineTest
{
protected:
    TerminalTest()
    {
        doc.SetDialogHost(&host);
        doc.SetTerminalQuietTime(QUIET_MS);
    }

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
    bool StatusSeesTheEnd() { return WaitForTerminalEnd(doc); }
    uint8_t Data() { return doc.InPort(CVekTrainerDoc::PORT_SERIAL_DATA); }
    void Send(char c) { doc.OutPort(CVekTrainerDoc::PORT_SERIAL_DATA, static_cast<uint8_t>(c)); }

    // Plays an echo firmware: reads the status and, while it says a byte is waiting, takes the byte and
    // answers it with bit 5 flipped (unless told not to answer). Returns what it took, once `done` holds
    // or five seconds pass.
    std::string Echo(const std::function<bool(const std::string& taken)>& done, bool answer = true)
    {
        std::string taken;
        WaitFor([&] {
            if (Status() & CVekTrainerDoc::SERIAL_RX_READY)
            {
                const char c = static_cast<char>(Data());
                taken += c;
                if (answer)
                    Send(static_cast<char>(c ^ 0x20));
            }
            return done(taken);
        });
        return taken;
    }
    // Waits until the client's end of its sending side has reached the trainer's side of the connection.
    bool ClientEndArrived()
    {
        pollfd fd{doc.GetTerminalSocket(), POLLRDHUP, 0};
        return ::poll(&fd, 1, 5000) == 1 && (fd.revents & POLLRDHUP);
    }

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
    // A write to the status port sends nothing.
    doc.OutPort(CVekTrainerDoc::PORT_SERIAL_STATUS, 'Q');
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
    EXPECT_EQ(doc.GetTerminalAddress(), LOOPBACK);
    EXPECT_EQ(doc.GetTerminalPort(), port);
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
    EXPECT_EQ(doc.GetTerminalAddress(), CVekTrainerDoc::DEFAULT_TERMINAL_ADDRESS);
    EXPECT_EQ(doc.GetTerminalPort(), CVekTrainerDoc::DEFAULT_TERMINAL_PORT);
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
    EXPECT_EQ(doc.GetTerminalPort(), port);
}

TEST_F(TerminalTest, APortOutOfRangeKeepsTheDialogOpenUntilAGoodOne)
{
    host.answers.push_back({[](CValueControls& c) { c.SetDlgItemText(IDC_PORT, "66770"); }, IDOK});
    host.answers.push_back({[](CValueControls& c) { c.SetDlgItemText(IDC_PORT, "0"); }, IDOK});
    Connect();
    ASSERT_EQ(host.shown.size(), 1U);
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{MinMaxUIntMessage(1, 65535), MinMaxUIntMessage(1, 65535)}));
    EXPECT_EQ(doc.GetTerminalPort(), port);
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
    EXPECT_EQ(doc.GetTerminalPort(), port);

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

TEST_F(TerminalTest, TheWaitNamesThePortListenedOnWhateverTheStoredNumber)
{
    // Only the low sixteen bits of the number are a port.
    doc.SetTerminalEndpoint(doc.GetTerminalAddress(), 0x10000U + port);
    uint16_t listenedOn = 0;
    host.onWait = [&](SOCKET listener) {
        listenedOn = SocketLocalPort(listener);
        return CDialogHost::WaitResult::Cancelled;
    };
    EXPECT_EQ(doc.WaitForTerminal(), INVALID_SOCKET);
    EXPECT_EQ(listenedOn, port);
    ASSERT_EQ(host.waitTexts.size(), 1U);
    EXPECT_NE(host.waitTexts[0].find(", Port " + std::to_string(port) + ".\n"), std::string::npos)
        << host.waitTexts[0];
}

TEST_F(TerminalTest, ATerminalCommandDuringTheWaitShowsNoSecondDialog)
{
    host.AnswerOk(LOOPBACK, std::to_string(port));
    std::size_t shownAfterTheNestedCommand = 0;
    host.onWait = [&](SOCKET) {
        EXPECT_EQ(Terminal(), "");
        shownAfterTheNestedCommand = host.shown.size();
        EXPECT_TRUE(client.Connect(port));
        return CDialogHost::WaitResult::Ready;
    };
    ASSERT_EQ(Terminal(), "");
    EXPECT_EQ(shownAfterTheNestedCommand, 1U);
    EXPECT_EQ(host.waitTexts.size(), 1U);
    EXPECT_TRUE(doc.IsTerminalConnected());
}

TEST_F(TerminalTest, AHandleThatNamesNoSocketAnyMoreIsForgottenNotClosed)
{
    Connect();
    const SOCKET s = doc.GetTerminalSocket();
    // The number comes to name a pipe, as it would once reused by another part of the program.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_EQ(::dup2(pipeEnds[0], s), s);
    EXPECT_EQ(Data(), CVekTrainerDoc::SERIAL_NO_DATA);
    EXPECT_FALSE(doc.IsTerminalConnected());
    EXPECT_NE(::fcntl(s, F_GETFD), -1) << "the pipe was closed";
    ::close(s);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST_F(TerminalTest, TheConnectionCheckParksTheProcessorFirst)
{
    // The firmware reads the controller's status without end; one of those reads, once armed, holds the
    // processor inside the device call until someone asks it to stop (or five seconds pass).
    WriteFirmware({0xDB, 0x01, 0x18, 0xFC}); // IN A,(01h); JR $-4
    AttachPanel();
    std::atomic<bool> armed{false}, inside{false}, askedToStop{false};
    panel.onCall = [&](CRecordingPanel::Kind kind) {
        if (kind != CRecordingPanel::ReadStatusCall || !armed.exchange(false))
            return;
        inside = true;
        askedToStop = WaitFor([&] { return doc.StopRequested(); });
    };
    Connect();
    ASSERT_TRUE(PowerOnAndStart());
    armed = true;
    ASSERT_TRUE(WaitFor([&] { return inside.load(); }));
    // Connected: the command only checks the connection and shows nothing.
    EXPECT_EQ(Terminal(), "");
    EXPECT_TRUE(askedToStop);
    EXPECT_EQ(host.shown.size(), 1U);
    ASSERT_TRUE(Power());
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
        // A reset ends the connection at the next access that meets it; an orderly end once the firmware
        // has been silent for the quiet time after it.
        const auto access = [&] {
            switch (c.seen)
            {
            case Seen::ByStatus: EXPECT_EQ(Status(), 0x01); break;
            case Seen::ByData: EXPECT_EQ(Data(), 0x00); break;
            case Seen::BySend: Send('x'); break;
            case Seen::ByCommand: EXPECT_EQ(Terminal(), ""); break;
            }
            return !doc.IsTerminalConnected();
        };
        EXPECT_TRUE(WaitFor(access));
        EXPECT_EQ(Status(), 0x01);
        EXPECT_EQ(Data(), 0x01);
        Connect();
        ASSERT_TRUE(client.Send("R"));
        ASSERT_TRUE(WaitForSerialStatus(doc, 0x03));
        EXPECT_EQ(Data(), 'R');
        client.Close();
        EXPECT_TRUE(StatusSeesTheEnd());
        EXPECT_EQ(OpenSocketCount(), socketsBefore);
    }
}

TEST_F(TerminalTest, AClientThatEndsOnlyItsSendingSideGetsTheWholeReply)
{
    doc.SetTerminalQuietTime(CVekTrainerDoc::TERMINAL_QUIET_MS);
    Connect();
    ASSERT_TRUE(client.Send("ping"));
    ASSERT_EQ(::shutdown(client.Fd(), SHUT_WR), 0);
    EXPECT_EQ(Echo([](const std::string& taken) { return taken.size() == 4; }), "ping");
    ASSERT_TRUE(ClientEndArrived());
    EXPECT_EQ(Status(), 0x01);
    // An answer that takes longer than the quiet time in all still goes out while the firmware keeps
    // sending.
    for (const char c : std::string("PONG!"))
    {
        ::usleep(CVekTrainerDoc::TERMINAL_QUIET_MS * 1000 / 4);
        EXPECT_EQ(Status(), 0x01);
        ASSERT_TRUE(doc.IsTerminalConnected());
        Send(c);
    }
    // Then the firmware falls silent and the connection ends: the client reads everything up to its end.
    EXPECT_TRUE(StatusSeesTheEnd());
    EXPECT_EQ(client.Receive(10), "PINGPONG!");
    Connect();
    ASSERT_TRUE(client.Send("q"));
    EXPECT_EQ(Echo([](const std::string& taken) { return !taken.empty(); }), "q");
    EXPECT_EQ(client.Receive(1), "Q");
}

// The ways a client can leave a connection.
enum class Leave
{
    Orderly,
    HalfClose,
    Reset,
    WithoutReading,
};
struct LeaveCase
{
    const char* name;
    Leave leave;
};
const LeaveCase LEAVE_CASES[] = {
    {"orderly end", Leave::Orderly},
    {"end of the sending side only", Leave::HalfClose},
    {"reset", Leave::Reset},
    {"orderly end with answers unread", Leave::WithoutReading},
};

// Waits until the firmware's answers, `count` bytes, lie unread in the client's receive queue.
template <class Client> bool WaitUntilUnread(Client& client, std::size_t count)
{
    return WaitFor([&] {
        int unread = 0;
        return ::ioctl(client.Fd(), FIONREAD, &unread) == 0 && unread == int(count);
    });
}

// However the client leaves, the firmware reads exactly the bytes it sent (a 0x00 among them, none
// after), the connection ends, and the next client hears only the answers to its own bytes.
TEST_F(TerminalTest, EveryWayOfLeavingHandsTheFirmwareExactlyTheClientsBytes)
{
    const std::string bytes("A\0B", 3);
    const auto all = [&](const std::string& taken) { return taken.size() == bytes.size(); };
    const auto gone = [&](const std::string&) { return !doc.IsTerminalConnected(); };
    for (const LeaveCase& c : LEAVE_CASES)
    {
        SCOPED_TRACE(c.name);
        Connect();
        ASSERT_TRUE(client.Send(bytes));
        std::string taken;
        switch (c.leave)
        {
        case Leave::Orderly: client.Close(); break;
        case Leave::HalfClose: ::shutdown(client.Fd(), SHUT_WR); break;
        case Leave::Reset:
            taken = Echo(all);
            client.Reset();
            break;
        case Leave::WithoutReading:
            taken = Echo(all);
            EXPECT_TRUE(WaitUntilUnread(client, bytes.size()));
            client.Close();
            break;
        }
        // A client that has gone altogether answers a byte sent to it with a reset, which may cost the
        // bytes not yet read; so after an orderly end the firmware here only reads.
        taken += Echo(gone, c.leave != Leave::Orderly);
        EXPECT_EQ(taken, bytes);
        EXPECT_FALSE(doc.IsTerminalConnected());
        if (c.leave == Leave::HalfClose)
        {
            const std::string answers = {'a', 0x20, 'b'};
            EXPECT_EQ(client.Receive(4), answers);
        }

        Connect();
        ASSERT_TRUE(client.Send("Z"));
        EXPECT_EQ(Echo([](const std::string& t) { return !t.empty(); }), "Z");
        EXPECT_EQ(client.Receive(1), "z");
        client.Close();
        EXPECT_EQ(Echo(gone), "");
    }
}

// Stores every byte it receives from 8000h on, writes the count to user display digit 0 and answers the
// byte with bit 5 flipped, after waiting for the transmitter.
const std::vector<uint8_t> RECORD_AND_ECHO = {
    0x21, 0x00, 0x80, //        LD HL,8000h
    0xDB, 0x19,       //  loop: IN A,(19h)
    0xE6, 0x02,       //        AND 02h
    0x28, 0xFA,       //        JR Z,loop
    0xDB, 0x18,       //        IN A,(18h)
    0x77,             //        LD (HL),A
    0x23,             //        INC HL
    0xEE, 0x20,       //        XOR 20h
    0x47,             //        LD B,A
    0x7D,             //        LD A,L
    0xD3, 0x10,       //        OUT (10h),A
    0xDB, 0x19,       //  wait: IN A,(19h)
    0x0F,             //        RRCA
    0x30, 0xFB,       //        JR NC,wait
    0x78,             //        LD A,B
    0xD3, 0x18,       //        OUT (18h),A
    0x18, 0xE6,       //        JR loop
};

// The same with the firmware running on the processor thread: whichever way a client leaves, the running
// firmware takes no byte that was not sent, and no answer meant for one client reaches the next.
TEST_F(TerminalTest, TheRunningFirmwareSeesNoPhantomByteAndNoClientHearsAnother)
{
    WriteFirmware(RECORD_AND_ECHO);
    AttachPanel();
    ASSERT_TRUE(PowerOnAndStart());
    std::string expected;
    const auto takenSoFar = [&] {
        return WaitFor([&] {
            const std::vector<int> counts = panel.UserDisplayValues(0);
            return !counts.empty() && counts.back() == int(expected.size());
        });
    };
    for (int round = 0; round < 5; ++round)
        for (const LeaveCase& c : LEAVE_CASES)
        {
            SCOPED_TRACE(c.name);
            Connect();
            const std::string bytes = std::string("ab\0", 3) + char('0' + round);
            ASSERT_TRUE(client.Send(bytes));
            expected += bytes;
            switch (c.leave)
            {
            case Leave::Orderly:
                EXPECT_EQ(client.Receive(bytes.size()),
                          std::string("AB\x20", 3) + char(('0' + round) ^ 0x20));
                client.Close();
                break;
            case Leave::HalfClose:
                ::shutdown(client.Fd(), SHUT_WR);
                EXPECT_EQ(client.Receive(bytes.size() + 1),
                          std::string("AB\x20", 3) + char(('0' + round) ^ 0x20));
                break;
            case Leave::Reset:
                ASSERT_TRUE(takenSoFar());
                client.Reset();
                break;
            case Leave::WithoutReading:
                ASSERT_TRUE(takenSoFar());
                EXPECT_TRUE(WaitUntilUnread(client, bytes.size()));
                client.Close();
                break;
            }
            ASSERT_TRUE(WaitFor([&] { return !doc.IsTerminalConnected(); }));

            Connect();
            ASSERT_TRUE(client.Send("Z"));
            expected += 'Z';
            EXPECT_EQ(client.Receive(1), "z");
            client.Close();
            ASSERT_TRUE(WaitFor([&] { return !doc.IsTerminalConnected(); }));
        }
    ASSERT_TRUE(takenSoFar());
    ASSERT_TRUE(Power());
    EXPECT_EQ((doc.H << 8 | doc.L), int(0x8000 + expected.size()));
    EXPECT_EQ(std::string(doc.Memory().begin() + 0x8000, doc.Memory().begin() + 0x8000 + expected.size()),
              expected);
}

TEST_F(TerminalTest, TheTransmitterIsBusyWhileTheClientTakesNoMore)
{
    host.AnswerOk(LOOPBACK, std::to_string(port));
    host.onWait = [this](SOCKET) {
        EXPECT_TRUE(client.Connect(port, 4096));
        return CDialogHost::WaitResult::Ready;
    };
    ASSERT_EQ(Terminal(), "");
    // A byte from the client waits while the firmware fills the connection.
    ASSERT_TRUE(client.Send("k"));
    ASSERT_TRUE(WaitForSerialStatus(doc, 0x03));
    std::size_t sent = 0;
    while (sent < (16U << 20) && (Status() & CVekTrainerDoc::SERIAL_TX_READY))
        doc.OutPort(CVekTrainerDoc::PORT_SERIAL_DATA, static_cast<uint8_t>(sent++ % 251));
    ASSERT_LT(sent, 16U << 20);
    // The waiting byte is still reported while the transmitter is busy.
    EXPECT_EQ(Status(), CVekTrainerDoc::SERIAL_RX_READY);
    EXPECT_EQ(Data(), 'k');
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
    ASSERT_TRUE(PowerOnAndStart());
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
    ASSERT_TRUE(PowerOnAndStart());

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

namespace
{

// Takes what the firmware has sent to the line so far.
std::string TakeFromLine(CSerialLine& line)
{
    std::string taken;
    uint8_t buffer[512];
    while (std::size_t n = line.TakeTransmitted(buffer, sizeof buffer))
        taken.append(reinterpret_cast<const char*>(buffer), n);
    return taken;
}

std::size_t SendToLine(CSerialLine& line, const std::string& bytes)
{
    return line.Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST_F(TerminalTest, TheAttachedLineIsTheSerialPortWhileNoClientIsConnected)
{
    CSerialLine& line = doc.GetSerialLine();
    // Not attached: the ports answer as without a terminal, and the line hears nothing.
    SendToLine(line, "x");
    Send('y');
    EXPECT_EQ(Status(), 0x01);
    EXPECT_EQ(Data(), 0x01);
    EXPECT_EQ(TakeFromLine(line), "");

    doc.AttachSerialLine(true);
    EXPECT_EQ(TakeFromLine(line), "") << "attaching starts an empty line";
    EXPECT_EQ(Status(), 0x01);
    EXPECT_EQ(Data(), 0x00);
    EXPECT_EQ(SendToLine(line, "AB"), 2u);
    EXPECT_EQ(Status(), 0x03);
    EXPECT_EQ(Data(), 'A');
    EXPECT_EQ(Status(), 0x03);
    EXPECT_EQ(Data(), 'B');
    EXPECT_EQ(Status(), 0x01);
    Send('o');
    Send('k');
    EXPECT_EQ(TakeFromLine(line), "ok");

    // A full queue in either direction: the transmitter reads busy, the terminal keeps what did not fit.
    for (std::size_t i = 0; i < CSerialLine::TRANSMIT_CAPACITY; ++i)
        Send('t');
    EXPECT_EQ(Status() & CVekTrainerDoc::SERIAL_TX_READY, 0);
    EXPECT_EQ(SendToLine(line, std::string(CSerialLine::RECEIVE_CAPACITY + 5, 'r')),
              CSerialLine::RECEIVE_CAPACITY);
    EXPECT_EQ(Status(), CVekTrainerDoc::SERIAL_RX_READY);
    EXPECT_EQ(TakeFromLine(line), std::string(CSerialLine::TRANSMIT_CAPACITY, 't'));
    EXPECT_EQ(Status(), 0x03);

    doc.AttachSerialLine(false);
    EXPECT_EQ(Status(), 0x01);
    EXPECT_EQ(Data(), 0x01);
}

TEST_F(TerminalTest, AClientTakesThePortFromTheLineAndGivesItBackWhenItEnds)
{
    CSerialLine& line = doc.GetSerialLine();
    doc.AttachSerialLine(true);
    EXPECT_EQ(SendToLine(line, "typed before"), 12u);
    Connect();
    // Typed into the line before the client came: never handed to the firmware.
    EXPECT_EQ(Status(), 0x01);
    ASSERT_TRUE(client.Send("C"));
    ASSERT_TRUE(WaitForSerialStatus(doc, 0x03));
    EXPECT_EQ(Data(), 'C');
    Send('c');
    EXPECT_EQ(client.Receive(1), "c");
    SendToLine(line, "L");
    EXPECT_EQ(Status(), 0x01) << "the line's bytes wait while the client has the port";
    EXPECT_EQ(TakeFromLine(line), "");

    client.Close();
    ASSERT_TRUE(StatusSeesTheEnd());
    EXPECT_EQ(Status(), 0x03);
    EXPECT_EQ(Data(), 'L');
    Send('l');
    EXPECT_EQ(TakeFromLine(line), "l");
}

TEST_F(TerminalTest, DisconnectEndsTheClientAndFreesThePortForTheNext)
{
    EXPECT_FALSE(doc.IsTerminalConnected());
    doc.CloseTerminal(); // nothing to end
    const int socketsBefore = OpenSocketCount();
    for (bool running : {false, true})
    {
        SCOPED_TRACE(running ? "processor running" : "power off");
        if (running)
        {
            WriteFirmware(ECHO_FLIP_CASE);
            AttachPanel();
            ASSERT_TRUE(PowerOnAndStart());
        }
        doc.AttachSerialLine(true);
        Connect();
        doc.CloseTerminal();
        EXPECT_FALSE(doc.IsTerminalConnected());
        // The client sees the end of the connection.
        EXPECT_EQ(client.Receive(1), "");
        client.Close();
        EXPECT_EQ(OpenSocketCount(), socketsBefore);
        // The port is the line's again, and the next client connects on the same port.
        if (running)
        {
            SendToLine(doc.GetSerialLine(), "a");
            EXPECT_TRUE(WaitFor([&] { return TakeFromLine(doc.GetSerialLine()) == "A"; }));
        }
        Connect();
        doc.CloseTerminal();
        client.Close();
    }
    ASSERT_TRUE(Power());
}

TEST_F(TerminalTest, TheRunningFirmwareEchoesAQuarterMebibyteThroughTheLineWithoutLoss)
{
    WriteFirmware(ECHO_FLIP_CASE);
    AttachPanel();
    doc.AttachSerialLine(true);
    ASSERT_TRUE(PowerOnAndStart());
    CSerialLine& line = doc.GetSerialLine();

    std::string sent(ONE_MIB / 4, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>((i * 13 + (i >> 8)) & 0xFF);
    std::size_t offered = 0;
    std::string echoed;
    // As the terminal does: offer what fits, take what came back, until all is back or nothing moves. A
    // slow machine only takes longer; the limit counts from the last byte that moved.
    while (echoed.size() < sent.size())
    {
        const std::size_t moved = offered + echoed.size();
        ASSERT_TRUE(WaitFor([&] {
            offered +=
                line.Send(reinterpret_cast<const uint8_t*>(sent.data()) + offered, sent.size() - offered);
            echoed += TakeFromLine(line);
            return offered + echoed.size() > moved;
        })) << "nothing moved after "
            << echoed.size() << " bytes came back";
    }
    ASSERT_EQ(echoed.size(), sent.size());
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < sent.size(); ++i)
        mismatches += (static_cast<uint8_t>(echoed[i]) != (static_cast<uint8_t>(sent[i]) ^ 0x20)) ? 1 : 0;
    EXPECT_EQ(mismatches, 0U);
    ASSERT_TRUE(Power());
}

} // namespace
