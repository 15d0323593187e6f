// The terminal end to end: the system's telnet client talks to firmware running on the trainer.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "machine_fixture.h"
#include "terminal_fixture.h"

// Runs the system's telnet client as a child process against the terminal's listening socket and
// checks that a typed line comes back from the firmware with the case of its letters flipped. The
// child wrapper owns the process id and two pipe ends: the test writes to the client, reads its
// answer, closes its input to make it quit and then waits for it to end. The scripted dialog host
// ties both sides together, because its wait callback starts the client only when a listening
// socket exists. Two rounds on the same port show that the terminal can be opened again.
extern char** environ;

namespace
{

constexpr const char* TELNET = "/usr/bin/telnet";

// A child process with its standard input and output on pipes; killed if it is still running at the end.
class CChildProcess
{
public:
    // The first argument is also the path of the program. It must be a full path, since
    // posix_spawn does not search PATH.
    bool Start(const std::vector<std::string>& arguments)
    {
        int input[2], output[2];
        // Close-on-exec keeps the parent's pipe ends out of the child. Otherwise the child would
        // hold the write end of its own input and would never see it end.
        if (::pipe2(input, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(output, O_CLOEXEC) != 0)
        {
            ::close(input[0]), ::close(input[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicates made on 0, 1 and 2 do not inherit close-on-exec, so these three stay open
        // in the child. Errors share the output pipe and show up in Output() too.
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_adddup2(&actions, output[1], 2);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const bool started = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        // The parent gives up the child's ends: while it held output[1] open, a read would never
        // report the end of the output.
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        m_output = output[0];
        // The pid is not defined after a failed spawn; -1 keeps the destructor from signalling
        // some other process.
        if (!started)
            m_pid = -1;
        return started;
    }
    ~CChildProcess()
    {
        CloseInput();
        if (m_output >= 0)
            ::close(m_output);
        // Exited(0) reaps a child that has already ended. One still running is killed and then
        // waited for, so that no zombie is left.
        if (m_pid > 0 && !Exited(0))
        {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool Write(const std::string& text)
    {
        // A partial write counts as a failure; the rest is not retried.
        return ::write(m_input, text.data(), text.size()) == ssize_t(text.size());
    }
    void CloseInput()
    {
        if (m_input >= 0)
            ::close(m_input);
        // Resetting to -1 makes a second call, such as the one from the destructor, do nothing.
        m_input = -1;
    }
    // Collects the child's output until it contains `part` or `timeoutMs` pass.
    bool ReadUntil(const std::string& part, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The search covers everything collected so far, so a match split over two reads is found,
        // and text that arrived during an earlier call counts as well.
        while (m_strOutput.find(part) == std::string::npos)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{m_output, POLLIN, 0};
            // The remaining time is taken from the fixed deadline in each round, so output that
            // trickles in cannot stretch the timeout.
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) != 1)
                return false;
            char buffer[256];
            const ssize_t n = ::read(m_output, buffer, sizeof buffer);
            // Zero means that the child has closed its output, so the text can no longer arrive.
            if (n <= 0)
                return false;
            m_strOutput.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    // Waits up to `timeoutMs` for the child to end.
    bool Exited(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The check runs before the clock is looked at, so a timeout of 0 still tests once.
        do
        {
            // With WNOHANG waitpid returns 0 while the child runs. A child that was never started
            // or is already reaped counts as ended.
            if (m_pid <= 0 || ::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            {
                // A reaped pid may be given to another process, so it is forgotten at once.
                m_pid = -1;
                return true;
            }
            ::usleep(5000);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
    const std::string& Output() const { return m_strOutput; }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_strOutput;
};

class TerminalTelnet : public MachineTest
{
protected:
    TerminalTelnet() { doc.SetDialogHost(&host); }

    CScriptedDialogHost host;
    // The dialog's answer and telnet's arguments both use this port, in both rounds.
    uint16_t port = FreeLoopbackPort();
};

TEST_F(TerminalTelnet, TelnetTalksToTheFirmwareAndCanComeBackAfterQuitting)
{
    if (::access(TELNET, X_OK) != 0)
        GTEST_SKIP() << TELNET << " is not installed";
    WriteFirmware(ECHO_FLIP_CASE);
    AttachPanel();
    ASSERT_TRUE(PowerOnAndStart());

    for (const char* line : {"Hello Vek", "again"})
    {
        SCOPED_TRACE(line);
        CChildProcess telnet;
        host.AnswerOk(LOOPBACK, std::to_string(port));
        // Telnet starts here because its connection needs the listener to exist. The socket turns
        // readable when a connection is pending; after 10 seconds without one the wait is
        // cancelled and the test fails instead of hanging.
        host.onWait = [&](SOCKET listener) {
            EXPECT_TRUE(telnet.Start({TELNET, "127.0.0.1", std::to_string(port)}));
            return SocketWaitReadable(listener, 10000) == 1 ? CDialogHost::WaitResult::Ready
                                                            : CDialogHost::WaitResult::Cancelled;
        };
        doc.OpenTerminal();
        ASSERT_TRUE(doc.IsTerminalConnected());

        ASSERT_TRUE(telnet.Write(std::string(line) + "\n"));
        // Flipping bit 0x20 turns 'H' (0x48) into 'h' (0x68) and the space into a zero byte, so
        // "Hello Vek" is expected as "hELLO", a zero, "vEK". The string compares by length, so the
        // zero does not cut it short, and an unchanged echo of the input would not match.
        std::string flipped(line);
        for (char& c : flipped)
            c = static_cast<char>(c ^ 0x20);
        EXPECT_TRUE(telnet.ReadUntil(flipped, 10000)) << telnet.Output();

        // At the end of its input telnet quits; once the firmware has been silent for a moment after that,
        // the connection goes.
        telnet.CloseInput();
        EXPECT_TRUE(telnet.Exited(10000));
        EXPECT_TRUE(WaitFor([&] { return !doc.IsTerminalConnected(); }));
    }
    ASSERT_TRUE(Power());
}

} // namespace
