// Shared helpers of the processor tests: flag bits, a reference of the rotates and shifts, running code, bus logs.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/core/test_machine.h"
#include "trace/trace_sink.h"

namespace coretest
{

// The two loops every processor test runs through: one test body, typed on the loop.
struct GenericLoop
{
    static constexpr bool bound = false;
};
struct BoundLoop
{
    static constexpr bool bound = true;
};
using BothLoops = testing::Types<GenericLoop, BoundLoop>;
struct LoopNames
{
    template <class Loop> static std::string GetName(int) { return Loop::bound ? "Bound" : "Generic"; }
};

template <class Loop> class CoreLoopTest : public testing::Test
{
protected:
    void SetUp() override { CTestMachine::s_boundLoop = Loop::bound; }
    void TearDown() override { CTestMachine::s_boundLoop = false; }
};

// A test machine's calls, noted one after another as their kind and a value ("h1002"), and actions to run
// at given ones; with a trace sink that notes every address it is given as 't'. Machine derives from it.
template <class Machine> class CNotedCalls
{
public:
    using Action = std::function<void(Machine&)>;
    std::vector<std::pair<std::string, Action>> actions; // each run when its call is noted
    std::string calls;

    void Note(char kind, uint16_t value)
    {
        char item[8];
        std::snprintf(item, sizeof item, "%c%04X", kind, value);
        calls += (calls.empty() ? "" : " ") + std::string(item);
        for (const auto& [at, action] : actions)
            if (at == item)
                action(static_cast<Machine&>(*this));
    }

    class CNotingSink : public CTraceSink
    {
    public:
        explicit CNotingSink(CNotedCalls& notes) : m_notes(notes) {}
        void Address(uint16_t pc) override { m_notes.Note('t', pc); }
        void Template(const char*) override {}
        void Text(const char*) override {}
        void Byte(uint8_t) override {}
        void Word(uint16_t) override {}
        void End(int) override {}

    private:
        CNotedCalls& m_notes;
    };
    CNotingSink sink{*this};
};

// The flag bits as the hardware places them, written out here rather than taken from the processor.
constexpr uint32_t FS = 0x80, FZ = 0x40, FH = 0x10, FPV = 0x04, FN = 0x02, FC = 0x01;
constexpr uint32_t F35 = 0x28; // bits 3 and 5: no flag rule touches them
constexpr uint32_t FALL = FS | FZ | FH | FPV | FN | FC | F35;

constexpr uint16_t CODE = 0x1000; // where each test places its instruction

// Operand names by the register code of the encoding; code 6 is the byte at (HL).
inline const char* const REG_NAMES[8] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};

inline uint32_t SignZeroParity(uint8_t v)
{
    return (v & FS) | (v == 0 ? FZ : 0) | (std::popcount(v) % 2 == 0 ? FPV : 0);
}

// The rotate and shift group in encoding order (bits 5 to 3); code 6 has no instruction.
constexpr std::array<int, 7> SHIFT_OPS = {0, 1, 2, 3, 4, 5, 7};
inline const char* const SHIFT_NAMES[8] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "-", "SRL"};

struct Shifted
{
    uint8_t value;
    bool carry;
};

// What the rotate or shift `op` makes of v with the carry c.
inline Shifted Shift(int op, uint8_t v, bool c)
{
    const bool high = (v & 0x80) != 0;
    const bool low = (v & 0x01) != 0;
    switch (op)
    {
    case 0: return {static_cast<uint8_t>(v << 1 | (high ? 0x01 : 0)), high};
    case 1: return {static_cast<uint8_t>(v >> 1 | (low ? 0x80 : 0)), low};
    case 2: return {static_cast<uint8_t>(v << 1 | (c ? 0x01 : 0)), high};
    case 3: return {static_cast<uint8_t>(v >> 1 | (c ? 0x80 : 0)), low};
    case 4: return {static_cast<uint8_t>(v << 1), high};
    case 5: return {static_cast<uint8_t>(v >> 1 | (v & 0x80)), low};
    default: return {static_cast<uint8_t>(v >> 1), low};
    }
}

// An adder of `bits` bits built one full adder at a time, as the hardware chains them: the sum and the
// carry out of every bit, so that half carry, overflow and carry come from the carries themselves and not
// from an arithmetic shortcut. Subtraction is a + ~b + 1 (borrow in c: a + ~b + (1 - c)), a borrow out of
// a bit being the absence of its carry.
struct Ripple
{
    unsigned sum = 0;
    unsigned carries = 0; // bit k: the carry out of bit k

    bool CarryOut(int bit) const { return (carries >> bit) & 1; }
};

inline Ripple RippleAdd(unsigned a, unsigned b, unsigned carryIn, int bits)
{
    Ripple r;
    unsigned carry = carryIn & 1;
    for (int bit = 0; bit < bits; ++bit)
    {
        const unsigned x = (a >> bit) & 1, y = (b >> bit) & 1;
        r.sum |= (x ^ y ^ carry) << bit;
        carry = (x & y) | (x & carry) | (y & carry);
        r.carries |= carry << bit;
    }
    return r;
}

inline Ripple RippleSubtract(unsigned a, unsigned b, unsigned borrowIn, int bits)
{
    const unsigned mask = (1u << bits) - 1;
    return RippleAdd(a, ~b & mask, 1 - (borrowIn & 1), bits);
}

// A 16-bit result and its six flags as ADC HL and SBC HL define them from the adder: H from bit 11,
// P/V the carries into and out of bit 15 disagreeing, C from bit 15 (inverted for a subtraction).
struct WideResult
{
    uint16_t value;
    uint32_t flags;
};

inline WideResult ReferenceAdc16(uint16_t a, uint16_t b, unsigned c)
{
    const Ripple r = RippleAdd(a, b, c, 16);
    const uint16_t v = static_cast<uint16_t>(r.sum);
    return {v, ((v & 0x8000) ? FS : 0) | (v == 0 ? FZ : 0) | (r.CarryOut(11) ? FH : 0) |
                   (r.CarryOut(14) != r.CarryOut(15) ? FPV : 0) | (r.CarryOut(15) ? FC : 0)};
}

inline WideResult ReferenceSbc16(uint16_t a, uint16_t b, unsigned c)
{
    const Ripple r = RippleSubtract(a, b, c, 16);
    const uint16_t v = static_cast<uint16_t>(r.sum);
    return {v, FN | ((v & 0x8000) ? FS : 0) | (v == 0 ? FZ : 0) | (!r.CarryOut(11) ? FH : 0) |
                   (r.CarryOut(14) != r.CarryOut(15) ? FPV : 0) | (!r.CarryOut(15) ? FC : 0)};
}

// Register by its code in bits 5 to 3 or 2 to 0: 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A.
inline uint8_t& RegOf(z80& m, int code)
{
    uint8_t* const regs[8] = {&m.B, &m.C, &m.D, &m.E, &m.H, &m.L, nullptr, &m.A};
    return *regs[code];
}

// The programmer-visible register file in one value, compared as a whole so that a stray change shows up.
// The loop's counters (R, TStates, Running, StopCode) are checked apart.
struct Registers
{
    uint8_t A, B, C, D, E, H, L;
    uint32_t F;
    uint8_t A_, B_, C_, D_, E_, H_, L_;
    uint32_t F_;
    uint16_t IX, IY, SP, PC;
    uint8_t I, IFF;
    int32_t IM, IntRequest;

    static Registers Of(const z80& m)
    {
        return {m.A,  m.B,  m.C,  m.D,  m.E,  m.H,  m.L,  m.F,  m.A_, m.B_,  m.C_, m.D_,
                m.E_, m.H_, m.L_, m.F_, m.IX, m.IY, m.SP, m.PC, m.I,  m.IFF, m.IM, m.IntRequest.load()};
    }
    bool operator==(const Registers&) const = default;
    void SetBC(uint16_t v) { B = uint8_t(v >> 8), C = uint8_t(v); }
    void SetDE(uint16_t v) { D = uint8_t(v >> 8), E = uint8_t(v); }
    void SetHL(uint16_t v) { H = uint8_t(v >> 8), L = uint8_t(v); }
};

// The flag word as letters, a dot for each clear bit: "SZ5H3PNC"; bits above 7 are named apart.
inline std::string FlagLetters(uint32_t f)
{
    std::string text = "SZ5H3PNC";
    for (int bit = 0; bit < 8; ++bit)
        if (!(f & (0x80u >> bit)))
            text[bit] = '.';
    if (f > 0xFF)
        text += " and bits above 7";
    return text;
}

inline void PrintTo(const Registers& r, std::ostream* os)
{
    char text[240];
    std::snprintf(text, sizeof text,
                  "A=%02X F=%s B=%02X C=%02X D=%02X E=%02X H=%02X L=%02X | A'=%02X F'=%s B'=%02X C'=%02X "
                  "D'=%02X E'=%02X H'=%02X L'=%02X | IX=%04X IY=%04X SP=%04X PC=%04X I=%02X IFF=%d IM=%d "
                  "IntRequest=%X",
                  r.A, FlagLetters(r.F).c_str(), r.B, r.C, r.D, r.E, r.H, r.L, r.A_,
                  FlagLetters(r.F_).c_str(), r.B_, r.C_, r.D_, r.E_, r.H_, r.L_, r.IX, r.IY, r.SP, r.PC, r.I,
                  r.IFF, r.IM, static_cast<unsigned>(r.IntRequest));
    *os << text;
}

// A snapshot's register by its code: 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A.
inline uint8_t& RegOf(Registers& r, int code)
{
    uint8_t* const regs[8] = {&r.B, &r.C, &r.D, &r.E, &r.H, &r.L, nullptr, &r.A};
    return *regs[code];
}

// Runs the bytes at CODE as one instruction of `length` bytes: one opcode fetch, R counted once.
inline int32_t Exec(CTestMachine& m, std::initializer_list<uint8_t> bytes, int length)
{
    m.PC = CODE;
    const uint32_t r = m.R;
    const int32_t t = m.Step(bytes);
    EXPECT_EQ(m.PC, static_cast<uint16_t>(CODE + length));
    EXPECT_EQ(m.R, r + 1);
    EXPECT_EQ(m.StopCode, 0);
    EXPECT_EQ(m.AccessesOfKind(BusAccess::Fetch).size(), 1u);
    return t;
}

// Loads code at PC and runs one instruction.
inline int32_t Execute(CTestMachine& m, const std::vector<uint8_t>& code)
{
    uint16_t at = m.PC;
    for (uint8_t byte : code)
        m.memory[at++] = byte;
    return m.Step();
}

// The bus log of one step as text: f fetch, r read, w write, i port in, o port out; "f1000:3E r1001:12".
inline std::string Bus(const std::vector<BusAccess>& log)
{
    std::string text;
    for (const BusAccess& a : log)
    {
        char item[24];
        switch (a.kind)
        {
        case BusAccess::Fetch: std::snprintf(item, sizeof item, "f%04X:%02X", a.address, a.value); break;
        case BusAccess::Read: std::snprintf(item, sizeof item, "r%04X:%02X", a.address, a.value); break;
        case BusAccess::Write: std::snprintf(item, sizeof item, "w%04X:%02X", a.address, a.value); break;
        case BusAccess::PortIn: std::snprintf(item, sizeof item, "i%02X:%02X", a.address, a.value); break;
        case BusAccess::PortOut: std::snprintf(item, sizeof item, "o%02X:%02X", a.address, a.value); break;
        default: std::snprintf(item, sizeof item, "?%d:%04X:%02X", a.kind, a.address, a.value); break;
        }
        text += text.empty() ? "" : " ";
        text += item;
    }
    return text;
}

} // namespace coretest

// Declares the test suite `Suite` as one that runs through both loops (TYPED_TEST(Suite, Name)).
#define CORE_LOOP_SUITE(Suite)                                                                               \
    template <class Loop> class Suite : public coretest::CoreLoopTest<Loop>                                  \
    {                                                                                                        \
    };                                                                                                       \
    TYPED_TEST_SUITE(Suite, coretest::BothLoops, coretest::LoopNames)
