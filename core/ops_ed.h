// ED-table handlers: port I/O through C, 16-bit arithmetic with carry, NEG, interrupt returns and modes,
// I and R, RRD and RLD, 16-bit direct loads and the block instructions.
#pragma once

#include "core/alu.h"
#include "core/host_alu.h"
#include "core/z80_registers.h"

// Port input and output: only C reaches the port, B never does -------------------------------------------

template <class M, int r> VEK_Z80_ALWAYS_INLINE int32_t z80::IN_r_Ci(uint16_t& pc)
{
    const uint8_t value = In<M>(pc, C);
    Reg<r>() = value;
    F = SzpKeepCarryFlags(value, F);
    return 12;
}

template <class M, int r> VEK_Z80_ALWAYS_INLINE int32_t z80::OUT_Ci_r(uint16_t& pc)
{
    Out<M>(pc, C, Reg<r>());
    return 12;
}

// 16-bit arithmetic with carry ------------------------------------------------------------------------------

// ADC HL,s or SBC HL,s: by the host's own where it has them (host_alu.h).
template <bool subtract> VEK_Z80_ALWAYS_INLINE void z80::CarryArithmeticOnHL(uint16_t s)
{
#if VEK_Z80_HOST_ALU
    uint16_t hl = HL();
    HostCarryArithmetic16<subtract>(hl, s, F);
    SetPair<2>(hl);
#else
    const AluResult16 r = subtract ? AluSbc16(HL(), s, F & FLAG_C) : AluAdc16(HL(), s, F & FLAG_C);
    SetPair<2>(r.value);
    MergeFlags<FLAGS_UNCOMPUTED>(r.flags);
#endif
}

template <class M, int p> VEK_Z80_ALWAYS_INLINE int32_t z80::ADC_HL_rr(uint16_t&)
{
    CarryArithmeticOnHL<false>(Pair<p>());
    return 15;
}

template <class M, int p> VEK_Z80_ALWAYS_INLINE int32_t z80::SBC_HL_rr(uint16_t&)
{
    CarryArithmeticOnHL<true>(Pair<p>());
    return 15;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::NEG(uint16_t&)
{
    const AluResult8 r = AluNeg(A, 0);
    A = r.value;
    MergeFlags<FLAGS_UNCOMPUTED>(r.flags);
    return 8;
}

// Interrupt returns and modes ------------------------------------------------------------------------------

// RETN copies IFF2 back into IFF1, undoing what accepting a non-maskable request did.
template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::RETN(uint16_t& pc)
{
    pc = Pop<M>();
    if (IFF & 2)
        IFF |= 1;
    return 14;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::RETI(uint16_t& pc)
{
    pc = Pop<M>();
    return 14;
}

template <class M, int mode> VEK_Z80_ALWAYS_INLINE int32_t z80::IM_n(uint16_t&)
{
    IM = mode;
    return 8;
}

// I and R: R counts instructions; the loop adds 1 after this one, so LD A,R sees the count so far ------------

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_I_A(uint16_t&)
{
    I = A;
    return 9;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_R_A(uint16_t&)
{
    LoadR(A);
    return 9;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_A_I(uint16_t&)
{
    A = I;
    F = LoadIrFlags(A, IFF, F);
    return 9;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_A_R(uint16_t&)
{
    A = static_cast<uint8_t>(R);
    F = LoadIrFlags(A, IFF, F);
    return 9;
}

// Nibble rotates between A and the byte at (HL) ------------------------------------------------------------

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::RRD(uint16_t&)
{
    const uint16_t address = HL();
    const uint8_t m = Read<M>(address);
    Write<M>(address, static_cast<uint8_t>(((A & 0x0F) << 4) | (m >> 4)));
    A = static_cast<uint8_t>((A & 0xF0) | (m & 0x0F));
    F = SzpKeepCarryFlags(A, F);
    return 18;
}

template <class M> VEK_Z80_ALWAYS_INLINE int32_t z80::RLD(uint16_t&)
{
    const uint16_t address = HL();
    const uint8_t m = Read<M>(address);
    Write<M>(address, static_cast<uint8_t>((m << 4) | (A & 0x0F)));
    A = static_cast<uint8_t>((A & 0xF0) | (m >> 4));
    F = SzpKeepCarryFlags(A, F);
    return 18;
}

// 16-bit direct loads: low byte at nn, high byte at nn + 1 -------------------------------------------------

template <class M, int p> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_nni_rr(uint16_t& pc)
{
    const uint16_t nn = FetchWord<M>(pc);
    const uint16_t value = Pair<p>();
    Write<M>(nn, static_cast<uint8_t>(value));
    Write<M>(static_cast<uint16_t>(nn + 1), static_cast<uint8_t>(value >> 8));
    return 20;
}

template <class M, int p> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_rr_nni(uint16_t& pc)
{
    const uint16_t nn = FetchWord<M>(pc);
    SetPair<p>(ReadPair<M>(nn));
    return 20;
}

// Block instructions. step is +1 for LDI, CPI, INI, OUTI and their repeats, -1 for the D forms. ---------------

template <class M, int step> VEK_Z80_ALWAYS_INLINE int32_t z80::LDI_LDD(uint16_t&)
{
    const uint16_t hl = HL(), de = Pair<1>();
    Write<M>(de, Read<M>(hl));
    SetPair<2>(static_cast<uint16_t>(hl + step));
    SetPair<1>(static_cast<uint16_t>(de + step));
    const uint16_t bc = static_cast<uint16_t>(Pair<0>() - 1);
    SetPair<0>(bc);
    F = BlockLoadFlags(bc, F);
    return 16;
}

template <class M, int step> VEK_Z80_ALWAYS_INLINE int32_t z80::CPI_CPD(uint16_t&)
{
    const uint16_t hl = HL();
    const uint8_t m = Read<M>(hl);
    SetPair<2>(static_cast<uint16_t>(hl + step));
    const uint16_t bc = static_cast<uint16_t>(Pair<0>() - 1);
    SetPair<0>(bc);
    F = BlockCompareFlags(A, m, bc, F);
    return 16;
}

template <class M, int step> VEK_Z80_ALWAYS_INLINE int32_t z80::INI_IND(uint16_t& pc)
{
    const uint16_t hl = HL();
    Write<M>(hl, In<M>(pc, C));
    SetPair<2>(static_cast<uint16_t>(hl + step));
    --B;
    F = BlockIoFlags(B, F);
    return 16;
}

template <class M, int step> VEK_Z80_ALWAYS_INLINE int32_t z80::OUTI_OUTD(uint16_t& pc)
{
    const uint16_t hl = HL();
    Out<M>(pc, C, Read<M>(hl));
    SetPair<2>(static_cast<uint16_t>(hl + step));
    --B;
    F = BlockIoFlags(B, F);
    return 16;
}

// The repeating forms run every iteration inside one call: no interrupt, no trace line and one R count
// for the whole repetition. The counter is tested after the transfer, so a start value of 0 runs 65536
// (BC) or 256 (B) times. Each iteration costs 21 T-states, the last one 16.

template <class M, int step> VEK_Z80_ALWAYS_INLINE int32_t z80::LDIR_LDDR(uint16_t&)
{
    uint16_t hl = HL(), de = Pair<1>(), bc = Pair<0>();
    uint32_t n = 0;
    do
    {
        Write<M>(de, Read<M>(hl));
        hl = static_cast<uint16_t>(hl + step);
        de = static_cast<uint16_t>(de + step);
        --bc;
        ++n;
    } while (bc != 0);
    SetPair<2>(hl);
    SetPair<1>(de);
    SetPair<0>(bc);
    F = BlockLoadFlags(bc, F);
    return static_cast<int32_t>(21 * n - 5);
}

template <class M, int step> VEK_Z80_ALWAYS_INLINE int32_t z80::CPIR_CPDR(uint16_t&)
{
    uint16_t hl = HL(), bc = Pair<0>();
    uint32_t n = 0;
    uint8_t m;
    do
    {
        m = Read<M>(hl);
        hl = static_cast<uint16_t>(hl + step);
        --bc;
        ++n;
    } while (bc != 0 && m != A);
    SetPair<2>(hl);
    SetPair<0>(bc);
    F = BlockCompareRepeatFlags(A, m, bc, F);
    return static_cast<int32_t>(21 * n - 5);
}

template <class M, int step> VEK_Z80_ALWAYS_INLINE int32_t z80::INIR_INDR(uint16_t& pc)
{
    uint16_t hl = HL();
    uint32_t n = 0;
    do
    {
        Write<M>(hl, In<M>(pc, C));
        hl = static_cast<uint16_t>(hl + step);
        --B;
        ++n;
    } while (B != 0);
    SetPair<2>(hl);
    F = BlockIoFlags(B, F);
    return static_cast<int32_t>(21 * n - 5);
}

template <class M, int step> VEK_Z80_ALWAYS_INLINE int32_t z80::OTIR_OTDR(uint16_t& pc)
{
    uint16_t hl = HL();
    uint32_t n = 0;
    do
    {
        Out<M>(pc, C, Read<M>(hl));
        hl = static_cast<uint16_t>(hl + step);
        --B;
        ++n;
    } while (B != 0);
    SetPair<2>(hl);
    F = BlockIoFlags(B, F);
    return static_cast<int32_t>(21 * n - 5);
}
