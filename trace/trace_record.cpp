// Assembling the trace calls of one instruction into a TraceRecord.
#include "trace/trace_record.h"

void CTraceRecordBuilder::Address(uint16_t pc)
{
    m_record.address = pc;
    m_record.pattern.clear();
    m_record.parts.clear();
    m_record.length = 0;
}

void CTraceRecordBuilder::Template(const char* text)
{
    m_record.pattern = text ? text : "";
}

void CTraceRecordBuilder::Text(const char* part)
{
    m_record.parts.push_back({TracePartKind::Text, 0, part ? part : ""});
}

void CTraceRecordBuilder::Byte(uint8_t value)
{
    m_record.parts.push_back({TracePartKind::Byte, value, {}});
}

void CTraceRecordBuilder::Word(uint16_t value)
{
    m_record.parts.push_back({TracePartKind::Word, value, {}});
}

void CTraceRecordBuilder::End(int length)
{
    m_record.length = length;
    OnInstruction(m_record);
    // A producer that skips Address still starts the next instruction from nothing.
    m_record.pattern.clear();
    m_record.parts.clear();
}
