// CB-table handlers: rotates and shifts, BIT, RES and SET on the registers and on the byte at (HL).
#pragma once

#include "core/alu.h"
#include "core/z80_registers.h"

template <int op, int r> int32_t z80::SHIFT_r()
{
    uint8_t& reg = Reg<r>();
    const uint8_t v = reg;
    reg = ShiftValue(op, v, F);
    F = ShiftFlags(op, v, reg, F);
    return 8;
}

// The carry comes from the byte as first read; S, Z and P/V from the byte read back after the write, so on
// read-only memory they describe the unchanged byte.
template <int op> int32_t z80::SHIFT_HLi()
{
    const uint16_t address = HL();
    const uint8_t v = ReadByte(address, BUS_READ);
    WriteByte(address, ShiftValue(op, v, F), BUS_WRITE);
    F = ShiftFlags(op, v, ReadByte(address, BUS_READ), F);
    return 15;
}

template <int b, int r> int32_t z80::BIT_b_r()
{
    F = BitFlags(b, Reg<r>(), F);
    return 8;
}

template <int b> int32_t z80::BIT_b_HLi()
{
    F = BitFlags(b, ReadByte(HL(), BUS_READ), F);
    return 12;
}

template <int b, int r> int32_t z80::RES_b_r()
{
    Reg<r>() &= static_cast<uint8_t>(~(1u << b));
    return 8;
}

template <int b> int32_t z80::RES_b_HLi()
{
    const uint16_t address = HL();
    WriteByte(address, static_cast<uint8_t>(ReadByte(address, BUS_READ) & ~(1u << b)), BUS_WRITE);
    return 15;
}

template <int b, int r> int32_t z80::SET_b_r()
{
    Reg<r>() |= static_cast<uint8_t>(1u << b);
    return 8;
}

template <int b> int32_t z80::SET_b_HLi()
{
    const uint16_t address = HL();
    WriteByte(address, static_cast<uint8_t>(ReadByte(address, BUS_READ) | (1u << b)), BUS_WRITE);
    return 15;
}
