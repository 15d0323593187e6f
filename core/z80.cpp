// The Z80 execution loop over the seven tables, reset, the trace step and the shared handlers.
#include "core/z80.h"

#include <algorithm>
#include <bit>

#include "core/z80_run.h"
#include "trace/trace_format.h"

z80::z80() : PC(0), I(0), R(0), IntRequest(INT_NONE), Running(1, IntRequest), IM(0) {}

z80::~z80() = default;

void z80::OnHalt(uint16_t) {}

bool z80::OnBoundary(bool)
{
    return true;
}

bool z80::OnBreakpoint()
{
    return OnBoundary(false);
}

// One pass of the loop in one form; anything but Execute when it leaves before the instruction.
template <bool watched> VEK_Z80_ALWAYS_INLINE z80::Pass z80::RunPass()
{
    // The trace step and the fetch read at the PC that the boundary leaves.
    uint16_t pc = PC;
    if (const Pass pass = BeforeInstruction<z80, watched>(pc); pass != Pass::Execute)
        return pass;
    PC = static_cast<uint16_t>(pc + 1);
    const uint8_t opcode = ReadByte(pc, BUS_FETCH);
    TStates += static_cast<uint32_t>(s_mainTable[opcode](*this));
    // Kept a separate add: merged with the T-states' into one vector add it costs more.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    ++R;
    return Pass::Execute;
}

void z80::Run()
{
    // With Running clear on entry one pass (the bit its clearing raised is not for this pass), in the form
    // the breakpoint test's state calls for; otherwise until a boundary test returns, changing form where
    // the test is switched. Running cleared during the run reaches that test as INT_RUNNING_CLEARED.
    if (!Running) [[unlikely]]
    {
        LowerRunningCleared();
        if (BreakpointTestOn())
            RunPass<true>();
        else
            RunPass<false>();
        LowerRunningCleared();
        return;
    }
    for (;;)
    {
        Pass pass;
        if (BreakpointTestOn())
            while ((pass = RunPass<true>()) == Pass::Execute)
            {
            }
        else
            while ((pass = RunPass<false>()) == Pass::Execute)
            {
            }
        if (pass == Pass::Return)
            return;
    }
}

bool CBreakpointSet::any() const
{
    return std::any_of(m_words.begin(), m_words.end(), [](uint64_t word) { return word != 0; });
}

std::size_t CBreakpointSet::count() const
{
    std::size_t n = 0;
    for (const uint64_t word : m_words)
        n += static_cast<std::size_t>(std::popcount(word));
    return n;
}

void z80::TraceSink(uint16_t pc)
{
    if (m_pTraceSink)
        m_pTraceSink->Address(pc);
}

uint8_t TraceByte(z80& cpu, uint16_t address)
{
    return cpu.ReadByte(address, z80::BUS_READ);
}

uint8_t z80::ReadForTrace(void* cpu, uint16_t address)
{
    return static_cast<z80*>(cpu)->ReadByte(address, BUS_READ);
}

int z80::TraceInstruction(uint16_t pc)
{
    if (m_pTraceSink)
        return FormatTraceInstruction(pc, ReadForTrace, this, *m_pTraceSink);
    return ReadTraceInstruction(pc, [this](uint16_t address) { return ReadByte(address, BUS_READ); });
}

void z80::ClearRegisters()
{
    A = B = C = D = E = H = L = 0;
    A_ = B_ = C_ = D_ = E_ = H_ = L_ = 0;
    F = F_ = 0;
    IX = IY = SP = 0;
    IFF = 0;
    TStates = 0;
    StopCode = 0;
}

void z80::Reset()
{
    PC = 0;
    I = 0;
    LoadR(0);
    IM = 0;
    IntRequest.fetch_and(INT_BOUNDARY_HOOK | INT_TRACE_SINK | INT_BREAKPOINT_TEST, std::memory_order_relaxed);
    IFF = 0;
}

void CIntRequest::RaiseDetour()
{
    m_nTable.fetch_or(DETOUR, std::memory_order_seq_cst);
}

void CIntRequest::TakeDetourBack()
{
    m_nTable.fetch_and(~DETOUR, std::memory_order_seq_cst);
    if (m_nValue.load(std::memory_order_seq_cst) != 0)
        m_nTable.fetch_or(DETOUR, std::memory_order_seq_cst);
}

void CIntRequest::Raise(int32_t request)
{
    int32_t value = m_nValue.load(std::memory_order_relaxed);
    while (!m_nValue.compare_exchange_weak(value,
                                           (value & z80::INT_HOST_BITS) | (request & ~z80::INT_HOST_BITS),
                                           std::memory_order_seq_cst, std::memory_order_relaxed))
    {
    }
    RaiseDetour();
}
