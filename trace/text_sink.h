// A trace sink that writes one line of Zilog assembler text per executed instruction.
//
// A line is the address as four lower-case hex digits, two spaces and the instruction, for example
// "0100  LD A,41", "0102  JR NZ,0100", "0104  BIT 7,(HL)", "0106  LD (IX+05),7f". The template's tab
// becomes one space; values are lower-case hex, bytes with two digits and words with four, a
// displacement signed ("+05", "-01"). Byte sequences without an instruction read "DB" and their bytes:
// "DB ed,00", "DB dd,cb,05,00".
#pragma once

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>

#include "trace/trace_format.h"
#include "trace/trace_record.h"

class CTraceSymbols;

// The text of one instruction. `opcode` holds the instruction's first four bytes; only an instruction
// with the empty template (a prefixed one) needs them, to choose its mnemonic. With `symbols`, a word
// operand that has a name is printed as the name.
std::string FormatTraceText(const TraceRecord& record, const uint8_t (&opcode)[4],
                            const CTraceSymbols* symbols = nullptr);

// The whole line, without the line break.
std::string FormatTraceLine(const TraceRecord& record, const uint8_t (&opcode)[4],
                            const CTraceSymbols* symbols = nullptr);

class CTextTraceSink : public CTraceRecordBuilder
{
public:
    // Writes to `out`, which must outlive the sink. The sink reads the opcode bytes of prefixed
    // instructions from the memory being traced (for a processor: CTraceBytes(cpu), data reads on its bus).
    CTextTraceSink(CTraceBytes bytes, std::ostream& out);
    // Writes to the file at `path`, replacing it. Throws std::runtime_error naming the file and the
    // reason when it cannot be opened.
    CTextTraceSink(CTraceBytes bytes, const std::string& path);

    // Puts the instruction's bytes between the address and the text: "0100  3e 41        LD A,41".
    void SetShowBytes(bool on) { m_bShowBytes = on; }
    // Prints the word operands that have a name by their name (nullptr: all as numbers); `symbols` must
    // outlive the sink or be replaced first.
    void SetSymbols(const CTraceSymbols* symbols) { m_pSymbols = symbols; }

    uint64_t Lines() const { return m_nLines; }
    // False once a write has failed (a full disk, a closed stream).
    bool Good() const { return m_pOut->good(); }
    void Flush() { m_pOut->flush(); }

protected:
    void OnInstruction(const TraceRecord& record) override;

private:
    CTraceBytes m_bytes;
    std::ofstream m_file;
    std::ostream* m_pOut;
    uint64_t m_nLines = 0;
    bool m_bShowBytes = false;
    const CTraceSymbols* m_pSymbols = nullptr;
    std::string m_strLine;
};
