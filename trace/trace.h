// The trace disassembler's table: a formatter kind and a mnemonic template for every first opcode byte.
//
// A template is the Zilog mnemonic in upper case and, where the instruction has operands, one tab and
// the operand field (parts separated by commas, no spaces). Immediate operands and jump targets are
// not in the template: it ends where they go, and the formatter hands the value to the sink after it.
// Ports and direct addresses stand inside their parentheses as "%02x" and "%04x". The four prefix
// opcodes have the empty template; their formatters hand the parts of the prefixed instruction.
#pragma once

#include <cstdint>

// How an instruction's operands are read and handed to the sink. p is the address of the
// instruction, byte(k) the byte at p + k (wrapping at 16 bits).
enum class TraceKind : uint8_t
{
    Plain,         // no operand; length 1
    ImmediateByte, // byte(1); length 2
    Port,          // byte(1), the value of "%02x"; length 2
    Relative,      // the target p + 2 + d, d = byte(1) as a signed displacement; length 2
    ImmediateWord, // byte(1) + 256 * byte(2); length 3
    DirectAddress, // byte(1) + 256 * byte(2), the value of "%04x"; length 3
    PrefixCB,      // register name, or bit number and register name; length 2
    PrefixED,      // the address of a 16-bit load to or from memory, if any; length 2 or 4
    PrefixIndex,   // index register name, displacement, word or byte; length 2, 3 or 4
};

struct TraceEntry
{
    TraceKind kind;
    const char* text; // the mnemonic template
};

extern const TraceEntry g_traceTable[256];

// Operand names by the 3-bit register code of an opcode.
inline constexpr const char* g_traceRegisterNames[8] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};

// The index register that a prefix byte selects: 0xDD IX, 0xFD IY.
constexpr const char* TraceIndexName(uint8_t prefix)
{
    return prefix == 0xDD ? "IX" : "IY";
}
