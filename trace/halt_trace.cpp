// A HALT in an instruction trace: one line when it is reached, one with its wait's passes when it is left.
#include "trace/halt_trace.h"

#include <string_view>

#include "trace/trace.h"

namespace
{

constexpr uint8_t OPCODE_HALT = 0x76;

} // namespace

std::string FormatHaltPassesLine(uint64_t passes)
{
    return "      (HALT: " + std::to_string(passes) + (passes == 1 ? " Durchlauf)" : " Durchläufe)");
}

CHaltTraceFold::CHaltTraceFold(CTraceSink& next, std::ostream& out, const uint32_t& passes)
    : m_next(next), m_out(out), m_nPasses(passes)
{
}

void CHaltTraceFold::Leave()
{
    if (!m_bInHalt)
        return;
    CountPasses();
    m_bInHalt = false;
    const std::string line = FormatHaltPassesLine(m_nWaitPasses) + '\n';
    m_out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

void CHaltTraceFold::OnInstruction(const TraceRecord& record)
{
    const bool halt = record.pattern == std::string_view(g_traceTable[OPCODE_HALT].text);
    if (m_bInHalt)
    {
        // The same HALT once more: the wait goes on.
        if (halt && record.address == m_nHaltAddress)
        {
            CountPasses();
            return;
        }
        Leave();
    }
    Forward(record);
    if (halt)
    {
        m_bInHalt = true;
        m_nHaltAddress = record.address;
        m_nLastPasses = m_nPasses;
        m_nWaitPasses = 0;
    }
}

void CHaltTraceFold::CountPasses()
{
    // The difference of the 32-bit counts is right across their wrap.
    const uint32_t passes = m_nPasses;
    m_nWaitPasses += passes - m_nLastPasses;
    m_nLastPasses = passes;
}

void CHaltTraceFold::Forward(const TraceRecord& record)
{
    m_next.Address(record.address);
    m_next.Template(record.pattern.c_str());
    for (const TracePart& part : record.parts)
    {
        switch (part.kind)
        {
        case TracePartKind::Text: m_next.Text(part.text.c_str()); break;
        case TracePartKind::Byte: m_next.Byte(static_cast<uint8_t>(part.value)); break;
        case TracePartKind::Word: m_next.Word(part.value); break;
        }
    }
    m_next.End(record.length);
}

CInstructionTrace::CInstructionTrace(CTraceBytes bytes, std::ostream& out, const uint32_t& haltPasses)
    : m_text(bytes, out), m_fold(m_text, out, haltPasses)
{
    m_text.SetShowBytes(true);
}
