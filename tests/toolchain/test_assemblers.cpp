// The installed assemblers on small sources made here: images, labels, z80asm's listing, errors with file
// and line; stand-ins for an assembler that is missing, hangs, crashes or fails.
#include "toolchain_fixture.h"

namespace
{

namespace fs = std::filesystem;
using Range = CProgramImage::Range;

// Assembled alike by both: 1000 LD A,5 / 1002 CALL 1007 / 1005 JR 1005 / 1007 OUT (0),A / 1009 RET /
// 100A four bytes and a word / 1010 HALT.
const char* const BOTH = "; a small program for both assemblers\n"
                         "        org 1000h\n"
                         "main:   ld a,5\n"
                         "        call print\n"
                         "loop:   jr loop\n"
                         "count:  equ 42\n"
                         "print:  out (0),a\n"
                         "        ret\n"
                         "table:  db 1,2,3,4\n"
                         "        dw main\n"
                         "done:   halt\n";
// These are the 17 bytes for 1000 to 1010 inclusive. JR's FE is -2, counted from 1007 back to
// 1005, and `dw main` stores 1000h low byte first, as 00 10. The EQU line adds nothing.
const std::vector<uint8_t> BOTH_BYTES = {0x3E, 0x05, 0xCD, 0x07, 0x10, 0x18, 0xFE, 0xD3, 0x00,
                                         0xC9, 0x01, 0x02, 0x03, 0x04, 0x00, 0x10, 0x76};

// ToolchainTest already derives from testing::Test, so the parameter is added through
// WithParamInterface; TestWithParam would bring in a second Test base.
class AssemblerTest : public ToolchainTest, public ::testing::WithParamInterface<AssemblerKind>
{
};

// Holds both assemblers to the same bytes and labels, so any difference between their output
// formats must be gone by the time the result is in a CProgram.
TEST_P(AssemblerTest, ImageAndLabelsOfASmallProgram)
{
    // The macro ends in GTEST_SKIP, which returns from the enclosing function, so it has to stand
    // in the test body itself, before anything is assembled.
    SKIP_WITHOUT(GetParam());
    const fs::path source = dir.Write("both.asm", BOTH);
    // Taken after the source is written, so the comparison at the end shows just what assembling
    // added or removed.
    const std::vector<std::string> before = dir.Names(dir.Path());
    const CProgram program = AssembleSource(source, {CAssembler(GetParam())});
    ASSERT_TRUE(program.Ok()) << DescribeFailure(program) << "\n" << program.output;
    EXPECT_TRUE(program.assembled);
    EXPECT_EQ(program.start, 0x1000);
    EXPECT_EQ(program.image.Ranges(), (std::vector<Range>{{0x1000, 0x1010}}));
    EXPECT_EQ(program.image.Bytes({0x1000, 0x1010}), BOTH_BYTES);
    for (const auto& [name, value] : std::vector<std::pair<std::string, uint16_t>>{{"main", 0x1000},
                                                                                   {"loop", 0x1005},
                                                                                   {"count", 42},
                                                                                   {"print", 0x1007},
                                                                                   {"table", 0x100A},
                                                                                   {"done", 0x1010}})
        EXPECT_EQ(program.labels.Find(name), value) << name;
    // With the six lookups above, the exact size rules out any further symbol.
    EXPECT_EQ(program.labels.Size(), 6u);
    // One check serves both kinds: an assembler with a listing must give a line map, one without
    // must leave it empty.
    EXPECT_EQ(program.lines.Empty(), !CAssembler(GetParam()).HasListing());
    EXPECT_NE(program.commandLine.find(CAssembler(GetParam()).Name() + " "), std::string::npos);
    EXPECT_EQ(dir.Names(dir.Path()), before) << "nothing written beside the source";
}

// Two valid lines stand before the undefined `nowhere`, so a line number counted from 0 or tied to
// the wrong statement would show.
TEST_P(AssemblerTest, ErrorsCarryFileAndLine)
{
    SKIP_WITHOUT(GetParam());
    const fs::path source = dir.Write("wrong.asm", "        org 1000h\n"
                                                   "        ld a,1\n"
                                                   "        jp nowhere\n");
    const std::vector<std::string> before = dir.Names(dir.Path());
    const CProgram program = AssembleSource(source, {CAssembler(GetParam())});
    EXPECT_EQ(program.status, ProgramStatus::SourceErrors) << program.output;
    // Calling front() on an empty vector is undefined behaviour, so the test has to stop here,
    // which an EXPECT would not do.
    ASSERT_FALSE(program.messages.empty()) << program.output;
    EXPECT_EQ(program.messages.front().file, source);
    EXPECT_EQ(program.messages.front().line, 3);
    EXPECT_NE(program.messages.front().text.find("nowhere"), std::string::npos)
        << program.messages.front().text;
    EXPECT_NE(program.failure.find("wrong.asm“ enthält Fehler"), std::string::npos) << program.failure;
    EXPECT_NE(DescribeFailure(program).find(source.string() + ":3: "), std::string::npos)
        << DescribeFailure(program);
    // A source with errors yields no bytes at all, not even the two of its valid LD A,1.
    EXPECT_TRUE(program.image.Empty());
    EXPECT_EQ(dir.Names(dir.Path()), before);
}

// The generator's result ends the test's name, as in ImageAndLabelsOfASmallProgram/z80asm.
// GoogleTest needs these endings to be unique and made of letters, digits and underscores, so the
// Name() of a kind added here has to fit.
INSTANTIATE_TEST_SUITE_P(Installed, AssemblerTest,
                         ::testing::Values(AssemblerKind::Z80asm, AssemblerKind::Pasmo),
                         [](const auto& info) { return CAssembler(info.param).Name(); });

// Adding up the sizes gives the expected addresses: LD A,1 at 1000, lib.asm at 1002 and 1003, LD
// B,2 at 1004, the macro's LD A,7 at 1006, three filler bytes from 1008, the text from 100B to
// 100D and, after the second ORG, HALT at 1100.
TEST_F(ToolchainTest, Z80asmListingMapsIncludesMacrosAndSpace)
{
    SKIP_WITHOUT(AssemblerKind::Z80asm);
    const fs::path source = dir.Write("main.asm", "        org 1000h\n"         // 1
                                                  "start:  ld a,1\n"            // 2
                                                  "        include 'lib.asm'\n" // 3
                                                  "after:  ld b,2\n"            // 4
                                                  "twice:  macro x\n"           // 5
                                                  "        ld a,x\n"            // 6
                                                  "        endm\n"              // 7
                                                  "        twice 7\n"           // 8
                                                  "        ds 3,0ffh\n"         // 9
                                                  "        db \"hi\",0\n"       // 10
                                                  "        org 1100h\n"         // 11
                                                  "far:    halt\n");            // 12
    const fs::path library = dir.Write("lib.asm", "inner:  nop\n"
                                                  "        inc a\n");
    const CProgram program = AssembleSource(source);
    ASSERT_TRUE(program.Ok()) << DescribeFailure(program) << "\n" << program.output;
    EXPECT_EQ(program.image.Ranges(), (std::vector<Range>{{0x1000, 0x100D}, {0x1100, 0x1100}}))
        << "no bytes in the gap";
    EXPECT_EQ(program.image.Bytes({0x1000, 0x100D}),
              (std::vector<uint8_t>{0x3E, 0x01, 0x00, 0x3C, 0x06, 0x02, 0x3E, 0x07, 0xFF, 0xFF, 0xFF, 'h',
                                    'i', 0}));
    EXPECT_EQ(program.image.At(0x1100), 0x76);
    EXPECT_EQ(program.labels.Find("inner"), 0x1002);
    EXPECT_EQ(program.labels.Find("far"), 0x1100);

    const CSourceMap& lines = program.lines;
    struct Case
    {
        uint16_t address;
        fs::path file;
        long line;
    } cases[] = {
        {0x1000, source, 2},  {0x1001, source, 2},  {0x1002, library, 1}, {0x1003, library, 2},
        {0x1004, source, 4},  {0x1007, source, 8},  {0x1008, source, 9},  {0x100A, source, 9},
        {0x100B, source, 10}, {0x100D, source, 10}, {0x1100, source, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        const std::optional<CSourceMap::Entry> entry = lines.At(c.address);
        // The entry is dereferenced below, so an address without one must end the test here.
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(lines.Files().at(entry->file), c.file);
        EXPECT_EQ(entry->line, c.line);
    }
    // 100E is the first address after the data; the last line before the gap must not stretch into
    // it.
    EXPECT_EQ(lines.At(0x100E), std::nullopt);
    EXPECT_EQ(lines.AddressOf(source, 8), 0x1006) << "a macro call's first address";
    EXPECT_EQ(lines.AddressOf(library, 2), 0x1003);
    EXPECT_EQ(lines.AddressOf(source, 5), std::nullopt) << "a macro's definition made no bytes";
    EXPECT_EQ(lines.AddressOf(source, 1), std::nullopt);
}

TEST_F(ToolchainTest, Z80asmErrorsInAnIncludedFileNameThatFile)
{
    SKIP_WITHOUT(AssemblerKind::Z80asm);
    const fs::path source = dir.Write("top.asm", "        org 1000h\n"
                                                 "        ld q,3\n"
                                                 "        include 'inc.asm'\n");
    const fs::path included = dir.Write("inc.asm", "x:      db 1\n"
                                                   "        foo bar\n");
    const CProgram program = AssembleSource(source);
    ASSERT_EQ(program.status, ProgramStatus::SourceErrors) << program.output;
    std::vector<std::pair<fs::path, long>> places;
    for (const AssemblerMessage& message : program.messages)
        places.emplace_back(message.file, message.line);
    EXPECT_NE(std::find(places.begin(), places.end(), std::pair<fs::path, long>(source, 2)), places.end());
    EXPECT_NE(std::find(places.begin(), places.end(), std::pair<fs::path, long>(included, 2)), places.end());
}

TEST_F(ToolchainTest, StandInsThatHangCrashOrFailAreReported)
{
    const fs::path source = dir.Write("prog.asm", " nop\n");
    // "writes nothing" and "writes no bytes" both end with status 0 and differ in their files. The
    // first leaves none, which is Failed. The second creates an empty file for each --option=path
    // argument, with `${a#*=}` cutting away everything up to the first equals sign, which is
    // BadFile. `kill -SEGV $$` sends the signal to the script's own shell.
    struct Case
    {
        const char* name;
        const char* script;
        ProgramStatus status;
        const char* says;
    } cases[] = {
        {"hangs", "sleep 30", ProgramStatus::TimedOut,
         "nach 0,2 Sekunden nicht fertig übersetzt und wurde abgebrochen"},
        {"crashes", "kill -SEGV $$", ProgramStatus::Crashed, "abgestürzt (Signal 11, SIGSEGV)"},
        {"fails", "echo 'out of luck'; exit 3", ProgramStatus::Failed,
         "hat mit Status 3 geendet: out of luck"},
        {"writes nothing", "exit 0", ProgramStatus::Failed,
         "hat seine Ausgabe nicht vollständig geschrieben"},
        {"writes no bytes", "for a; do case $a in --*=*) : > \"${a#*=}\";; esac; done",
         ProgramStatus::BadFile, "enthält kein einziges Byte"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The case's name becomes part of the file name, so "fake-writes nothing" also tries a
        // program path with a blank in it.
        const fs::path script = dir.WriteScript(std::string("fake-") + c.name, c.script);
        // The kind stays z80asm, so the script is called with z80asm's arguments.
        AssembleOptions options{CAssembler(AssemblerKind::Z80asm, script.string())};
        // Short only for the one that hangs: the others must end by themselves, however busy the machine.
        options.timeLimit = std::chrono::milliseconds(c.status == ProgramStatus::TimedOut ? 200 : 60'000);
        const CProgram program = AssembleSource(source, options);
        EXPECT_EQ(program.status, c.status) << program.failure;
        EXPECT_NE(program.failure.find(c.says), std::string::npos) << program.failure;
        EXPECT_TRUE(program.image.Empty());
        // TearDown checks this too, but here a leftover is reported under the name of its case.
        EXPECT_EQ(temporary.Names(temporary.Path()), std::vector<std::string>{})
            << "temporary files left behind";
    }
}

// PATH is pointed at the scratch folder, which holds prog.asm and no program, so both assemblers
// are missing here even on a machine that has them.
TEST_F(ToolchainTest, AMissingAssemblerNamesItsPackage)
{
    const fs::path source = dir.Write("prog.asm", " nop\n");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv has
    // replaced the variable.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", dir.Path().c_str(), 1);
    const CProgram z80asm = AssembleSource(source, {CAssembler(AssemblerKind::Z80asm)});
    const CProgram pasmo = AssembleSource(source, {CAssembler(AssemblerKind::Pasmo)});
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(z80asm.status, ProgramStatus::NotInstalled);
    EXPECT_NE(z80asm.failure.find("nicht installiert"), std::string::npos) << z80asm.failure;
    EXPECT_NE(z80asm.failure.find("sudo apt install z80asm"), std::string::npos) << z80asm.failure;
    EXPECT_NE(pasmo.failure.find("sudo apt install pasmo"), std::string::npos) << pasmo.failure;

    // PATH is back by now, so an installed pasmo could be found; a program given by its path must
    // not be replaced by that one.
    const CProgram elsewhere =
        AssembleSource(source, {CAssembler(AssemblerKind::Pasmo, (dir.Path() / "no-such-pasmo").string())});
    EXPECT_EQ(elsewhere.status, ProgramStatus::NotInstalled);
    EXPECT_NE(elsewhere.failure.find("no-such-pasmo“ ist nicht zu finden"), std::string::npos)
        << elsewhere.failure;
}

TEST(Assembler, ChoiceAndCommandLine)
{
    EXPECT_EQ(CAssembler().Name(), "z80asm");
    EXPECT_EQ(CAssembler::FromText("pasmo")->Kind(), AssemblerKind::Pasmo);
    EXPECT_EQ(CAssembler::FromText("pasmo")->Program(), "pasmo");
    EXPECT_EQ(CAssembler::FromText("z80asm:/opt/z/bin/z80asm")->Program(), "/opt/z/bin/z80asm");
    // Refused are the empty text, an unknown name, a colon with no path after it and a capital
    // letter.
    for (const char* bad : {"", "nasm", "z80asm:", "Pasmo"})
        EXPECT_EQ(CAssembler::FromText(bad), std::nullopt) << bad;
    EXPECT_EQ(CAssembler().CommandLine("./my prog.asm", "/tmp/t"),
              "z80asm --list=/tmp/t/program.lst --label=/tmp/t/program.sym --output=/tmp/t/program.bin './my "
              "prog.asm'");
    // A shell cannot escape a single quote inside single quotes, so the quoted text is closed, an
    // escaped quote added and the text opened again. Pasmo's output files follow the source by
    // position, without option names.
    EXPECT_EQ(CAssembler(AssemblerKind::Pasmo).CommandLine("./it's.asm", "/tmp/t"),
              "pasmo --hex './it'\\''s.asm' /tmp/t/program.hex /tmp/t/program.sym");
}

} // namespace
