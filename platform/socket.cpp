// TCP/IPv4 sockets for the terminal connection, on POSIX sockets.
#include "platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

SocketError TranslateErrno(int error)
{
    switch (error)
    {
    case 0: return SOCKET_OK;
    case ENOTSOCK:
    case EBADF: return SOCKET_NOT_A_SOCKET;
    case ENOTCONN: return SOCKET_NOT_CONNECTED;
    case ESHUTDOWN:
    case EPIPE: return SOCKET_SHUT_DOWN;
    case ETIMEDOUT: return SOCKET_TIMED_OUT;
    case ECONNRESET:
    case ECONNABORTED: return SOCKET_CONNECTION_RESET;
    case EINTR: return SOCKET_INTERRUPTED;
    case ENOBUFS:
    case ENOMEM: return SOCKET_NO_BUFFERS;
    // On systems where both names share one value, a second case label would not compile, hence
    // the preprocessor check.
    case EAGAIN:
#if EAGAIN != EWOULDBLOCK
    case EWOULDBLOCK:
#endif
        return SOCKET_WOULD_BLOCK;
    default: return SOCKET_OTHER;
    }
}

// Each thread keeps its own last error, so one thread's failure cannot overwrite another's.
// Success does not reset it: the value means something only right after a call that reported
// failure.
thread_local SocketError t_lastError = SOCKET_OK;

// Must run before any other system call can change errno. The -1 it returns serves directly as the
// result of the int functions; the bool ones discard it through the comma operator.
int Fail()
{
    t_lastError = TranslateErrno(errno);
    return -1;
}

int Transfer(ssize_t result)
{
    if (result == 1)
        return TRANSFER_BYTE;
    // Zero from a one-byte recv is the peer's orderly end, not an error, so the last error keeps
    // its old value.
    if (result == 0)
        return TRANSFER_CLOSED;
    Fail();
    return TRANSFER_ERROR;
}

} // namespace

bool SocketErrorEndsConnection(SocketError error)
{
    switch (error)
    {
    case SOCKET_OK:
    case SOCKET_NOT_A_SOCKET:
    case SOCKET_WOULD_BLOCK:
    case SOCKET_INTERRUPTED:
    case SOCKET_NO_BUFFERS: return false;
    // Errors without a code of their own arrive as SOCKET_OTHER and therefore count as ending the
    // connection.
    default: return true;
    }
}

SOCKET SocketCreateTcp()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0)
        Fail();
    return s < 0 ? INVALID_SOCKET : s;
}

bool SocketBind(SOCKET s, uint32_t address, uint16_t port)
{
    // Lets a restarted listener bind its port again while old connections on it still linger in
    // TIME_WAIT.
    const int yes = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    // Address and port come in host byte order and are swapped to network order here.
    endpoint.sin_addr.s_addr = htonl(address);
    endpoint.sin_port = htons(port);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint) != 0)
        return Fail(), false;
    return true;
}

// The listening socket does not block: SocketAccept returns at once when no client is waiting, also when a
// client that poll saw has gone again before the accept.
bool SocketListen(SOCKET s)
{
    if (::listen(s, SOMAXCONN) != 0 || !SocketSetNonBlocking(s))
        return Fail(), false;
    return true;
}

int SocketWaitReadable(SOCKET s, int timeoutMs)
{
    pollfd fd{s, POLLIN, 0};
    const int n = ::poll(&fd, 1, timeoutMs);
    // A signal that interrupts the wait looks like a timeout, so 0 may come back before timeoutMs
    // has passed.
    if (n < 0)
        return errno == EINTR ? 0 : Fail();
    if (n > 0 && (fd.revents & POLLNVAL))
    {
        t_lastError = SOCKET_NOT_A_SOCKET;
        return -1;
    }
    // An error or hang-up also wakes poll and gives 1; the following accept or receive then tells
    // which it was.
    return n > 0 ? 1 : 0;
}

SOCKET SocketAccept(SOCKET s)
{
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
    // requested here. With no client waiting, the last error becomes SOCKET_WOULD_BLOCK.
    const int client = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0)
        Fail();
    return client < 0 ? INVALID_SOCKET : client;
}

bool SocketSetNonBlocking(SOCKET s)
{
    const int flags = ::fcntl(s, F_GETFL);
    if (flags < 0 || ::fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0)
        return Fail(), false;
    return true;
}

// POLLRDHUP tells an orderly end of the peer apart from a byte that is waiting, which POLLIN alone cannot.
int SocketPollStatus(SOCKET s)
{
    pollfd fd{s, POLLIN | POLLOUT | POLLRDHUP, 0};
    const int n = ::poll(&fd, 1, 0);
    if (n < 0)
        return errno == EINTR ? 0 : Fail();
    if (fd.revents & POLLNVAL)
    {
        t_lastError = SOCKET_NOT_A_SOCKET;
        return -1;
    }
    int flags = 0;
    if (fd.revents & POLLIN)
        flags |= SOCKET_CAN_READ;
    if (fd.revents & POLLOUT)
        flags |= SOCKET_CAN_WRITE;
    // Can be set together with SOCKET_CAN_READ: if the peer sends a byte and closes, both flags
    // appear while that byte is still unread.
    if (fd.revents & (POLLRDHUP | POLLHUP | POLLERR))
        flags |= SOCKET_HANG_UP;
    return flags;
}

int SocketReceiveByte(SOCKET s, uint8_t* byte)
{
    return Transfer(::recv(s, byte, 1, MSG_DONTWAIT));
}

int SocketPeekByte(SOCKET s, uint8_t* byte)
{
    // The byte stays queued, so the next SocketReceiveByte returns the same one.
    return Transfer(::recv(s, byte, 1, MSG_DONTWAIT | MSG_PEEK));
}

int SocketSendByte(SOCKET s, uint8_t byte)
{
    // Without MSG_NOSIGNAL, sending on a broken connection would raise SIGPIPE, which ends the
    // process by default; this way it fails with EPIPE, reported as SOCKET_SHUT_DOWN.
    const ssize_t sent = ::send(s, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent == 1)
        return TRANSFER_BYTE;
    Fail();
    return TRANSFER_ERROR;
}

void SocketClose(SOCKET s)
{
    if (s != INVALID_SOCKET)
        ::close(s);
}

SocketError SocketLastError()
{
    return t_lastError;
}

// After a bind to port 0 this gives the port the system chose. A result of 0 means failure, and
// the last error is not updated.
uint16_t SocketLocalPort(SOCKET s)
{
    sockaddr_in endpoint{};
    socklen_t length = sizeof endpoint;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&endpoint), &length) != 0)
        return 0;
    return ntohs(endpoint.sin_port);
}
