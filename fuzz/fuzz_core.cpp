// A libFuzzer target for the processor: registers, memory and port input from the fuzz input, bounded work,
// run through the generic loop and through the loop bound to the machine in lockstep.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/z80.h"
#include "core/z80_run.h"
#include "trace/trace_record.h"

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
    HDR_CONTROL, // bits 0-1 IFF, bits 2-3 IM (3 counts as 0), bits 4-5 IntRequest (3 counts as 0), bit 6 trace,
                 // bit 7 attach and detach the trace sink every 13 instructions
    HDR_ROM_LOW,  // one bit per 4 KiB page that ignores writes, pages 0 to 7
    HDR_ROM_HIGH, // pages 8 to 15
    HDR_SIZE
};

// Hard failure, seen by libFuzzer as a crash: the core broke the bus contract or its own counts.
[[noreturn]] void Violation()
{
    __builtin_trap();
}

class CFuzzMachine final : public z80
{
public:
    std::vector<uint32_t> m_log; // every bus access as kind, address and value
    std::array<uint8_t, 65536> m_memory{};
    std::array<bool, 16> m_readOnlyPage{};
    const uint8_t* m_pInput = nullptr;
    size_t m_nInputSize = 0;
    size_t m_nInputPos = 0;
    uint64_t m_nAccesses = 0;
    int m_nFetches = 0;

    void WriteByte(uint16_t address, uint8_t value, int kind) final
    {
        if (kind != BUS_WRITE)
            Violation();
        ++m_nAccesses;
        Log(kind, address, value);
        if (!m_readOnlyPage[address >> 12])
            m_memory[address] = value;
    }
    uint8_t ReadByte(uint16_t address, int kind) final
    {
        if (kind == BUS_FETCH)
            ++m_nFetches;
        else if (kind != BUS_READ)
            Violation();
        ++m_nAccesses;
        Log(kind, address, m_memory[address]);
        return m_memory[address];
    }
    uint8_t InPort(uint8_t port) final
    {
        ++m_nAccesses;
        const uint8_t value = m_nInputSize == 0 ? port : m_pInput[m_nInputPos++ % m_nInputSize];
        Log(3, port, value);
        return value;
    }
    void OutPort(uint8_t port, uint8_t value) final
    {
        ++m_nAccesses;
        Log(4, port, value);
    }
    // Nothing on this bus raises requests, so a HALT is ended by a non-maskable one.
    void OnHalt(uint16_t pc) final
    {
        ++m_nAccesses;
        Log(5, pc, 0);
        IntRequest.Raise(INT_NMI);
    }

    // One instruction through the chosen loop; with Running clear, Run executes exactly one.
    void RunOne(bool bound)
    {
        if (bound)
            RunAs<CFuzzMachine>();
        else
            z80::Run();
    }

private:
    void Log(int kind, uint16_t address, uint8_t value)
    {
        if (m_log.size() < MAX_LOG)
            m_log.push_back(static_cast<uint32_t>(kind) << 24 | static_cast<uint32_t>(address) << 8 | value);
    }
    // A block instruction can make a million accesses; the log keeps the first of them.
    static constexpr size_t MAX_LOG = 1u << 16;
};

// The sink's records of one machine; each End checks the record's shape.
class CCheckedRecordSink final : public CTraceRecordBuilder
{
public:
    std::vector<TraceRecord> m_records;

protected:
    void OnInstruction(const TraceRecord& record) override
    {
        if (record.length < 1 || record.length > 4)
            Violation();
        m_records.push_back(record);
    }
};

bool SameState(const CFuzzMachine& a, const CFuzzMachine& b)
{
    return a.A == b.A && a.B == b.B && a.C == b.C && a.D == b.D && a.E == b.E && a.H == b.H && a.L == b.L &&
           a.F == b.F && a.A_ == b.A_ && a.B_ == b.B_ && a.C_ == b.C_ && a.D_ == b.D_ && a.E_ == b.E_ &&
           a.H_ == b.H_ && a.L_ == b.L_ && a.F_ == b.F_ && a.IX == b.IX && a.IY == b.IY && a.SP == b.SP &&
           a.PC == b.PC && a.I == b.I && a.IFF == b.IFF && a.R == b.R && a.TStates == b.TStates &&
           a.Running == b.Running && a.StopCode == b.StopCode && a.IM == b.IM &&
           a.IntRequest.load(std::memory_order_relaxed) == b.IntRequest.load(std::memory_order_relaxed) &&
           a.m_log == b.m_log && a.m_nInputPos == b.m_nInputPos;
}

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
    m.IntRequest.Raise((control >> 4 & 3) % 3);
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
    // [0] runs the generic loop, [1] the bound one, instruction by instruction on the same input.
    static CFuzzMachine machines[2];
    static CCheckedRecordSink sinks[2];
    const uint8_t control = data[HDR_CONTROL];
    bool attached = (control & 0x40) != 0;
    for (int i = 0; i < 2; ++i)
    {
        CFuzzMachine& m = machines[i];
        m.m_memory.fill(0);
        m.m_nAccesses = 0;
        m.m_pInput = data + HDR_SIZE;
        m.m_nInputSize = size - HDR_SIZE;
        m.m_nInputPos = 0;
        m.m_log.clear();
        sinks[i].m_records.clear();
        Setup(m, data);
        m.SetTraceSink(attached ? &sinks[i] : nullptr);

        // The image goes to PC, so that the input's first bytes are the first instructions; beyond 64 KiB
        // it wraps over itself.
        uint16_t address = m.PC;
        for (size_t k = 0; k < m.m_nInputSize && k < m.m_memory.size(); ++k)
            m.m_memory[address++] = m.m_pInput[k];
    }

    for (int step = 0; step < MAX_STEPS && machines[0].m_nAccesses < MAX_ACCESSES; ++step)
    {
        if ((control & 0x80) && step % 13 == 12)
        {
            attached = !attached;
            for (int i = 0; i < 2; ++i)
                machines[i].SetTraceSink(attached ? &sinks[i] : nullptr);
        }
        for (int i = 0; i < 2; ++i)
        {
            CFuzzMachine& m = machines[i];
            m.Running = 0;
            m.StopCode = 0;
            m.m_nFetches = 0;
            m.m_log.clear();
            const uint32_t before = m.TStates;
            m.RunOne(i == 1);
            const uint32_t spent = m.TStates - before;
            if (m.m_nFetches != 1 || spent > MAX_INSTRUCTION_TSTATES)
                Violation();
            if (m.StopCode != 0 &&
                (spent != 0 || (m.StopCode != z80::STOP_INVALID && m.StopCode != z80::STOP_INVALID_INDEXED)))
                Violation();
            if (m.IFF > 3 || m.IM < 0 || m.IM > 2)
                Violation();
        }
        // Registers, counters, the bus log of the instruction and the sink's records agree.
        if (!SameState(machines[0], machines[1]) || sinks[0].m_records != sinks[1].m_records)
            Violation();
        sinks[0].m_records.clear();
        sinks[1].m_records.clear();
    }
    if (machines[0].m_memory != machines[1].m_memory)
        Violation();
    machines[0].SetTraceSink(nullptr);
    machines[1].SetTraceSink(nullptr);
    return 0;
}
