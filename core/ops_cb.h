// CB-table handlers: rotates and shifts, BIT, RES and SET on the registers and on the byte at (HL).
#pragma once

#include "core/alu.h"
#include "core/z80_registers.h"

template <class M, int op, int r> VEK_Z80_ALWAYS_INLINE int32_t z80::SHIFT_r(uint16_t&)
{
    uint8_t& reg = Reg<r>();
    const uint8_t v = reg;
    reg = ShiftValue(op, v, F);
    MergeFlags<FLAGS_UNCOMPUTED>(ShiftFlags(op, v, reg, 0));
    return 8;
}

// The carry comes from the byte as first read; S, Z and P/V from the byte read back after the write, so on
// read-only memory they describe the unchanged byte.
template <class M, int op> VEK_Z80_ALWAYS_INLINE int32_t z80::SHIFT_HLi(uint16_t&)
{
    const uint16_t address = HL();
    const uint8_t v = Read<M>(address);
    Write<M>(address, ShiftValue(op, v, F));
    F = ShiftFlags(op, v, Read<M>(address), F);
    return 15;
}

template <class M, int b, int r> VEK_Z80_ALWAYS_INLINE int32_t z80::BIT_b_r(uint16_t&)
{
    MergeFlags<KEEP_C>(BitFlags(b, Reg<r>(), 0));
    return 8;
}

template <class M, int b> VEK_Z80_ALWAYS_INLINE int32_t z80::BIT_b_HLi(uint16_t&)
{
    F = BitFlags(b, Read<M>(HL()), F);
    return 12;
}

template <class M, int b, int r> VEK_Z80_ALWAYS_INLINE int32_t z80::RES_b_r(uint16_t&)
{
    Reg<r>() &= static_cast<uint8_t>(~(1u << b));
    return 8;
}

template <class M, int b> VEK_Z80_ALWAYS_INLINE int32_t z80::RES_b_HLi(uint16_t&)
{
    const uint16_t address = HL();
    Write<M>(address, static_cast<uint8_t>(Read<M>(address) & ~(1u << b)));
    return 15;
}

template <class M, int b, int r> VEK_Z80_ALWAYS_INLINE int32_t z80::SET_b_r(uint16_t&)
{
    Reg<r>() |= static_cast<uint8_t>(1u << b);
    return 8;
}

template <class M, int b> VEK_Z80_ALWAYS_INLINE int32_t z80::SET_b_HLi(uint16_t&)
{
    const uint16_t address = HL();
    Write<M>(address, static_cast<uint8_t>(Read<M>(address) | (1u << b)));
    return 15;
}
