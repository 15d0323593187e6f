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

template <class M, int d, int s> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_r_r(uint16_t&)
{
    Reg<d>() = Reg<s>();
    return 4;
}

template <class M, int d> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_r_HLi(uint16_t&)
{
    Reg<d>() = Read<M>(HL());
    return 7;
}

template <class M, int s> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_HLi_r(uint16_t&)
{
    Write<M>(HL(), Reg<s>());
    return 7;
}

template <class M, int d> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_r_n(uint16_t& pc)
{
    Reg<d>() = FetchByte<M>(pc);
    return 7;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_HLi_n(uint16_t& pc)
{
    const uint8_t n = FetchByte<M>(pc);
    Write<M>(HL(), n);
    return 10;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_A_BCi(uint16_t&)
{
    A = Read<M>(Pair<0>());
    return 7;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_A_DEi(uint16_t&)
{
    A = Read<M>(Pair<1>());
    return 7;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_BCi_A(uint16_t&)
{
    Write<M>(Pair<0>(), A);
    return 7;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_DEi_A(uint16_t&)
{
    Write<M>(Pair<1>(), A);
    return 7;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_A_nni(uint16_t& pc)
{
    A = Read<M>(FetchWord<M>(pc));
    return 13;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_nni_A(uint16_t& pc)
{
    Write<M>(FetchWord<M>(pc), A);
    return 13;
}

// 16-bit loads and the stack -------------------------------------------------------------------------------
//
//   LD rr,nn    00 rr0 001  nn   10    LD HL,(nn)  2A nn   16    LD (nn),HL  22 nn   16    no flags change
//   LD SP,HL    F9               6     PUSH qq     11 qq0 101   11   POP qq  11 qq0 001   10 (POP AF sets F)

template <class M, int p> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_rr_nn(uint16_t& pc)
{
    SetPair<p>(FetchWord<M>(pc));
    return 10;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_HL_nni(uint16_t& pc)
{
    const uint16_t nn = FetchWord<M>(pc);
    SetPair<2>(ReadPair<M>(nn));
    return 16;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_nni_HL(uint16_t& pc)
{
    const uint16_t nn = FetchWord<M>(pc);
    Write<M>(nn, L);
    Write<M>(static_cast<uint16_t>(nn + 1), H);
    return 16;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_SP_HL(uint16_t&)
{
    SP = HL();
    return 6;
}

// Pair code 3 is AF here: A is the high byte, the low byte of F the low one.
template <class M, int p> VEK_Z80_ALWAYS_INLINE int32_t z80::PUSH_qq(uint16_t&)
{
    if constexpr (p == 3)
        Push<M>(static_cast<uint16_t>((A << 8) | (F & 0xFF)));
    else
        Push<M>(Pair<p>());
    return 11;
}

template <class M, int p> VEK_Z80_ALWAYS_INLINE int32_t z80::POP_qq(uint16_t&)
{
    const uint16_t value = Pop<M>();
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

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::EX_AF_AF(uint16_t&)
{
    std::swap(A, A_);
    std::swap(F, F_);
    return 4;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::EXX(uint16_t&)
{
    std::swap(B, B_);
    std::swap(C, C_);
    std::swap(D, D_);
    std::swap(E, E_);
    std::swap(H, H_);
    std::swap(L, L_);
    return 4;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::EX_DE_HL(uint16_t&)
{
    const uint16_t de = Pair<1>();
    SetPair<1>(HL());
    SetPair<2>(de);
    return 4;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::EX_SPi_HL(uint16_t&)
{
    uint8_t t = Read<M>(SP);
    Write<M>(SP, L);
    L = t;
    const uint16_t high = static_cast<uint16_t>(SP + 1);
    t = Read<M>(high);
    Write<M>(high, H);
    H = t;
    return 19;
}
