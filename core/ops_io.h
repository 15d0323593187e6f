// Main-table handlers for the ports and processor control: IN A,(n), OUT (n),A, DI, EI and HALT.
#pragma once

#include "core/z80_registers.h"

// Reference -------------------------------------------------------------------------------------------------
//
//   IN A,(n)    DB n     11    the port is n alone       OUT (n),A   D3 n     11
//   DI          F3       4     IFF = 0                   EI          FB       4     IFF = 3
//   HALT        76       0     waits, with R counting each pass, until a request or the host ends it
//   no flags change

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::IN_A_ni(uint16_t& pc)
{
    A = In<M>(pc, FetchByte<M>(pc));
    return 11;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::OUT_ni_A(uint16_t& pc)
{
    Out<M>(pc, FetchByte<M>(pc), A);
    return 11;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::DI(uint16_t&)
{
    IFF = 0;
    return 4;
}

// The loop checks for interrupts before every instruction, so a request pending at EI is taken next.
template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::EI(uint16_t&)
{
    IFF = 3;
    return 4;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::HALT(uint16_t& pc)
{
    // PC already points past the HALT opcode; the wait's calls see it in place, and the hook may change it.
    // The wait is a busy loop without bus reads.
    PC = pc;
    for (;;)
    {
        if (const int32_t request =
                IntRequest.load(std::memory_order_relaxed) & ~(INT_TRACE_SINK | INT_BREAKPOINT_TEST))
        {
            if (request & ~INT_BOUNDARY_HOOK)
            {
                // A host stop or return request, or Running cleared, leaves the wait without halting being over: point back at
                // the HALT so that it is executed again when the host lets the processor run. R counts the
                // HALT once, when it ends, however often the host interrupts its wait.
                if (request & INT_RETURN_BITS)
                    LeaveHaltWait();
                break;
            }
            if (!Bus<M>().OnBoundary(true))
            {
                LeaveHaltWait();
                m_bLeftHaltWait = true;
                break;
            }
        }
        Bus<M>().OnHalt(PC);
        ++R;
    }
    pc = PC;
    return 0;
}
