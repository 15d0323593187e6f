// Emulated instructions per second of the whole trainer machine against the bare core, on one workload;
// and the machine at a chosen clock: how closely it keeps the clock and what it costs the host.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdlib.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "bench/core_machine.h"
#include "bench/workloads.h"
#include "core/z80.h"
#include "core/z80_run.h"
#include "machine/trainer_commands.h"
#include "machine/trainer_doc.h"
#include "platform/command_router.h"
#include "tests/support/fake_window.h"

namespace
{

using Clock = std::chrono::steady_clock;
constexpr auto SLICE = std::chrono::milliseconds(10);

// The main workload made endless: its closing HALT becomes RST 0, and the program sets up its own stack
// again at 0x0000. Its data and stack lie in the trainer's RAM, so it behaves alike on both machines.
std::vector<uint8_t> EndlessWorkload()
{
    std::vector<uint8_t> program = g_mainWorkload;
    *std::find(program.begin(), program.end(), uint8_t{0x76}) = 0xC7;
    return program;
}

// The time a thread of this process has spent running on a processor, from the scheduler's statistics.
double ThreadSeconds(long tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    uint64_t ns = 0;
    stat >> ns;
    return static_cast<double>(ns) / 1e9;
}

// Instructions per second of the measured time. (A rate counter would divide by this thread's CPU time,
// which says nothing where the processor runs in a thread of its own.)
void ReportRate(benchmark::State& state, uint64_t instructions, double seconds)
{
    state.counters["instr/s"] = seconds > 0 ? static_cast<double>(instructions) / seconds : 0.0;
}

// Runs the processor in this thread for one slice per iteration, through the machine's own Run (or the
// generic loop); another thread raises the stop request.
template <class Machine> void RunSlices(benchmark::State& state, Machine& cpu, bool generic = false)
{
    uint64_t instructions = 0;
    double elapsed = 0;
    for (auto _ : state)
    {
        cpu.ClearStop();
        std::thread stopper([&cpu] {
            std::this_thread::sleep_for(SLICE);
            cpu.RequestStop();
        });
        const uint32_t before = cpu.R;
        const auto start = Clock::now();
        if (generic)
            cpu.z80::Run();
        else
            cpu.Run();
        const auto end = Clock::now();
        stopper.join();
        instructions += cpu.R - before;
        const double seconds = std::chrono::duration<double>(end - start).count();
        elapsed += seconds;
        state.SetIterationTime(seconds);
    }
    ReportRate(state, instructions, elapsed);
}

void BM_BareCore(benchmark::State& state)
{
    CBenchMachine machine(EndlessWorkload());
    RunSlices(state, machine);
}

// The same through the generic loop: virtual bus calls and the seven tables.
void BM_BareCoreGeneric(benchmark::State& state)
{
    CBenchMachine machine(EndlessWorkload());
    RunSlices(state, machine, true);
}

// The trainer's bus (memory map, write protection) driven the same way, without its thread.
void BM_MachineBus(benchmark::State& state)
{
    CVekTrainerDoc doc;
    const std::vector<uint8_t> program = EndlessWorkload();
    doc.StoreMemory(0, program.data(), program.size());
    RunSlices(state, doc);
}

// A scratch folder with ROM images whose monitor holds `code` at 0x0000 and a program file that loads nothing.
class CScratchFirmware
{
public:
    explicit CScratchFirmware(const std::vector<uint8_t>& code)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vek-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return;
        m_dir = pattern;
        std::vector<uint8_t> monitor(4096, 0);
        std::copy(code.begin(), code.end(), monitor.begin());
        std::ofstream(m_dir / "z80-trainer.rom", std::ios::binary)
            .write(reinterpret_cast<const char*>(monitor.data()), 4096);
        std::ofstream(m_dir / "term80-a000.bin", std::ios::binary) << std::string(8192, '\0');
        std::ofstream(m_dir / "term80-e000.bin", std::ios::binary) << std::string(8192, '\0');
        std::ofstream(m_dir / "program.hex") << ":00000001FF\n";
    }
    ~CScratchFirmware()
    {
        std::error_code ignored;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ignored);
    }
    bool IsValid() const { return !m_dir.empty(); }

    // Powers the document on from this folder and lets the posted Reset start the processor.
    bool PowerOn(CVekTrainerDoc& doc, CFakeWindow& wnd, CCmdRouter& router) const
    {
        router.SetDocument(&doc);
        doc.SetRomDirectory(m_dir);
        doc.SetProgramFile((m_dir / "program.hex").string());
        doc.SetMainWnd(&wnd);
        router.ExecuteCommand(ID_CONTROL_POWER);
        return doc.IsPowerOn() && wnd.DeliverPosted(router) == 1;
    }

private:
    std::filesystem::path m_dir;
};

// The whole machine as the user runs it: ROM images and program file loaded by Power, the processor
// thread at below-normal priority started by the posted Reset, measured between two suspensions.
void BM_MachinePowered(benchmark::State& state)
{
    const CScratchFirmware firmware(EndlessWorkload());
    CVekTrainerDoc doc;
    CFakeWindow wnd;
    CCmdRouter router;
    if (!firmware.IsValid() || !firmware.PowerOn(doc, wnd, router))
    {
        state.SkipWithError("power-on failed");
        return;
    }
    const long processor = doc.GetProcessorHost().Thread()->GetNativeId();
    uint64_t instructions = 0;
    double elapsed = 0;
    double running = 0;
    for (auto _ : state)
    {
        uint32_t before = 0;
        double runningBefore = 0;
        Clock::time_point start;
        Clock::time_point end;
        doc.WithProcessorParked([&](auto&) {
            before = doc.CountedPasses();
            runningBefore = ThreadSeconds(processor);
            start = Clock::now();
        });
        std::this_thread::sleep_for(SLICE);
        doc.WithProcessorParked([&](auto&) {
            end = Clock::now();
            instructions += doc.CountedPasses() - before;
            running += ThreadSeconds(processor) - runningBefore;
        });
        const double seconds = std::chrono::duration<double>(end - start).count();
        elapsed += seconds;
        state.SetIterationTime(seconds);
    }
    ReportRate(state, instructions, elapsed);
    // Per second that the processor thread actually ran: on a busy host the wall-clock rate mostly
    // measures how often the scheduler let it.
    state.counters["instr/run_s"] = running > 0 ? static_cast<double>(instructions) / running : 0.0;
}

// The processor time this process has used, user and system.
double ProcessSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The powered machine at a chosen clock (the argument, in kHz) on a loop of known T-states: the emulated
// clock against the wall clock over 10 s, as a deviation in percent, and the processor time the whole
// process took meanwhile, in percent of one core.
void BM_PacedClock(benchmark::State& state)
{
    const uint32_t hz = static_cast<uint32_t>(state.range(0)) * 1000;
    const CScratchFirmware firmware({0x18, 0xFE}); // JR $: 12 T-states, forever
    CVekTrainerDoc doc;
    CFakeWindow wnd;
    CCmdRouter router;
    doc.SetClockFrequency(hz);
    if (!firmware.IsValid() || !firmware.PowerOn(doc, wnd, router))
    {
        state.SkipWithError("power-on failed");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double deviation = 0;
    double load = 0;
    for (auto _ : state)
    {
        const uint32_t before = doc.SampleTStates();
        const auto start = Clock::now();
        const double cpuStart = ProcessSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const uint32_t after = doc.SampleTStates();
        const auto end = Clock::now();
        const double cpu = ProcessSeconds() - cpuStart;
        const double seconds = std::chrono::duration<double>(end - start).count();
        deviation = (static_cast<double>(after - before) / (hz * seconds) - 1) * 100;
        load = cpu / seconds * 100;
        state.SetIterationTime(seconds);
    }
    state.counters["deviation_%"] = deviation;
    state.counters["cpu_%"] = load;
}

// The powered machine while a debugger window watches it: every 100 ms, the refresh interval of the
// window, one snapshot (the processor held at a boundary for a copy of registers and memory); with the
// argument 0 the same windows without a snapshot, for comparison. A breakpoint nowhere reached (argument 2)
// shows the cost of the boundary hook that breakpoints need; the instruction history that the open window
// records (argument 3, with the snapshots of 1) the cost of stepping backwards. Arguments 4 and 5 are 1 and 3
// on a firmware's tightest loop instead, a poll of the keyboard controller (IN A,(01h); AND 07h; JR Z): a
// port read every third instruction, each of which the history records.
void BM_MachineWatched(benchmark::State& state)
{
    constexpr auto WINDOW = std::chrono::milliseconds(100);
    std::string pattern = (std::filesystem::temp_directory_path() / "vek-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
    {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::filesystem::path dir = pattern;
    const bool polling = state.range(0) >= 4;
    const bool recording = state.range(0) == 3 || state.range(0) == 5;
    const std::vector<uint8_t> program =
        polling ? std::vector<uint8_t>{0xDB, 0x01, 0xE6, 0x07, 0x28, 0xFA, 0x18, 0xF8} : EndlessWorkload();
    std::vector<uint8_t> monitor(4096, 0);
    std::copy(program.begin(), program.end(), monitor.begin());
    std::ofstream(dir / "z80-trainer.rom", std::ios::binary)
        .write(reinterpret_cast<const char*>(monitor.data()), 4096);
    std::ofstream(dir / "term80-a000.bin", std::ios::binary) << std::string(8192, '\0');
    std::ofstream(dir / "term80-e000.bin", std::ios::binary) << std::string(8192, '\0');
    std::ofstream(dir / "program.hex") << ":00000001FF\n";
    {
        auto doc = std::make_unique<CVekTrainerDoc>();
        auto snapshot = std::make_unique<CDebugSnapshot>();
        CFakeWindow wnd;
        CCmdRouter router;
        router.SetDocument(doc.get());
        doc->SetRomDirectory(dir);
        doc->SetProgramFile((dir / "program.hex").string());
        doc->SetMainWnd(&wnd);
        router.ExecuteCommand(ID_CONTROL_POWER);
        if (!doc->IsPowerOn() || wnd.DeliverPosted(router) != 1)
            state.SkipWithError("power-on failed");
        if (state.range(0) == 2)
            doc->SetBreakpoint(0xFFFF, true);
        if (recording)
            doc->SetHistoryRecording(true);

        uint64_t instructions = 0;
        double elapsed = 0;
        for (auto _ : state)
        {
            uint32_t before = 0;
            Clock::time_point start;
            Clock::time_point end;
            doc->WithProcessorParked([&](auto&) {
                before = doc->CountedPasses();
                start = Clock::now();
            });
            std::this_thread::sleep_for(WINDOW / 2);
            if (state.range(0) != 0 && state.range(0) != 2)
                doc->TakeDebugSnapshot(*snapshot);
            std::this_thread::sleep_until(start + WINDOW);
            doc->WithProcessorParked([&](auto&) {
                end = Clock::now();
                instructions += doc->CountedPasses() - before;
            });
            const double seconds = std::chrono::duration<double>(end - start).count();
            elapsed += seconds;
            state.SetIterationTime(seconds);
        }
        ReportRate(state, instructions, elapsed);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// A step back in the instruction history after a free run: the run from the checkpoint before it, which the
// history's ticker placed about a millisecond of full speed apart. The machine runs in this thread as the
// processor thread runs it, 50 ms of the main workload; then each iteration steps back once.
void BM_HistoryStepBack(benchmark::State& state)
{
    CTrainerMachine machine;
    const std::vector<uint8_t> program = EndlessWorkload();
    machine.StoreMemory(0, program.data(), program.size());
    CInstructionHistory history(machine);
    history.SetRecording(true);
    const auto end = Clock::now() + std::chrono::milliseconds(50);
    while (Clock::now() < end)
    {
        history.BeforeRun();
        machine.Run();
        history.AfterRun();
    }
    const std::size_t depth = history.Depth();
    for (auto _ : state)
        if (!history.StepBack())
        {
            state.SkipWithError("the history's start");
            break;
        }
    state.counters["depth"] = static_cast<double>(depth);
}

BENCHMARK(BM_BareCore)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCoreGeneric)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachineBus)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachinePowered)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacedClock)->Arg(1000)->Arg(4000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_MachineWatched)->DenseRange(0, 5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryStepBack)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
