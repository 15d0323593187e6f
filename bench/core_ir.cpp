// Runs one of the core benchmarks' workloads a fixed number of times through one loop and prints how many
// instructions it executed, for a count of host instructions under callgrind (scripts/core-ir.sh). A fourth
// argument N tests a set of N breakpoints that the workload never reaches.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/core_machine.h"
#include "bench/workloads.h"

namespace
{

const std::vector<uint8_t>* Workload(const char* name)
{
    if (std::strcmp(name, "main") == 0)
        return &g_mainWorkload;
    if (std::strcmp(name, "arith") == 0)
        return &g_arithmeticWorkload;
    if (std::strcmp(name, "prefixed") == 0)
        return &g_prefixedWorkload;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const bool valid = argc == 4 || argc == 5;
    const std::vector<uint8_t>* program = valid ? Workload(argv[1]) : nullptr;
    const bool bound = valid && std::strcmp(argv[2], "bound") == 0;
    const int runs = valid ? std::atoi(argv[3]) : 0;
    const int breakpoints = argc == 5 ? std::atoi(argv[4]) : 0;
    if (!program || (!bound && std::strcmp(argv[2], "generic") != 0) || runs <= 0 || breakpoints < 0)
    {
        std::fprintf(stderr, "usage: core_ir main|arith|prefixed bound|generic RUNS [BREAKPOINTS]\n");
        return 2;
    }
    CBenchMachine machine(*program);
    CBreakpointSet set;
    for (int i = 0; i < breakpoints; ++i)
        set.set(static_cast<uint16_t>(0xC000 + 7 * i));
    if (breakpoints > 0)
        machine.SetBreakpointTest(&set);
    uint64_t instructions = 0;
    for (int run = 0; run < runs; ++run)
        instructions += machine.RunOnce(bound);
    std::printf("%llu\n", static_cast<unsigned long long>(instructions));
    return 0;
}
