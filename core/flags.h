// The Z80 flag register F: bit layout, masks and the parity table.
#pragma once

#include <array>
#include <cstdint>

//  bit   7   6   5   4   3   2    1   0
//  flag  S   Z   -   H   -   P/V  N   C
//
//  S    sign: bit 7 of the result
//  Z    zero: the result is 0
//  -    bits 5 and 3 are never computed; only a whole byte stored into F (POP AF, EX AF,AF') changes them
//  H    half carry: carry out of (or borrow into) bit 3, bit 11 for 16-bit arithmetic
//  P/V  parity (set for an even number of one bits) or signed overflow
//  N    the last arithmetic operation was a subtraction
//  C    carry out of bit 7 (bit 15), or borrow
constexpr uint32_t FLAG_C = 0x01;
constexpr uint32_t FLAG_N = 0x02;
constexpr uint32_t FLAG_PV = 0x04;
constexpr uint32_t FLAG_3 = 0x08;
constexpr uint32_t FLAG_H = 0x10;
constexpr uint32_t FLAG_5 = 0x20;
constexpr uint32_t FLAG_Z = 0x40;
constexpr uint32_t FLAG_S = 0x80;

// The two bits that no flag rule touches.
constexpr uint32_t FLAGS_UNCOMPUTED = FLAG_3 | FLAG_5;

// Entry 1 where the index has an odd number of one bits; P/V is set where the entry is 0.
constexpr std::array<uint8_t, 256> MakeParityTable()
{
    std::array<uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value)
    {
        int ones = 0;
        for (int bit = 0; bit < 8; ++bit)
            ones += (value >> bit) & 1;
        table[value] = static_cast<uint8_t>(ones & 1);
    }
    return table;
}

inline constexpr std::array<uint8_t, 256> g_parity = MakeParityTable();

// P/V for a result byte: set for even parity.
constexpr uint32_t ParityFlag(uint8_t value)
{
    return g_parity[value] ? 0 : FLAG_PV;
}

// S and Z of an 8-bit result.
constexpr uint32_t SignZeroFlags(uint8_t value)
{
    return (value & FLAG_S) | (value == 0 ? FLAG_Z : 0);
}

// S and Z, and S, Z and P/V, of every byte: the rules above as tables.
constexpr std::array<uint8_t, 256> MakeResultFlagTable(bool parity)
{
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<uint8_t>(SignZeroFlags(uint8_t(v)) | (parity ? ParityFlag(uint8_t(v)) : 0));
    return table;
}

inline constexpr std::array<uint8_t, 256> g_signZeroFlags = MakeResultFlagTable(false);
inline constexpr std::array<uint8_t, 256> g_signZeroParityFlags = MakeResultFlagTable(true);
