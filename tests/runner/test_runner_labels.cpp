// The runner on sources and labels: a source as the program, labels in --start, --until and --dump from
// the assembler or from a symbol file, and the faults: an unknown label, a source with errors.
#include "runner_fixture.h"
#include "toolchain/assembler.h"

namespace
{

const std::string FIRMWARE = VEK_FIRMWARE_DIR;

// Stores 6 * 7 at `result` by adding 6 seven times, and halts.
const char* const MULTIPLY = "        org 1000h\n"
                             "main:   xor a\n"
                             "        ld b,7\n"
                             "again:  add a,6\n"
                             "        djnz again\n"
                             "done:   ld (result),a\n"
                             "        halt\n"
                             "        org 2100h\n"
                             "result: db 0\n";

// Both tests run once for each assembler kind the suite is instantiated with, so the expected
// addresses and trace text must be the same whichever assembler built the program.
class RunnerSourceTest : public ::testing::TestWithParam<AssemblerKind>
{
protected:
    // googletest builds a new fixture for every test, so the source written by one test is not
    // shared with another.
    CRunnerScratch dir;
};

TEST_P(RunnerSourceTest, ASourceRunsFromItsLabels)
{
    const CAssembler assembler(GetParam());
    // GTEST_SKIP returns from the test body, so nothing below runs without the assembler and its
    // absence doesn't count as a failure.
    if (!assembler.Find())
        GTEST_SKIP() << assembler.Name() << " is not installed (scripts/deps.sh installs it)";
    const std::string source = dir.Write("multiply.asm", MULTIPLY);
    // The code takes 1 + 2 + 2 + 2 bytes before done, which puts done at 1007. Stopping there
    // leaves 6 * 7 = 42 in A while the byte at 2100 still holds the 0 from the db.
    const RunOutcome run = RunRunner({"--firmware", FIRMWARE, "--assembler", assembler.Name(), "--start",
                                      "main", "--until", "done", "--dump", "result:1", "--json", source});
    ASSERT_EQ(run.status, RUN_DONE) << run.err;
    const nlohmann::json report = run.Json();
    EXPECT_EQ(report["stop"], "address");
    EXPECT_EQ(report["registers"]["PC"], 0x1007) << "before the instruction at done";
    EXPECT_EQ(report["registers"]["A"], 42);
    EXPECT_EQ(report["memory"]["2100"], std::vector<int>{0}) << "not yet stored";

    // The store at done is three bytes long, so done+3 is 1007 + 3 = 100A. The dump checks that an
    // offset is added to a label's address.
    const RunOutcome halted = RunRunner({"--firmware", FIRMWARE, "--assembler", assembler.Name(), "--start",
                                         "main", "--until", "halt", "--dump", "done+3:1", "--json", source});
    ASSERT_EQ(halted.status, RUN_DONE) << halted.err;
    EXPECT_EQ(halted.Json()["memory"]["100A"], std::vector<int>{0x76}) << "done+3 is the HALT";
    // Assembling must leave the user's source file as it was.
    EXPECT_EQ(dir.Read("multiply.asm"), MULTIPLY);
}

TEST_P(RunnerSourceTest, TheTracePrintsTheLabels)
{
    const CAssembler assembler(GetParam());
    if (!assembler.Find())
        GTEST_SKIP() << assembler.Name() << " is not installed (scripts/deps.sh installs it)";
    const std::string source = dir.Write("multiply.asm", MULTIPLY);
    // The trace goes to standard output here, which is why the expected lines are looked for in
    // run.out.
    const RunOutcome run = RunRunner({"--firmware", FIRMWARE, "--assembler", assembler.Name(), "--start",
                                      "main", "--until", "halt", "--trace", "-", source});
    ASSERT_EQ(run.status, RUN_DONE) << run.err;
    // A jump target by its name, a data address by the label it lies at.
    EXPECT_NE(run.out.find("1005  10 fc        DJNZ again\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1007  32 00 21     LD (result),A\n"), std::string::npos) << run.out;
}

// The lambda makes the assembler's name the suffix of each test name. googletest accepts only
// letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Installed, RunnerSourceTest,
                         ::testing::Values(AssemblerKind::Z80asm, AssemblerKind::Pasmo),
                         [](const auto& info) { return CAssembler(info.param).Name(); });

TEST(RunnerLabels, HexProgramsTakeTheSymbolFileBesideOrTheOneNamed)
{
    CRunnerScratch dir;
    // 1000 XOR A / 1001 INC A / 1002 INC A / 1003 HALT
    const std::string hex = dir.WriteHex("count.hex", 0x1000, {0xAF, 0x3C, 0x3C, 0x76});
    // The symbol file shares the program's stem, count, and that is how it is found without
    // --symbols. Its third line is malformed on purpose: it must be reported but not stop the run.
    dir.Write("count.sym", "start: equ $1000\n"
                           "beef: equ $1003 ; a name that reads as a number, and wins\n"
                           "not a symbol line\n");
    // Read as a hex number, beef would be address BEEF. As a label it is 1003, reached after both
    // INC A, so PC is 1003 and A is 2.
    const RunOutcome beside =
        RunRunner({"--firmware", FIRMWARE, "--start", "start", "--until", "beef", "--json", hex});
    ASSERT_EQ(beside.status, RUN_DONE) << beside.err;
    EXPECT_EQ(beside.Json()["registers"]["PC"], 0x1003);
    EXPECT_EQ(beside.Json()["registers"]["A"], 2);
    EXPECT_NE(beside.err.find("vektrainer-run: "), std::string::npos) << "the skipped line is reported";
    EXPECT_NE(beside.err.find("Zeile 3"), std::string::npos) << beside.err;

    // This file uses another layout, the address before the name. Stopping at second, 1002, lets
    // only one INC A run, so A is 1.
    const std::string named = dir.Write("other.lbl", "1000 first\n1002 second\n");
    const RunOutcome other = RunRunner(
        {"--firmware", FIRMWARE, "--symbols", named, "--start", "first", "--until", "second", "--json", hex});
    ASSERT_EQ(other.status, RUN_DONE) << other.err;
    EXPECT_EQ(other.Json()["registers"]["A"], 1);
    // The malformed line in count.sym would have caused a message, so empty error output shows
    // that the named file is used instead of the one beside the program.
    EXPECT_EQ(other.err, "");

    // Plain numbers are read as hex, and count.sym still lies beside the program with its
    // malformed line, so silence again proves it was not read.
    const RunOutcome plain =
        RunRunner({"--firmware", FIRMWARE, "--start", "1000", "--until", "1003", "--json", hex});
    ASSERT_EQ(plain.status, RUN_DONE) << plain.err;
    EXPECT_EQ(plain.err, "") << "without a label the symbol file is not read";
}

TEST(RunnerLabels, UnknownLabelsAndBadSourcesAreBadInput)
{
    CRunnerScratch dir;
    const std::string hex = dir.WriteHex("count.hex", 0x1000, {0xAF, 0x76});
    // Same bytes as count.hex, but no lonely.sym is written, which gives the case without a symbol
    // file.
    const std::string lonely = dir.WriteHex("lonely.hex", 0x1000, {0xAF, 0x76});
    dir.Write("count.sym", "main: equ $1000\n");
    // The undefined label is on the second line, hence the ":2: " expected after the source's
    // path.
    const std::string source = dir.Write("wrong.asm", "        org 1000h\n        jp nowhere\n");
    const bool z80asm = CAssembler().Find().has_value();
    // Each message is a fragment that must occur somewhere in the error output, not the whole
    // text.
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        std::string message;
        bool needsZ80asm;
    } cases[] = {
        {"unknown label",
         {"--until", "done", hex},
         "--until: no label \"done\" in " + dir.File("count.sym"),
         false},
        {"unknown label with an offset", {"--dump", "main2+4:1", hex}, "--dump: no label \"main2\"", false},
        {"no symbol file", {"--start", "main", lonely}, "(no symbol file beside " + lonely, false},
        {"unreadable symbol file",
         {"--symbols", dir.File("none.sym"), hex},
         "none.sym“ gibt es nicht",
         false},
        {"empty symbols", {"--symbols", "", hex}, "--symbols: the value is empty", false},
        {"unknown assembler",
         {"--assembler", "nasm", hex},
         "--assembler: \"nasm\" is neither z80asm nor pasmo",
         false},
        {"source with errors", {source}, source + ":2: ", true},
        {"missing source", {dir.File("none.asm")}, "none.asm“ gibt es nicht", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only this case is left out; GTEST_SKIP would end the test and drop the cases after it.
        if (c.needsZ80asm && !z80asm)
            continue;
        std::vector<std::string> args = {"--firmware", FIRMWARE};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunOutcome run = RunRunner(args);
        // EXPECT rather than ASSERT lets the remaining cases run after a failure.
        EXPECT_EQ(run.status, RUN_BAD_INPUT);
        EXPECT_EQ(run.out, "");
        // rfind with position 0 can match only at the start, so the output must begin with the
        // program's name.
        EXPECT_EQ(run.err.rfind("vektrainer-run: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

} // namespace
