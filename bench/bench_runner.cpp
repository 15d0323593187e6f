// Emulated instructions per second of the headless runner: whole runs of a fixed number of T-states.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <vector>

#include "bench/workloads.h"
#include "runner/runner.h"

namespace
{

// The main workload made endless (its HALT becomes RST 0) as the monitor ROM, and an empty program.
class CWorkloadFirmware
{
public:
    // If no scratch folder can be made, m_dir stays empty; BM_RunnerRun tests for that through
    // Dir() before it runs anything.
    CWorkloadFirmware()
    {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "vek-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_dir = pattern;
        if (m_dir.empty())
            return;
        std::vector<uint8_t> monitor(4096, 0);
        // Only this copy is patched, so the shared workload keeps its HALT. The first 0x76 in it
        // is that HALT, not an operand. RST 0 pushes a return address on every pass, but the
        // program starts by reloading SP with 9000h, so the stack doesn't creep down.
        std::copy(g_mainWorkload.begin(), g_mainWorkload.end(), monitor.begin());
        *std::find(monitor.begin(), monitor.end(), uint8_t{0x76}) = 0xC7;
        // Each temporary stream closes at the end of its statement, so the files are complete
        // before a run reads them.
        std::ofstream(m_dir / "z80-trainer.rom", std::ios::binary)
            .write(reinterpret_cast<const char*>(monitor.data()), 4096);
        std::ofstream(m_dir / "term80-a000.bin", std::ios::binary) << std::string(8192, '\0');
        std::ofstream(m_dir / "term80-e000.bin", std::ios::binary) << std::string(8192, '\0');
        // A lone Intel HEX end-of-file record: length 00, address 0000, type 01, checksum FF.
        std::ofstream(m_dir / "program.hex") << ":00000001FF\n";
    }
    ~CWorkloadFirmware()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ignored);
    }
    const std::filesystem::path& Dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

// One whole run per iteration, power-on included, to the T-state limit given as the argument.
void BM_RunnerRun(benchmark::State& state)
{
    CWorkloadFirmware firmware;
    if (firmware.Dir().empty())
    {
        state.SkipWithError("no scratch directory");
        return;
    }
    RunnerOptions options;
    options.program = firmware.Dir() / "program.hex";
    options.firmware = firmware.Dir();
    options.maxTStates = static_cast<uint64_t>(state.range(0));
    std::istringstream in;
    std::ostringstream out;
    uint64_t instructions = 0;
    double elapsed = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const RunReport report = RunProgram(options, in, out);
        const auto end = std::chrono::steady_clock::now();
        instructions += report.instructions;
        const double seconds = std::chrono::duration<double>(end - start).count();
        elapsed += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["instr/s"] = elapsed > 0 ? static_cast<double>(instructions) / elapsed : 0.0;
}

// The second limit is ten times the first, so the fixed cost of power-on weighs about a tenth as
// much in its rate.
BENCHMARK(BM_RunnerRun)->Arg(100'000'000)->Arg(1'000'000'000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
