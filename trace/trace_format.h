// The trace formatter: the instruction at an address, read as data through a byte reader, handed to a sink.
//
// Formatting keeps no state and changes nothing: it reads the bytes it needs (the opcode twice, once to
// choose the formatter and once for the template, then the operand bytes in order), hands the template and
// the operand parts to the sink, ends the instruction and returns its length.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "trace/trace.h"
#include "trace/trace_sink.h"

// Reads the byte at an address as data, for a reader that has a context of its own (a processor, an image).
using TraceReadByte = uint8_t (*)(void* context, uint16_t address);

// A byte reader joined to the object it reads: made only from that object, so that the reader is always
// handed an object of the very type it was made for, never the address of another (a base of a class with
// several, say). The source is anything that a function TraceByte(source, address) reads, found by
// argument-dependent lookup (for a processor, its data reads on the bus).
class CTraceBytes
{
public:
    template <class Source>
    requires(!std::is_same_v<std::remove_cv_t<Source>, CTraceBytes>) explicit CTraceBytes(Source& source)
        : m_read([](void* context, uint16_t address) -> uint8_t {
              return TraceByte(*static_cast<Source*>(context), address);
          }),
          m_pContext(&source)
    {
    }
    uint8_t operator()(uint16_t address) const { return m_read(m_pContext, address); }
    TraceReadByte Reader() const { return m_read; }
    void* Context() const { return m_pContext; }

private:
    TraceReadByte m_read;
    void* m_pContext;
};

// Formats the instruction at pc for the sink and returns its length (1 to 4).
int FormatTraceInstruction(uint16_t pc, TraceReadByte read, void* context, CTraceSink& sink);

// A sink that drops everything: with it the formatter only reads and measures.
struct CDiscardingTraceSink final : CTraceSink
{
    void Address(uint16_t) override {}
    void Template(const char*) override {}
    void Text(const char*) override {}
    void Byte(uint8_t) override {}
    void Word(uint16_t) override {}
    void End(int) override {}
};

// The formatter for any reader read(address) and any sink with CTraceSink's operations, so that a caller
// which knows both concrete types has them inlined. FormatTraceInstruction is this with the two plain forms.
template <class Read, class Sink> int FormatTraceWith(uint16_t pc, Read&& read, Sink& sink)
{
    const auto at = [&](int k) -> uint8_t { return read(static_cast<uint16_t>(pc + k)); };
    // The little-endian word at pc + k, low byte read first.
    const auto wordAt = [&](int k) -> uint16_t {
        const uint8_t low = at(k);
        return static_cast<uint16_t>(low | (at(k + 1) << 8));
    };

    const TraceKind kind = g_traceTable[at(0)].kind;
    const uint8_t opcode = at(0);
    sink.Template(g_traceTable[opcode].text);
    int length = 1;
    switch (kind)
    {
    case TraceKind::Plain: break;
    case TraceKind::ImmediateByte:
    case TraceKind::Port:
        // Immediate bytes and ports look the same to the sink; the port's template has the placeholder.
        sink.Byte(at(1));
        length = 2;
        break;
    case TraceKind::Relative:
        // The displacement counts from the address after the two-byte instruction.
        sink.Word(static_cast<uint16_t>(pc + 2 + static_cast<int8_t>(at(1))));
        length = 2;
        break;
    case TraceKind::ImmediateWord:
    case TraceKind::DirectAddress:
        sink.Word(wordAt(1));
        length = 3;
        break;
    case TraceKind::PrefixCB: {
        const uint8_t c = at(1);
        switch (g_traceCbTable[c >> 3].shape)
        {
        case TraceCbShape::None: break;
        case TraceCbShape::Register: sink.Text(g_traceRegisterNames[c & 7]); break;
        case TraceCbShape::BitAndRegister:
            sink.Text(g_traceBitNames[(c >> 3) & 7]);
            sink.Text(g_traceRegisterNames[c & 7]);
            break;
        }
        length = 2;
        break;
    }
    case TraceKind::PrefixED:
        length = 2;
        if (g_traceEdTable[at(1)].shape == TraceEdShape::DirectAddress)
        {
            sink.Word(wordAt(2));
            length = 4;
        }
        break;
    case TraceKind::PrefixIndex: {
        const char* x = TraceIndexName(opcode);
        const uint8_t c = at(1);
        switch (TraceIndexTable(opcode)[c].shape)
        {
        case TraceIndexShape::Unknown: length = 3; break;
        case TraceIndexShape::Name:
            sink.Text(x);
            length = 2;
            break;
        case TraceIndexShape::Bare: length = 2; break;
        case TraceIndexShape::Displaced:
            sink.Text(x);
            sink.Byte(at(2));
            length = 3;
            break;
        case TraceIndexShape::StoreReg:
            sink.Text(x);
            sink.Byte(at(2));
            sink.Text(g_traceRegisterNames[c & 7]);
            length = 3;
            break;
        case TraceIndexShape::StoreByte:
            // LD (ii+d),n: the displacement comes before the immediate byte.
            sink.Text(x);
            sink.Byte(at(2));
            sink.Byte(at(3));
            length = 4;
            break;
        case TraceIndexShape::NameWord:
            sink.Text(x);
            sink.Word(wordAt(2));
            length = 4;
            break;
        case TraceIndexShape::WordName:
            // LD (nn),ii: the address comes first in the operand field.
            sink.Word(wordAt(2));
            sink.Text(x);
            length = 4;
            break;
        case TraceIndexShape::BitOp: {
            const uint8_t d = at(2);
            if (TraceIndexCbText(at(3)))
            {
                sink.Text(x);
                sink.Byte(d);
            }
            length = 4;
            break;
        }
        }
        break;
    }
    }
    sink.End(length);
    return length;
}

#if defined(__GNUC__) || defined(__clang__)
#define TRACE_ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define TRACE_ALWAYS_INLINE inline
#endif

// The kinds of g_traceTable alone, one byte each, for the reads-only form below.
constexpr std::array<TraceKind, 256> MakeTraceKinds()
{
    std::array<TraceKind, 256> kinds{};
    for (int op = 0; op < 256; ++op)
        kinds[op] = g_traceTable[op].kind;
    return kinds;
}
inline constexpr std::array<TraceKind, 256> g_traceKinds = MakeTraceKinds();

// The formatter's reads alone, in the same order, for a caller that drops what the formatter would hand
// on: read(address) is called exactly as FormatTraceWith calls it. Returns the instruction's length.
template <class Read> TRACE_ALWAYS_INLINE int ReadTraceInstruction(uint16_t pc, Read&& read)
{
    const auto at = [&](int k) -> uint8_t { return read(static_cast<uint16_t>(pc + k)); };
    const TraceKind kind = g_traceKinds[at(0)];
    const uint8_t opcode = at(0);
    if (kind == TraceKind::Plain) [[likely]]
        return 1;
    if (kind <= TraceKind::Relative)
    {
        at(1);
        return 2;
    }
    if (kind <= TraceKind::DirectAddress)
    {
        at(1);
        at(2);
        return 3;
    }
    switch (kind)
    {
    default:
    case TraceKind::PrefixCB: at(1); return 2;
    case TraceKind::PrefixED:
        if (g_traceEdTable[at(1)].shape != TraceEdShape::DirectAddress)
            return 2;
        at(2);
        at(3);
        return 4;
    case TraceKind::PrefixIndex:
        switch (TraceIndexTable(opcode)[at(1)].shape)
        {
        case TraceIndexShape::Unknown: return 3;
        case TraceIndexShape::Name:
        case TraceIndexShape::Bare: return 2;
        case TraceIndexShape::Displaced:
        case TraceIndexShape::StoreReg: at(2); return 3;
        case TraceIndexShape::StoreByte:
        case TraceIndexShape::NameWord:
        case TraceIndexShape::WordName:
        case TraceIndexShape::BitOp:
            at(2);
            at(3);
            return 4;
        }
        return 3;
    }
    return 1;
}
