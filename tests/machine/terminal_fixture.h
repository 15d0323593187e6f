// Terminal test doubles: a dialog host that plays the user, plain controls, loopback clients, socket count.
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "machine/terminal_session.h"
#include "machine/trainer_doc.h"
#include "platform/dialog.h"
#include "platform/socket.h"
#include "tests/support/poll.h"

constexpr uint32_t LOOPBACK = 0x7F000001;

// The trainer's firmware in these tests: each received byte is sent back with bit 5 flipped, after
// waiting for the transmitter.
inline const std::vector<uint8_t> ECHO_FLIP_CASE = {
    0xDB, 0x19, //  loop: IN A,(19h)
    0xE6, 0x02, //        AND 02h
    0x28, 0xFA, //        JR Z,loop
    0xDB, 0x18, //        IN A,(18h)
    0xEE, 0x20, //        XOR 20h
    0x47,       //        LD B,A
    0xDB, 0x19, //  wait: IN A,(19h)
    0x0F,       //        RRCA
    0x30, 0xFB, //        JR NC,wait
    0x78,       //        LD A,B
    0xD3, 0x18, //        OUT (18h),A
    0x18, 0xEB, //        JR loop
};

// The controls of a dialog as plain values, the way a user would leave them.
class CValueControls : public CDialogControls
{
public:
    std::string GetDlgItemText(int id) const override
    {
        const auto it = texts.find(id);
        return it == texts.end() ? std::string() : it->second;
    }
    void SetDlgItemText(int id, const std::string& text) override { texts[id] = text; }
    uint32_t GetAddress(int id) const override
    {
        const auto it = addresses.find(id);
        return it == addresses.end() ? 0 : it->second;
    }
    void SetAddress(int id, uint32_t address) override { addresses[id] = address; }
    void GotoDlgCtrl(int id) override { focus = id; }
    void MessageBox(const std::string& text) override { messages.push_back(text); }

    std::map<int, std::string> texts;
    std::map<int, uint32_t> addresses;
    std::vector<std::string> messages;
    int focus = IDC_STATIC;
};

// A dialog host that plays the user. Each time a dialog shows, it records what the dialog put into its
// controls and then works through the answers in order: an answer may change the controls and presses OK
// or Cancel. An OK that the dialog refuses leaves it open for the next answer; without answers left the
// user presses Cancel. The wait for a client calls `onWait`, by default a bounded wait for the socket.
class CScriptedDialogHost : public CDialogHost
{
public:
    struct Answer
    {
        std::function<void(CValueControls&)> edit;
        int button;
    };
    struct Shown
    {
        uint32_t address;
        std::string port;
    };

    std::vector<Answer> answers;
    std::vector<Shown> shown;          // what each showing of the dialog started with
    std::vector<std::string> messages; // every bad entry reported, in order
    std::vector<std::string> waitTexts;
    std::function<WaitResult(SOCKET listener)> onWait = [](SOCKET listener) {
        return SocketWaitReadable(listener, 5000) == 1 ? WaitResult::Ready : WaitResult::Cancelled;
    };

    // OK with this address and port text.
    void AnswerOk(uint32_t address, const std::string& port)
    {
        answers.push_back({[=](CValueControls& c) {
                               c.SetAddress(IDC_IPADDRESS, address);
                               c.SetDlgItemText(IDC_PORT, port);
                           },
                           IDOK});
    }
    void AnswerCancel(std::function<void(CValueControls&)> edit = {})
    {
        answers.push_back({std::move(edit), IDCANCEL});
    }

    int DoModal(CDialog& dialog) override
    {
        CValueControls controls;
        dialog.OnInitDialog(controls);
        shown.push_back({controls.GetAddress(IDC_IPADDRESS), controls.GetDlgItemText(IDC_PORT)});
        while (m_nNext < answers.size())
        {
            const Answer& answer = answers[m_nNext++];
            if (answer.edit)
                answer.edit(controls);
            const std::size_t before = controls.messages.size();
            if (answer.button != IDOK)
                return IDCANCEL;
            const bool closed = dialog.OnOK(controls);
            messages.insert(messages.end(), controls.messages.begin() + before, controls.messages.end());
            if (closed)
                return IDOK;
        }
        return IDCANCEL;
    }

    WaitResult WaitReadable(SOCKET s, const std::string&, const std::string& text) override
    {
        waitTexts.push_back(text);
        return onWait(s);
    }

private:
    std::size_t m_nNext = 0;
};

// A blocking loopback client whose every wait is bounded.
class CTestClient
{
public:
    CTestClient() = default;
    explicit CTestClient(uint16_t port, int receiveBuffer = 0) { Connect(port, receiveBuffer); }
    ~CTestClient() { Close(); }
    CTestClient(const CTestClient&) = delete;
    CTestClient& operator=(const CTestClient&) = delete;

    // A receive buffer set before connecting keeps the window the client offers small; the client then
    // also announces small segments, which keeps the sender's buffer small as well.
    bool Connect(uint16_t port, int receiveBuffer = 0)
    {
        Close();
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
        {
            const int segment = 536;
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
        }
        const timeval timeout{5, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(LOOPBACK);
        to.sin_port = htons(port);
        return ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    bool Send(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Receives until `count` bytes have come, the peer ends, or nothing arrives for `idleMs`.
    std::string Receive(std::size_t count, int idleMs = 5000)
    {
        std::string bytes;
        char buffer[65536];
        while (bytes.size() < count)
        {
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, idleMs) != 1)
                break;
            const ssize_t n = ::recv(m_fd, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
            if (n <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }
    // Ends the connection in order.
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Ends the connection with a reset instead of an orderly end.
    void Reset()
    {
        const linger abort{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        Close();
    }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// A port of the loopback address that nothing listens on, chosen by the system. The socket bound to it
// stays bound until the process ends, so the system hands the port to no other socket (of a test running
// at the same time, say); it never listens, and a listener that allows reuse, as the document's does,
// binds the same port beside it.
inline uint16_t FreeLoopbackPort()
{
    static std::mutex lock;
    static std::deque<CSocketHandle> held;
    std::lock_guard guard(lock);
    CSocketHandle& reservation = held.emplace_back(SocketCreateTcp());
    EXPECT_TRUE(SocketBind(reservation.Get(), LOOPBACK, 0));
    return SocketLocalPort(reservation.Get());
}

// The sockets this process has open.
inline int OpenSocketCount()
{
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (const dirent* entry = ::readdir(dir))
    {
        char target[64] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        if (::readlink(path.c_str(), target, sizeof target - 1) > 0 &&
            std::string(target).starts_with("socket:"))
            ++count;
    }
    ::closedir(dir);
    return count;
}

// The address a socket is bound to, in host byte order.
inline uint32_t LocalAddress(SOCKET s)
{
    sockaddr_in endpoint{};
    socklen_t length = sizeof endpoint;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&endpoint), &length);
    return ntohl(endpoint.sin_addr.s_addr);
}

// Reads the serial status until it shows `status` or five seconds pass; the bytes of a loopback client
// take a moment to arrive.
inline bool WaitForSerialStatus(CVekTrainerDoc& doc, uint8_t status)
{
    return PollUntil([&] { return doc.InPort(CVekTrainerDoc::PORT_SERIAL_STATUS) == status; },
                     PauseOneMillisecond);
}

// Reads the serial status, as a polling firmware does, until the connection has ended or five seconds
// pass: a client's orderly end lets the connection go once the firmware has been silent for a moment.
inline bool WaitForTerminalEnd(CVekTrainerDoc& doc)
{
    return PollUntil(
        [&] { return doc.InPort(CVekTrainerDoc::PORT_SERIAL_STATUS) == 0x01 && !doc.IsTerminalConnected(); },
        PauseOneMillisecond);
}
