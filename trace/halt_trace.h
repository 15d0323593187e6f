// A HALT in an instruction trace: its line once when the processor reaches it, and one line more when its
// wait is over, with the number of passes the wait made.
//
// A host that interrupts a HALT wait (to pace the processor, to look at it, to step it) lets the processor
// execute the HALT again when it goes on, and each time the trace step reports the HALT anew. To the
// program it is one instruction and one wait, and so it is to the trace.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "trace/text_sink.h"
#include "trace/trace_format.h"
#include "trace/trace_record.h"

// The line after a HALT once its wait is over, indented by the width of the address column:
// "      (HALT: 1234 Durchläufe)".
std::string FormatHaltPassesLine(uint64_t passes);

// Stands between the processor and the sink that writes its trace. Hands every instruction on, except a
// HALT that comes again at the address of the one still waiting; before the next other instruction it
// writes the passes line of that wait to the sink's stream.
class CHaltTraceFold final : public CTraceRecordBuilder
{
public:
    // `next` writes to `out`; both must outlive the fold. `passes` is the machine's count of HALT wait
    // passes, read with each instruction in the processor's thread; it may wrap, but not twice between two
    // instructions the fold sees.
    CHaltTraceFold(CTraceSink& next, std::ostream& out, const uint32_t& passes);

    // The wait is over without an instruction to show it (a Reset), or the trace ends: writes the passes
    // line of a HALT still waiting, with the passes so far.
    void Leave();
    bool InHalt() const { return m_bInHalt; }

protected:
    void OnInstruction(const TraceRecord& record) override;

private:
    void CountPasses();
    void Forward(const TraceRecord& record);

    CTraceSink& m_next;
    std::ostream& m_out;
    const uint32_t& m_nPasses;
    bool m_bInHalt = false;
    uint16_t m_nHaltAddress = 0;
    uint32_t m_nLastPasses = 0;
    uint64_t m_nWaitPasses = 0;
};

// The instruction trace as the debugger's trace file and the headless runner write it: a line for each
// instruction with its bytes ("1002  cd 10 10     CALL 1010"), a HALT once and the passes of its wait on a
// line of their own. The processor's trace sink is Sink().
class CInstructionTrace
{
public:
    // `out` must outlive the trace; `haltPasses` is the machine's count of HALT wait passes (see
    // CHaltTraceFold).
    CInstructionTrace(CTraceBytes bytes, std::ostream& out, const uint32_t& haltPasses);

    CTraceSink& Sink() { return m_fold; }
    // Word operands by name (CTextTraceSink::SetSymbols).
    void SetSymbols(const CTraceSymbols* symbols) { m_text.SetSymbols(symbols); }
    // A HALT still waiting is over for the trace (a Reset, the end of the trace): its passes line.
    void Leave() { m_fold.Leave(); }
    void Flush() { m_text.Flush(); }
    bool Good() const { return m_text.Good(); }
    uint64_t Lines() const { return m_text.Lines(); }

private:
    CTextTraceSink m_text;
    CHaltTraceFold m_fold;
};
