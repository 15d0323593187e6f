// Main-table handlers for the ports and processor control: IN A,(n), OUT (n),A, DI and EI (HALT, which
// waits in the loop's own terms, lives with the loop in z80.cpp).
#pragma once

#include "core/z80_registers.h"

// Reference -------------------------------------------------------------------------------------------------
//
//   IN A,(n)    DB n     11    the port is n alone       OUT (n),A   D3 n     11
//   DI          F3       4     IFF = 0                   EI          FB       4     IFF = 3
//   no flags change

inline int32_t z80::IN_A_ni()
{
    A = InPort(FetchByte());
    return 11;
}

inline int32_t z80::OUT_ni_A()
{
    OutPort(FetchByte(), A);
    return 11;
}

inline int32_t z80::DI()
{
    IFF = 0;
    return 4;
}

// The loop checks for interrupts before every instruction, so a request pending at EI is taken next.
inline int32_t z80::EI()
{
    IFF = 3;
    return 4;
}
