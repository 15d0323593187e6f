// Shared helpers of the processor tests: flag bits, a reference of the rotates and shifts, running code, bus logs.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/core/test_machine.h"

namespace coretest
{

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

// Register by its code in bits 5 to 3 or 2 to 0: 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A.
inline uint8_t& RegOf(z80& m, int code)
{
    uint8_t* const regs[8] = {&m.B, &m.C, &m.D, &m.E, &m.H, &m.L, nullptr, &m.A};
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
