// The built program as a script runs it: its own firmware found beside it, the report and the exit status.
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <utility>

#include "runner_fixture.h"

namespace
{

// Runs a shell command line and returns its exit status (as waitpid gives it) and what it wrote.
std::pair<int, std::string> RunCommand(const std::string& command)
{
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "popen failed"};
    std::string out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    return {::pclose(pipe), out};
}

TEST(RunnerBinary, RunsAProgramWithTheBundledFirmware)
{
    CRunnerScratch dir;
    // LD A,2A / LD (2000),A / HALT
    const std::string program = dir.WriteHex("answer.hex", 0x1000, {0x3E, 0x2A, 0x32, 0x00, 0x20, 0x76});
    // Run from the scratch folder, so that nothing is found in the current folder by chance.
    const std::string command = "cd '" + dir.Path().string() +
                                "' && '" VEK_RUNNER_BINARY
                                "' --start 1000 --until halt --dump 2000:1 --json answer.hex 2>&1";
    const auto [status, out] = RunCommand(command);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    ASSERT_EQ(WEXITSTATUS(status), RUN_DONE) << out;
    const nlohmann::json report = nlohmann::json::parse(out);
    EXPECT_EQ(report["stop"], "halt");
    EXPECT_EQ(report["memory"]["2000"], std::vector<int>{0x2A});
}

// A file size limit makes a trace write fail with EFBIG, which the runner reports with status 2, instead of
// ending by SIGXFSZ without a word.
TEST(RunnerBinary, AFileSizeLimitIsAWriteErrorWithAMessage)
{
    CRunnerScratch dir;
    const std::string program = dir.WriteHex("loop.hex", 0x1000, {0x18, 0xFE}); // JR $
    // ulimit -f counts blocks of 512 bytes: 100 KiB for the trace.
    const std::string command = "cd '" + dir.Path().string() +
                                "' && ulimit -f 200 && exec '" VEK_RUNNER_BINARY
                                "' --start 1000 --max-tstates 10000000 --trace trace.txt loop.hex 2>&1";
    const auto [status, out] = RunCommand(command);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), RUN_BAD_INPUT) << out;
    EXPECT_NE(out.find("vektrainer-run: trace.txt: writing the trace failed"), std::string::npos) << out;
}

} // namespace
