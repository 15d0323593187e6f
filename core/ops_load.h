// Main-table handlers that move data: 8-bit and 16-bit loads, the stack and the exchanges.
#pragma once

#include <utility>

#include "core/z80_registers.h"

// 8-bit loads ---------------------------------------------------------------------------------------------
//
//   LD r,r'     01 rrr r'r'r'    4     LD r,n      00 rrr 110  n     7     no flags change
//   LD r,(HL)   01 rrr 110       7     LD (HL),r   01 110 rrr        7
//   LD (HL),n   36 n             10    LD A,(BC)   0A  LD A,(DE) 1A  7     LD (BC),A 02  LD (DE),A 12  7
//   LD A,(nn)   3A nn            13    LD (nn),A   32 nn             13

template <int d, int s> int32_t z80::LD_r_r()
{
    Reg<d>() = Reg<s>();
    return 4;
}

template <int d> int32_t z80::LD_r_HLi()
{
    Reg<d>() = ReadByte(HL(), BUS_READ);
    return 7;
}

template <int s> int32_t z80::LD_HLi_r()
{
    WriteByte(HL(), Reg<s>(), BUS_WRITE);
    return 7;
}

template <int d> int32_t z80::LD_r_n()
{
    Reg<d>() = FetchByte();
    return 7;
}

inline int32_t z80::LD_HLi_n()
{
    const uint8_t n = FetchByte();
    WriteByte(HL(), n, BUS_WRITE);
    return 10;
}

inline int32_t z80::LD_A_BCi()
{
    A = ReadByte(Pair<0>(), BUS_READ);
    return 7;
}

inline int32_t z80::LD_A_DEi()
{
    A = ReadByte(Pair<1>(), BUS_READ);
    return 7;
}

inline int32_t z80::LD_BCi_A()
{
    WriteByte(Pair<0>(), A, BUS_WRITE);
    return 7;
}

inline int32_t z80::LD_DEi_A()
{
    WriteByte(Pair<1>(), A, BUS_WRITE);
    return 7;
}

inline int32_t z80::LD_A_nni()
{
    A = ReadByte(FetchWord(), BUS_READ);
    return 13;
}

inline int32_t z80::LD_nni_A()
{
    WriteByte(FetchWord(), A, BUS_WRITE);
    return 13;
}

// 16-bit loads and the stack -------------------------------------------------------------------------------
//
//   LD rr,nn    00 rr0 001  nn   10    LD HL,(nn)  2A nn   16    LD (nn),HL  22 nn   16    no flags change
//   LD SP,HL    F9               6     PUSH qq     11 qq0 101   11   POP qq  11 qq0 001   10 (POP AF sets F)

template <int p> int32_t z80::LD_rr_nn()
{
    SetPair<p>(FetchWord());
    return 10;
}

inline int32_t z80::LD_HL_nni()
{
    const uint16_t nn = FetchWord();
    L = ReadByte(nn, BUS_READ);
    H = ReadByte(static_cast<uint16_t>(nn + 1), BUS_READ);
    return 16;
}

inline int32_t z80::LD_nni_HL()
{
    const uint16_t nn = FetchWord();
    WriteByte(nn, L, BUS_WRITE);
    WriteByte(static_cast<uint16_t>(nn + 1), H, BUS_WRITE);
    return 16;
}

inline int32_t z80::LD_SP_HL()
{
    SP = HL();
    return 6;
}

// Pair code 3 is AF here: A is the high byte, the low byte of F the low one.
template <int p> int32_t z80::PUSH_qq()
{
    if constexpr (p == 3)
        Push(static_cast<uint16_t>((A << 8) | (F & 0xFF)));
    else
        Push(Pair<p>());
    return 11;
}

template <int p> int32_t z80::POP_qq()
{
    const uint16_t value = Pop();
    if constexpr (p == 3)
    {
        F = value & 0xFF; // the whole flag word, bits 3 and 5 included
        A = static_cast<uint8_t>(value >> 8);
    }
    else
        SetPair<p>(value);
    return 10;
}

// Exchanges ----------------------------------------------------------------------------------------------
//
//   EX AF,AF'   08    4     EXX   D9    4     EX DE,HL   EB    4     EX (SP),HL   E3    19
//   no flags change, except that EX AF,AF' swaps F with F'

inline int32_t z80::EX_AF_AF()
{
    std::swap(A, A_);
    std::swap(F, F_);
    return 4;
}

inline int32_t z80::EXX()
{
    std::swap(B, B_);
    std::swap(C, C_);
    std::swap(D, D_);
    std::swap(E, E_);
    std::swap(H, H_);
    std::swap(L, L_);
    return 4;
}

inline int32_t z80::EX_DE_HL()
{
    std::swap(D, H);
    std::swap(E, L);
    return 4;
}

inline int32_t z80::EX_SPi_HL()
{
    uint8_t t = ReadByte(SP, BUS_READ);
    WriteByte(SP, L, BUS_WRITE);
    L = t;
    const uint16_t high = static_cast<uint16_t>(SP + 1);
    t = ReadByte(high, BUS_READ);
    WriteByte(high, H, BUS_WRITE);
    H = t;
    return 19;
}
