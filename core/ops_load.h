// Main-table handlers that move data, use the stack, jump, call, return and reach the ports.
#pragma once

#include <utility>

#include "core/z80_registers.h"

// 8-bit loads ---------------------------------------------------------------------------------------------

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

// Jumps, calls and returns: a path not taken reads no operand byte -------------------------------------------

inline int32_t z80::JP_nn()
{
    PC = FetchWord();
    return 10;
}

template <int cc> int32_t z80::JP_cc_nn()
{
    if (Condition<cc>())
        PC = FetchWord();
    else
        PC = static_cast<uint16_t>(PC + 2);
    return 10;
}

inline int32_t z80::JP_HLi()
{
    PC = HL();
    return 4;
}

inline int32_t z80::JR_e()
{
    const int8_t e = static_cast<int8_t>(FetchByte());
    PC = static_cast<uint16_t>(PC + e);
    return 12;
}

template <int cc> int32_t z80::JR_cc_e()
{
    if (Condition<cc>())
        return JR_e();
    ++PC;
    return 7;
}

// B is decremented before the test, so B = 1 falls through and B = 0 loops 256 times.
inline int32_t z80::DJNZ_e()
{
    if (--B != 0)
        return JR_e() + 1;
    ++PC;
    return 8;
}

inline int32_t z80::CALL_nn()
{
    const uint16_t nn = FetchWord();
    Push(PC);
    PC = nn;
    return 17;
}

template <int cc> int32_t z80::CALL_cc_nn()
{
    if (Condition<cc>())
        return CALL_nn();
    PC = static_cast<uint16_t>(PC + 2);
    return 10;
}

inline int32_t z80::RET()
{
    PC = Pop();
    return 10;
}

template <int cc> int32_t z80::RET_cc()
{
    if (Condition<cc>())
    {
        PC = Pop();
        return 11;
    }
    return 5;
}

template <int p> int32_t z80::RST_p()
{
    Push(PC);
    PC = static_cast<uint16_t>(p * 8);
    return 11;
}

// I/O and processor control ------------------------------------------------------------------------------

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
