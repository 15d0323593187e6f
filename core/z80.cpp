// The Z80 execution loop, reset, interrupt acceptance, HALT and the shared handlers.
#include "core/z80.h"

#include "trace/trace_format.h"

z80::z80() : PC(0), I(0), R(0), Running(1), IM(0), IntRequest(INT_NONE) {}

z80::~z80() = default;

void z80::OnHalt(uint16_t) {}

bool z80::OnBoundary(bool)
{
    return true;
}

void z80::Run()
{
    for (;;)
    {
        // The only atomic the loop reads: interrupt requests and the host's two bits share it.
        if (const int32_t request = IntRequest.load(std::memory_order_relaxed)) [[unlikely]]
        {
            if (request & INT_STOP_REQUEST)
                return;
            if (const int32_t interrupt = request & ~INT_BOUNDARY_HOOK)
                AcceptInterrupt(interrupt);
            if (request & INT_BOUNDARY_HOOK)
            {
                // A hook that ended a HALT wait has had its say for this boundary.
                if (m_bLeftHaltWait)
                {
                    m_bLeftHaltWait = false;
                    return;
                }
                if (!OnBoundary(false))
                    return;
            }
        }
        if (m_pTraceSink) [[unlikely]]
        {
            TraceSink(PC);
            TraceInstruction(PC);
        }
        const uint8_t opcode = ReadByte(PC++, BUS_FETCH);
        TStates += static_cast<uint32_t>((this->*s_mainTable[opcode])());
        ++R;
        if (!Running) [[unlikely]]
            return;
    }
}

void z80::TraceSink(uint16_t pc)
{
    if (m_pTraceSink)
        m_pTraceSink->Address(pc);
}

uint8_t z80::ReadForTrace(void* cpu, uint16_t address)
{
    return static_cast<z80*>(cpu)->ReadByte(address, BUS_READ);
}

int z80::TraceInstruction(uint16_t pc)
{
    if (m_pTraceSink)
        return FormatTraceInstruction(pc, ReadForTrace, this, *m_pTraceSink);
    CDiscardingTraceSink discard;
    return FormatTraceWith(
        pc, [this](uint16_t address) { return ReadByte(address, BUS_READ); }, discard);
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
    R = 0;
    IM = 0;
    IntRequest.fetch_and(INT_BOUNDARY_HOOK, std::memory_order_relaxed);
    IFF = 0;
}

void z80::AcceptInterrupt(int32_t request)
{
    if (request == INT_NMI)
    {
        IFF = static_cast<uint8_t>((IFF & 1) << 1);
        EnterService(0x0066);
    }
    else if (request == INT_MASKABLE && IFF == 3)
    {
        IFF = 0;
        if (IM == 1)
        {
            EnterService(0x0038);
        }
        // Modes 0 and 2 would take an instruction or a vector from the interrupting device; the core
        // has no such path, so the request only clears IFF and stays pending.
    }
}

// Pushes PC and jumps to the service routine. The request is cleared between the two writes, keeping the
// host's bits, which another thread may have raised meanwhile.
void z80::EnterService(uint16_t address)
{
    --SP;
    WriteByte(SP, static_cast<uint8_t>(PC >> 8), BUS_WRITE);
    IntRequest.fetch_and(INT_STOP_REQUEST | INT_BOUNDARY_HOOK, std::memory_order_relaxed);
    --SP;
    WriteByte(SP, static_cast<uint8_t>(PC), BUS_WRITE);
    PC = address;
}

int32_t z80::HALT()
{
    // PC already points past the HALT opcode. The wait is a busy loop without bus reads.
    for (;;)
    {
        if (const int32_t request = IntRequest.load(std::memory_order_relaxed))
        {
            if (request & ~INT_BOUNDARY_HOOK)
            {
                // A host stop leaves the wait without halting being over: point back at the HALT so
                // that it is executed again when the host lets the processor run.
                if (request & INT_STOP_REQUEST)
                    --PC;
                return 0;
            }
            if (!OnBoundary(true))
            {
                --PC;
                m_bLeftHaltWait = true;
                return 0;
            }
        }
        OnHalt(PC);
        ++R;
    }
}

int32_t z80::NOP()
{
    return 4;
}

int32_t z80::InvalidOpcode()
{
    StopCode = STOP_INVALID;
    Running = 0;
    return 0;
}

int32_t z80::InvalidIndexed(int8_t)
{
    StopCode = STOP_INVALID_INDEXED;
    Running = 0;
    return 0;
}

void z80::Push(uint16_t value)
{
    --SP;
    WriteByte(SP, static_cast<uint8_t>(value >> 8), BUS_WRITE);
    --SP;
    WriteByte(SP, static_cast<uint8_t>(value), BUS_WRITE);
}

uint16_t z80::Pop()
{
    const uint8_t low = ReadByte(SP++, BUS_READ);
    const uint8_t high = ReadByte(SP++, BUS_READ);
    return static_cast<uint16_t>((high << 8) | low);
}

int32_t z80::PrefixCB()
{
    return (this->*s_cbTable[FetchByte()])();
}

int32_t z80::PrefixDD()
{
    return (this->*s_ddTable[FetchByte()])();
}

int32_t z80::PrefixED()
{
    return (this->*s_edTable[FetchByte()])();
}

int32_t z80::PrefixFD()
{
    return (this->*s_fdTable[FetchByte()])();
}
