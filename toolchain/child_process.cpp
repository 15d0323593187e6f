// A child process with fork and exec: everything it needs is prepared before the fork, so that the child
// runs only async-signal-safe calls until exec, as it must in a program with threads.
#include "toolchain/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

bool IsExecutableFile(const fs::path& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Closes a descriptor once, on every path.
class CDescriptor
{
public:
    explicit CDescriptor(int fd = -1) : m_nFd(fd) {}
    ~CDescriptor() { Close(); }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return m_nFd; }
    void Close()
    {
        if (m_nFd >= 0)
            ::close(m_nFd);
        m_nFd = -1;
    }

private:
    int m_nFd;
};

// The child's side up to exec; reports a failed exec's errno through `report` and ends.
[[noreturn]] void ExecChild(const char* program, char* const* argv, const char* directory, int input,
                            int output, int report)
{
    ::setpgid(0, 0);
    // Dispositions set to "ignore" survive exec: the tool gets the defaults and no blocked signals.
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = 0;
    if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
        ::dup2(output, STDERR_FILENO) < 0 || (directory && ::chdir(directory) != 0))
        error = errno;
    if (error == 0)
    {
        ::execv(program, argv);
        error = errno;
    }
    // The report pipe is closed on exec; written to only when there was none.
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

} // namespace

std::optional<fs::path> FindProgram(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string::npos)
        return IsExecutableFile(name) ? std::optional<fs::path>(name) : std::nullopt;
    const char* variable = std::getenv("PATH");
    const std::string folders = variable ? variable : "/bin:/usr/bin";
    std::size_t begin = 0;
    for (;;)
    {
        const std::size_t end = folders.find(':', begin);
        const std::string folder = folders.substr(begin, end == std::string::npos ? end : end - begin);
        // An empty entry is the current folder, as for the shell.
        const fs::path candidate = (folder.empty() ? fs::path(".") : fs::path(folder)) / name;
        if (IsExecutableFile(candidate))
            return candidate;
        if (end == std::string::npos)
            return std::nullopt;
        begin = end + 1;
    }
}

ChildResult RunChild(const fs::path& program, const std::vector<std::string>& arguments,
                     const ChildOptions& options)
{
    ChildResult result;
    const std::string programText = program.string();
    std::vector<std::string> words;
    words.push_back(programText);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string directory = options.workingDirectory.string();

    int pipeEnds[2];
    int reportEnds[2];
    const CDescriptor input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (input.Get() < 0 || ::pipe2(pipeEnds, O_CLOEXEC) != 0)
    {
        result.error = errno;
        return result;
    }
    CDescriptor readEnd(pipeEnds[0]);
    CDescriptor writeEnd(pipeEnds[1]);
    if (::pipe2(reportEnds, O_CLOEXEC) != 0)
    {
        result.error = errno;
        return result;
    }
    CDescriptor reportRead(reportEnds[0]);
    CDescriptor reportWrite(reportEnds[1]);

    const pid_t pid = ::fork();
    if (pid < 0)
    {
        result.error = errno;
        return result;
    }
    if (pid == 0)
        ExecChild(programText.c_str(), argv.data(), directory.empty() ? nullptr : directory.c_str(),
                  input.Get(), writeEnd.Get(), reportWrite.Get());
    // Also here, against the race with the child's own call: the group exists before it is killed.
    ::setpgid(pid, pid);
    writeEnd.Close();
    reportWrite.Close();

    // The output until the pipe closes or the time is up; past the limit it is read and dropped, so that a
    // talkative tool never blocks on a full pipe.
    const auto deadline = std::chrono::steady_clock::now() + options.timeLimit;
    bool timedOut = false;
    char buffer[4096];
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            timedOut = true;
            break;
        }
        pollfd watched{readEnd.Get(), POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(readEnd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const std::size_t room = ChildOptions::OUTPUT_LIMIT - result.output.size();
        if (static_cast<std::size_t>(n) > room)
            result.truncated = true;
        result.output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    }
    // The tool has closed its output; it gets the rest of the time to end. Its end is only looked at, not
    // yet collected, so that its process group cannot be taken over by another process before whatever
    // the tool left running is killed with it.
    while (!timedOut)
    {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
            errno == EINTR)
            continue;
        if (info.si_pid == pid)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            timedOut = true;
        else
            ::usleep(2000);
    }
    ::kill(-pid, SIGKILL);
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    int execError = 0;
    if (::read(reportRead.Get(), &execError, sizeof execError) == static_cast<ssize_t>(sizeof execError))
    {
        result.end = ChildResult::End::NotStarted;
        result.error = execError;
        return result;
    }
    if (timedOut)
        result.end = ChildResult::End::TimedOut;
    else if (WIFSIGNALED(status))
    {
        result.end = ChildResult::End::Signalled;
        result.signal = WTERMSIG(status);
    }
    else
    {
        result.end = ChildResult::End::Exited;
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}
