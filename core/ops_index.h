// DD/FD-table handlers (IX or IY in place of HL) and the DDCB/FDCB indexed bit instructions.
//
// Every handler is a template on the index register, so the DD table and the FD table hold separate
// instantiations and no handler decides between IX and IY at run time.
#pragma once

#include "core/alu.h"
#include "core/z80_registers.h"

// 16-bit loads and arithmetic --------------------------------------------------------------------------

template <class M, z80::IndexRegister ii> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_ii_nn(uint16_t& pc)
{
    this->*ii = FetchWord<M>(pc);
    return 14;
}

template <class M, z80::IndexRegister ii> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_nni_ii(uint16_t& pc)
{
    const uint16_t nn = FetchWord<M>(pc);
    Write<M>(nn, static_cast<uint8_t>(this->*ii));
    Write<M>(static_cast<uint16_t>(nn + 1), static_cast<uint8_t>(this->*ii >> 8));
    return 20;
}

template <class M, z80::IndexRegister ii> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_ii_nni(uint16_t& pc)
{
    const uint16_t nn = FetchWord<M>(pc);
    this->*ii = ReadPair<M>(nn);
    return 20;
}

template <class M, z80::IndexRegister ii> VEK_Z80_ALWAYS_INLINE int32_t z80::INC_ii(uint16_t&)
{
    ++(this->*ii);
    return 10;
}

template <class M, z80::IndexRegister ii> VEK_Z80_ALWAYS_INLINE int32_t z80::DEC_ii(uint16_t&)
{
    --(this->*ii);
    return 10;
}

// Pair code 2 is the index register itself.
template <class M, z80::IndexRegister ii, int p> VEK_Z80_ALWAYS_INLINE int32_t z80::ADD_ii_rr(uint16_t&)
{
    const uint16_t operand = p == 2 ? this->*ii : Pair<p>();
    const AluResult16 r = AluAdd16(this->*ii, operand, 0);
    this->*ii = r.value;
    MergeFlags<KEEP_SZPV>(r.flags);
    return 15;
}

// Stack and jumps ----------------------------------------------------------------------------------------

template <class M, z80::IndexRegister ii> VEK_Z80_ALWAYS_INLINE int32_t z80::PUSH_ii(uint16_t&)
{
    Push<M>(this->*ii);
    return 15;
}

template <class M, z80::IndexRegister ii> VEK_Z80_ALWAYS_INLINE int32_t z80::POP_ii(uint16_t&)
{
    this->*ii = Pop<M>();
    return 14;
}

// Reads the word at SP high byte first, then writes the index register low byte first.
template <class M, z80::IndexRegister ii> VEK_Z80_ALWAYS_INLINE int32_t z80::EX_SPi_ii(uint16_t&)
{
    const uint16_t upper = static_cast<uint16_t>(SP + 1);
    const uint8_t high = Read<M>(upper);
    const uint8_t low = Read<M>(SP);
    Write<M>(SP, static_cast<uint8_t>(this->*ii));
    Write<M>(upper, static_cast<uint8_t>(this->*ii >> 8));
    this->*ii = static_cast<uint16_t>((high << 8) | low);
    return 23;
}

template <class M, z80::IndexRegister ii> VEK_Z80_ALWAYS_INLINE int32_t z80::JP_iii(uint16_t& pc)
{
    pc = this->*ii;
    return 8;
}

template <class M, z80::IndexRegister ii> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_SP_ii(uint16_t&)
{
    SP = this->*ii;
    return 10;
}

// The byte at (ii+d) -------------------------------------------------------------------------------------

template <class M, z80::IndexRegister ii, int r> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_r_iid(uint16_t& pc)
{
    const int8_t d = static_cast<int8_t>(FetchByte<M>(pc));
    Reg<r>() = Read<M>(IndexedAddress<ii>(d));
    return 19;
}

template <class M, z80::IndexRegister ii, int r> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_iid_r(uint16_t& pc)
{
    const int8_t d = static_cast<int8_t>(FetchByte<M>(pc));
    Write<M>(IndexedAddress<ii>(d), Reg<r>());
    return 19;
}

// The displacement comes before the immediate byte.
template <class M, z80::IndexRegister ii> VEK_Z80_ALWAYS_INLINE int32_t z80::LD_iid_n(uint16_t& pc)
{
    const int8_t d = static_cast<int8_t>(FetchByte<M>(pc));
    const uint8_t n = FetchByte<M>(pc);
    Write<M>(IndexedAddress<ii>(d), n);
    return 19;
}

template <class M, z80::IndexRegister ii, int op> VEK_Z80_ALWAYS_INLINE int32_t z80::ALU_A_iid(uint16_t& pc)
{
    const int8_t d = static_cast<int8_t>(FetchByte<M>(pc));
    AluOnA<op>(Read<M>(IndexedAddress<ii>(d)));
    return 19;
}

// As INC (HL): H from the byte read, S, Z and P/V from the byte read back after the write.
template <class M, z80::IndexRegister ii> VEK_Z80_ALWAYS_INLINE int32_t z80::INC_iid(uint16_t& pc)
{
    const uint16_t address = IndexedAddress<ii>(static_cast<int8_t>(FetchByte<M>(pc)));
    const uint8_t m = Read<M>(address);
    Write<M>(address, static_cast<uint8_t>(m + 1));
    const uint8_t shown = Read<M>(address);
    F = IncReadBackFlags(m, shown, shown, shown, F);
    return 23;
}

template <class M, z80::IndexRegister ii> VEK_Z80_ALWAYS_INLINE int32_t z80::DEC_iid(uint16_t& pc)
{
    const uint16_t address = IndexedAddress<ii>(static_cast<int8_t>(FetchByte<M>(pc)));
    const uint8_t m = Read<M>(address);
    Write<M>(address, static_cast<uint8_t>(m - 1));
    const uint8_t shown = Read<M>(address);
    F = DecReadBackFlags(m, shown, shown, shown, F);
    return 23;
}

// Indexed bit instructions -------------------------------------------------------------------------------

template <class M, z80::IndexRegister ii, int op>
VEK_Z80_ALWAYS_INLINE int32_t z80::SHIFT_iid(int8_t d, uint16_t&)
{
    const uint16_t address = IndexedAddress<ii>(d);
    const uint8_t v = Read<M>(address);
    Write<M>(address, ShiftValue(op, v, F));
    F = ShiftFlags(op, v, Read<M>(address), F);
    return 23;
}

template <class M, z80::IndexRegister ii, int b>
VEK_Z80_ALWAYS_INLINE int32_t z80::BIT_b_iid(int8_t d, uint16_t&)
{
    F = BitFlags(b, Read<M>(IndexedAddress<ii>(d)), F);
    return 20;
}

template <class M, z80::IndexRegister ii, int b>
VEK_Z80_ALWAYS_INLINE int32_t z80::RES_b_iid(int8_t d, uint16_t&)
{
    const uint16_t address = IndexedAddress<ii>(d);
    Write<M>(address, static_cast<uint8_t>(Read<M>(address) & ~(1u << b)));
    return 23;
}

template <class M, z80::IndexRegister ii, int b>
VEK_Z80_ALWAYS_INLINE int32_t z80::SET_b_iid(int8_t d, uint16_t&)
{
    const uint16_t address = IndexedAddress<ii>(d);
    Write<M>(address, static_cast<uint8_t>(Read<M>(address) | (1u << b)));
    return 23;
}
