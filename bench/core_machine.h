// The benchmarks' bare processor: flat RAM, no ports, its own bound loop; a workload's closing HALT stops it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/z80.h"
#include "core/z80_run.h"

class CBenchMachine final : public z80
{
public:
    static constexpr bool READS_WITHOUT_EFFECT = true;
    static constexpr bool REQUESTS_BY_DETOUR = true;
    std::array<uint8_t, 65536> memory{};

    explicit CBenchMachine(const std::vector<uint8_t>& program)
    {
        std::copy(program.begin(), program.end(), memory.begin());
        A = B = C = D = E = H = L = 0;
        F = 0;
        IX = IY = SP = 0;
    }
    void WriteByte(uint16_t address, uint8_t value, int) final { memory[address] = value; }
    uint8_t ReadByte(uint16_t address, int) final { return memory[address]; }
    uint16_t ReadWord(uint16_t address) const { return FlatMemoryWord(memory, address); }
    uint8_t InPort(uint8_t) final { return 0xFF; }
    void OutPort(uint8_t, uint8_t) final {}
    void OnHalt(uint16_t) final { RequestStop(); }

    // The machine's own loop: bound to this class.
    void Run() { RunAs<CBenchMachine>(); }

    // Runs the program once from 0x0000, bound or through the generic loop; returns the number of
    // instructions executed.
    uint32_t RunOnce(bool bound)
    {
        PC = 0;
        const uint32_t before = R;
        ClearStop();
        if (bound)
            Run();
        else
            z80::Run();
        return R - before;
    }
};
