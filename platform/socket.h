// TCP/IPv4 sockets for the terminal connection, on POSIX sockets.
#pragma once

#include <cstdint>

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;

// Error codes that SocketLastError reports for the conditions the terminal cares about.
enum SocketError
{
    SOCKET_OK = 0,
    SOCKET_NOT_A_SOCKET, // the handle is closed or names another kind of file
    SOCKET_NOT_CONNECTED,
    SOCKET_SHUT_DOWN, // also a send after the peer has gone (EPIPE)
    SOCKET_TIMED_OUT,
    SOCKET_CONNECTION_RESET, // reset or aborted by the peer or the network
    SOCKET_WOULD_BLOCK,      // nothing waiting, or no room to send
    SOCKET_INTERRUPTED,      // a signal arrived; try again
    SOCKET_NO_BUFFERS,       // the system is short of memory for the moment
    SOCKET_OTHER,
};

// Whether an error of a transfer on a connected socket means that the connection is gone for good. The
// transient ones (would block, interrupted, no buffers) do not; nor does SOCKET_NOT_A_SOCKET, which means
// the handle itself is stale and must be forgotten, not closed.
bool SocketErrorEndsConnection(SocketError error);

// Flags of SocketPollStatus.
enum SocketStatusFlags : unsigned
{
    SOCKET_CAN_READ = 0x01,  // a receive does not wait: a byte, the peer's end or an error is there
    SOCKET_CAN_WRITE = 0x02, // a one-byte send does not wait
    SOCKET_HANG_UP = 0x04,   // the peer has ended its side or an error is pending; bytes the peer sent
                             // before may still be waiting
};

// Results of the one-byte transfers.
enum SocketTransfer
{
    TRANSFER_BYTE = 1,   // a byte was received, peeked or sent
    TRANSFER_CLOSED = 0, // the peer closed the connection in order (receive and peek only)
    TRANSFER_ERROR = -1, // see SocketLastError; nothing waiting is SOCKET_WOULD_BLOCK
};

// A TCP stream socket for IPv4, or INVALID_SOCKET.
SOCKET SocketCreateTcp();
// Binds to an IPv4 address in host byte order (0 for every interface) and a port; allows quick rebinding
// of a port whose previous connection is still in TIME_WAIT.
bool SocketBind(SOCKET s, uint32_t address, uint16_t port);
// Listens with the largest backlog the system allows; the socket then never blocks.
bool SocketListen(SOCKET s);
// Waits up to timeoutMs for a socket to become readable (a listening socket: a client is waiting).
// Returns 1 when readable, 0 on timeout, -1 on error.
int SocketWaitReadable(SOCKET s, int timeoutMs);
// Accepts one client of a listening socket without waiting; INVALID_SOCKET if none could be accepted.
// The accepted socket is non-blocking.
SOCKET SocketAccept(SOCKET s);
bool SocketSetNonBlocking(SOCKET s);
// What a connected socket can do now, as SocketStatusFlags, from one system call that never waits;
// -1 with SocketLastError SOCKET_NOT_A_SOCKET when the handle is not open.
int SocketPollStatus(SOCKET s);
// The one-byte transfers never wait and never raise SIGPIPE.
int SocketReceiveByte(SOCKET s, uint8_t* byte);
int SocketPeekByte(SOCKET s, uint8_t* byte);
int SocketSendByte(SOCKET s, uint8_t byte);
void SocketClose(SOCKET s);
// The error of the calling thread's last failed socket call.
SocketError SocketLastError();
// The port a bound socket listens on (useful after binding port 0 in tests), or 0.
uint16_t SocketLocalPort(SOCKET s);

// Owns a socket handle and closes it on every path out of a scope.
class CSocketHandle
{
public:
    CSocketHandle() = default;
    explicit CSocketHandle(SOCKET s) : m_socket(s) {}
    ~CSocketHandle() { Close(); }
    CSocketHandle(const CSocketHandle&) = delete;
    CSocketHandle& operator=(const CSocketHandle&) = delete;

    SOCKET Get() const { return m_socket; }
    bool IsValid() const { return m_socket != INVALID_SOCKET; }
    // Gives up ownership without closing.
    SOCKET Release()
    {
        const SOCKET s = m_socket;
        m_socket = INVALID_SOCKET;
        return s;
    }
    void Close()
    {
        if (m_socket != INVALID_SOCKET)
            SocketClose(m_socket);
        m_socket = INVALID_SOCKET;
    }

private:
    SOCKET m_socket = INVALID_SOCKET;
};
