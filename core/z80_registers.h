// Register and condition access by the opcode fields of the Z80 encoding, resolved at compile time.
#pragma once

#include <bit>
#include <cstring>

#include "core/flags.h"
#include "core/z80.h"

// Register code r: 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A (6 stands for the byte at (HL) and has no register).
template <int r> inline uint8_t& z80::Reg()
{
    static_assert(r >= 0 && r <= 7 && r != 6, "register code 6 is the memory operand");
    if constexpr (r == 0)
        return B;
    else if constexpr (r == 1)
        return C;
    else if constexpr (r == 2)
        return D;
    else if constexpr (r == 3)
        return E;
    else if constexpr (r == 4)
        return H;
    else if constexpr (r == 5)
        return L;
    else
        return A;
}

// Pair code p: 0 BC, 1 DE, 2 HL, 3 SP. On a little-endian host each pair of registers is one 16-bit access
// of the low register's place (the class keeps them side by side, low byte first).
template <int p> inline uint16_t z80::Pair() const
{
    static_assert(p >= 0 && p <= 3);
    if constexpr (p == 3)
        return SP;
    else if constexpr (std::endian::native == std::endian::little)
    {
        const uint8_t* low = p == 0 ? &C : p == 1 ? &E : &L;
        uint16_t value;
        std::memcpy(&value, low, sizeof value);
        return value;
    }
    else if constexpr (p == 0)
        return static_cast<uint16_t>((B << 8) | C);
    else if constexpr (p == 1)
        return static_cast<uint16_t>((D << 8) | E);
    else
        return static_cast<uint16_t>((H << 8) | L);
}

template <int p> inline void z80::SetPair(uint16_t value)
{
    static_assert(p >= 0 && p <= 3);
    if constexpr (p == 3)
        SP = value;
    else if constexpr (std::endian::native == std::endian::little)
        std::memcpy(p == 0 ? &C : p == 1 ? &E : &L, &value, sizeof value);
    else if constexpr (p == 0)
        B = static_cast<uint8_t>(value >> 8), C = static_cast<uint8_t>(value);
    else if constexpr (p == 1)
        D = static_cast<uint8_t>(value >> 8), E = static_cast<uint8_t>(value);
    else
        H = static_cast<uint8_t>(value >> 8), L = static_cast<uint8_t>(value);
}

// Condition code cc: 0 NZ, 1 Z, 2 NC, 3 C, 4 PO, 5 PE, 6 P, 7 M.
template <int cc> inline bool z80::Condition() const
{
    static_assert(cc >= 0 && cc <= 7);
    constexpr uint32_t masks[4] = {FLAG_Z, FLAG_C, FLAG_PV, FLAG_S};
    const bool set = (F & masks[cc >> 1]) != 0;
    return (cc & 1) ? set : !set;
}
