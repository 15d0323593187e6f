// Pure ALU helpers of the Z80: operands and flags in, result and new flags out.
//
// Each helper returns the result and the complete new value of F. Flags that the instruction does not
// name keep their value from the F passed in, and bits 3 and 5 are always carried over unchanged.
#pragma once

#include <array>
#include <cstdint>

#include "core/flags.h"
#include "core/opcode_fields.h"

// What a flag rule keeps from the F passed in; bits 3 and 5 are always kept.
constexpr uint32_t KEEP_NONE = FLAGS_UNCOMPUTED;
constexpr uint32_t KEEP_C = FLAGS_UNCOMPUTED | FLAG_C;
constexpr uint32_t KEEP_HC = FLAGS_UNCOMPUTED | FLAG_H | FLAG_C;
constexpr uint32_t KEEP_SZPV = FLAGS_UNCOMPUTED | FLAG_S | FLAG_Z | FLAG_PV;
constexpr uint32_t KEEP_SZC = FLAGS_UNCOMPUTED | FLAG_S | FLAG_Z | FLAG_C;
constexpr uint32_t KEEP_SHPVC = FLAGS_UNCOMPUTED | FLAG_S | FLAG_H | FLAG_PV | FLAG_C;
constexpr uint32_t KEEP_ALL_BUT_HNC = ~(FLAG_H | FLAG_N | FLAG_C);

struct AluResult8
{
    uint8_t value;
    uint32_t flags;
};

struct AluResult16
{
    uint16_t value;
    uint32_t flags;
};

// ADD and ADC: c is the carry in (0 or 1). H is bit 4 of a ^ s ^ sum (the carry into bit 4), P/V the
// carry into bit 7 differing from the carry out of it, C bit 8 of the sum.
constexpr AluResult8 AluAdd(uint8_t a, uint8_t s, uint32_t c, uint32_t f)
{
    const uint32_t sum = uint32_t(a) + s + c;
    const uint8_t result = static_cast<uint8_t>(sum);
    const uint32_t overflow = ((~(a ^ s) & (a ^ result)) >> 5) & FLAG_PV;
    return {result, (f & FLAGS_UNCOMPUTED) | g_signZeroFlags[result] | ((a ^ s ^ result) & FLAG_H) |
                        overflow | (sum >> 8)};
}

// SUB, SBC and CP: c is the borrow in (0 or 1). CP uses the flags and drops the value. H is the borrow into
// bit 4, P/V operands of different signs with the result's sign differing from a's, C the borrow out.
constexpr AluResult8 AluSub(uint8_t a, uint8_t s, uint32_t c, uint32_t f)
{
    const uint32_t diff = uint32_t(a) - s - c;
    const uint8_t result = static_cast<uint8_t>(diff);
    const uint32_t overflow = (((a ^ s) & (a ^ result)) >> 5) & FLAG_PV;
    return {result, (f & FLAGS_UNCOMPUTED) | FLAG_N | g_signZeroFlags[result] | ((a ^ s ^ result) & FLAG_H) |
                        overflow | ((diff >> 8) & FLAG_C)};
}

// AND's flags by the result: S, Z and parity with H set, so that AND needs no more than a load.
constexpr std::array<uint8_t, 256> MakeAndFlagTable()
{
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<uint8_t>(g_signZeroParityFlags[v] | FLAG_H);
    return table;
}
inline constexpr std::array<uint8_t, 256> g_andFlags = MakeAndFlagTable();

// AND, XOR, OR: S, Z and parity from the result; H set for AND only; N and C cleared.
constexpr AluResult8 AluLogic(uint8_t result, bool isAnd, uint32_t f)
{
    return {result, (f & FLAGS_UNCOMPUTED) | (isAnd ? g_andFlags[result] : g_signZeroParityFlags[result])};
}

// The flags that ADD and ADC, and SUB, SBC and CP compute: AluAdd and AluSub with nothing kept, by carry
// in, a and s at index c << 16 | a << 8 | s (alu_tables.cpp). Bits 3 and 5 of every entry are 0.
constexpr uint32_t AluTableIndex(uint8_t a, uint8_t s, uint32_t c)
{
    return (c << 16) | (uint32_t(a) << 8) | s;
}
using AluFlagTable = std::array<uint8_t, 0x20000>;
extern const AluFlagTable g_addFlags;
extern const AluFlagTable g_subFlags;

// One of the eight operations by its opcode field; f supplies the carry in. The arithmetic takes its flags
// from the tables above.
inline AluResult8 Alu8(int op, uint8_t a, uint8_t s, uint32_t f)
{
    const uint32_t kept = f & FLAGS_UNCOMPUTED;
    const uint32_t c = f & FLAG_C;
    switch (op)
    {
    case ALU_ADD: return {static_cast<uint8_t>(a + s), kept | g_addFlags[AluTableIndex(a, s, 0)]};
    case ALU_ADC: return {static_cast<uint8_t>(a + s + c), kept | g_addFlags[AluTableIndex(a, s, c)]};
    case ALU_SUB: return {static_cast<uint8_t>(a - s), kept | g_subFlags[AluTableIndex(a, s, 0)]};
    case ALU_SBC: return {static_cast<uint8_t>(a - s - c), kept | g_subFlags[AluTableIndex(a, s, c)]};
    case ALU_AND: return AluLogic(a & s, true, f);
    case ALU_XOR: return AluLogic(a ^ s, false, f);
    case ALU_OR: return AluLogic(a | s, false, f);
    default: return {a, kept | g_subFlags[AluTableIndex(a, s, 0)]};
    }
}

// The H flag of INC from the operand before the increment; C is kept.
constexpr uint32_t IncHalfCarry(uint8_t before)
{
    return (before & 0x0F) == 0x0F ? FLAG_H : 0;
}

// The H flag of DEC: the low digit of the operand was 0.
constexpr uint32_t DecHalfCarry(uint8_t before)
{
    return (before & 0x0F) == 0x00 ? FLAG_H : 0;
}

// INC on a byte read back after the write, as INC (HL) and INC (ii+d) do: H from the byte before, P/V,
// S and Z each from its own read back (pv, s and z; all the result on ordinary memory), N cleared, C kept.
constexpr uint32_t IncReadBackFlags(uint8_t before, uint8_t pv, uint8_t s, uint8_t z, uint32_t f)
{
    return (f & KEEP_C) | IncHalfCarry(before) | (pv == 0x80 ? FLAG_PV : 0) | (s & FLAG_S) |
           (z == 0 ? FLAG_Z : 0);
}

// DEC on a byte read back: H when the low digit was 0, P/V when the byte read back is 0x7F, N set, C kept.
constexpr uint32_t DecReadBackFlags(uint8_t before, uint8_t pv, uint8_t s, uint8_t z, uint32_t f)
{
    return (f & KEEP_C) | DecHalfCarry(before) | (pv == 0x7F ? FLAG_PV : 0) | (s & FLAG_S) |
           (z == 0 ? FLAG_Z : 0) | FLAG_N;
}

// INC r: H from the old value, S, Z and P/V (new value 0x80) from the new one, N cleared, C kept.
constexpr AluResult8 AluIncRule(uint8_t v, uint32_t f)
{
    const uint8_t result = static_cast<uint8_t>(v + 1);
    return {result, IncReadBackFlags(v, result, result, result, f)};
}

// DEC r: H when the low digit was 0, P/V when the new value is 0x7F, N set, C kept.
constexpr AluResult8 AluDecRule(uint8_t v, uint32_t f)
{
    const uint8_t result = static_cast<uint8_t>(v - 1);
    return {result, DecReadBackFlags(v, result, result, result, f)};
}

// The flags that INC and DEC compute, by the operand: the rules above with nothing kept.
constexpr std::array<uint8_t, 256> MakeIncDecFlagTable(bool dec)
{
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[v] =
            static_cast<uint8_t>(dec ? AluDecRule(uint8_t(v), 0).flags : AluIncRule(uint8_t(v), 0).flags);
    return table;
}
inline constexpr std::array<uint8_t, 256> g_incFlags = MakeIncDecFlagTable(false);
inline constexpr std::array<uint8_t, 256> g_decFlags = MakeIncDecFlagTable(true);

// INC r and DEC r from the tables.
constexpr AluResult8 AluInc(uint8_t v, uint32_t f)
{
    return {static_cast<uint8_t>(v + 1), (f & KEEP_C) | g_incFlags[v]};
}

constexpr AluResult8 AluDec(uint8_t v, uint32_t f)
{
    return {static_cast<uint8_t>(v - 1), (f & KEEP_C) | g_decFlags[v]};
}

// NEG: A = 0 - A with the flags of that subtraction.
constexpr AluResult8 AluNeg(uint8_t a, uint32_t f)
{
    return AluSub(0, a, 0, f);
}

// CPL: H and N set, everything else kept.
constexpr uint32_t CplFlags(uint32_t f)
{
    return f | FLAG_H | FLAG_N;
}

// SCF: C set, H and N cleared.
constexpr uint32_t ScfFlags(uint32_t f)
{
    return (f & KEEP_ALL_BUT_HNC) | FLAG_C;
}

// CCF: H takes the old C, C is inverted, N cleared.
constexpr uint32_t CcfFlags(uint32_t f)
{
    const uint32_t carry = f & FLAG_C;
    return (f & KEEP_ALL_BUT_HNC) | (carry ? FLAG_H : 0) | (carry ^ FLAG_C);
}

// IN r,(C), RRD and RLD: S, Z and parity from the byte, H and N cleared, C kept.
constexpr uint32_t SzpKeepCarryFlags(uint8_t v, uint32_t f)
{
    return (f & KEEP_C) | g_signZeroParityFlags[v];
}

// LD A,I and LD A,R: S and Z from the byte, P/V a copy of IFF2, H and N cleared, C kept.
constexpr uint32_t LoadIrFlags(uint8_t v, uint8_t iff, uint32_t f)
{
    return (f & KEEP_C) | SignZeroFlags(v) | ((iff & 2) ? FLAG_PV : 0);
}

// LDI, LDD and the last step of LDIR and LDDR: P/V set while BC is not 0, H and N cleared.
constexpr uint32_t BlockLoadFlags(uint16_t bc, uint32_t f)
{
    return (f & KEEP_SZC) | (bc != 0 ? FLAG_PV : 0);
}

// CPI and CPD compare A with m: S and Z of A - m, H the borrow from bit 4, P/V set while BC is not 0,
// N set, C kept.
constexpr uint32_t BlockCompareFlags(uint8_t a, uint8_t m, uint16_t bc, uint32_t f)
{
    return (f & KEEP_C) | FLAG_N | ((m & 0x0F) > (a & 0x0F) ? FLAG_H : 0) | (bc != 0 ? FLAG_PV : 0) |
           (a == m ? FLAG_Z : 0) | (static_cast<uint8_t>(a - m) & FLAG_S);
}

// CPIR and CPDR after their last comparison: as CPI, but H is kept.
constexpr uint32_t BlockCompareRepeatFlags(uint8_t a, uint8_t m, uint16_t bc, uint32_t f)
{
    return (f & KEEP_HC) | FLAG_N | (bc != 0 ? FLAG_PV : 0) | (a == m ? FLAG_Z : 0) |
           (static_cast<uint8_t>(a - m) & FLAG_S);
}

// INI, IND, OUTI, OUTD and the last step of their repeats: Z set when B reached 0, N set, the rest kept.
constexpr uint32_t BlockIoFlags(uint8_t b, uint32_t f)
{
    return (f & KEEP_SHPVC) | FLAG_N | (b == 0 ? FLAG_Z : 0);
}

// ADD HL,rr and ADD IX/IY,rr: H from bit 11, C from bit 15, N cleared; S, Z and P/V kept. Bit 12 of
// a ^ b ^ sum is the carry into bit 12, bit 16 of the sum the carry out of bit 15.
constexpr AluResult16 AluAdd16(uint16_t a, uint16_t b, uint32_t f)
{
    const uint32_t sum = uint32_t(a) + b;
    return {static_cast<uint16_t>(sum), (f & KEEP_SZPV) | (((a ^ b ^ sum) >> 8) & FLAG_H) | (sum >> 16)};
}

// ADC HL,rr: all six flags from the 16-bit addition with carry. P/V: operands of equal sign and a result of
// the other sign.
constexpr AluResult16 AluAdc16(uint16_t a, uint16_t b, uint32_t f)
{
    const uint32_t sum = uint32_t(a) + b + (f & FLAG_C);
    const uint16_t result = static_cast<uint16_t>(sum);
    const uint32_t overflow = ((~(a ^ b) & (a ^ sum)) >> 13) & FLAG_PV;
    return {result, (f & FLAGS_UNCOMPUTED) | ((result >> 8) & FLAG_S) | (result == 0 ? FLAG_Z : 0) |
                        (((a ^ b ^ sum) >> 8) & FLAG_H) | overflow | (sum >> 16)};
}

// SBC HL,rr: all six flags from the 16-bit subtraction with borrow. H is the borrow into bit 12, P/V
// operands of different signs with a result whose sign differs from a's, C the borrow out of bit 15.
constexpr AluResult16 AluSbc16(uint16_t a, uint16_t b, uint32_t f)
{
    const uint32_t diff = uint32_t(a) - b - (f & FLAG_C);
    const uint16_t result = static_cast<uint16_t>(diff);
    const uint32_t overflow = (((a ^ b) & (a ^ diff)) >> 13) & FLAG_PV;
    return {result, (f & FLAGS_UNCOMPUTED) | FLAG_N | ((result >> 8) & FLAG_S) | (result == 0 ? FLAG_Z : 0) |
                        (((a ^ b ^ diff) >> 8) & FLAG_H) | overflow | ((diff >> 16) & FLAG_C)};
}

// The shifted value alone; the new carry is CarryOut below.
constexpr uint8_t ShiftValue(int op, uint8_t v, uint32_t f)
{
    const unsigned c = f & FLAG_C;
    switch (op)
    {
    case SHIFT_RLC: return static_cast<uint8_t>((v << 1) | (v >> 7));
    case SHIFT_RRC: return static_cast<uint8_t>((v >> 1) | (v << 7));
    case SHIFT_RL: return static_cast<uint8_t>((v << 1) | c);
    case SHIFT_RR: return static_cast<uint8_t>((v >> 1) | (c << 7));
    case SHIFT_SLA: return static_cast<uint8_t>(v << 1);
    case SHIFT_SRA: return static_cast<uint8_t>((v >> 1) | (v & 0x80));
    default: return static_cast<uint8_t>(v >> 1);
    }
}

// The carry that a shift produces from the operand as first read.
constexpr uint32_t ShiftCarry(int op, uint8_t v)
{
    const bool left = op == SHIFT_RLC || op == SHIFT_RL || op == SHIFT_SLA;
    return left ? (v >> 7) & 1 : v & 1;
}

// Flags of a CB rotate or shift: carry from the operand v, S, Z and parity from `shown` (the result, or
// for a memory operand the byte read back after the write), H and N cleared.
constexpr uint32_t ShiftFlags(int op, uint8_t v, uint8_t shown, uint32_t f)
{
    return (f & FLAGS_UNCOMPUTED) | ShiftCarry(op, v) | g_signZeroParityFlags[shown];
}

// BIT b: H set, N cleared, Z and P/V set when the bit is 0, S only for bit 7 when it is 1, C kept.
constexpr uint32_t BitFlags(int bit, uint8_t v, uint32_t f)
{
    uint32_t flags = (f & KEEP_C) | FLAG_H;
    if (((v >> bit) & 1) == 0)
        flags |= FLAG_Z | FLAG_PV;
    else if (bit == 7)
        flags |= FLAG_S;
    return flags;
}

// RLCA, RRCA, RLA and RRA (op is SHIFT_RLC, SHIFT_RRC, SHIFT_RL or SHIFT_RR): the carry from the bit
// shifted out, H and N cleared, S, Z and P/V kept.
constexpr AluResult8 AluRotateA(int op, uint8_t a, uint32_t f)
{
    return {ShiftValue(op, a, f), (f & KEEP_SZPV) | ShiftCarry(op, a)};
}

// DAA by its stepwise rule: adjust the low digit, then the high digit, tracking the unwrapped value.
constexpr AluResult8 AluDaaRule(uint8_t a, uint32_t f)
{
    int v = a;
    uint32_t flags = f;
    if ((f & FLAG_N) == 0)
    {
        bool overflowed = false;
        if ((a & 0x0F) > 9 || (f & FLAG_H))
        {
            flags = (a & 0x0F) + 6 > 0x0F ? flags | FLAG_H : flags & ~FLAG_H;
            a = static_cast<uint8_t>(a + 6);
            v += 6;
            overflowed = v > 0xFF;
        }
        if ((a & 0xF0) > 0x90 || (flags & FLAG_C) || overflowed)
        {
            a = static_cast<uint8_t>(a + 0x60);
            v += 0x60;
            if (v > 0xFF)
                flags |= FLAG_C;
        }
    }
    else
    {
        if ((a & 0x0F) > 9 || (f & FLAG_H))
        {
            flags = (a & 0x0F) < 6 ? flags | FLAG_H : flags & ~FLAG_H;
            a = static_cast<uint8_t>(a - 6);
            v -= 6;
        }
        if ((a & 0xF0) > 0x90 || (flags & FLAG_C))
        {
            a = static_cast<uint8_t>(a - 0x60);
            v -= 0x60;
            if (v < 0)
                flags |= FLAG_C;
        }
    }
    flags = (flags & ~(FLAG_S | FLAG_Z | FLAG_PV)) | SignZeroFlags(a) | ParityFlag(a);
    return {a, flags};
}

// DAA reads only N, H and C of F and keeps bits 3 and 5, so its results fit a table by those three flags
// and A: entry (f & DAA_INPUT_FLAGS) << 8 | a holds the new A in its low byte and the new F, without bits
// 3 and 5, in its high byte (alu_tables.cpp).
constexpr uint32_t DAA_INPUT_FLAGS = FLAG_N | FLAG_H | FLAG_C;
extern const std::array<uint16_t, (DAA_INPUT_FLAGS + 1) << 8> g_daaResults;

inline AluResult8 AluDaa(uint8_t a, uint32_t f)
{
    const uint16_t entry = g_daaResults[((f & DAA_INPUT_FLAGS) << 8) | a];
    return {static_cast<uint8_t>(entry), (f & FLAGS_UNCOMPUTED) | (uint32_t{entry} >> 8)};
}
