// ED-table handlers: port I/O through C, 16-bit arithmetic with carry, NEG, interrupt returns and modes,
// I and R, RRD and RLD, 16-bit direct loads and the block instructions.
#pragma once

#include "core/alu.h"
#include "core/z80_registers.h"

// Port input and output: only C reaches the port, B never does -------------------------------------------

template <int r> int32_t z80::IN_r_Ci()
{
    const uint8_t value = InPort(C);
    Reg<r>() = value;
    F = SzpKeepCarryFlags(value, F);
    return 12;
}

template <int r> int32_t z80::OUT_Ci_r()
{
    OutPort(C, Reg<r>());
    return 12;
}

// 16-bit arithmetic with carry ------------------------------------------------------------------------------

template <int p> int32_t z80::ADC_HL_rr()
{
    const AluResult16 r = AluAdc16(HL(), Pair<p>(), F);
    SetPair<2>(r.value);
    F = r.flags;
    return 15;
}

template <int p> int32_t z80::SBC_HL_rr()
{
    const AluResult16 r = AluSbc16(HL(), Pair<p>(), F);
    SetPair<2>(r.value);
    F = r.flags;
    return 15;
}

inline int32_t z80::NEG()
{
    const AluResult8 r = AluNeg(A, F);
    A = r.value;
    F = r.flags;
    return 8;
}

// Interrupt returns and modes ------------------------------------------------------------------------------

// RETN copies IFF2 back into IFF1, undoing what accepting a non-maskable request did.
inline int32_t z80::RETN()
{
    PC = Pop();
    if (IFF & 2)
        IFF |= 1;
    return 14;
}

inline int32_t z80::RETI()
{
    PC = Pop();
    return 14;
}

template <int mode> int32_t z80::IM_n()
{
    IM = mode;
    return 8;
}

// I and R: R counts instructions; the loop adds 1 after this one, so LD A,R sees the count so far ------------

inline int32_t z80::LD_I_A()
{
    I = A;
    return 9;
}

inline int32_t z80::LD_R_A()
{
    R = A;
    return 9;
}

inline int32_t z80::LD_A_I()
{
    A = I;
    F = LoadIrFlags(A, IFF, F);
    return 9;
}

inline int32_t z80::LD_A_R()
{
    A = static_cast<uint8_t>(R);
    F = LoadIrFlags(A, IFF, F);
    return 9;
}

// Nibble rotates between A and the byte at (HL) ------------------------------------------------------------

inline int32_t z80::RRD()
{
    const uint16_t address = HL();
    const uint8_t m = ReadByte(address, BUS_READ);
    WriteByte(address, static_cast<uint8_t>(((A & 0x0F) << 4) | (m >> 4)), BUS_WRITE);
    A = static_cast<uint8_t>((A & 0xF0) | (m & 0x0F));
    F = SzpKeepCarryFlags(A, F);
    return 18;
}

inline int32_t z80::RLD()
{
    const uint16_t address = HL();
    const uint8_t m = ReadByte(address, BUS_READ);
    WriteByte(address, static_cast<uint8_t>((m << 4) | (A & 0x0F)), BUS_WRITE);
    A = static_cast<uint8_t>((A & 0xF0) | (m >> 4));
    F = SzpKeepCarryFlags(A, F);
    return 18;
}

// 16-bit direct loads: low byte at nn, high byte at nn + 1 -------------------------------------------------

template <int p> int32_t z80::LD_nni_rr()
{
    const uint16_t nn = FetchWord();
    const uint16_t value = Pair<p>();
    WriteByte(nn, static_cast<uint8_t>(value), BUS_WRITE);
    WriteByte(static_cast<uint16_t>(nn + 1), static_cast<uint8_t>(value >> 8), BUS_WRITE);
    return 20;
}

template <int p> int32_t z80::LD_rr_nni()
{
    const uint16_t nn = FetchWord();
    const uint8_t low = ReadByte(nn, BUS_READ);
    const uint8_t high = ReadByte(static_cast<uint16_t>(nn + 1), BUS_READ);
    SetPair<p>(static_cast<uint16_t>((high << 8) | low));
    return 20;
}

// Block instructions. step is +1 for LDI, CPI, INI, OUTI and their repeats, -1 for the D forms. ---------------

template <int step> int32_t z80::LDI_LDD()
{
    const uint16_t hl = HL(), de = Pair<1>();
    WriteByte(de, ReadByte(hl, BUS_READ), BUS_WRITE);
    SetPair<2>(static_cast<uint16_t>(hl + step));
    SetPair<1>(static_cast<uint16_t>(de + step));
    const uint16_t bc = static_cast<uint16_t>(Pair<0>() - 1);
    SetPair<0>(bc);
    F = BlockLoadFlags(bc, F);
    return 16;
}

template <int step> int32_t z80::CPI_CPD()
{
    const uint16_t hl = HL();
    const uint8_t m = ReadByte(hl, BUS_READ);
    SetPair<2>(static_cast<uint16_t>(hl + step));
    const uint16_t bc = static_cast<uint16_t>(Pair<0>() - 1);
    SetPair<0>(bc);
    F = BlockCompareFlags(A, m, bc, F);
    return 16;
}

template <int step> int32_t z80::INI_IND()
{
    const uint16_t hl = HL();
    WriteByte(hl, InPort(C), BUS_WRITE);
    SetPair<2>(static_cast<uint16_t>(hl + step));
    --B;
    F = BlockIoFlags(B, F);
    return 16;
}

template <int step> int32_t z80::OUTI_OUTD()
{
    const uint16_t hl = HL();
    OutPort(C, ReadByte(hl, BUS_READ));
    SetPair<2>(static_cast<uint16_t>(hl + step));
    --B;
    F = BlockIoFlags(B, F);
    return 16;
}

// The repeating forms run every iteration inside one call: no interrupt, no trace line and one R count
// for the whole repetition. The counter is tested after the transfer, so a start value of 0 runs 65536
// (BC) or 256 (B) times. Each iteration costs 21 T-states, the last one 16.

template <int step> int32_t z80::LDIR_LDDR()
{
    uint16_t hl = HL(), de = Pair<1>(), bc = Pair<0>();
    uint32_t n = 0;
    do
    {
        WriteByte(de, ReadByte(hl, BUS_READ), BUS_WRITE);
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

template <int step> int32_t z80::CPIR_CPDR()
{
    uint16_t hl = HL(), bc = Pair<0>();
    uint32_t n = 0;
    uint8_t m;
    do
    {
        m = ReadByte(hl, BUS_READ);
        hl = static_cast<uint16_t>(hl + step);
        --bc;
        ++n;
    } while (bc != 0 && m != A);
    SetPair<2>(hl);
    SetPair<0>(bc);
    F = BlockCompareRepeatFlags(A, m, bc, F);
    return static_cast<int32_t>(21 * n - 5);
}

template <int step> int32_t z80::INIR_INDR()
{
    uint16_t hl = HL();
    uint32_t n = 0;
    do
    {
        WriteByte(hl, InPort(C), BUS_WRITE);
        hl = static_cast<uint16_t>(hl + step);
        --B;
        ++n;
    } while (B != 0);
    SetPair<2>(hl);
    F = BlockIoFlags(B, F);
    return static_cast<int32_t>(21 * n - 5);
}

template <int step> int32_t z80::OTIR_OTDR()
{
    uint16_t hl = HL();
    uint32_t n = 0;
    do
    {
        OutPort(C, ReadByte(hl, BUS_READ));
        hl = static_cast<uint16_t>(hl + step);
        --B;
        ++n;
    } while (B != 0);
    SetPair<2>(hl);
    F = BlockIoFlags(B, F);
    return static_cast<int32_t>(21 * n - 5);
}
