// The socket layer on loopback: binding, accepting, one-byte transfers and error reports.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/socket.h"
#include "tests/support/wait_for.h"

namespace
{

// Checks the socket wrappers against real TCP connections on the loopback address. Most tests open
// a listener, connect a plain system socket as the client and accept the other end through the
// wrappers; one side then acts and the test reads the result on the other. A transfer returns a
// byte, an orderly close or an error, and SocketLastError tells the kind of error, so it is read
// right after the call that failed.
constexpr uint32_t LOOPBACK = 0x7F000001;

// A listening socket on a free loopback port.
struct Listener
{
    CSocketHandle socket{SocketCreateTcp()};
    uint16_t port = 0;

    Listener()
    {
        // EXPECT rather than ASSERT, because a constructor cannot use the fatal checks, which
        // return from the function.
        EXPECT_TRUE(socket.IsValid());
        // Port 0 lets the system choose a free port; SocketLocalPort then reads back which one it
        // was.
        EXPECT_TRUE(SocketBind(socket.Get(), LOOPBACK, 0));
        EXPECT_TRUE(SocketListen(socket.Get()));
        port = SocketLocalPort(socket.Get());
    }
};

// A plain blocking client connected to a loopback port.
int ConnectClient(uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(LOOPBACK);
    to.sin_port = htons(port);
    // Succeeds before anyone accepts, since the system completes the handshake for a listening
    // socket. That lets one thread play both ends.
    EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // A bare descriptor: the caller has to close it.
    return s;
}

SOCKET AcceptWithin(SOCKET listener, int timeoutMs)
{
    // Waiting first bounds the time: a client that never arrives gives INVALID_SOCKET instead of a
    // hanging accept.
    if (SocketWaitReadable(listener, timeoutMs) != 1)
        return INVALID_SOCKET;
    return SocketAccept(listener);
}

TEST(Socket, TransfersSingleBytesWithoutWaiting)
{
    Listener listener;
    const int client = ConnectClient(listener.port);
    CSocketHandle server(AcceptWithin(listener.socket.Get(), 5000));
    ASSERT_TRUE(server.IsValid());
    ASSERT_TRUE(SocketSetNonBlocking(server.Get()));

    uint8_t byte = 0;
    // Nothing has been sent yet, so an open but idle connection reports an error of the
    // would-block kind, not a close.
    EXPECT_EQ(SocketPeekByte(server.Get(), &byte), TRANSFER_ERROR);
    EXPECT_EQ(SocketLastError(), SOCKET_WOULD_BLOCK);

    ASSERT_EQ(::send(client, "AB", 2, 0), 2);
    ASSERT_EQ(SocketWaitReadable(server.Get(), 5000), 1);
    // Peeking leaves the byte in the queue, so the next receive returns the same 'A' and only the
    // one after it 'B'.
    EXPECT_EQ(SocketPeekByte(server.Get(), &byte), TRANSFER_BYTE);
    EXPECT_EQ(byte, 'A');
    EXPECT_EQ(SocketReceiveByte(server.Get(), &byte), TRANSFER_BYTE);
    EXPECT_EQ(byte, 'A');
    EXPECT_EQ(SocketReceiveByte(server.Get(), &byte), TRANSFER_BYTE);
    EXPECT_EQ(byte, 'B');
    EXPECT_EQ(SocketReceiveByte(server.Get(), &byte), TRANSFER_ERROR);
    EXPECT_EQ(SocketLastError(), SOCKET_WOULD_BLOCK);

    EXPECT_EQ(SocketSendByte(server.Get(), 'Z'), TRANSFER_BYTE);
    char received = 0;
    EXPECT_EQ(::recv(client, &received, 1, 0), 1);
    EXPECT_EQ(received, 'Z');
    ::close(client);
}

TEST(Socket, OrderlyCloseIsNotAnError)
{
    Listener listener;
    const int client = ConnectClient(listener.port);
    CSocketHandle server(AcceptWithin(listener.socket.Get(), 5000));
    ASSERT_TRUE(server.IsValid());
    ::close(client);
    // The end of the stream makes the socket readable; waiting for it keeps the peek from running
    // before the close has arrived.
    ASSERT_EQ(SocketWaitReadable(server.Get(), 5000), 1);
    uint8_t byte = 0;
    EXPECT_EQ(SocketPeekByte(server.Get(), &byte), TRANSFER_CLOSED);
    EXPECT_EQ(SocketReceiveByte(server.Get(), &byte), TRANSFER_CLOSED);
}

TEST(Socket, SendingToAGoneClientRaisesNoSignal)
{
    Listener listener;
    const int client = ConnectClient(listener.port);
    CSocketHandle server(AcceptWithin(listener.socket.Get(), 5000));
    ASSERT_TRUE(server.IsValid());
    ::close(client);
    // The first sends may still be accepted; once the peer's reset arrives they fail, and the process
    // must survive without SIGPIPE.
    EXPECT_TRUE(WaitFor([&] {
        // A full send buffer also gives an error, but a passing one, so would-block does not end
        // the wait.
        return SocketSendByte(server.Get(), 'x') == TRANSFER_ERROR && SocketLastError() != SOCKET_WOULD_BLOCK;
    }));
}

TEST(Socket, OperationsOnAClosedHandleReportNotASocket)
{
    CSocketHandle s(SocketCreateTcp());
    // Copied before Close so the old number can still be tried. Nothing may open a descriptor in
    // between, or the number could belong to something else.
    const SOCKET raw = s.Get();
    s.Close();
    uint8_t byte = 0;
    EXPECT_EQ(SocketPeekByte(raw, &byte), TRANSFER_ERROR);
    EXPECT_EQ(SocketLastError(), SOCKET_NOT_A_SOCKET);
}

TEST(Socket, UnconnectedSocketReportsNotConnected)
{
    CSocketHandle s(SocketCreateTcp());
    uint8_t byte = 0;
    EXPECT_EQ(SocketPeekByte(s.Get(), &byte), TRANSFER_ERROR);
    EXPECT_EQ(SocketLastError(), SOCKET_NOT_CONNECTED);
}

TEST(Socket, PortInUseFailsToBindAndIsFreeAgainAfterClose)
{
    Listener first;
    CSocketHandle second(SocketCreateTcp());
    EXPECT_FALSE(SocketBind(second.Get(), LOOPBACK, first.port));
    first.socket.Close();
    // A fresh socket, so the result depends only on the port having been released.
    CSocketHandle third(SocketCreateTcp());
    EXPECT_TRUE(SocketBind(third.Get(), LOOPBACK, first.port));
}

// One poll tells what a connected socket can do: idle, a byte waiting, the peer's orderly end (with and
// without bytes left), and a reset.
TEST(Socket, StatusTellsReadableWritableAndHungUp)
{
    Listener listener;
    const int client = ConnectClient(listener.port);
    CSocketHandle server(AcceptWithin(listener.socket.Get(), 5000));
    ASSERT_TRUE(server.IsValid());
    // Compared for equality, so the read and hang-up flags must both be clear.
    EXPECT_EQ(SocketPollStatus(server.Get()), SOCKET_CAN_WRITE);

    ASSERT_EQ(::send(client, "A", 1, 0), 1);
    ASSERT_EQ(SocketWaitReadable(server.Get(), 5000), 1);
    EXPECT_EQ(SocketPollStatus(server.Get()), SOCKET_CAN_READ | SOCKET_CAN_WRITE);

    ::shutdown(client, SHUT_WR);
    EXPECT_TRUE(WaitFor([&] { return (SocketPollStatus(server.Get()) & SOCKET_HANG_UP) != 0; }));
    // The client ended only its sending side: 'A' is still unread and the server can still write,
    // so all three flags are set together.
    EXPECT_EQ(SocketPollStatus(server.Get()), SOCKET_CAN_READ | SOCKET_CAN_WRITE | SOCKET_HANG_UP);
    uint8_t byte = 0;
    EXPECT_EQ(SocketReceiveByte(server.Get(), &byte), TRANSFER_BYTE);
    // The end of the stream shows only after the waiting byte has been taken.
    EXPECT_EQ(SocketPeekByte(server.Get(), &byte), TRANSFER_CLOSED);

    ::close(client);

    // A reset instead of an orderly end.
    const int second = ConnectClient(listener.port);
    CSocketHandle reset(AcceptWithin(listener.socket.Get(), 5000));
    ASSERT_TRUE(reset.IsValid());
    // Lingering switched on with a time of zero makes close send a reset instead of the normal
    // end.
    const linger abort{1, 0};
    ::setsockopt(second, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(second);
    EXPECT_TRUE(WaitFor([&] { return (SocketPollStatus(reset.Get()) & SOCKET_HANG_UP) != 0; }));
    EXPECT_TRUE(SocketPollStatus(reset.Get()) & SOCKET_HANG_UP);
    // The polls before this must not use up the pending error, or the peek could no longer name
    // the reset.
    EXPECT_EQ(SocketPeekByte(reset.Get(), &byte), TRANSFER_ERROR);
    EXPECT_EQ(SocketLastError(), SOCKET_CONNECTION_RESET);

    const SOCKET raw = server.Get();
    server.Close();
    // -1 marks a failed poll and cannot be mistaken for a set of flags, so compare with it before
    // testing single bits.
    EXPECT_EQ(SocketPollStatus(raw), -1);
    EXPECT_EQ(SocketLastError(), SOCKET_NOT_A_SOCKET);
}

TEST(Socket, OnlyLastingErrorsEndAConnection)
{
    struct Case
    {
        SocketError error;
        bool ends;
    };
    // Would-block, interrupted and missing buffers can pass, so the connection is kept.
    // SOCKET_OTHER ends it: an unclassified error counts as lasting.
    const Case cases[] = {
        {SOCKET_OK, false},         {SOCKET_WOULD_BLOCK, false},  {SOCKET_INTERRUPTED, false},
        {SOCKET_NO_BUFFERS, false}, {SOCKET_NOT_A_SOCKET, false}, {SOCKET_NOT_CONNECTED, true},
        {SOCKET_SHUT_DOWN, true},   {SOCKET_TIMED_OUT, true},     {SOCKET_CONNECTION_RESET, true},
        {SOCKET_OTHER, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SocketErrorEndsConnection(c.error), c.ends) << c.error;
}

TEST(Socket, WaitTimesOutWithoutClient)
{
    Listener listener;
    EXPECT_EQ(SocketWaitReadable(listener.socket.Get(), 10), 0);
    // Nobody is queued, so the accept has to return at once; one that waited would hang the test.
    EXPECT_EQ(SocketAccept(listener.socket.Get()), INVALID_SOCKET);
}

} // namespace
