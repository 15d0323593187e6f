// Main-table handlers that compute: 8-bit arithmetic and logic, INC and DEC, 16-bit arithmetic, rotates
// of A, DAA, CPL and the carry instructions.
#pragma once

#include "core/alu.h"
#include "core/host_alu.h"
#include "core/z80_registers.h"

// 8-bit arithmetic and logic on A; CP keeps A ---------------------------------------------------------------

// One of the eight operations on A and s: ADC and SBC by the host's own where it has them (host_alu.h).
template <int op> VEK_Z80_ALWAYS_INLINE void z80::AluOnA(uint8_t s)
{
#if VEK_Z80_HOST_ALU
    if constexpr (op == ALU_ADC || op == ALU_SBC)
    {
        HostCarryArithmetic8<op == ALU_SBC>(A, s, F);
        return;
    }
#endif
    const AluResult8 r = Alu8(op, A, s, F & FLAG_C);
    A = r.value;
    MergeFlags<FLAGS_UNCOMPUTED>(r.flags);
}

template <class M, int op, int s> VEK_Z80_ALWAYS_INLINE int32_t z80::ALU_A_r(uint16_t&)
{
    AluOnA<op>(Reg<s>());
    return 4;
}

template <class M, int op> VEK_Z80_ALWAYS_INLINE int32_t z80::ALU_A_HLi(uint16_t&)
{
    AluOnA<op>(Read<M>(HL()));
    return 7;
}

template <class M, int op> VEK_Z80_ALWAYS_INLINE int32_t z80::ALU_A_n(uint16_t& pc)
{
    AluOnA<op>(FetchByte<M>(pc));
    return 7;
}

// 8-bit increment and decrement --------------------------------------------------------------------------

template <class M, int r> VEK_Z80_ALWAYS_INLINE int32_t z80::INC_r(uint16_t&)
{
    const AluResult8 res = AluInc(Reg<r>(), 0);
    Reg<r>() = res.value;
    MergeFlags<KEEP_C>(res.flags);
    return 4;
}

template <class M, int r> VEK_Z80_ALWAYS_INLINE int32_t z80::DEC_r(uint16_t&)
{
    const AluResult8 res = AluDec(Reg<r>(), 0);
    Reg<r>() = res.value;
    MergeFlags<KEEP_C>(res.flags);
    return 4;
}

// INC (HL) and DEC (HL) work on memory: H comes from the first read, the byte is read again and written,
// and S, Z and P/V come from reads after the write. On read-only memory they describe the unchanged byte.
template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::INC_HLi(uint16_t&)
{
    const uint16_t address = HL();
    const uint8_t before = Read<M>(address);
    Write<M>(address, static_cast<uint8_t>(Read<M>(address) + 1));
    const uint8_t pv = Read<M>(address);
    const uint8_t s = Read<M>(address);
    const uint8_t z = Read<M>(address);
    F = IncReadBackFlags(before, pv, s, z, F);
    return 11;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::DEC_HLi(uint16_t&)
{
    const uint16_t address = HL();
    const uint8_t before = Read<M>(address);
    Write<M>(address, static_cast<uint8_t>(Read<M>(address) - 1));
    const uint8_t pv = Read<M>(address);
    const uint8_t s = Read<M>(address);
    const uint8_t z = Read<M>(address);
    F = DecReadBackFlags(before, pv, s, z, F);
    return 11;
}

// 16-bit arithmetic --------------------------------------------------------------------------------------

template <class M, int p> VEK_Z80_ALWAYS_INLINE int32_t z80::INC_rr(uint16_t&)
{
    SetPair<p>(static_cast<uint16_t>(Pair<p>() + 1));
    return 6;
}

template <class M, int p> VEK_Z80_ALWAYS_INLINE int32_t z80::DEC_rr(uint16_t&)
{
    SetPair<p>(static_cast<uint16_t>(Pair<p>() - 1));
    return 6;
}

template <class M, int p> VEK_Z80_ALWAYS_INLINE int32_t z80::ADD_HL_rr(uint16_t&)
{
    const AluResult16 r = AluAdd16(HL(), Pair<p>(), 0);
    SetPair<2>(r.value);
    MergeFlags<KEEP_SZPV>(r.flags);
    return 11;
}

// Rotates of A: S, Z and P/V kept, H and N cleared ---------------------------------------------------------

template <class M, int op> VEK_Z80_ALWAYS_INLINE int32_t z80::ROTATE_A(uint16_t&)
{
    const AluResult8 r = AluRotateA(op, A, F & FLAG_C);
    A = r.value;
    MergeFlags<KEEP_SZPV>(r.flags);
    return 4;
}

// Decimal adjust, complement and carry --------------------------------------------------------------------

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::DAA(uint16_t&)
{
    const AluResult8 r = AluDaa(A, F & DAA_INPUT_FLAGS);
    A = r.value;
    MergeFlags<FLAGS_UNCOMPUTED>(r.flags);
    return 4;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::CPL(uint16_t&)
{
    A = static_cast<uint8_t>(~A);
    F = CplFlags(F);
    return 4;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::SCF(uint16_t&)
{
    F = ScfFlags(F);
    return 4;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::CCF(uint16_t&)
{
    F = CcfFlags(F);
    return 4;
}
