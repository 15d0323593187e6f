// One traced instruction as plain data, and the sinks that collect or count what the trace reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trace/trace_sink.h"

enum class TracePartKind : uint8_t
{
    Text, // register and index register names, bit numbers
    Byte, // immediate bytes, ports, displacements as read
    Word, // immediate words, direct addresses, jump targets
};

struct TracePart
{
    TracePartKind kind;
    uint16_t value;   // Byte and Word parts
    std::string text; // Text parts

    bool operator==(const TracePart&) const = default;
};

// Everything the sink received between Address and End.
struct TraceRecord
{
    uint16_t address = 0;
    std::string pattern; // the template, copied
    std::vector<TracePart> parts;
    int length = 0;

    bool operator==(const TraceRecord&) const = default;
};

// Builds one TraceRecord from the calls of each instruction and hands it to OnInstruction at End. The
// record is reused from one instruction to the next, so after the first few instructions nothing is allocated.
class CTraceRecordBuilder : public CTraceSink
{
public:
    void Address(uint16_t pc) override;
    void Template(const char* text) override;
    void Text(const char* part) override;
    void Byte(uint8_t value) override;
    void Word(uint16_t value) override;
    void End(int length) override;

protected:
    virtual void OnInstruction(const TraceRecord& record) = 0;

private:
    TraceRecord m_record;
};

// Collects every record, in order.
class CTraceRecordCollector : public CTraceRecordBuilder
{
public:
    const std::vector<TraceRecord>& Records() const { return m_records; }
    void Clear() { m_records.clear(); }

protected:
    void OnInstruction(const TraceRecord& record) override { m_records.push_back(record); }

private:
    std::vector<TraceRecord> m_records;
};

// Counts what arrives and keeps nothing else: the cheapest sink that still observes every call.
class CCountingTraceSink : public CTraceSink
{
public:
    void Address(uint16_t pc) override { m_nLastAddress = pc; }
    void Template(const char*) override {}
    void Text(const char*) override { ++m_nParts; }
    void Byte(uint8_t) override { ++m_nParts; }
    void Word(uint16_t) override { ++m_nParts; }
    void End(int length) override
    {
        ++m_nInstructions;
        m_nBytes += static_cast<uint64_t>(length);
    }

    uint64_t Instructions() const { return m_nInstructions; }
    uint64_t Parts() const { return m_nParts; }
    uint64_t Bytes() const { return m_nBytes; } // the sum of the reported lengths
    uint16_t LastAddress() const { return m_nLastAddress; }

private:
    uint64_t m_nInstructions = 0;
    uint64_t m_nParts = 0;
    uint64_t m_nBytes = 0;
    uint16_t m_nLastAddress = 0;
};
