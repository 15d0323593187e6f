// The socket layer on loopback: binding, accepting, one-byte transfers and error reports.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/socket.h"

namespace
{

constexpr uint32_t LOOPBACK = 0x7F000001;

// A listening socket on a free loopback port.
struct Listener
{
    CSocketHandle socket{SocketCreateTcp()};
    uint16_t port = 0;

    Listener()
    {
        EXPECT_TRUE(socket.IsValid());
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
    EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    return s;
}

SOCKET AcceptWithin(SOCKET listener, int timeoutMs)
{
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
    EXPECT_EQ(SocketPeekByte(server.Get(), &byte), TRANSFER_ERROR);
    EXPECT_EQ(SocketLastError(), SOCKET_WOULD_BLOCK);

    ASSERT_EQ(::send(client, "AB", 2, 0), 2);
    ASSERT_EQ(SocketWaitReadable(server.Get(), 5000), 1);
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
    int failures = 0;
    for (int i = 0; i < 1000 && failures == 0; ++i)
    {
        if (SocketSendByte(server.Get(), 'x') == TRANSFER_ERROR && SocketLastError() != SOCKET_WOULD_BLOCK)
            ++failures;
        else
            ::usleep(1000);
    }
    EXPECT_EQ(failures, 1);
}

TEST(Socket, OperationsOnAClosedHandleReportNotASocket)
{
    CSocketHandle s(SocketCreateTcp());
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
    CSocketHandle third(SocketCreateTcp());
    EXPECT_TRUE(SocketBind(third.Get(), LOOPBACK, first.port));
}

TEST(Socket, WaitTimesOutWithoutClient)
{
    Listener listener;
    EXPECT_EQ(SocketWaitReadable(listener.socket.Get(), 10), 0);
    EXPECT_EQ(SocketAccept(listener.socket.Get()), INVALID_SOCKET);
}

} // namespace
