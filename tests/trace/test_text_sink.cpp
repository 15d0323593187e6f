// The text trace sink: one line of assembler text per instruction, to a stream or a file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "tests/trace/trace_test_support.h"
#include "trace/text_sink.h"
#include "trace/trace_symbols.h"

namespace
{

// Checks the text sink by running real instruction bytes through the formatter and comparing the
// complete text that comes out. Bytes are loaded into a CTraceMemory, Trace gives the sink the
// address and then has the formatter decode from that memory, and the sink turns the result into a
// line. The sink also gets the memory itself, wrapped in CTraceBytes. Most tests are tables of
// cases whose names label a failure; one goes straight to FormatTraceText with hand-made records,
// and others cover file output, constructor types and symbol names.
struct LineCase
{
    const char* name;
    uint16_t address;
    std::vector<uint8_t> bytes;
    const char* line;
};

// Formats one instruction into a text sink, as the execution loop's trace step does.
void Trace(CTraceMemory& memory, CTraceSink& sink, uint16_t address)
{
    // The address goes first because it opens the line that the next call completes.
    sink.Address(address);
    // Read casts the untyped pointer back to CTraceMemory, so exactly that type must be passed
    // here.
    FormatTraceInstruction(address, CTraceMemory::Read, &memory, sink);
}

// Returns everything the sink wrote for one instruction, newline included. The memory is not
// cleared first, so bytes of earlier cases remain behind the new ones; a case must load every byte
// its expected line depends on.
std::string TraceLine(CTraceMemory& memory, uint16_t address, const std::vector<uint8_t>& bytes)
{
    memory.Load(address, bytes);
    // Declared before the sink, so that the stream outlives the sink that refers to it.
    std::ostringstream out;
    CTextTraceSink sink(CTraceBytes(memory), out);
    Trace(memory, sink, address);
    // Taken while the sink still exists: the line has to reach the stream without help from the
    // sink's destructor.
    return out.str();
}

} // namespace

TEST(TextTraceSink, RendersEachInstructionAsOneLine)
{
    // Words are stored low byte first, so 34 12 reads as 1234. Relative jumps count from the
    // following instruction: 18 FE at 0100 gives 0100 + 2 - 2 = 0100, and 10 80 at 0000 gives 2 -
    // 128, which wraps to ff82. Index displacements are signed hex, so FF is -01 and 80 is -80.
    // Bytes that form no instruction appear as DB with two bytes, or with four after DD CB and FD
    // CB.
    const LineCase cases[] = {
        {"plain", 0x0000, {0x00}, "0000  NOP"},
        {"apostrophe", 0x0000, {0x08}, "0000  EX AF,AF'"},
        {"restart", 0x0000, {0xEF}, "0000  RST 28"},
        {"immediate byte", 0x1234, {0x3E, 0x41}, "1234  LD A,41"},
        {"immediate byte after a bare mnemonic", 0x0000, {0xFE, 0xC0}, "0000  CP c0"},
        {"immediate word", 0x0000, {0x01, 0x34, 0x12}, "0000  LD BC,1234"},
        {"jump", 0x0000, {0xC3, 0x00, 0x80}, "0000  JP 8000"},
        {"conditional call", 0x0000, {0xC4, 0x34, 0x12}, "0000  CALL NZ,1234"},
        {"relative to itself", 0x0100, {0x18, 0xFE}, "0100  JR 0100"},
        {"relative backwards past zero", 0x0000, {0x10, 0x80}, "0000  DJNZ ff82"},
        {"port out", 0x0000, {0xD3, 0x0C}, "0000  OUT (0c),A"},
        {"port in", 0x0000, {0xDB, 0x19}, "0000  IN A,(19)"},
        {"direct store", 0x0000, {0x32, 0x00, 0x90}, "0000  LD (9000),A"},
        {"direct load", 0x0000, {0x2A, 0x34, 0x12}, "0000  LD HL,(1234)"},
        {"CB bit test", 0x0000, {0xCB, 0x7E}, "0000  BIT 7,(HL)"},
        {"CB rotate", 0x0000, {0xCB, 0x00}, "0000  RLC B"},
        {"CB shift", 0x0000, {0xCB, 0x3F}, "0000  SRL A"},
        {"CB reset", 0x0000, {0xCB, 0x86}, "0000  RES 0,(HL)"},
        {"CB set", 0x0000, {0xCB, 0xFF}, "0000  SET 7,A"},
        {"CB without instruction", 0x0000, {0xCB, 0x30}, "0000  DB cb,30"},
        {"CB wraps past 0xFFFF", 0xFFFF, {0xCB, 0x7E}, "ffff  BIT 7,(HL)"},
        {"ED block", 0x0000, {0xED, 0xB0}, "0000  LDIR"},
        {"ED direct load", 0x0000, {0xED, 0x5B, 0x34, 0x12}, "0000  LD DE,(1234)"},
        {"ED direct store", 0x0000, {0xED, 0x73, 0x00, 0xF0}, "0000  LD (f000),SP"},
        {"ED port", 0x0000, {0xED, 0x78}, "0000  IN A,(C)"},
        {"ED port out", 0x0000, {0xED, 0x41}, "0000  OUT (C),B"},
        {"ED 16-bit arithmetic", 0x0000, {0xED, 0x52}, "0000  SBC HL,DE"},
        {"ED interrupt mode", 0x0000, {0xED, 0x5E}, "0000  IM 2"},
        {"ED return", 0x0000, {0xED, 0x45}, "0000  RETN"},
        {"ED without instruction", 0x0000, {0xED, 0x00}, "0000  DB ed,00"},
        {"ED HL form without instruction", 0x0000, {0xED, 0x63, 0x34, 0x12}, "0000  DB ed,63"},
        {"index store immediate", 0x0000, {0xFD, 0x36, 0x05, 0x7F}, "0000  LD (IY+05),7f"},
        {"index load, negative displacement", 0x0000, {0xDD, 0x7E, 0xFF}, "0000  LD A,(IX-01)"},
        {"index store register, lowest displacement", 0x0000, {0xDD, 0x77, 0x80}, "0000  LD (IX-80),A"},
        {"index arithmetic", 0x0000, {0xDD, 0x86, 0x7F}, "0000  ADD A,(IX+7f)"},
        {"index increment", 0x0000, {0xFD, 0x35, 0x00}, "0000  DEC (IY+00)"},
        {"index jump", 0x0000, {0xDD, 0xE9}, "0000  JP (IX)"},
        {"index exchange", 0x0000, {0xFD, 0xE3}, "0000  EX (SP),IY"},
        {"index stack", 0x0000, {0xDD, 0xE5}, "0000  PUSH IX"},
        {"index immediate word", 0x0000, {0xDD, 0x21, 0x34, 0x12}, "0000  LD IX,1234"},
        {"index direct store", 0x0000, {0xDD, 0x22, 0x34, 0x12}, "0000  LD (1234),IX"},
        {"index direct load", 0x0000, {0xFD, 0x2A, 0x34, 0x12}, "0000  LD IY,(1234)"},
        {"index added to itself", 0x0000, {0xDD, 0x29}, "0000  ADD IX,IX"},
        {"index plus pair", 0x0000, {0xFD, 0x09}, "0000  ADD IY,BC"},
        {"index without instruction", 0x0000, {0xDD, 0x00}, "0000  DB dd,00"},
        {"index where HALT would be", 0x0000, {0xDD, 0x76, 0x05}, "0000  DB dd,76"},
        {"index then a second prefix", 0x0000, {0xDD, 0xDD}, "0000  DB dd,dd"},
        {"indexed bit test", 0x0000, {0xDD, 0xCB, 0x05, 0x46}, "0000  BIT 0,(IX+05)"},
        {"indexed rotate", 0x0000, {0xFD, 0xCB, 0xFE, 0x1E}, "0000  RR (IY-02)"},
        {"indexed set", 0x0000, {0xDD, 0xCB, 0x05, 0xFE}, "0000  SET 7,(IX+05)"},
        {"indexed register copy form", 0x0000, {0xDD, 0xCB, 0x05, 0x00}, "0000  DB dd,cb,05,00"},
        {"indexed SLL form", 0x0000, {0xFD, 0xCB, 0x05, 0x36}, "0000  DB fd,cb,05,36"},
    };
    // One memory of 64 KiB, kept on the heap and reused by all the cases.
    auto memory = std::make_unique<CTraceMemory>();
    for (const LineCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Comparing the whole output also catches a missing newline or a second line.
        EXPECT_EQ(TraceLine(*memory, c.address, c.bytes), std::string(c.line) + "\n");
    }
}

TEST(TextTraceSink, FillsOnlyWhatTheRecordHolds)
{
    // Records that no formatter produces still render without reading past their parts.
    struct Case
    {
        const char* name;
        TraceRecord record;
        // The instruction's text alone: FormatTraceText adds neither address nor newline.
        const char* text;
    };
    // A tab in the template comes out as a space. In the third case the first part follows it
    // directly and later ones take a comma, with two digits for a byte and four for a word:
    // 01,0002,A.
    const Case cases[] = {
        {"placeholder without a value stays", {0x0000, "LD\t(%04x),A", {}, 3}, "LD (%04x),A"},
        {"unknown marker is kept", {0x0000, "X\t%q%", {BytePart(1)}, 1}, "X %q%01"},
        {"extra parts follow, separated",
         {0x0000, "DB\t", {BytePart(1), WordPart(2), TextPart("A")}, 1},
         "DB 01,0002,A"},
        {"empty template of a plain byte", {0x0000, "", {}, 1}, "DB 00"},
    };
    // Room for the longest form, four bytes. The empty template shows the first of them, as DB 00.
    const uint8_t opcode[4] = {0x00, 0x00, 0x00, 0x00};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatTraceText(c.record, opcode), c.text);
    }
}

TEST(TextTraceSink, WritesToAFile)
{
    // The process id keeps test processes running at the same time from sharing a file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vek_trace_test_" + std::to_string(::getpid()) + ".txt");
    {
        // The inner block ends the sink before the file is read back, so no text can still be
        // waiting in it.
        auto memory = std::make_unique<CTraceMemory>();
        memory->Load(0x0000, {0x3E, 0x41, 0xDD, 0xCB, 0x05, 0x46, 0xED, 0x00});
        CTextTraceSink sink(CTraceBytes(*memory), path.string());
        // Trace reports no length, so the starts are given by hand and must match the loaded
        // bytes: two bytes, then four, then two.
        for (uint16_t address : {0x0000, 0x0002, 0x0006})
            Trace(*memory, sink, address);
        EXPECT_EQ(sink.Lines(), 3u);
        EXPECT_TRUE(sink.Good());
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The text is already copied, so the file can go before the comparison.
    std::filesystem::remove(path);
    EXPECT_EQ(text.str(), "0000  LD A,41\n0002  BIT 0,(IX+05)\n0006  DB ed,00\n");
}

TEST(TextTraceSink, FileThatCannotBeOpenedIsReported)
{
    CTraceMemory memory;
    // The missing folder makes opening fail whatever the user's permissions are.
    const std::string path = "/nonexistent-directory/trace.txt";
    try
    {
        CTextTraceSink sink(CTraceBytes(memory), path);
        // Reached only when the constructor did not throw.
        FAIL() << "no error for " << path;
    }
    catch (const std::runtime_error& error)
    {
        const std::string message = error.what();
        // The message must name both the file and the system's reason.
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    }
}

// A sink's byte reader is made from the object it reads, never from a bare address with a reader of some
// other type: the form that handed a class with two bases to a reader of one of them does not compile.
static_assert(!std::is_constructible_v<CTextTraceSink, TraceReadByte, void*, std::ostream&>);
static_assert(!std::is_constructible_v<CTextTraceSink, TraceReadByte, void*, const std::string&>);
// Without this positive check, the two above would also hold for a sink that nothing can
// construct.
static_assert(std::is_constructible_v<CTextTraceSink, CTraceBytes, std::ostream&>);

// Word operands by name where the symbols know one, by number elsewhere; bytes and displacements stay numbers.
TEST(TextTraceSink, WordOperandsByName)
{
    class CNames final : public CTraceSymbols
    {
    public:
        std::string WordName(uint16_t value) const override
        {
            if (value == 0x1010)
                return "print";
            if (value == 0x2003)
                return "table+3";
            // An empty name makes the sink fall back to the number, as for 1234 below.
            return {};
        }
    } names;
    // The relative jump is looked up by its target, not its displacement: 100E + 2 + 0 = 1010,
    // which is print. The immediate byte 10 is never looked up.
    const LineCase cases[] = {
        {"call by name", 0x1000, {0xCD, 0x10, 0x10}, "1000  CALL print"},
        {"load from a label with an offset", 0x1000, {0x3A, 0x03, 0x20}, "1000  LD A,(table+3)"},
        {"a word the names do not know", 0x1000, {0x21, 0x34, 0x12}, "1000  LD HL,1234"},
        {"a relative jump to a label", 0x100E, {0x18, 0x00}, "100e  JR print"},
        {"an immediate byte stays a number", 0x1000, {0x3E, 0x10}, "1000  LD A,10"},
    };
    for (const LineCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTraceMemory memory;
        memory.Load(c.address, c.bytes);
        std::ostringstream out;
        CTextTraceSink sink(CTraceBytes(memory), out);
        // Set before Trace, which already renders the line. The names are declared outside the
        // loop and outlive each sink.
        sink.SetSymbols(&names);
        Trace(memory, sink, c.address);
        EXPECT_EQ(out.str(), std::string(c.line) + "\n");
    }
}
