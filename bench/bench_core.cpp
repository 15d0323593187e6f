// Emulated instructions per second of the bare processor core on fixed workloads, through the loop bound
// to the benchmark machine (RunAs) and through the generic loop over the seven tables (z80::Run).
#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

#include "bench/core_machine.h"
#include "bench/workloads.h"
#include "trace/trace_sink.h"

namespace
{

// A sink that takes every piece of the trace and only counts it.
class CCountingSink final : public CTraceSink
{
public:
    uint64_t pieces = 0;
    void Address(uint16_t) override { ++pieces; }
    void Template(const char*) override { ++pieces; }
    void Text(const char*) override { ++pieces; }
    void Byte(uint8_t) override { ++pieces; }
    void Word(uint16_t) override { ++pieces; }
    void End(int) override { ++pieces; }
};

// With `breakpoints` above 0 the loop tests a set of that many addresses, none of them reached.
void RunWorkload(benchmark::State& state, const std::vector<uint8_t>& program, bool bound, bool recordTrace,
                 int breakpoints = 0)
{
    CBenchMachine machine(program);
    CCountingSink sink;
    if (recordTrace)
        machine.SetTraceSink(&sink);
    CBreakpointSet set;
    for (int i = 0; i < breakpoints; ++i)
        set.set(static_cast<uint16_t>(0xC000 + 7 * i));
    if (breakpoints > 0)
        machine.SetBreakpointTest(&set);
    uint64_t instructions = 0;
    uint32_t perRun = 0;
    for (auto _ : state)
    {
        perRun = machine.RunOnce(bound);
        instructions += perRun;
    }
    benchmark::DoNotOptimize(sink.pieces);
    state.counters["instr/s"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
    state.counters["instr/run"] = perRun;
}

// The trainer's configuration: the trace step with no sink.
void BM_CoreMainTable(benchmark::State& state)
{
    RunWorkload(state, g_mainWorkload, true, false);
}
void BM_CoreArithmetic(benchmark::State& state)
{
    RunWorkload(state, g_arithmeticWorkload, true, false);
}
void BM_CorePrefixed(benchmark::State& state)
{
    RunWorkload(state, g_prefixedWorkload, true, false);
}
// The same through the generic loop: virtual bus calls and the seven tables.
void BM_CoreMainTableGeneric(benchmark::State& state)
{
    RunWorkload(state, g_mainWorkload, false, false);
}
void BM_CoreArithmeticGeneric(benchmark::State& state)
{
    RunWorkload(state, g_arithmeticWorkload, false, false);
}
void BM_CorePrefixedGeneric(benchmark::State& state)
{
    RunWorkload(state, g_prefixedWorkload, false, false);
}
// A set of breakpoints (the argument: how many) that the workload never reaches.
void BM_CoreMainTableBreakpoints(benchmark::State& state)
{
    RunWorkload(state, g_mainWorkload, true, false, static_cast<int>(state.range(0)));
}
void BM_CoreArithmeticBreakpoints(benchmark::State& state)
{
    RunWorkload(state, g_arithmeticWorkload, true, false, static_cast<int>(state.range(0)));
}
void BM_CoreMainTableGenericBreakpoints(benchmark::State& state)
{
    RunWorkload(state, g_mainWorkload, false, false, static_cast<int>(state.range(0)));
}
// Every instruction formatted and handed to a sink that counts the pieces.
void BM_CoreMainTableTraced(benchmark::State& state)
{
    RunWorkload(state, g_mainWorkload, true, true);
}
void BM_CorePrefixedTraced(benchmark::State& state)
{
    RunWorkload(state, g_prefixedWorkload, true, true);
}

BENCHMARK(BM_CoreMainTable);
BENCHMARK(BM_CoreArithmetic);
BENCHMARK(BM_CorePrefixed);
BENCHMARK(BM_CoreMainTableGeneric);
BENCHMARK(BM_CoreArithmeticGeneric);
BENCHMARK(BM_CorePrefixedGeneric);
BENCHMARK(BM_CoreMainTableBreakpoints)->Arg(1)->Arg(100);
BENCHMARK(BM_CoreArithmeticBreakpoints)->Arg(1)->Arg(100);
BENCHMARK(BM_CoreMainTableGenericBreakpoints)->Arg(1)->Arg(100);
BENCHMARK(BM_CoreMainTableTraced);
BENCHMARK(BM_CorePrefixedTraced);

} // namespace

BENCHMARK_MAIN();
