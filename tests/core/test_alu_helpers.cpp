// The pure ALU helpers of the Z80, checked against slow reference formulas over all their inputs.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/alu.h"
#include "core/flags.h"

namespace
{

std::string Hex(unsigned value, int digits = 2)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Collects the mismatches of a sweep over many inputs and reports only the first few in full.
class CMismatches
{
public:
    template <class Describe> void Expect(bool ok, Describe describe)
    {
        if (ok)
            return;
        if (++m_nCount <= 8)
            ADD_FAILURE() << describe();
    }
    int Count() const { return m_nCount; }

private:
    int m_nCount = 0;
};

// An adder built one bit at a time, the way the hardware chains full adders. The carries out of
// bits 3, 6 and 7 give the half carry, the overflow and the carry without any arithmetic shortcut.
struct RippleSum
{
    uint8_t sum;
    bool carry3, carry6, carry7;
};

RippleSum Ripple8(unsigned a, unsigned b, unsigned carryIn)
{
    RippleSum r{0, false, false, false};
    unsigned carry = carryIn;
    for (int bit = 0; bit < 8; ++bit)
    {
        const unsigned x = (a >> bit) & 1, y = (b >> bit) & 1;
        r.sum = static_cast<uint8_t>(r.sum | ((x ^ y ^ carry) << bit));
        carry = (x & y) | (x & carry) | (y & carry);
        if (bit == 3)
            r.carry3 = carry;
        if (bit == 6)
            r.carry6 = carry;
        if (bit == 7)
            r.carry7 = carry;
    }
    return r;
}

uint32_t Bit(bool set, uint32_t mask)
{
    return set ? mask : 0;
}

uint32_t SignZero(uint8_t v)
{
    return Bit(v & 0x80, FLAG_S) | Bit(v == 0, FLAG_Z);
}

uint32_t EvenParity(uint8_t v)
{
    return Bit(std::popcount(v) % 2 == 0, FLAG_PV);
}

struct Expected8
{
    uint8_t value;
    uint32_t flags;
};

// Flags of an addition a + s + c: H from bit 3, overflow from the carries into and out of bit 7.
Expected8 ReferenceAdd(uint8_t a, uint8_t s, unsigned c, uint32_t f)
{
    const RippleSum r = Ripple8(a, s, c);
    return {r.sum, (f & FLAGS_UNCOMPUTED) | SignZero(r.sum) | Bit(r.carry3, FLAG_H) |
                       Bit(r.carry6 != r.carry7, FLAG_PV) | Bit(r.carry7, FLAG_C)};
}

// a - s - c done as a + not s + (1 - c): a borrow is the absence of a carry.
Expected8 ReferenceSub(uint8_t a, uint8_t s, unsigned c, uint32_t f)
{
    const RippleSum r = Ripple8(a, static_cast<uint8_t>(~s), 1 - c);
    return {r.sum, (f & FLAGS_UNCOMPUTED) | FLAG_N | SignZero(r.sum) | Bit(!r.carry3, FLAG_H) |
                       Bit(r.carry6 != r.carry7, FLAG_PV) | Bit(!r.carry7, FLAG_C)};
}

Expected8 ReferenceLogic(uint8_t result, bool isAnd, uint32_t f)
{
    return {result, (f & FLAGS_UNCOMPUTED) | SignZero(result) | EvenParity(result) | Bit(isAnd, FLAG_H)};
}

Expected8 ReferenceAlu8(int op, uint8_t a, uint8_t s, uint32_t f)
{
    const unsigned c = f & FLAG_C;
    switch (op)
    {
    case 0: return ReferenceAdd(a, s, 0, f);
    case 1: return ReferenceAdd(a, s, c, f);
    case 2: return ReferenceSub(a, s, 0, f);
    case 3: return ReferenceSub(a, s, c, f);
    case 4: return ReferenceLogic(a & s, true, f);
    case 5: return ReferenceLogic(a ^ s, false, f);
    case 6: return ReferenceLogic(a | s, false, f);
    default: return {a, ReferenceSub(a, s, 0, f).flags};
    }
}

// Flag words that cover carry in and out, every other computed flag set and clear, and bits 3 and 5.
constexpr uint32_t kFlagSamples[] = {0x00, 0x01, 0x28, 0x29, 0xD6, 0xD7, 0xFE, 0xFF};

// Operands for the 16-bit sweeps: the carry boundaries of every byte and nibble, and a spread of others.
std::vector<uint16_t> WordSamples()
{
    std::vector<uint16_t> words = {0x0000, 0x0001, 0x000F, 0x0010, 0x007F, 0x0080, 0x00FF, 0x0100,
                                   0x0800, 0x0F00, 0x0FFF, 0x1000, 0x7F00, 0x7FFF, 0x8000, 0x8001,
                                   0x80FF, 0xF000, 0xFF00, 0xFF01, 0xFFFE, 0xFFFF, 0x0E80, 0x1234};
    uint32_t seed = 0x2545F491;
    for (int i = 0; i < 24; ++i)
    {
        seed = seed * 1103515245 + 12345;
        words.push_back(static_cast<uint16_t>(seed >> 12));
    }
    return words;
}

TEST(AluHelpers, ParityTableAndSignZero)
{
    for (unsigned v = 0; v < 256; ++v)
    {
        SCOPED_TRACE(Hex(v));
        const uint8_t b = static_cast<uint8_t>(v);
        EXPECT_EQ(g_parity[v], std::popcount(b) % 2);
        EXPECT_EQ(ParityFlag(b), EvenParity(b));
        EXPECT_EQ(SignZeroFlags(b), SignZero(b));
    }
}

TEST(AluHelpers, Alu8MatchesRippleAdderForAllOperands)
{
    CMismatches mismatches;
    for (int op = 0; op < 8; ++op)
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned s = 0; s < 256; ++s)
                for (uint32_t f : kFlagSamples)
                {
                    const Expected8 want = ReferenceAlu8(op, uint8_t(a), uint8_t(s), f);
                    const AluResult8 got = Alu8(op, uint8_t(a), uint8_t(s), f);
                    mismatches.Expect(got.value == want.value && got.flags == want.flags, [&] {
                        return "op " + std::to_string(op) + " a " + Hex(a) + " s " + Hex(s) + " f " + Hex(f) +
                               ": got " + Hex(got.value) + "/" + Hex(got.flags) + ", want " +
                               Hex(want.value) + "/" + Hex(want.flags);
                    });
                }
    EXPECT_EQ(mismatches.Count(), 0);
}

TEST(AluHelpers, IncDecMatchRippleAdderForAllValuesAndFlags)
{
    CMismatches mismatches;
    for (unsigned v = 0; v < 256; ++v)
        for (uint32_t f = 0; f < 256; ++f)
        {
            const uint32_t kept = f & (FLAGS_UNCOMPUTED | FLAG_C);
            const RippleSum inc = Ripple8(v, 1, 0);
            const uint32_t incFlags =
                kept | SignZero(inc.sum) | Bit(inc.carry3, FLAG_H) | Bit(inc.carry6 != inc.carry7, FLAG_PV);
            const RippleSum dec = Ripple8(v, 0xFE, 1);
            const uint32_t decFlags = kept | FLAG_N | SignZero(dec.sum) | Bit(!dec.carry3, FLAG_H) |
                                      Bit(dec.carry6 != dec.carry7, FLAG_PV);

            const AluResult8 gotInc = AluInc(uint8_t(v), f);
            const AluResult8 gotDec = AluDec(uint8_t(v), f);
            mismatches.Expect(gotInc.value == inc.sum && gotInc.flags == incFlags, [&] {
                return "INC " + Hex(v) + " f " + Hex(f) + ": got " + Hex(gotInc.value) + "/" +
                       Hex(gotInc.flags) + ", want " + Hex(inc.sum) + "/" + Hex(incFlags);
            });
            mismatches.Expect(gotDec.value == dec.sum && gotDec.flags == decFlags, [&] {
                return "DEC " + Hex(v) + " f " + Hex(f) + ": got " + Hex(gotDec.value) + "/" +
                       Hex(gotDec.flags) + ", want " + Hex(dec.sum) + "/" + Hex(decFlags);
            });
        }
    EXPECT_EQ(mismatches.Count(), 0);
}

// ADD HL,rr done byte by byte: the low bytes give a carry k into the high bytes, whose low digits give H.
TEST(AluHelpers, Add16MatchesBytewiseRule)
{
    CMismatches mismatches;
    const std::vector<uint16_t> operands = WordSamples();
    for (unsigned a = 0; a < 0x10000; ++a)
        for (uint16_t b : operands)
            for (uint32_t f : {0x00u, 0xFFu})
            {
                const unsigned k = (a & 0xFF) + (b & 0xFF) > 0xFF ? 1 : 0;
                const unsigned ah = a >> 8, bh = b >> 8;
                const uint16_t want = static_cast<uint16_t>(((ah + bh + k) & 0xFF) << 8 | ((a + b) & 0xFF));
                const uint32_t wantFlags = (f & (FLAGS_UNCOMPUTED | FLAG_S | FLAG_Z | FLAG_PV)) |
                                           Bit((ah & 0x0F) + (bh & 0x0F) + k > 0x0F, FLAG_H) |
                                           Bit(ah + bh + k > 0xFF, FLAG_C);
                const AluResult16 got = AluAdd16(uint16_t(a), b, f);
                mismatches.Expect(got.value == want && got.flags == wantFlags, [&] {
                    return Hex(a, 4) + " + " + Hex(b, 4) + " f " + Hex(f) + ": got " + Hex(got.value, 4) +
                           "/" + Hex(got.flags) + ", want " + Hex(want, 4) + "/" + Hex(wantFlags);
                });
            }
    EXPECT_EQ(mismatches.Count(), 0);
}

// ADC HL,rr as the processor computes it: H is the carry out of bit 11 with the carry in included, P/V the
// signed overflow (both operands of one sign, the result of the other), Z and S from the 16-bit result.
TEST(AluHelpers, Adc16MatchesTheProcessor)
{
    CMismatches mismatches;
    const std::vector<uint16_t> operands = WordSamples();
    for (unsigned h = 0; h < 0x10000; ++h)
        for (uint16_t v : operands)
            for (uint32_t f : {0x00u, 0x01u, 0xFEu, 0xFFu})
            {
                const unsigned c = f & FLAG_C;
                const unsigned sum = h + v + c;
                const uint16_t want = static_cast<uint16_t>(sum);
                const bool overflow = ((h ^ want) & (v ^ want) & 0x8000) != 0;
                const uint32_t wantFlags = (f & FLAGS_UNCOMPUTED) |
                                           Bit((h & 0x0FFF) + (v & 0x0FFF) + c > 0x0FFF, FLAG_H) |
                                           Bit(overflow, FLAG_PV) | Bit(sum > 0xFFFF, FLAG_C) |
                                           Bit(want == 0, FLAG_Z) | Bit(want & 0x8000, FLAG_S);
                const AluResult16 got = AluAdc16(uint16_t(h), v, f);
                mismatches.Expect(got.value == want && got.flags == wantFlags, [&] {
                    return Hex(h, 4) + " + " + Hex(v, 4) + " + " + std::to_string(c) + ": got " +
                           Hex(got.value, 4) + "/" + Hex(got.flags) + ", want " + Hex(want, 4) + "/" +
                           Hex(wantFlags);
                });
            }
    EXPECT_EQ(mismatches.Count(), 0);
}

// SBC HL,rr as the processor computes it: H is the borrow out of bit 11 with the carry in included, P/V the
// signed overflow (operands of different signs, the result with the sign of the subtrahend).
TEST(AluHelpers, Sbc16MatchesTheProcessor)
{
    CMismatches mismatches;
    const std::vector<uint16_t> operands = WordSamples();
    for (unsigned h = 0; h < 0x10000; ++h)
        for (uint16_t v : operands)
            for (uint32_t f : {0x00u, 0x01u, 0xFEu, 0xFFu})
            {
                const unsigned c = f & FLAG_C;
                const uint16_t want = static_cast<uint16_t>(h - v - c);
                const bool overflow = ((h ^ v) & (h ^ want) & 0x8000) != 0;
                const uint32_t wantFlags = (f & FLAGS_UNCOMPUTED) | FLAG_N |
                                           Bit((v & 0x0FFF) + c > (h & 0x0FFF), FLAG_H) |
                                           Bit(overflow, FLAG_PV) | Bit(v + c > h, FLAG_C) |
                                           Bit(want == 0, FLAG_Z) | Bit(want & 0x8000, FLAG_S);
                const AluResult16 got = AluSbc16(uint16_t(h), v, f);
                mismatches.Expect(got.value == want && got.flags == wantFlags, [&] {
                    return Hex(h, 4) + " - " + Hex(v, 4) + " - " + std::to_string(c) + ": got " +
                           Hex(got.value, 4) + "/" + Hex(got.flags) + ", want " + Hex(want, 4) + "/" +
                           Hex(wantFlags);
                });
            }
    EXPECT_EQ(mismatches.Count(), 0);
}

// The rotate and shift group, computed on an array of bits.
uint8_t ReferenceShift(int op, uint8_t v, unsigned c, unsigned& carryOut)
{
    bool in[8], out[8];
    for (int i = 0; i < 8; ++i)
        in[i] = (v >> i) & 1;
    const bool left = op == SHIFT_RLC || op == SHIFT_RL || op == SHIFT_SLA;
    carryOut = left ? in[7] : in[0];
    if (left)
    {
        for (int i = 7; i > 0; --i)
            out[i] = in[i - 1];
        out[0] = op == SHIFT_RLC ? in[7] : op == SHIFT_RL ? c != 0 : false;
    }
    else
    {
        for (int i = 0; i < 7; ++i)
            out[i] = in[i + 1];
        out[7] = op == SHIFT_RRC ? in[0] : op == SHIFT_RR ? c != 0 : op == SHIFT_SRA ? in[7] : false;
    }
    uint8_t result = 0;
    for (int i = 0; i < 8; ++i)
        result = static_cast<uint8_t>(result | (out[i] << i));
    return result;
}

TEST(AluHelpers, ShiftsMatchBitArrayForAllOperands)
{
    CMismatches mismatches;
    for (int op : {SHIFT_RLC, SHIFT_RRC, SHIFT_RL, SHIFT_RR, SHIFT_SLA, SHIFT_SRA, SHIFT_SRL})
        for (unsigned v = 0; v < 256; ++v)
            for (uint32_t f : kFlagSamples)
            {
                unsigned carry = 0;
                const uint8_t want = ReferenceShift(op, uint8_t(v), f & FLAG_C, carry);
                const uint8_t got = ShiftValue(op, uint8_t(v), f);
                mismatches.Expect(got == want && ShiftCarry(op, uint8_t(v)) == carry, [&] {
                    return "shift " + std::to_string(op) + " of " + Hex(v) + " f " + Hex(f) + ": got " +
                           Hex(got) + " carry " + std::to_string(ShiftCarry(op, uint8_t(v))) + ", want " +
                           Hex(want) + " carry " + std::to_string(carry);
                });
                // S, Z and P/V come from the byte shown, which for a read-only operand is not the result.
                for (unsigned shown = 0; shown < 256; ++shown)
                {
                    const uint32_t wantFlags = (f & FLAGS_UNCOMPUTED) | carry | SignZero(uint8_t(shown)) |
                                               EvenParity(uint8_t(shown));
                    const uint32_t gotFlags = ShiftFlags(op, uint8_t(v), uint8_t(shown), f);
                    mismatches.Expect(gotFlags == wantFlags, [&] {
                        return "shift flags " + std::to_string(op) + " of " + Hex(v) + " shown " +
                               Hex(shown) + " f " + Hex(f) + ": got " + Hex(gotFlags) + ", want " +
                               Hex(wantFlags);
                    });
                }
            }
    EXPECT_EQ(mismatches.Count(), 0);
}

TEST(AluHelpers, BitFlagsForAllBitsValuesAndFlags)
{
    CMismatches mismatches;
    for (int bit = 0; bit < 8; ++bit)
        for (unsigned v = 0; v < 256; ++v)
            for (uint32_t f = 0; f < 256; ++f)
            {
                const bool clear = ((v >> bit) & 1) == 0;
                const uint32_t want = (f & (FLAGS_UNCOMPUTED | FLAG_C)) | FLAG_H |
                                      Bit(clear, FLAG_Z | FLAG_PV) | Bit(bit == 7 && !clear, FLAG_S);
                const uint32_t got = BitFlags(bit, uint8_t(v), f);
                mismatches.Expect(got == want, [&] {
                    return "BIT " + std::to_string(bit) + " of " + Hex(v) + " f " + Hex(f) + ": got " +
                           Hex(got) + ", want " + Hex(want);
                });
            }
    EXPECT_EQ(mismatches.Count(), 0);
}

// DAA by its stepwise rule, kept as literal as possible: V follows A without wrapping.
Expected8 ReferenceDaa(uint8_t a, uint32_t f)
{
    unsigned acc = a;
    int v = a;
    bool h = f & FLAG_H, c = f & FLAG_C;
    if (!(f & FLAG_N))
    {
        bool exceeded = false;
        if ((acc & 0x0F) > 9 || h)
        {
            h = (acc & 0x0F) + 6 > 0x0F;
            acc = (acc + 6) & 0xFF;
            v += 6;
            exceeded = v > 0xFF;
        }
        if ((acc & 0xF0) > 0x90 || c || exceeded)
        {
            acc = (acc + 0x60) & 0xFF;
            v += 0x60;
            c = c || v > 0xFF;
        }
    }
    else
    {
        if ((acc & 0x0F) > 9 || h)
        {
            h = (acc & 0x0F) < 6;
            acc = (acc - 6) & 0xFF;
            v -= 6;
        }
        if ((acc & 0xF0) > 0x90 || c)
        {
            acc = (acc - 0x60) & 0xFF;
            v -= 0x60;
            c = c || v < 0;
        }
    }
    const uint8_t result = static_cast<uint8_t>(acc);
    return {result, (f & (FLAGS_UNCOMPUTED | FLAG_N)) | Bit(h, FLAG_H) | Bit(c, FLAG_C) | SignZero(result) |
                        EvenParity(result)};
}

TEST(AluHelpers, DaaMatchesStepwiseRuleForAllValuesAndFlags)
{
    CMismatches mismatches;
    for (unsigned a = 0; a < 256; ++a)
        for (uint32_t f = 0; f < 256; ++f)
        {
            const Expected8 want = ReferenceDaa(uint8_t(a), f);
            const AluResult8 got = AluDaa(uint8_t(a), f);
            mismatches.Expect(got.value == want.value && got.flags == want.flags, [&] {
                return "DAA " + Hex(a) + " f " + Hex(f) + ": got " + Hex(got.value) + "/" + Hex(got.flags) +
                       ", want " + Hex(want.value) + "/" + Hex(want.flags);
            });
        }
    EXPECT_EQ(mismatches.Count(), 0);
}

} // namespace
