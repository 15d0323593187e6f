// Running an installed tool as a child process: an argument list (never a shell), a working folder, its
// output captured, and a time limit after which it and everything it started are killed.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// How a child process ended.
struct ChildResult
{
    enum class End
    {
        Exited,     // `exitCode` holds its status
        Signalled,  // killed by `signal` (a crash)
        TimedOut,   // killed at the time limit
        NotStarted, // fork or exec failed; `error` holds the system's error number
    };
    End end = End::NotStarted;
    int exitCode = 0;
    int signal = 0;
    int error = 0;
    std::string output; // standard output and standard error interleaved, at most OUTPUT_LIMIT bytes
    bool truncated = false;
};

struct ChildOptions
{
    std::filesystem::path workingDirectory; // empty: the caller's
    std::chrono::milliseconds timeLimit{10'000};
    static constexpr std::size_t OUTPUT_LIMIT = 1 << 20;
};

// The program's file found as execvp would find it: a name with a slash as it is, any other name in the
// folders of PATH (or /bin:/usr/bin without one). nullopt when there is no executable file of that name.
std::optional<std::filesystem::path> FindProgram(const std::string& name);

// Runs `program` (a path, see FindProgram) with `arguments` (argv[1] on), standard input from /dev/null,
// standard output and standard error into the result. The child leads a process group of its own, so that
// the time limit ends its children too. Safe to call from several threads at once.
ChildResult RunChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                     const ChildOptions& options = {});
