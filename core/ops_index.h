// DD/FD-table handlers (IX or IY in place of HL) and the DDCB/FDCB indexed bit instructions.
//
// Every handler is a template on the index register, so the DD table and the FD table hold separate
// instantiations and no handler decides between IX and IY at run time.
#pragma once

#include "core/alu.h"
#include "core/z80_registers.h"

// 16-bit loads and arithmetic --------------------------------------------------------------------------

template <z80::IndexRegister ii> int32_t z80::LD_ii_nn()
{
    this->*ii = FetchWord();
    return 14;
}

template <z80::IndexRegister ii> int32_t z80::LD_nni_ii()
{
    const uint16_t nn = FetchWord();
    WriteByte(nn, static_cast<uint8_t>(this->*ii), BUS_WRITE);
    WriteByte(static_cast<uint16_t>(nn + 1), static_cast<uint8_t>(this->*ii >> 8), BUS_WRITE);
    return 20;
}

template <z80::IndexRegister ii> int32_t z80::LD_ii_nni()
{
    const uint16_t nn = FetchWord();
    const uint8_t low = ReadByte(nn, BUS_READ);
    const uint8_t high = ReadByte(static_cast<uint16_t>(nn + 1), BUS_READ);
    this->*ii = static_cast<uint16_t>((high << 8) | low);
    return 20;
}

template <z80::IndexRegister ii> int32_t z80::INC_ii()
{
    ++(this->*ii);
    return 10;
}

template <z80::IndexRegister ii> int32_t z80::DEC_ii()
{
    --(this->*ii);
    return 10;
}

// Pair code 2 is the index register itself.
template <z80::IndexRegister ii, int p> int32_t z80::ADD_ii_rr()
{
    const uint16_t operand = p == 2 ? this->*ii : Pair<p>();
    const AluResult16 r = AluAdd16(this->*ii, operand, F);
    this->*ii = r.value;
    F = r.flags;
    return 15;
}

// Stack and jumps ----------------------------------------------------------------------------------------

template <z80::IndexRegister ii> int32_t z80::PUSH_ii()
{
    Push(this->*ii);
    return 15;
}

template <z80::IndexRegister ii> int32_t z80::POP_ii()
{
    this->*ii = Pop();
    return 14;
}

// Reads the word at SP high byte first, then writes the index register low byte first.
template <z80::IndexRegister ii> int32_t z80::EX_SPi_ii()
{
    const uint16_t upper = static_cast<uint16_t>(SP + 1);
    const uint8_t high = ReadByte(upper, BUS_READ);
    const uint8_t low = ReadByte(SP, BUS_READ);
    WriteByte(SP, static_cast<uint8_t>(this->*ii), BUS_WRITE);
    WriteByte(upper, static_cast<uint8_t>(this->*ii >> 8), BUS_WRITE);
    this->*ii = static_cast<uint16_t>((high << 8) | low);
    return 23;
}

template <z80::IndexRegister ii> int32_t z80::JP_iii()
{
    PC = this->*ii;
    return 8;
}

template <z80::IndexRegister ii> int32_t z80::LD_SP_ii()
{
    SP = this->*ii;
    return 10;
}

// The byte at (ii+d) -------------------------------------------------------------------------------------

template <z80::IndexRegister ii, int r> int32_t z80::LD_r_iid()
{
    const int8_t d = static_cast<int8_t>(FetchByte());
    Reg<r>() = ReadByte(IndexedAddress<ii>(d), BUS_READ);
    return 19;
}

template <z80::IndexRegister ii, int r> int32_t z80::LD_iid_r()
{
    const int8_t d = static_cast<int8_t>(FetchByte());
    WriteByte(IndexedAddress<ii>(d), Reg<r>(), BUS_WRITE);
    return 19;
}

// The displacement comes before the immediate byte.
template <z80::IndexRegister ii> int32_t z80::LD_iid_n()
{
    const int8_t d = static_cast<int8_t>(FetchByte());
    const uint8_t n = FetchByte();
    WriteByte(IndexedAddress<ii>(d), n, BUS_WRITE);
    return 19;
}

template <z80::IndexRegister ii, int op> int32_t z80::ALU_A_iid()
{
    const int8_t d = static_cast<int8_t>(FetchByte());
    const AluResult8 r = Alu8(op, A, ReadByte(IndexedAddress<ii>(d), BUS_READ), F);
    A = r.value;
    F = r.flags;
    return 19;
}

// As INC (HL): H from the byte read, S, Z and P/V from the byte read back after the write.
template <z80::IndexRegister ii> int32_t z80::INC_iid()
{
    const uint16_t address = IndexedAddress<ii>(static_cast<int8_t>(FetchByte()));
    const uint8_t m = ReadByte(address, BUS_READ);
    WriteByte(address, static_cast<uint8_t>(m + 1), BUS_WRITE);
    const uint8_t shown = ReadByte(address, BUS_READ);
    F = IncReadBackFlags(m, shown, shown, shown, F);
    return 23;
}

template <z80::IndexRegister ii> int32_t z80::DEC_iid()
{
    const uint16_t address = IndexedAddress<ii>(static_cast<int8_t>(FetchByte()));
    const uint8_t m = ReadByte(address, BUS_READ);
    WriteByte(address, static_cast<uint8_t>(m - 1), BUS_WRITE);
    const uint8_t shown = ReadByte(address, BUS_READ);
    F = DecReadBackFlags(m, shown, shown, shown, F);
    return 23;
}

// DD CB d op and FD CB d op: the displacement comes before the final opcode byte.
template <z80::IndexRegister ii> int32_t z80::PrefixIndexCB()
{
    const int8_t d = static_cast<int8_t>(FetchByte());
    const uint8_t op = FetchByte();
    if constexpr (ii == &z80::IX)
        return (this->*s_ddcbTable[op])(d);
    else
        return (this->*s_fdcbTable[op])(d);
}

// Indexed bit instructions -------------------------------------------------------------------------------

template <z80::IndexRegister ii, int op> int32_t z80::SHIFT_iid(int8_t d)
{
    const uint16_t address = IndexedAddress<ii>(d);
    const uint8_t v = ReadByte(address, BUS_READ);
    WriteByte(address, ShiftValue(op, v, F), BUS_WRITE);
    F = ShiftFlags(op, v, ReadByte(address, BUS_READ), F);
    return 23;
}

template <z80::IndexRegister ii, int b> int32_t z80::BIT_b_iid(int8_t d)
{
    F = BitFlags(b, ReadByte(IndexedAddress<ii>(d), BUS_READ), F);
    return 20;
}

template <z80::IndexRegister ii, int b> int32_t z80::RES_b_iid(int8_t d)
{
    const uint16_t address = IndexedAddress<ii>(d);
    WriteByte(address, static_cast<uint8_t>(ReadByte(address, BUS_READ) & ~(1u << b)), BUS_WRITE);
    return 23;
}

template <z80::IndexRegister ii, int b> int32_t z80::SET_b_iid(int8_t d)
{
    const uint16_t address = IndexedAddress<ii>(d);
    WriteByte(address, static_cast<uint8_t>(ReadByte(address, BUS_READ) | (1u << b)), BUS_WRITE);
    return 23;
}
