// A libFuzzer target for the processor: registers, memory and port input from the fuzz input, bounded work.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/z80.h"
#include "trace/trace_sink.h"

namespace
{
// The most work one instruction may do: a block instruction that starts with BC = 0.
constexpr uint32_t MAX_INSTRUCTION_TSTATES = 21 * 65536 - 5;
constexpr int MAX_STEPS = 10000;
// Bus accesses per input; one more block instruction may run past it, by at most about 200,000.
constexpr uint64_t MAX_ACCESSES = 1u << 19;

// Input layout: a header of register values, then the memory image, placed at PC.
enum HeaderByte
{
    HDR_A,
    HDR_F,
    HDR_B,
    HDR_C,
    HDR_D,
    HDR_E,
    HDR_H,
    HDR_L,
    HDR_A_,
    HDR_F_,
    HDR_B_,
    HDR_C_,
    HDR_D_,
    HDR_E_,
    HDR_H_,
    HDR_L_,
    HDR_IX_LOW,
    HDR_IX_HIGH,
    HDR_IY_LOW,
    HDR_IY_HIGH,
    HDR_SP_LOW,
    HDR_SP_HIGH,
    HDR_PC_LOW,
    HDR_PC_HIGH,
    HDR_I,
    HDR_R,
    HDR_CONTROL, // bits 0-1 IFF, bits 2-3 IM (3 counts as 0), bits 4-5 IntRequest (3 counts as 0), bit 6 trace
    HDR_ROM_LOW,  // one bit per 4 KiB page that ignores writes, pages 0 to 7
    HDR_ROM_HIGH, // pages 8 to 15
    HDR_SIZE
};

// Hard failure, seen by libFuzzer as a crash: the core broke the bus contract or its own counts.
[[noreturn]] void Violation()
{
    __builtin_trap();
}

class CFuzzMachine : public z80
{
public:
    std::array<uint8_t, 65536> m_memory{};
    std::array<bool, 16> m_readOnlyPage{};
    const uint8_t* m_pInput = nullptr;
    size_t m_nInputSize = 0;
    size_t m_nInputPos = 0;
    uint64_t m_nAccesses = 0;
    int m_nFetches = 0;

    void WriteByte(uint16_t address, uint8_t value, int kind) override
    {
        if (kind != BUS_WRITE)
            Violation();
        ++m_nAccesses;
        if (!m_readOnlyPage[address >> 12])
            m_memory[address] = value;
    }
    uint8_t ReadByte(uint16_t address, int kind) override
    {
        if (kind == BUS_FETCH)
            ++m_nFetches;
        else if (kind != BUS_READ)
            Violation();
        ++m_nAccesses;
        return m_memory[address];
    }
    uint8_t InPort(uint8_t port) override
    {
        ++m_nAccesses;
        if (m_nInputSize == 0)
            return port;
        return m_pInput[m_nInputPos++ % m_nInputSize];
    }
    void OutPort(uint8_t, uint8_t) override { ++m_nAccesses; }
    // Nothing on this bus raises requests, so a HALT is ended by a non-maskable one.
    void OnHalt(uint16_t) override
    {
        ++m_nAccesses;
        IntRequest.store(INT_NMI, std::memory_order_relaxed);
    }
};

// A sink that takes whatever the trace step formats and keeps nothing.
class CNullTraceSink : public CTraceSink
{
public:
    void Address(uint16_t) override {}
    void Template(const char* text) override
    {
        if (text == nullptr)
            Violation();
    }
    void Text(const char* part) override
    {
        if (part == nullptr)
            Violation();
    }
    void Byte(uint8_t) override {}
    void Word(uint16_t) override {}
    void End(int length) override
    {
        if (length < 1 || length > 4)
            Violation();
    }
};

void Setup(CFuzzMachine& m, const uint8_t* header)
{
    m.A = header[HDR_A], m.F = header[HDR_F];
    m.B = header[HDR_B], m.C = header[HDR_C], m.D = header[HDR_D], m.E = header[HDR_E];
    m.H = header[HDR_H], m.L = header[HDR_L];
    m.A_ = header[HDR_A_], m.F_ = header[HDR_F_];
    m.B_ = header[HDR_B_], m.C_ = header[HDR_C_], m.D_ = header[HDR_D_], m.E_ = header[HDR_E_];
    m.H_ = header[HDR_H_], m.L_ = header[HDR_L_];
    m.IX = static_cast<uint16_t>(header[HDR_IX_LOW] | header[HDR_IX_HIGH] << 8);
    m.IY = static_cast<uint16_t>(header[HDR_IY_LOW] | header[HDR_IY_HIGH] << 8);
    m.SP = static_cast<uint16_t>(header[HDR_SP_LOW] | header[HDR_SP_HIGH] << 8);
    m.PC = static_cast<uint16_t>(header[HDR_PC_LOW] | header[HDR_PC_HIGH] << 8);
    m.I = header[HDR_I];
    m.R = header[HDR_R];
    const uint8_t control = header[HDR_CONTROL];
    m.IFF = control & 3;
    m.IM = (control >> 2 & 3) % 3;
    m.IntRequest.store((control >> 4 & 3) % 3, std::memory_order_relaxed);
    const unsigned rom = header[HDR_ROM_LOW] | header[HDR_ROM_HIGH] << 8;
    for (int page = 0; page < 16; ++page)
        m.m_readOnlyPage[page] = (rom >> page & 1) != 0;
    m.TStates = 0;
    m.StopCode = 0;
    m.Running = 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < HDR_SIZE)
        return 0;
    static CFuzzMachine m;
    static CNullTraceSink sink;
    m.m_memory.fill(0);
    m.m_nAccesses = 0;
    m.m_pInput = data + HDR_SIZE;
    m.m_nInputSize = size - HDR_SIZE;
    m.m_nInputPos = 0;
    Setup(m, data);
    m.SetTraceSink((data[HDR_CONTROL] & 0x40) ? &sink : nullptr);

    // The image goes to PC, so that the input's first bytes are the first instructions; beyond 64 KiB
    // it wraps over itself.
    uint16_t address = m.PC;
    for (size_t i = 0; i < m.m_nInputSize && i < m.m_memory.size(); ++i)
        m.m_memory[address++] = m.m_pInput[i];

    for (int step = 0; step < MAX_STEPS && m.m_nAccesses < MAX_ACCESSES; ++step)
    {
        // With Running clear, Run executes exactly one instruction.
        m.Running = 0;
        m.StopCode = 0;
        m.m_nFetches = 0;
        const uint32_t before = m.TStates;
        m.Run();
        const uint32_t spent = m.TStates - before;
        if (m.m_nFetches != 1 || spent > MAX_INSTRUCTION_TSTATES)
            Violation();
        if (m.StopCode != 0 &&
            (spent != 0 || (m.StopCode != z80::STOP_INVALID && m.StopCode != z80::STOP_INVALID_INDEXED)))
            Violation();
        if (m.IFF > 3 || m.IM < 0 || m.IM > 2)
            Violation();
    }
    m.SetTraceSink(nullptr);
    return 0;
}
