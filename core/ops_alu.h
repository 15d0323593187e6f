// Main-table handlers that compute: 8-bit arithmetic and logic, INC and DEC, 16-bit arithmetic, rotates
// of A, DAA, CPL and the carry instructions.
#pragma once

#include "core/alu.h"
#include "core/z80_registers.h"

// 8-bit arithmetic and logic on A; CP keeps A ---------------------------------------------------------------

template <int op, int s> int32_t z80::ALU_A_r()
{
    const AluResult8 r = Alu8(op, A, Reg<s>(), F);
    A = r.value;
    F = r.flags;
    return 4;
}

template <int op> int32_t z80::ALU_A_HLi()
{
    const AluResult8 r = Alu8(op, A, ReadByte(HL(), BUS_READ), F);
    A = r.value;
    F = r.flags;
    return 7;
}

template <int op> int32_t z80::ALU_A_n()
{
    const AluResult8 r = Alu8(op, A, FetchByte(), F);
    A = r.value;
    F = r.flags;
    return 7;
}

// 8-bit increment and decrement --------------------------------------------------------------------------

template <int r> int32_t z80::INC_r()
{
    const AluResult8 res = AluInc(Reg<r>(), F);
    Reg<r>() = res.value;
    F = res.flags;
    return 4;
}

template <int r> int32_t z80::DEC_r()
{
    const AluResult8 res = AluDec(Reg<r>(), F);
    Reg<r>() = res.value;
    F = res.flags;
    return 4;
}

// INC (HL) and DEC (HL) work on memory: H comes from the first read, the byte is read again and written,
// and S, Z and P/V come from reads after the write. On read-only memory they describe the unchanged byte.
inline int32_t z80::INC_HLi()
{
    const uint16_t address = HL();
    const uint8_t before = ReadByte(address, BUS_READ);
    WriteByte(address, static_cast<uint8_t>(ReadByte(address, BUS_READ) + 1), BUS_WRITE);
    const uint8_t pv = ReadByte(address, BUS_READ);
    const uint8_t s = ReadByte(address, BUS_READ);
    const uint8_t z = ReadByte(address, BUS_READ);
    F = IncReadBackFlags(before, pv, s, z, F);
    return 11;
}

inline int32_t z80::DEC_HLi()
{
    const uint16_t address = HL();
    const uint8_t before = ReadByte(address, BUS_READ);
    WriteByte(address, static_cast<uint8_t>(ReadByte(address, BUS_READ) - 1), BUS_WRITE);
    const uint8_t pv = ReadByte(address, BUS_READ);
    const uint8_t s = ReadByte(address, BUS_READ);
    const uint8_t z = ReadByte(address, BUS_READ);
    F = DecReadBackFlags(before, pv, s, z, F);
    return 11;
}

// 16-bit arithmetic --------------------------------------------------------------------------------------

template <int p> int32_t z80::INC_rr()
{
    SetPair<p>(static_cast<uint16_t>(Pair<p>() + 1));
    return 6;
}

template <int p> int32_t z80::DEC_rr()
{
    SetPair<p>(static_cast<uint16_t>(Pair<p>() - 1));
    return 6;
}

template <int p> int32_t z80::ADD_HL_rr()
{
    const AluResult16 r = AluAdd16(HL(), Pair<p>(), F);
    SetPair<2>(r.value);
    F = r.flags;
    return 11;
}

// Rotates of A: S, Z and P/V kept, H and N cleared ---------------------------------------------------------

template <int op> int32_t z80::ROTATE_A()
{
    const AluResult8 r = AluRotateA(op, A, F);
    A = r.value;
    F = r.flags;
    return 4;
}

// Decimal adjust, complement and carry --------------------------------------------------------------------

inline int32_t z80::DAA()
{
    const AluResult8 r = AluDaa(A, F);
    A = r.value;
    F = r.flags;
    return 4;
}

inline int32_t z80::CPL()
{
    A = static_cast<uint8_t>(~A);
    F = CplFlags(F);
    return 4;
}

inline int32_t z80::SCF()
{
    F = ScfFlags(F);
    return 4;
}

inline int32_t z80::CCF()
{
    F = CcfFlags(F);
    return 4;
}
