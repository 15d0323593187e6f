// The trace formatter for a plain reader and any sink.
#include "trace/trace_format.h"

int FormatTraceInstruction(uint16_t pc, TraceReadByte read, void* context, CTraceSink& sink)
{
    return FormatTraceWith(
        pc, [read, context](uint16_t address) { return read(context, address); }, sink);
}
