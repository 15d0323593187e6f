// Helpers for the trace tests: a memory to read from, parts in expectations, and byte sequences covering
// every instruction shape.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "trace/trace_record.h"

// 64 KiB that the formatter and the text sink read through TraceReadByte; every read is logged.
struct CTraceMemory
{
    std::array<uint8_t, 65536> bytes{};
    std::vector<uint16_t> reads;

    // Places bytes at an address, wrapping at 0xFFFF.
    void Load(uint16_t address, const std::vector<uint8_t>& data)
    {
        for (uint8_t b : data)
            bytes[address++] = b;
    }
    static uint8_t Read(void* self, uint16_t address)
    {
        CTraceMemory& memory = *static_cast<CTraceMemory*>(self);
        memory.reads.push_back(address);
        return memory.bytes[address];
    }
};

// The memory's bytes for a text sink (CTraceBytes), read as the formatter reads them.
inline uint8_t TraceByte(CTraceMemory& memory, uint16_t address)
{
    return CTraceMemory::Read(&memory, address);
}

inline TracePart TextPart(const std::string& text)
{
    return {TracePartKind::Text, 0, text};
}

inline TracePart BytePart(uint8_t value)
{
    return {TracePartKind::Byte, value, {}};
}

inline TracePart WordPart(uint16_t value)
{
    return {TracePartKind::Word, value, {}};
}

inline void PrintTo(const TracePart& part, std::ostream* os)
{
    switch (part.kind)
    {
    case TracePartKind::Text: *os << "Text(\"" << part.text << "\")"; break;
    case TracePartKind::Byte: *os << "Byte(0x" << std::hex << part.value << std::dec << ")"; break;
    case TracePartKind::Word: *os << "Word(0x" << std::hex << part.value << std::dec << ")"; break;
    }
}

// The first bytes of every instruction shape of the four prefixes, after plain opcodes: each
// second byte after CB, ED, DD and FD, and each fourth byte after DD CB and FD CB.
inline std::vector<std::vector<uint8_t>> AllShapes(uint8_t low, uint8_t high, uint8_t displacement)
{
    std::vector<std::vector<uint8_t>> sequences;
    for (int op = 0; op < 256; ++op)
    {
        const bool prefix = op == 0xCB || op == 0xED || op == 0xDD || op == 0xFD;
        if (!prefix)
            sequences.push_back({uint8_t(op), low, high, 0x00});
    }
    for (uint8_t prefix : {0xCB, 0xED})
        for (int c = 0; c < 256; ++c)
            sequences.push_back({prefix, uint8_t(c), low, high});
    for (uint8_t prefix : {0xDD, 0xFD})
    {
        for (int c = 0; c < 256; ++c)
            if (c != 0xCB)
                sequences.push_back({prefix, uint8_t(c), low, high});
        for (int op = 0; op < 256; ++op)
            sequences.push_back({prefix, 0xCB, displacement, uint8_t(op)});
    }
    return sequences;
}

inline std::string Describe(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes)
        out += std::string(out.empty() ? "" : " ") + digits[b >> 4] + digits[b & 15];
    return out;
}
