// The trainer's serial interface over TCP: the Terminal command, the wait for a client, ports 0x18 and 0x19.
#include <chrono>
#include <string>

#include "machine/terminal_session.h"
#include "machine/trainer_doc.h"
#include "platform/dialog.h"
#include "platform/error_report.h"

namespace
{

int64_t SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string DottedAddress(uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Marks a piece of work as running for as long as the scope lasts.
class CBusyScope
{
public:
    explicit CBusyScope(bool& busy) : m_bBusy(busy) { m_bBusy = true; }
    ~CBusyScope() { m_bBusy = false; }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    bool& m_bBusy;
};

} // namespace

void CVekTrainerDoc::OpenTerminal()
{
    // The dialog and the wait run nested message loops; a second Terminal command from one of them
    // would only stack a second dialog.
    if (m_bTerminalBusy || CheckTerminal() || !m_pDialogHost)
        return;
    CBusyScope busy(m_bTerminalBusy);

    CTerminalSession dlg;
    dlg.m_port = m_port;
    dlg.m_ipAddress = m_ipAddress;
    // The dialog comes back with the values just entered for as long as no client is accepted.
    for (;;)
    {
        if (m_pDialogHost->DoModal(dlg) != IDOK)
            return;
        m_ipAddress = dlg.m_ipAddress;
        m_port = dlg.m_port;
        const SOCKET client = WaitForTerminal();
        if (client != INVALID_SOCKET)
        {
            // The client is non-blocking from its accept on, and every transfer asks not to wait as well.
            // The end of the previous client says nothing about this one.
            m_bClientEnded.store(false, std::memory_order_relaxed);
            m_socket.store(client, std::memory_order_release);
            // What was typed into the terminal inside the program and not read yet was meant for the
            // firmware before the client came: it must not reach the firmware as if the client had sent it.
            m_serialLine.DropReceived();
            return;
        }
    }
}

SOCKET CVekTrainerDoc::WaitForTerminal()
{
    CSocketHandle listener(SocketCreateTcp());
    if (!listener.IsValid() ||
        !SocketBind(listener.Get(), m_ipAddress, static_cast<uint16_t>(m_port & 0xFFFF)))
        throw CCommandFailure(MESSAGE_BIND_FAILED);
    if (!SocketListen(listener.Get()))
        throw CCommandFailure(MESSAGE_LISTEN_FAILED);
    if (!m_pDialogHost)
        return INVALID_SOCKET;
    const std::string text = "Warte auf eine TELNET Verbindung an " + DottedAddress(m_ipAddress) + ", Port " +
                             std::to_string(m_port & 0xFFFF) + ".\nCancel bricht das Warten ab.";
    if (m_pDialogHost->WaitReadable(listener.Get(), CTerminalSession::Template().caption, text) !=
        CDialogHost::WaitResult::Ready)
        return INVALID_SOCKET;
    // Only this one client: the listening socket closes on return and later clients are refused.
    return SocketAccept(listener.Get());
}

void CVekTrainerDoc::CloseTerminal()
{
    if (!IsTerminalConnected())
        return;
    // Parked, the processor thread is in no transfer on the socket while it closes.
    m_host.WithProcessorParked([this](CProcessorHost::CParked&) {
        const SOCKET s = m_socket.load(std::memory_order_acquire);
        if (s != INVALID_SOCKET)
            DropTerminal(s, true);
    });
}

void CVekTrainerDoc::AttachSerialLine(bool attach)
{
    m_bSerialLineAttached.store(attach, std::memory_order_release);
    m_serialLine.Clear();
}

bool CVekTrainerDoc::CheckTerminal()
{
    if (!IsTerminalConnected())
        return false;
    // The processor thread may be inside a serial access on this socket: look at it, and perhaps close
    // it, only while the thread is parked.
    return m_host.WithProcessorParked([this](CProcessorHost::CParked&) {
        const SOCKET s = m_socket.load(std::memory_order_acquire);
        return s != INVALID_SOCKET && ProbeTerminal(s) >= 0;
    });
}

// The serial ports: the attached line while it owns them, otherwise the client's connection.
uint8_t CVekTrainerDoc::SerialReceive()
{
    if (!SerialLineOwnsPorts())
        return SocketReceive();
    uint8_t byte = SERIAL_NO_DATA;
    m_serialLine.Receive(&byte);
    return byte;
}

void CVekTrainerDoc::SerialTransmit(uint8_t value)
{
    // A byte written while the line's queue is full is lost, as with a client that takes no more.
    if (SerialLineOwnsPorts())
        m_serialLine.Transmit(value);
    else
        SocketTransmit(value);
}

uint8_t CVekTrainerDoc::SerialStatus()
{
    if (!SerialLineOwnsPorts())
        return SocketStatus();
    return (m_serialLine.IsTransmitReady() ? SERIAL_TX_READY : 0) |
           (m_serialLine.IsReceiveWaiting() ? SERIAL_RX_READY : 0);
}

// Serial data receive (port 0x18): the next byte of the client, 0x00 when none is waiting.
uint8_t CVekTrainerDoc::SocketReceive()
{
    const SOCKET s = m_socket.load(std::memory_order_acquire);
    if (s == INVALID_SOCKET)
        return PORT_IDLE;
    uint8_t byte = 0;
    switch (SocketReceiveByte(s, &byte))
    {
    case TRANSFER_BYTE: return byte;
    case TRANSFER_CLOSED:
        NoteClientEnd();
        if (QuietAfterClientEnd())
            DropTerminal(s, true);
        break;
    default: OnTerminalError(s, SocketLastError()); break;
    }
    return SERIAL_NO_DATA;
}

// Serial data transmit (port 0x18). Firmware that waits for the transmitter-ready bit never meets a full
// connection here; a byte written without that wait is lost when the connection cannot take it. A client
// that has only ended its sending side still reads: the firmware's answer goes out, and a client that has
// gone altogether answers with a reset, so that a later send fails and ends the connection.
void CVekTrainerDoc::SocketTransmit(uint8_t value)
{
    const SOCKET s = m_socket.load(std::memory_order_acquire);
    if (s == INVALID_SOCKET)
        return;
    if (SocketSendByte(s, value) != TRANSFER_BYTE)
        OnTerminalError(s, SocketLastError());
    else if (m_bClientEnded.load(std::memory_order_relaxed))
        m_nQuietSince.store(SteadyMilliseconds(), std::memory_order_relaxed);
}

// Serial status (port 0x19).
uint8_t CVekTrainerDoc::SocketStatus()
{
    const SOCKET s = m_socket.load(std::memory_order_acquire);
    if (s == INVALID_SOCKET)
        return PORT_IDLE;
    const int status = ProbeTerminal(s);
    return status < 0 ? PORT_IDLE : static_cast<uint8_t>(status);
}

// One poll tells whether a byte can be sent and whether a receive would find anything. A readable socket
// may hold only the client's end or an error, so a peek decides whether a byte is waiting: the bytes the
// client sent before its end still reach the firmware, and nothing else does.
int CVekTrainerDoc::ProbeTerminal(SOCKET s)
{
    const int flags = SocketPollStatus(s);
    if (flags < 0)
    {
        OnTerminalError(s, SocketLastError());
        return m_socket.load(std::memory_order_acquire) == s ? 0 : -1;
    }
    bool waiting = false;
    if (flags & (SOCKET_CAN_READ | SOCKET_HANG_UP))
    {
        uint8_t byte = 0;
        switch (SocketPeekByte(s, &byte))
        {
        case TRANSFER_BYTE: waiting = true; break;
        case TRANSFER_CLOSED: NoteClientEnd(); break;
        default: OnTerminalError(s, SocketLastError()); break;
        }
    }
    if (!waiting && QuietAfterClientEnd())
        DropTerminal(s, true);
    if (m_socket.load(std::memory_order_acquire) != s)
        return -1;
    return ((flags & SOCKET_CAN_WRITE) ? SERIAL_TX_READY : 0) | (waiting ? SERIAL_RX_READY : 0);
}

void CVekTrainerDoc::NoteClientEnd()
{
    if (!m_bClientEnded.load(std::memory_order_relaxed))
    {
        m_nQuietSince.store(SteadyMilliseconds(), std::memory_order_relaxed);
        m_bClientEnded.store(true, std::memory_order_relaxed);
    }
}

bool CVekTrainerDoc::QuietAfterClientEnd() const
{
    return m_bClientEnded.load(std::memory_order_relaxed) &&
           SteadyMilliseconds() - m_nQuietSince.load(std::memory_order_relaxed) >= m_nTerminalQuietMs;
}

void CVekTrainerDoc::OnTerminalError(SOCKET s, SocketError error)
{
    if (error == SOCKET_NOT_A_SOCKET)
        DropTerminal(s, false);
    else if (SocketErrorEndsConnection(error))
        DropTerminal(s, true);
}

void CVekTrainerDoc::DropTerminal(SOCKET s, bool close)
{
    SOCKET expected = s;
    if (m_socket.compare_exchange_strong(expected, INVALID_SOCKET, std::memory_order_acq_rel) && close)
        SocketClose(s);
}
