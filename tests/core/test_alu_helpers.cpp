// The pure ALU helpers of the Z80, checked against slow reference formulas over all their inputs.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/alu.h"
#include "core/flags.h"
#include "core/host_alu.h"
#include "tests/core/core_test_util.h"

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

// The loop takes these flags from tables; each entry is its rule's value.
TEST(AluHelpers, FlagTablesHoldTheirRulesForEveryByte)
{
    for (unsigned v = 0; v < 256; ++v)
    {
        SCOPED_TRACE(Hex(v));
        const uint8_t b = static_cast<uint8_t>(v);
        EXPECT_EQ(g_signZeroFlags[v], SignZeroFlags(b));
        EXPECT_EQ(g_signZeroParityFlags[v], SignZeroFlags(b) | ParityFlag(b));
        EXPECT_EQ(g_incFlags[v], AluIncRule(b, 0).flags);
        EXPECT_EQ(g_decFlags[v], AluDecRule(b, 0).flags);
        for (uint32_t f : kFlagSamples)
        {
            EXPECT_EQ(AluInc(b, f).flags, AluIncRule(b, f).flags);
            EXPECT_EQ(AluDec(b, f).flags, AluDecRule(b, f).flags);
        }
    }
}

// The arithmetic and DAA tables against the rules they are built from, over every input they cover (and
// every F for DAA, whose table is indexed by three of its bits).
TEST(AluHelpers, ArithmeticAndDaaTablesHoldTheirRules)
{
    CMismatches mismatches;
    for (uint32_t c = 0; c < 2; ++c)
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned s = 0; s < 256; ++s)
            {
                const uint32_t index = AluTableIndex(uint8_t(a), uint8_t(s), c);
                const uint32_t add = AluAdd(uint8_t(a), uint8_t(s), c, 0).flags;
                const uint32_t sub = AluSub(uint8_t(a), uint8_t(s), c, 0).flags;
                mismatches.Expect(g_addFlags[index] == add && g_subFlags[index] == sub, [&] {
                    return Hex(a) + " and " + Hex(s) + " carry " + std::to_string(c) + ": tables " +
                           Hex(g_addFlags[index]) + "/" + Hex(g_subFlags[index]) + ", rules " + Hex(add) +
                           "/" + Hex(sub);
                });
            }
    for (unsigned a = 0; a < 256; ++a)
        for (uint32_t f = 0; f < 256; ++f)
        {
            const AluResult8 got = AluDaa(uint8_t(a), f);
            const AluResult8 want = AluDaaRule(uint8_t(a), f);
            mismatches.Expect(got.value == want.value && got.flags == want.flags, [&] {
                return "DAA " + Hex(a) + " f " + Hex(f) + ": table " + Hex(got.value) + "/" + Hex(got.flags) +
                       ", rule " + Hex(want.value) + "/" + Hex(want.flags);
            });
        }
    EXPECT_EQ(mismatches.Count(), 0);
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
#if VEK_Z80_HOST_ALU
                    // ADC and SBC by the host's own, in place on A and F as the handlers use them.
                    if (op != ALU_ADC && op != ALU_SBC)
                        continue;
                    uint8_t value = uint8_t(a);
                    uint32_t flags = f;
                    if (op == ALU_SBC)
                        HostCarryArithmetic8<true>(value, uint8_t(s), flags);
                    else
                        HostCarryArithmetic8<false>(value, uint8_t(s), flags);
                    mismatches.Expect(value == want.value && flags == want.flags, [&] {
                        return "host op " + std::to_string(op) + " a " + Hex(a) + " s " + Hex(s) + " f " +
                               Hex(f) + ": got " + Hex(value) + "/" + Hex(flags);
                    });
#endif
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

// ADD HL,rr: H and C from the carries out of bits 11 and 15 of the ripple adder; S, Z and P/V kept.
TEST(AluHelpers, Add16MatchesThe16BitRippleAdder)
{
    CMismatches mismatches;
    const std::vector<uint16_t> operands = WordSamples();
    for (unsigned a = 0; a < 0x10000; ++a)
        for (uint16_t b : operands)
            for (uint32_t f : {0x00u, 0xFFu})
            {
                const coretest::Ripple r = coretest::RippleAdd(a, b, 0, 16);
                const uint16_t want = static_cast<uint16_t>(r.sum);
                const uint32_t wantFlags = (f & (FLAGS_UNCOMPUTED | FLAG_S | FLAG_Z | FLAG_PV)) |
                                           Bit(r.CarryOut(11), FLAG_H) | Bit(r.CarryOut(15), FLAG_C);
                const AluResult16 got = AluAdd16(uint16_t(a), b, f);
                mismatches.Expect(got.value == want && got.flags == wantFlags, [&] {
                    return Hex(a, 4) + " + " + Hex(b, 4) + " f " + Hex(f) + ": got " + Hex(got.value, 4) +
                           "/" + Hex(got.flags) + ", want " + Hex(want, 4) + "/" + Hex(wantFlags);
                });
            }
    EXPECT_EQ(mismatches.Count(), 0);
}

// ADC HL,rr and SBC HL,rr against the 16-bit ripple adder; bits 3 and 5 of F are kept.
TEST(AluHelpers, Adc16AndSbc16MatchThe16BitRippleAdder)
{
    CMismatches mismatches;
    const std::vector<uint16_t> operands = WordSamples();
    for (unsigned h = 0; h < 0x10000; ++h)
        for (uint16_t v : operands)
            for (uint32_t f : {0x00u, 0x01u, 0x28u, 0xFEu, 0xFFu})
            {
                const unsigned c = f & FLAG_C;
                const coretest::WideResult add = coretest::ReferenceAdc16(uint16_t(h), v, c);
                const coretest::WideResult sub = coretest::ReferenceSbc16(uint16_t(h), v, c);
                const AluResult16 gotAdd = AluAdc16(uint16_t(h), v, f);
                const AluResult16 gotSub = AluSbc16(uint16_t(h), v, f);
                const uint32_t kept = f & FLAGS_UNCOMPUTED;
                mismatches.Expect(gotAdd.value == add.value && gotAdd.flags == (add.flags | kept), [&] {
                    return Hex(h, 4) + " + " + Hex(v, 4) + " + " + std::to_string(c) + ": got " +
                           Hex(gotAdd.value, 4) + "/" + Hex(gotAdd.flags) + ", want " + Hex(add.value, 4) +
                           "/" + Hex(add.flags | kept);
                });
                mismatches.Expect(gotSub.value == sub.value && gotSub.flags == (sub.flags | kept), [&] {
                    return Hex(h, 4) + " - " + Hex(v, 4) + " - " + std::to_string(c) + ": got " +
                           Hex(gotSub.value, 4) + "/" + Hex(gotSub.flags) + ", want " + Hex(sub.value, 4) +
                           "/" + Hex(sub.flags | kept);
                });
#if VEK_Z80_HOST_ALU
                // ADC HL and SBC HL by the host's own, in place on HL and F as the handlers use them.
                uint16_t hostAdd = uint16_t(h), hostSub = uint16_t(h);
                uint32_t addFlags = f, subFlags = f;
                HostCarryArithmetic16<false>(hostAdd, v, addFlags);
                HostCarryArithmetic16<true>(hostSub, v, subFlags);
                mismatches.Expect(hostAdd == add.value && addFlags == (add.flags | kept) &&
                                      hostSub == sub.value && subFlags == (sub.flags | kept),
                                  [&] {
                                      return "host " + Hex(h, 4) + ", " + Hex(v, 4) + ", " +
                                             std::to_string(c) + ": got " + Hex(hostAdd, 4) + "/" +
                                             Hex(addFlags) + " and " + Hex(hostSub, 4) + "/" + Hex(subFlags);
                                  });
#endif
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

// Two-digit BCD bytes and their values.
uint8_t Bcd(unsigned value)
{
    return static_cast<uint8_t>((value / 10) << 4 | (value % 10));
}

// Every sum and difference of two BCD bytes, with and without carry in, adjusts to the decimal result, with
// C as the decimal carry or borrow; S, Z and P/V describe the adjusted byte and N stays as the operation
// left it.
TEST(AluHelpers, DaaGivesTheDecimalResultOfEveryBcdSumAndDifference)
{
    CMismatches mismatches;
    for (unsigned x = 0; x < 100; ++x)
        for (unsigned y = 0; y < 100; ++y)
            for (unsigned c = 0; c < 2; ++c)
                for (bool subtract : {false, true})
                {
                    const uint32_t fIn = (c ? FLAG_C : 0) | FLAGS_UNCOMPUTED;
                    const AluResult8 op =
                        subtract ? AluSub(Bcd(x), Bcd(y), c, fIn) : AluAdd(Bcd(x), Bcd(y), c, fIn);
                    const int decimal = subtract ? int(x) - int(y) - int(c) : int(x + y + c);
                    const uint8_t want = Bcd(static_cast<unsigned>((decimal + 100) % 100));
                    const bool carry = subtract ? decimal < 0 : decimal > 99;
                    const AluResult8 got = AluDaa(op.value, op.flags);
                    const uint32_t wantFlags = Bit(carry, FLAG_C) | (op.flags & (FLAG_N | FLAGS_UNCOMPUTED)) |
                                               SignZero(want) | EvenParity(want);
                    mismatches.Expect(got.value == want && (got.flags & ~FLAG_H) == wantFlags, [&] {
                        return Hex(Bcd(x)) + (subtract ? " - " : " + ") + Hex(Bcd(y)) + " c " +
                               std::to_string(c) + ": got " + Hex(got.value) + "/" + Hex(got.flags) +
                               ", want " + Hex(want) + "/" + Hex(wantFlags);
                    });
                }
    EXPECT_EQ(mismatches.Count(), 0);
}

// After an addition every input byte follows the digit corrections: 6 when the low digit is above 9 or H is
// set, 0x60 when the byte is above 0x99 or C is set, C set by the second; H is the carry out of the low digit
// that the correction makes.
TEST(AluHelpers, DaaAfterAnAdditionCorrectsEachDigit)
{
    CMismatches mismatches;
    for (unsigned a = 0; a < 256; ++a)
        for (uint32_t f = 0; f < 256; ++f)
        {
            if (f & FLAG_N)
                continue;
            const bool low = (a & 0x0F) > 9 || (f & FLAG_H);
            const bool high = a > 0x99 || (f & FLAG_C);
            const uint8_t want = static_cast<uint8_t>(a + (low ? 0x06 : 0) + (high ? 0x60 : 0));
            const uint32_t wantFlags = (f & FLAGS_UNCOMPUTED) | Bit(high, FLAG_C) |
                                       Bit((a & 0x0F) > 9, FLAG_H) | SignZero(want) | EvenParity(want);
            const AluResult8 got = AluDaa(uint8_t(a), f);
            mismatches.Expect(got.value == want && got.flags == wantFlags, [&] {
                return "DAA " + Hex(a) + " f " + Hex(f) + ": got " + Hex(got.value) + "/" + Hex(got.flags) +
                       ", want " + Hex(want) + "/" + Hex(wantFlags);
            });
        }
    EXPECT_EQ(mismatches.Count(), 0);
}

// After a subtraction, bytes that no BCD difference gives follow the two steps as they stand, which
// departs from the published table: worked values, and for every input the parts that hold throughout.
TEST(AluHelpers, DaaAfterASubtractionOfNonBcdBytes)
{
    struct Case
    {
        uint8_t a;
        uint32_t f;
        uint8_t value;
        uint32_t flags;
    };
    const Case cases[] = {
        // 0x9A: the low step leaves 0x94, whose high digit is not above 9, so no 0x60 and C stays clear.
        {0x9A, FLAG_N, 0x94, FLAG_N | FLAG_S},
        // 0xFA: 0xF4 after the low step, then 0x94; V went from 250 to 148, never below 0, so C stays clear.
        {0xFA, FLAG_N, 0x94, FLAG_N | FLAG_S},
        // 0x00 with H: 0xFA, high digit above 9, then 0x9A; C set; H set since the low digit was below 6.
        {0x00, FLAG_N | FLAG_H, 0x9A, FLAG_N | FLAG_S | FLAG_H | FLAG_C | FLAG_PV},
        // 0xA6: the low digit needs nothing, the high step takes 0x60: 0x46, C stays clear (V stays >= 0).
        {0xA6, FLAG_N, 0x46, FLAG_N},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Hex(c.a) + " f " + Hex(c.f));
        const AluResult8 got = AluDaa(c.a, c.f);
        EXPECT_EQ(got.value, c.value);
        EXPECT_EQ(got.flags, c.flags);
    }
    for (unsigned a = 0; a < 256; ++a)
        for (uint32_t f = 0; f < 256; ++f)
        {
            const AluResult8 got = AluDaa(uint8_t(a), f);
            // N and bits 3 and 5 stay, C is never cleared, S, Z and P/V describe the result.
            ASSERT_EQ(got.flags & (FLAG_N | FLAGS_UNCOMPUTED), f & (FLAG_N | FLAGS_UNCOMPUTED));
            ASSERT_TRUE(!(f & FLAG_C) || (got.flags & FLAG_C));
            ASSERT_EQ(got.flags & (FLAG_S | FLAG_Z | FLAG_PV), SignZero(got.value) | EvenParity(got.value));
        }
}

// The flag rules that the handlers take whole from alu.h, each over all its inputs.
TEST(AluHelpers, NegIsZeroMinusAOnTheAdder)
{
    for (unsigned a = 0; a < 256; ++a)
        for (uint32_t f : kFlagSamples)
        {
            const Expected8 want = ReferenceSub(0, uint8_t(a), 0, f);
            const AluResult8 got = AluNeg(uint8_t(a), f);
            ASSERT_EQ(got.value, want.value) << Hex(a);
            ASSERT_EQ(got.flags, want.flags) << Hex(a) << " f " << Hex(f);
        }
}

TEST(AluHelpers, ReadBackIncDecTakeEachFlagFromItsOwnRead)
{
    CMismatches mismatches;
    for (unsigned before = 0; before < 256; ++before)
        for (unsigned shown = 0; shown < 256; ++shown)
            for (uint32_t f : kFlagSamples)
            {
                const uint32_t kept = f & (FLAGS_UNCOMPUTED | FLAG_C);
                const RippleSum inc = Ripple8(before, 1, 0);
                const RippleSum dec = Ripple8(before, 0xFE, 1);
                // Read back unchanged (read-only memory) or as written, P/V tells INC's overflow to 0x80 and
                // DEC's to 0x7F.
                const uint8_t v = uint8_t(shown);
                const uint32_t wantInc =
                    kept | SignZero(v) | Bit(inc.carry3, FLAG_H) | Bit(v == 0x80, FLAG_PV);
                const uint32_t wantDec =
                    kept | FLAG_N | SignZero(v) | Bit(!dec.carry3, FLAG_H) | Bit(v == 0x7F, FLAG_PV);
                const uint32_t gotInc = IncReadBackFlags(uint8_t(before), v, v, v, f);
                const uint32_t gotDec = DecReadBackFlags(uint8_t(before), v, v, v, f);
                mismatches.Expect(gotInc == wantInc && gotDec == wantDec, [&] {
                    return Hex(before) + " shown " + Hex(shown) + " f " + Hex(f) + ": INC " + Hex(gotInc) +
                           " want " + Hex(wantInc) + ", DEC " + Hex(gotDec) + " want " + Hex(wantDec);
                });
            }
    EXPECT_EQ(mismatches.Count(), 0);
    // P/V, S and Z each come from their own read.
    EXPECT_EQ(IncReadBackFlags(0x7F, 0x80, 0x00, 0x01, 0), FLAG_H | FLAG_PV);
    EXPECT_EQ(IncReadBackFlags(0x7F, 0x00, 0x80, 0x01, 0), FLAG_H | FLAG_S);
    EXPECT_EQ(DecReadBackFlags(0x01, 0x01, 0x01, 0x00, 0), FLAG_N | FLAG_Z);
}

TEST(AluHelpers, CarryAndComplementFlagsForEveryF)
{
    for (uint32_t f = 0; f < 256; ++f)
    {
        SCOPED_TRACE(Hex(f));
        const uint32_t others = f & (FLAG_S | FLAG_Z | FLAG_PV | FLAGS_UNCOMPUTED);
        EXPECT_EQ(CplFlags(f), f | FLAG_H | FLAG_N);
        EXPECT_EQ(ScfFlags(f), others | FLAG_C);
        EXPECT_EQ(CcfFlags(f), others | Bit(f & FLAG_C, FLAG_H) | Bit(!(f & FLAG_C), FLAG_C));
    }
}

TEST(AluHelpers, ByteResultFlagsOfInRotateDigitsAndLoadIr)
{
    for (unsigned v = 0; v < 256; ++v)
        for (uint32_t f = 0; f < 256; ++f)
        {
            const uint8_t b = uint8_t(v);
            const uint32_t kept = f & (FLAGS_UNCOMPUTED | FLAG_C);
            ASSERT_EQ(SzpKeepCarryFlags(b, f), kept | SignZero(b) | EvenParity(b))
                << Hex(v) << " f " << Hex(f);
            for (uint8_t iff = 0; iff < 4; ++iff)
                ASSERT_EQ(LoadIrFlags(b, iff, f), kept | SignZero(b) | Bit(iff & 2, FLAG_PV))
                    << Hex(v) << " f " << Hex(f) << " IFF " << int(iff);
        }
}

TEST(AluHelpers, AccumulatorRotatesMatchTheBitArray)
{
    for (int op : {SHIFT_RLC, SHIFT_RRC, SHIFT_RL, SHIFT_RR})
        for (unsigned a = 0; a < 256; ++a)
            for (uint32_t f = 0; f < 256; ++f)
            {
                unsigned carry = 0;
                const uint8_t want = ReferenceShift(op, uint8_t(a), f & FLAG_C, carry);
                const AluResult8 got = AluRotateA(op, uint8_t(a), f);
                ASSERT_EQ(got.value, want) << op << " " << Hex(a);
                ASSERT_EQ(got.flags, (f & (FLAGS_UNCOMPUTED | FLAG_S | FLAG_Z | FLAG_PV)) | carry)
                    << op << " " << Hex(a) << " f " << Hex(f);
            }
}

TEST(AluHelpers, BlockInstructionFlags)
{
    CMismatches mismatches;
    for (uint16_t bc : {0x0000, 0x0001, 0x0100, 0xFFFF})
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned m = 0; m < 256; ++m)
                for (uint32_t f : kFlagSamples)
                {
                    // The compare is A - m on the adder; H the borrow from bit 4, C untouched.
                    const Expected8 diff = ReferenceSub(uint8_t(a), uint8_t(m), 0, 0);
                    const uint32_t compared =
                        FLAG_N | (diff.flags & (FLAG_S | FLAG_Z)) | Bit(bc != 0, FLAG_PV);
                    const uint32_t want =
                        compared | (diff.flags & FLAG_H) | (f & (FLAGS_UNCOMPUTED | FLAG_C));
                    const uint32_t wantRepeat = compared | (f & (FLAGS_UNCOMPUTED | FLAG_H | FLAG_C));
                    const uint32_t got = BlockCompareFlags(uint8_t(a), uint8_t(m), bc, f);
                    const uint32_t gotRepeat = BlockCompareRepeatFlags(uint8_t(a), uint8_t(m), bc, f);
                    mismatches.Expect(got == want && gotRepeat == wantRepeat, [&] {
                        return "CP " + Hex(a) + "," + Hex(m) + " BC " + Hex(bc, 4) + " f " + Hex(f) +
                               ": got " + Hex(got) + "/" + Hex(gotRepeat) + ", want " + Hex(want) + "/" +
                               Hex(wantRepeat);
                    });
                }
    EXPECT_EQ(mismatches.Count(), 0);
    for (uint32_t f = 0; f < 256; ++f)
    {
        SCOPED_TRACE(Hex(f));
        for (uint16_t bc : {0x0000, 0x0001, 0xFFFF})
            EXPECT_EQ(BlockLoadFlags(bc, f),
                      (f & (FLAGS_UNCOMPUTED | FLAG_S | FLAG_Z | FLAG_C)) | Bit(bc != 0, FLAG_PV));
        for (unsigned b = 0; b < 256; ++b)
            EXPECT_EQ(BlockIoFlags(uint8_t(b), f), (f & ~(FLAG_Z | FLAG_N)) | FLAG_N | Bit(b == 0, FLAG_Z));
    }
}

} // namespace
