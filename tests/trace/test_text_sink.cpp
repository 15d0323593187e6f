// The text trace: one line of assembler text per instruction, to a stream or a file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/core/test_machine.h"
#include "tests/trace/trace_test_support.h"
#include "trace/text_sink.h"

namespace
{

struct LineCase
{
    const char* name;
    uint16_t address;
    std::vector<uint8_t> bytes;
    const char* line;
};

std::string TraceLine(CTestMachine& cpu, uint16_t address, const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        cpu.memory[static_cast<uint16_t>(address + i)] = bytes[i];
    std::ostringstream out;
    CTextTraceSink sink(cpu, out);
    cpu.SetTraceSink(&sink);
    cpu.TraceSink(address);
    cpu.TraceInstruction(address);
    cpu.SetTraceSink(nullptr);
    return out.str();
}

// LD A,41; LD B,02; DEC B; JR NZ,0004; OUT (0c),A; then ED 00, which stops Run.
const std::initializer_list<uint8_t> s_countdown = {0x3E, 0x41, 0x06, 0x02, 0x05, 0x20,
                                                    0xFD, 0xD3, 0x0C, 0xED, 0x00};
const char* const s_countdownTrace = "0000  LD A,41\n"
                                     "0002  LD B,02\n"
                                     "0004  DEC B\n"
                                     "0005  JR NZ,0004\n"
                                     "0004  DEC B\n"
                                     "0005  JR NZ,0004\n"
                                     "0007  OUT (0c),A\n"
                                     "0009  DB ed,00\n";

} // namespace

TEST(TextTraceSink, RendersEachInstructionAsOneLine)
{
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
    auto cpu = std::make_unique<CTestMachine>();
    for (const LineCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TraceLine(*cpu, c.address, c.bytes), std::string(c.line) + "\n");
    }
}

// Every sequence renders completely, and "DB" marks exactly those the processor refuses. HALT is
// left out: executed, it would wait for an interrupt.
TEST(TextTraceSink, MarksExactlyTheSequencesWithoutInstruction)
{
    auto cpu = std::make_unique<CTestMachine>();
    cpu->logging = false;
    constexpr uint16_t start = 0x8000;
    for (const std::vector<uint8_t>& bytes : AllShapes(0x34, 0x12, 0x05))
    {
        if (bytes[0] == 0x76)
            continue;
        SCOPED_TRACE(Describe(bytes));
        cpu->PC = start;
        cpu->B = 0x00, cpu->C = 0x01;
        cpu->Running = 1;
        cpu->StopCode = 0;
        const std::string line = TraceLine(*cpu, start, bytes);
        cpu->Step();
        EXPECT_EQ(line.find('%'), std::string::npos) << line;
        EXPECT_EQ(line.starts_with("8000  DB "), cpu->StopCode != 0) << line;
    }
}

TEST(TextTraceSink, FillsOnlyWhatTheRecordHolds)
{
    // Records that no formatter produces still render without reading past their parts.
    struct Case
    {
        const char* name;
        TraceRecord record;
        const char* text;
    };
    const Case cases[] = {
        {"placeholder without a value stays", {0x0000, "LD\t(%04x),A", {}, 3}, "LD (%04x),A"},
        {"unknown marker is kept", {0x0000, "X\t%q%", {BytePart(1)}, 1}, "X %q%01"},
        {"extra parts follow, separated",
         {0x0000, "DB\t", {BytePart(1), WordPart(2), TextPart("A")}, 1},
         "DB 01,0002,A"},
        {"empty template of a plain byte", {0x0000, "", {}, 1}, "DB 00"},
    };
    const uint8_t opcode[4] = {0x00, 0x00, 0x00, 0x00};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatTraceText(c.record, opcode), c.text);
    }
}

TEST(TextTraceSink, RunningProgramGivesOneLinePerExecutedInstruction)
{
    auto cpu = std::make_unique<CTestMachine>();
    cpu->Load(0x0000, s_countdown);
    std::ostringstream out;
    CTextTraceSink sink(*cpu, out);
    cpu->SetTraceSink(&sink);
    cpu->Run();

    EXPECT_EQ(out.str(), s_countdownTrace);
    EXPECT_EQ(sink.Lines(), 8u);
    EXPECT_TRUE(sink.Good());
    // The trace has no effect on execution.
    EXPECT_EQ(cpu->A, 0x41);
    EXPECT_EQ(cpu->B, 0x00);
    EXPECT_EQ(cpu->PC, 0x000B);
    EXPECT_EQ(cpu->StopCode, z80::STOP_INVALID);

    // Detached, the sink receives nothing more.
    cpu->SetTraceSink(nullptr);
    cpu->PC = 0x0000;
    cpu->Running = 1;
    cpu->Run();
    EXPECT_EQ(sink.Lines(), 8u);
}

TEST(TextTraceSink, CountingSinkSeesTheSameInstructions)
{
    auto cpu = std::make_unique<CTestMachine>();
    cpu->Load(0x0000, s_countdown);
    CCountingTraceSink sink;
    cpu->SetTraceSink(&sink);
    cpu->Run();
    EXPECT_EQ(sink.Instructions(), 8u);
    EXPECT_EQ(sink.Bytes(), 14u);
    EXPECT_EQ(sink.Parts(), 5u);
    EXPECT_EQ(sink.LastAddress(), 0x0009);
}

TEST(TextTraceSink, WritesToAFile)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vek_trace_test_" + std::to_string(::getpid()) + ".txt");
    {
        auto cpu = std::make_unique<CTestMachine>();
        cpu->Load(0x0000, s_countdown);
        CTextTraceSink sink(*cpu, path.string());
        cpu->SetTraceSink(&sink);
        cpu->Run();
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(path);
    EXPECT_EQ(text.str(), s_countdownTrace);
}

TEST(TextTraceSink, FileThatCannotBeOpenedIsReported)
{
    auto cpu = std::make_unique<CTestMachine>();
    const std::string path = "/nonexistent-directory/trace.txt";
    try
    {
        CTextTraceSink sink(*cpu, path);
        FAIL() << "no error for " << path;
    }
    catch (const std::runtime_error& error)
    {
        const std::string message = error.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    }
}
