// The formatter: what the sink receives, the lengths, and that it reads the instruction's bytes only.
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tests/trace/trace_test_support.h"
#include "trace/trace_format.h"
#include "trace/trace_record.h"

namespace
{

// Checks what the formatter hands to a sink, before any text is made of it. TraceOne runs one
// instruction into a collecting sink and returns the single record, after checking that its length
// agrees with the returned one. The table test compares that record field by field, while the
// other two look at the read log of the test memory: which addresses are read and in what order,
// and that ReadTraceInstruction repeats the same reads. Since loading is not logged, clearing the
// log just before a call leaves that call's reads alone in it.
struct FormatCase
{
    const char* name;
    uint16_t address;
    std::vector<uint8_t> bytes;
    std::string pattern;
    std::vector<TracePart> parts;
    int length;
};

// Formats the instruction at `address` the way the execution loop's trace step does.
TraceRecord TraceOne(CTraceMemory& memory, uint16_t address)
{
    CTraceRecordCollector sink;
    sink.Address(address);
    const int length = FormatTraceInstruction(address, CTraceMemory::Read, &memory, sink);
    // EXPECT and not ASSERT, because an ASSERT can only be used in a function returning void. The
    // check for an empty list below therefore has to protect the indexing.
    EXPECT_EQ(sink.Records().size(), 1u);
    if (sink.Records().empty())
        return {};
    EXPECT_EQ(sink.Records()[0].length, length);
    return sink.Records()[0];
}

} // namespace

TEST(TraceFormat, HandsTemplateAndPartsAndReturnsTheLength)
{
    // Templates are filled in only for unprefixed opcodes; after CB, ED, DD or FD the pattern is
    // empty and just the operands are handed over, in the order they are written, so LD (nn),IX
    // gives the word before the register name. Jump targets arrive already computed: 20 7F at FFF0
    // gives FFF0 + 2 + 7F = 10071, cut to 0071. Displacements stay raw, FF and not -1. For CB 7E
    // the middle three bits give bit 7 and the low three, 6, give (HL).
    const FormatCase cases[] = {
        {"NOP", 0x0000, {0x00}, "NOP", {}, 1},
        {"LD A,n", 0x0000, {0x3E, 0x41}, "LD\tA,", {BytePart(0x41)}, 2},
        {"ADD A,n", 0x0000, {0xC6, 0xFF}, "ADD\tA,", {BytePart(0xFF)}, 2},
        {"OUT (n),A", 0x0000, {0xD3, 0x0C}, "OUT\t(%02x),A", {BytePart(0x0C)}, 2},
        {"IN A,(n)", 0x0000, {0xDB, 0x19}, "IN\tA,(%02x)", {BytePart(0x19)}, 2},
        {"JR to itself", 0x0100, {0x18, 0xFE}, "JR\t", {WordPart(0x0100)}, 2},
        {"JR forward", 0x0100, {0x18, 0x02}, "JR\t", {WordPart(0x0104)}, 2},
        {"JR NZ wraps forward past 0xFFFF", 0xFFF0, {0x20, 0x7F}, "JR\tNZ,", {WordPart(0x0071)}, 2},
        {"DJNZ wraps back past 0x0000", 0x0000, {0x10, 0x80}, "DJNZ\t", {WordPart(0xFF82)}, 2},
        {"LD BC,nn", 0x0000, {0x01, 0x34, 0x12}, "LD\tBC,", {WordPart(0x1234)}, 3},
        {"CALL NZ,nn", 0x0000, {0xC4, 0x00, 0x80}, "CALL\tNZ,", {WordPart(0x8000)}, 3},
        {"LD (nn),A", 0x0000, {0x32, 0x00, 0x90}, "LD\t(%04x),A", {WordPart(0x9000)}, 3},
        {"LD HL,(nn)", 0x0000, {0x2A, 0x34, 0x12}, "LD\tHL,(%04x)", {WordPart(0x1234)}, 3},
        {"operand bytes wrap past 0xFFFF", 0xFFFF, {0x21, 0x34, 0x12}, "LD\tHL,", {WordPart(0x1234)}, 3},
        {"CB BIT 7,(HL)", 0x0000, {0xCB, 0x7E}, "", {TextPart("7"), TextPart("(HL)")}, 2},
        {"CB SET 0,A", 0x0000, {0xCB, 0xC7}, "", {TextPart("0"), TextPart("A")}, 2},
        {"CB RLC B", 0x0000, {0xCB, 0x00}, "", {TextPart("B")}, 2},
        {"CB SRL A", 0x0000, {0xCB, 0x3F}, "", {TextPart("A")}, 2},
        {"CB 30 has no instruction", 0x0000, {0xCB, 0x30}, "", {}, 2},
        {"CB 37 has no instruction", 0x0000, {0xCB, 0x37}, "", {}, 2},
        {"ED LDIR", 0x0000, {0xED, 0xB0}, "", {}, 2},
        {"ED LD DE,(nn)", 0x0000, {0xED, 0x5B, 0x34, 0x12}, "", {WordPart(0x1234)}, 4},
        {"ED LD (nn),SP", 0x0000, {0xED, 0x73, 0xFF, 0xFF}, "", {WordPart(0xFFFF)}, 4},
        {"ED 63 has no HL form", 0x0000, {0xED, 0x63, 0x34, 0x12}, "", {}, 2},
        {"ED 00", 0x0000, {0xED, 0x00}, "", {}, 2},
        {"ED LD BC,(nn) wraps", 0xFFFE, {0xED, 0x4B, 0x34, 0x12}, "", {WordPart(0x1234)}, 4},
        {"FD LD (IY+d),n",
         0x0000,
         {0xFD, 0x36, 0x05, 0x7F},
         "",
         {TextPart("IY"), BytePart(0x05), BytePart(0x7F)},
         4},
        {"DD JP (IX)", 0x0000, {0xDD, 0xE9}, "", {TextPart("IX")}, 2},
        {"FD ADD IY,BC", 0x0000, {0xFD, 0x09}, "", {TextPart("IY")}, 2},
        {"DD ADD IX,IX", 0x0000, {0xDD, 0x29}, "", {}, 2},
        {"DD 00 has no instruction", 0x0000, {0xDD, 0x00}, "", {}, 3},
        {"DD LD IX,nn", 0x0000, {0xDD, 0x21, 0x34, 0x12}, "", {TextPart("IX"), WordPart(0x1234)}, 4},
        {"FD LD IY,(nn)", 0x0000, {0xFD, 0x2A, 0x34, 0x12}, "", {TextPart("IY"), WordPart(0x1234)}, 4},
        {"DD LD (nn),IX", 0x0000, {0xDD, 0x22, 0x34, 0x12}, "", {WordPart(0x1234), TextPart("IX")}, 4},
        {"DD LD A,(IX+d) hands d as read",
         0x0000,
         {0xDD, 0x7E, 0xFF},
         "",
         {TextPart("IX"), BytePart(0xFF)},
         3},
        {"FD INC (IY+d)", 0x0000, {0xFD, 0x34, 0x80}, "", {TextPart("IY"), BytePart(0x80)}, 3},
        {"DD LD (IX+d),B",
         0x0000,
         {0xDD, 0x70, 0x05},
         "",
         {TextPart("IX"), BytePart(0x05), TextPart("B")},
         3},
        {"DD LD (IX+d),A",
         0x0000,
         {0xDD, 0x77, 0x05},
         "",
         {TextPart("IX"), BytePart(0x05), TextPart("A")},
         3},
        {"DD CB BIT 0,(IX+d)", 0x0000, {0xDD, 0xCB, 0x05, 0x46}, "", {TextPart("IX"), BytePart(0x05)}, 4},
        {"FD CB SET 7,(IY+d)", 0x0000, {0xFD, 0xCB, 0xFE, 0xFE}, "", {TextPart("IY"), BytePart(0xFE)}, 4},
        {"DD CB register copy form", 0x0000, {0xDD, 0xCB, 0x05, 0x00}, "", {}, 4},
        {"DD CB SLL form", 0x0000, {0xDD, 0xCB, 0x05, 0x36}, "", {}, 4},
        {"DD CB wraps", 0xFFFD, {0xDD, 0xCB, 0x05, 0x06}, "", {TextPart("IX"), BytePart(0x05)}, 4},
    };
    for (const FormatCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new memory for each case, so the bytes behind a short instruction are zero and not
        // left over from the case before.
        auto memory = std::make_unique<CTraceMemory>();
        memory->Load(c.address, c.bytes);
        const TraceRecord record = TraceOne(*memory, c.address);
        EXPECT_EQ(record.address, c.address);
        EXPECT_EQ(record.pattern, c.pattern);
        EXPECT_EQ(record.parts, c.parts);
        EXPECT_EQ(record.length, c.length);
        // A sink that drops everything sees the same length.
        CDiscardingTraceSink discard;
        // Runs the formatter a second time on the same bytes, to show that the length does not
        // depend on what the sink does with the parts.
        EXPECT_EQ(FormatTraceInstruction(c.address, CTraceMemory::Read, memory.get(), discard), c.length);
    }
}

TEST(TraceFormat, ReadsTheOpcodeTwiceThenOnlyTheInstructionsBytes)
{
    // At 0xFFFE the instruction's bytes wrap to 0x0000 and 0x0001.
    constexpr uint16_t address = 0xFFFE;
    auto memory = std::make_unique<CTraceMemory>();
    // The four-byte sequences are longer than many of the instructions they start, so a read past
    // the end of a short one would land on a loaded byte and show up in the log.
    for (const std::vector<uint8_t>& bytes : AllShapes(0x34, 0x12, 0x05))
    {
        SCOPED_TRACE(Describe(bytes));
        memory->Load(address, bytes);
        // Drops the reads of the previous sequence; the log is never cleared by Load.
        memory->reads.clear();
        const int length = TraceOne(*memory, address).length;
        ASSERT_GE(length, 1);
        ASSERT_LE(length, 4);
        // An ASSERT, as the two lines below index the log without a further check.
        ASSERT_GE(memory->reads.size(), 2u);
        EXPECT_EQ(memory->reads[0], address);
        // The opcode is fetched twice, so from the third entry on the log runs one behind its
        // index: entry 2 is address + 1 = FFFF, entry 3 is 0000 and entry 4 is 0001.
        EXPECT_EQ(memory->reads[1], address);
        // The rest in order, each byte once, none beyond the instruction.
        for (size_t i = 2; i < memory->reads.size(); ++i)
            EXPECT_EQ(memory->reads[i], static_cast<uint16_t>(address + i - 1));
        // The upper bound is each byte once plus the repeated opcode read, so at most 5 reads for
        // a length of 4. Fewer reads pass too.
        EXPECT_LE(memory->reads.size(), static_cast<size_t>(length) + 1);
    }
}

// The reads-only form reads exactly what the formatter reads, in the same order, and measures alike.
TEST(TraceFormat, ReadingAloneMakesTheFormattersReads)
{
    auto memory = std::make_unique<CTraceMemory>();
    // Both a zero and a non-zero low operand byte are tried, so the two functions are compared on
    // differing data.
    for (uint8_t low : {0x00, 0x34})
        for (const std::vector<uint8_t>& bytes : AllShapes(low, 0x12, 0x05))
        {
            SCOPED_TRACE(Describe(bytes));
            memory->Load(0xFFFE, bytes);
            memory->reads.clear();
            CDiscardingTraceSink discard;
            const int length = FormatTraceInstruction(0xFFFE, CTraceMemory::Read, memory.get(), discard);
            // This must be a copy, because the log is cleared and filled again by the second run.
            const std::vector<uint16_t> formatted = memory->reads;
            memory->reads.clear();
            // This form takes a callable that knows only the address, so the lambda supplies the
            // memory. It goes through the same Read, which puts both runs into the same log.
            EXPECT_EQ(
                ReadTraceInstruction(0xFFFE, [&](uint16_t a) { return CTraceMemory::Read(memory.get(), a); }),
                length);
            EXPECT_EQ(memory->reads, formatted);
        }
}
