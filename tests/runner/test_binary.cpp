// The built program as a script runs it: its own firmware found beside it, the report and the exit status.
#include <cstdio>
#include <sys/wait.h>

#include "runner_fixture.h"

namespace
{

TEST(RunnerBinary, RunsAProgramWithTheBundledFirmware)
{
    CRunnerScratch dir;
    // LD A,2A / LD (2000),A / HALT
    const std::string program = dir.WriteHex("answer.hex", 0x1000, {0x3E, 0x2A, 0x32, 0x00, 0x20, 0x76});
    // Run from the scratch folder, so that nothing is found in the current folder by chance.
    const std::string command = "cd '" + dir.Path().string() +
                                "' && '" VEK_RUNNER_BINARY
                                "' --start 1000 --until halt --dump 2000:1 --json answer.hex 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    ASSERT_EQ(WEXITSTATUS(status), RUN_DONE) << out;
    const nlohmann::json report = nlohmann::json::parse(out);
    EXPECT_EQ(report["stop"], "halt");
    EXPECT_EQ(report["memory"]["2000"], std::vector<int>{0x2A});
}

} // namespace
