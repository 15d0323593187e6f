// ADC and SBC, 8 and 16 bits, by the host's own instructions where the host is x86-64 and the compiler takes
// GNU assembly: x86's ADC and SBB leave in their flags what the Z80's leave in F for the same operands and
// carry in (sign, zero, the carry or borrow out of bit 3, overflow and carry), and LAHF puts four of them at
// the Z80's places. Elsewhere the helpers of alu.h do the same work; a test holds the two to each other.
//
// LAHF in 64-bit mode is an extension that every x86-64 processor since 2006 has.
#pragma once

#include <cstdint>

#include "core/alu.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VEK_Z80_HOST_ALU 1
#else
#define VEK_Z80_HOST_ALU 0
#endif

#if VEK_Z80_HOST_ALU

// Each helper leaves in F (f) the flags of alu.h's helper of the same instruction, bits 3 and 5 kept. After
// SETO into AL and LAHF, AL holds the overflow and AH is SF ZF 0 AF 0 PF 1 CF, where F is S Z - H - P/V N C:
// AH's S, Z, H and C are kept and the overflow goes to bit 2. The last merge into F is a whole word: the
// next read of F would wait for a byte stored into it.
//
// The operation's text, with `operation` the host's instruction (ADC or SBB of the width) and `n` the line
// that sets N for a subtraction or nothing.
#define VEK_Z80_HOST_CARRY_8(operation, n)                                                                   \
    "btl $0, %[f]\n\t" operation " %[s], %[a]\n\t"                                                           \
    "seto %%al\n\t"                                                                                          \
    "lahf\n\t"                                                                                               \
    "shlb $2, %%al\n\t"                                                                                      \
    "andb %[taken], %%ah\n\t"                                                                                \
    "orb %%ah, %%al\n\t" n "movzbl %%al, %%eax\n\t"                                                          \
    "andl %[kept], %[f]\n\t"                                                                                 \
    "orl %%eax, %[f]"
#define VEK_Z80_HOST_CARRY_16(operation, n)                                                                  \
    "movzwl %w[a], %[half]\n\t"                                                                              \
    "xorw %w[s], %w[half]\n\t"                                                                               \
    "btl $0, %[f]\n\t" operation " %w[s], %w[a]\n\t"                                                         \
    "seto %%al\n\t"                                                                                          \
    "lahf\n\t"                                                                                               \
    "xorw %w[a], %w[half]\n\t"                                                                               \
    "shrl $8, %[half]\n\t"                                                                                   \
    "andb %[h], %b[half]\n\t"                                                                                \
    "shlb $2, %%al\n\t"                                                                                      \
    "andb %[taken], %%ah\n\t"                                                                                \
    "orb %%ah, %%al\n\t"                                                                                     \
    "orb %b[half], %%al\n\t" n "movzbl %%al, %%eax\n\t"                                                      \
    "andl %[kept], %[f]\n\t"                                                                                 \
    "orl %%eax, %[f]"
#define VEK_Z80_HOST_N "orb %[n], %%al\n\t"

// ADC A,s (or SBC A,s) on `a` in place, the carry in from bit 0 of f.
template <bool subtract>
[[gnu::always_inline]] inline void HostCarryArithmetic8(uint8_t& a, uint8_t s, uint32_t& f)
{
    uint32_t ax;
#define VEK_Z80_OPERANDS                                                                                        \
    : [a] "+qm"(a), [f] "+m"(f), "=&a"(ax)                                                                   \
    : [s] "q"(s), [taken] "i"(FLAG_S | FLAG_Z | FLAG_H | FLAG_C), [n] "i"(FLAG_N), [kept] "i"(FLAGS_UNCOMPUTED) \
    : "cc"
    if constexpr (subtract)
        asm(VEK_Z80_HOST_CARRY_8("sbbb", VEK_Z80_HOST_N) VEK_Z80_OPERANDS);
    else
        asm(VEK_Z80_HOST_CARRY_8("adcb", "") VEK_Z80_OPERANDS);
#undef VEK_Z80_OPERANDS
}

// ADC HL,s (or SBC HL,s) on `a` in place. The host's AF is the carry out of bit 3, so H, the one out of
// bit 11, is bit 12 of the operands and the result added without carries, as alu.h takes it.
template <bool subtract>
[[gnu::always_inline]] inline void HostCarryArithmetic16(uint16_t& a, uint16_t s, uint32_t& f)
{
    uint32_t ax;
    uint32_t half;
#define VEK_Z80_OPERANDS                                                                                     \
    : [a] "+r"(a), [f] "+m"(f), "=&a"(ax), [half] "=&r"(half)                                                \
    : [s] "r"(s), [taken] "i"(FLAG_S | FLAG_Z | FLAG_C), [h] "i"(FLAG_H), [n] "i"(FLAG_N),                   \
      [kept] "i"(FLAGS_UNCOMPUTED)                                                                           \
    : "cc"
    if constexpr (subtract)
        asm(VEK_Z80_HOST_CARRY_16("sbbw", VEK_Z80_HOST_N) VEK_Z80_OPERANDS);
    else
        asm(VEK_Z80_HOST_CARRY_16("adcw", "") VEK_Z80_OPERANDS);
#undef VEK_Z80_OPERANDS
}

#undef VEK_Z80_HOST_N
#undef VEK_Z80_HOST_CARRY_16
#undef VEK_Z80_HOST_CARRY_8

#endif
