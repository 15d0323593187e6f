// The grader on a small exercise: verdicts, points and messages in every report, any number of threads, and the
// faults of exercise files.
#include <regex>

#include "checker/check_main.h"
#include "tests/runner/runner_fixture.h"

namespace
{

// The build passes the folder in as a macro. Runs that are meant to grade hand it over with
// --firmware; the bad usage test swaps in a folder that does not exist, or leaves the option out,
// to provoke the error.
const std::string FIRMWARE = VEK_FIRMWARE_DIR;

// The exercise: the sum 1 + ... + N of the byte N at 9000, stored at 9001, then HALT.
const char* const SUM_EXERCISE = R"(title = "Summe 1 bis N"
start = "1000"
max_tstates = 20000

[[case]]
name = "N = 5"
[case.set]
memory = { "9000" = [5] }
[case.expect]
memory = { "9001" = [15] }
registers = { A = 15 }
flags = { Z = false, C = false }

[[case]]
name = "N = 10"
points = 2
[case.set]
memory = { "9000" = [10] }
[case.expect]
memory = { "9001" = [55] }
)";

// 1000 LD A,(9000) / LD B,A / XOR A / loop: ADD A,B / DJNZ loop / LD (9001),A / HALT
const std::vector<uint8_t> SUM = {0x3A, 0x00, 0x90, 0x47, 0xAF, 0x80, 0x10, 0xFD, 0x32, 0x01, 0x90, 0x76};
// The same with a DEC A before LD B,A: the sum up to N - 1.
const std::vector<uint8_t> OFF_BY_ONE = {0x3A, 0x00, 0x90, 0x3D, 0x47, 0xAF, 0x80,
                                         0x10, 0xFD, 0x32, 0x01, 0x90, 0x76};
// The sum stored at 0100, in the monitor's ROM, which takes no write.
const std::vector<uint8_t> INTO_ROM = {0x3A, 0x00, 0x90, 0x47, 0xAF, 0x80,
                                       0x10, 0xFD, 0x32, 0x00, 0x01, 0x76};

// What one run of the checker leaves behind: its exit status and the full text of both output
// streams, so a test can check that reports go to out and complaints to err.
struct CheckOutcome
{
    int status;
    std::string out;
    std::string err;
};

// Runs the checker inside the test process through CheckMain, with string streams in place of the
// console and an empty standard input. The argv entries point into the strings of args, so args
// has to outlive the call, which the reference parameter ensures. The first entry stands for the
// program name, so args holds just what a user would type after it.
CheckOutcome RunCheck(const std::vector<std::string>& args)
{
    std::vector<const char*> argv = {"vektrainer-check"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const int status = CheckMain(static_cast<int>(argv.size()), argv.data(), in, out, err);
    return {status, out.str(), err.str()};
}

// Splits at line ends without keeping them. A final newline adds no empty last line: "a\nb\n"
// gives two entries, which is why a CSV with a header and six rows counts as seven.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// A plain split at commas that knows no quoting, so it suits rows whose names hold no comma. An
// empty field after a last comma would be dropped.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');)
        fields.push_back(field);
    return fields;
}

// GoogleTest builds a new fixture object for each test, so the scratch folder and the exercise
// file in it are made anew and no test sees another's submissions.
class CheckerTest : public ::testing::Test
{
protected:
    CRunnerScratch dir;
    // Has to stay below dir: members are initialised in the order of their declaration, and this
    // initialiser already writes into the folder.
    std::string exercise = dir.Write("sum.toml", SUM_EXERCISE);

    // The five kinds of submission, in the folder "in".
    void WriteSubmissions()
    {
        std::filesystem::create_directory(dir.Path() / "in");
        dir.WriteHex("in/right.hex", 0x1000, SUM);
        dir.WriteHex("in/offbyone.hex", 0x1000, OFF_BY_ONE);
        // The displacement FE is -2, counted from the next instruction at 1002, so the jump lands
        // on itself at 1000. HALT is never reached and the T-state limit has to end the run.
        dir.WriteHex("in/loop.hex", 0x1000, {0x18, 0xFE}); // JR $
        dir.WriteHex("in/rom.hex", 0x1000, INTO_ROM);
        dir.WriteHex("in/bad.hex", 0x1000, SUM);
        std::string bad = dir.Read("in/bad.hex");
        // The checksum is the last byte of an Intel HEX record, so its low digit stands right
        // before the newline. Flipping the lowest bit turns E into D, for example, still a hex
        // digit, so that the sum is wrong and not the form. If SUM is changed, the digit must not
        // become A or F, whose flip gives no hex digit.
        bad[bad.find('\n') - 1] ^= 1; // the first record's checksum, one bit off
        dir.Write("in/bad.hex", bad);
        dir.Write("in/sum.asm", "        ld a,(9000h)\n        ld q,5\n        halt\n"); // does not assemble
    }
};

TEST_F(CheckerTest, VerdictsPointsAndMessagesInEveryReport)
{
    WriteSubmissions();
    const std::string in = dir.File("in");
    // One run produces three reports: JSON on standard output, JUnit and CSV in files. All of them
    // are checked below against the same six submissions.
    const CheckOutcome run = RunCheck({"--firmware", FIRMWARE, "--json", "--junit", dir.File("junit.xml"),
                                       "--csv", dir.File("points.csv"), exercise, in});
    // Five of the six submissions fail, hence this status. It is an ASSERT because the JSON parser
    // below would throw on output that is no report.
    ASSERT_EQ(run.status, CHECK_SOME_FAILED) << run.err;
    EXPECT_EQ(run.err, "");
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["title"], "Summe 1 bis N");
    // The first case states no points and counts 1, the second states 2, which makes 3.
    EXPECT_EQ(report["max_points"], 3);

    // One row per submission. The points tell whether it passed, since here a submission gets
    // either all 3 or none. The failure text is searched for as a part of the message, so paths
    // and details around it may vary. An empty stop belongs to the two submissions that cannot be
    // loaded or assembled and so never run.
    struct Expected
    {
        const char* name;
        int points;
        const char* firstFailure; // of the first case; empty when it passed
        const char* stop;         // of the first case
    };
    // Sorted by name, as the report is.
    const Expected expected[] = {
        {"bad.hex", 0, "bad.hex:1: Die Prüfsumme stimmt nicht: ", ""},
        {"loop.hex", 0, "Zeitlimit: HALT nach 20000 T-Zuständen nicht erreicht", "limit"},
        {"offbyone.hex", 0, "9001: 0F erwartet, 0A gefunden", "halt"},
        {"right.hex", 3, "", "halt"},
        {"rom.hex", 0, "9001: 0F erwartet, 00 gefunden", "halt"},
        {"sum.asm", 0, "sum.asm“ enthält Fehler", ""},
    };
    // Stops the test on a wrong count, since the loop and the fixed indices below rely on six
    // entries in this order: 1 is loop.hex, 2 is offbyone.hex, 3 is right.hex.
    ASSERT_EQ(report["submissions"].size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        const nlohmann::json& s = report["submissions"][i];
        EXPECT_EQ(s["name"], in + "/" + e.name);
        EXPECT_EQ(s["points"], e.points);
        EXPECT_EQ(s["max_points"], 3);
        EXPECT_EQ(s["passed"], e.points == 3);
        const nlohmann::json& first = s["cases"][0];
        EXPECT_EQ(first["stop"], e.stop);
        if (*e.firstFailure)
            EXPECT_NE(first["failures"][0].get<std::string>().find(e.firstFailure), std::string::npos)
                << first;
        else
            EXPECT_TRUE(first["failures"].empty()) << first;
    }
    // The off-by-one is wrong in A too; the endless loop costs its limit and no more.
    EXPECT_EQ(report["submissions"][2]["cases"][0]["failures"][1], "A: 0F erwartet, 0A gefunden");
    // The limit can be passed by the instruction that is under way, and the longest Z80
    // instruction takes 23 T-states. JR takes 12, so 1666 rounds give 19992, still below the
    // limit, and the next one ends at 20004.
    EXPECT_LE(report["submissions"][1]["cases"][0]["tstates"].get<uint64_t>(), 20000u + 23u);

    // The table: a line per submission, under it the failed cases.
    const CheckOutcome table = RunCheck({"--firmware", FIRMWARE, exercise, in});
    // Patterns are used because the gap between name and points is padding whose width is left
    // open.
    EXPECT_TRUE(std::regex_search(table.out, std::regex("/rom\\.hex +0/3  nicht bestanden\n"))) << table.out;
    EXPECT_TRUE(std::regex_search(table.out, std::regex("/right\\.hex +3/3  bestanden\n"))) << table.out;
    // Both failures of the case stand on one line, joined by a semicolon. For N = 5 the program
    // adds 4 + 3 + 2 + 1 = 10, which is 0A, and the same value is still in A.
    EXPECT_NE(table.out.find("\n    N = 5: 9001: 0F erwartet, 0A gefunden; A: 0F erwartet, 0A gefunden\n"),
              std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find("\n6 Einreichungen, 1 bestanden\n"), std::string::npos) << table.out;

    // The CSV: the header with the cases, then the points of each case.
    const std::vector<std::string> csv = Lines(dir.Read("points.csv"));
    // A header and six rows, so submission i of the JSON report is row i + 1 here.
    ASSERT_EQ(csv.size(), 7u);
    EXPECT_EQ(csv[0], "submission,points,max_points,N = 5,N = 10");
    EXPECT_EQ(Fields(csv[4]), (std::vector<std::string>{in + "/right.hex", "3", "3", "1", "2"}));
    EXPECT_EQ(Fields(csv[3]), (std::vector<std::string>{in + "/offbyone.hex", "0", "3", "0", "0"}));

    // The JUnit file: a suite per submission, a case per case, the failures with their text.
    const std::string xml = dir.Read("junit.xml");
    // The raw string needs a delimiter of its own, since the pattern contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early.
    const std::regex suite(R"re(<testsuite name="([^"]*)" tests="(\d+)" failures="(\d+)")re");
    std::vector<std::pair<std::string, int>> suites;
    for (std::sregex_iterator it(xml.begin(), xml.end(), suite), end; it != end; ++it)
    {
        EXPECT_EQ((*it)[2], "2");
        suites.emplace_back((*it)[1], std::stoi((*it)[3]));
    }
    ASSERT_EQ(suites.size(), 6u) << xml;
    EXPECT_EQ(suites[3], std::make_pair(in + "/right.hex", 0));
    // The count is of failed cases, not of messages: N = 5 alone has two messages, but the two
    // failed cases give 2.
    EXPECT_EQ(suites[2], std::make_pair(in + "/offbyone.hex", 2));
    EXPECT_NE(xml.find("<failure message=\"9001: 0F erwartet, 0A gefunden; A: 0F erwartet, 0A gefunden\">"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<property name=\"tstates\" value=\"20004\"/>"), std::string::npos) << xml;
}

TEST_F(CheckerTest, AllPassedIsStatusZero)
{
    const std::string right = dir.WriteHex("right.hex", 0x1000, SUM);
    // The same file given twice is graded and counted twice.
    const CheckOutcome run = RunCheck({"--firmware", FIRMWARE, exercise, right, right});
    EXPECT_EQ(run.status, CHECK_ALL_PASSED) << run.out << run.err;
    EXPECT_NE(run.out.find("2 Einreichungen, 2 bestanden"), std::string::npos) << run.out;
}

// The same report from one thread and from eight, and the shards of a list make up the whole.
TEST_F(CheckerTest, TheReportIsTheSameForAnyNumberOfThreads)
{
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i)
    {
        // The three programs take turns, so neighbours in the list differ in points or in messages
        // and a result credited to the wrong submission would show.
        const std::vector<uint8_t>& program = i % 3 == 0 ? SUM : i % 3 == 1 ? OFF_BY_ONE : INTO_ROM;
        names.push_back(dir.WriteHex("s" + std::to_string(i) + ".hex", 0x1000, program));
    }
    std::string list;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        list += *it + "\n";
    const std::string listFile = dir.Write("list.txt", list);
    // Host seconds are the only thing that may differ between runs.
    const auto withoutTimes = [](const std::string& xml) {
        return std::regex_replace(xml, std::regex(R"( time="[0-9.]+")"), "");
    };
    // Holds the four outputs of the one-thread round, which the round with eight threads is
    // compared to. An empty string means not yet filled, so the comparison relies on the first
    // round giving four texts that are not empty.
    std::string first[4];
    for (const char* jobs : {"1", "8"})
    {
        SCOPED_TRACE(jobs);
        // Two runs per round, because standard output carries either the table or the JSON. They
        // also cover both spellings of the option, -j and --jobs. The files are overwritten in the
        // next round, so they are read within this one.
        const CheckOutcome table = RunCheck({"--firmware", FIRMWARE, "-j", jobs, "--junit", dir.File("j.xml"),
                                             "--csv", dir.File("p.csv"), exercise, "--list", listFile});
        const CheckOutcome json =
            RunCheck({"--firmware", FIRMWARE, "--jobs", jobs, "--json", exercise, "--list", listFile});
        EXPECT_EQ(table.status, CHECK_SOME_FAILED) << table.err;
        const std::string outputs[4] = {table.out, json.out, dir.Read("p.csv"),
                                        withoutTimes(dir.Read("j.xml"))};
        for (int k = 0; k < 4; ++k)
            if (first[k].empty())
                first[k] = outputs[k];
            else
                EXPECT_EQ(outputs[k], first[k]);
    }
    // Adds up the sizes of the three shards, which must come to 24. The names in them are not
    // compared.
    std::size_t graded = 0;
    for (const char* shard : {"1/3", "2/3", "3/3"})
    {
        const CheckOutcome part =
            RunCheck({"--firmware", FIRMWARE, "--shard", shard, "--json", exercise, "--list", listFile});
        graded += nlohmann::json::parse(part.out)["submissions"].size();
    }
    EXPECT_EQ(graded, names.size());
}

// Every fault of an exercise file is status 2 with a message that names the file and the line.
TEST_F(CheckerTest, BadExerciseFilesNameTheLine)
{
    const std::string right = dir.WriteHex("right.hex", 0x1000, SUM);
    const std::string head = "title = \"T\"\n\n[[case]]\nname = \"a\"\n"; // the case's table on line 3
    const std::string expect = "[case.expect]\nregisters = { A = 1 }\n";
    struct Case
    {
        const char* name;
        std::string text;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"bad TOML", "title = \"T\n", 1, "kein gültiges TOML"},
        {"unknown top key", "title = \"T\"\ncolour = 1\n" + head.substr(12) + expect, 2, "„colour“"},
        {"unknown case key", head + "pointz = 1\n" + expect, 5, "„pointz“"},
        {"unknown expect key", head + expect + "ram = {}\n", 7, "„ram“"},
        {"unknown set key", head + "[case.set]\nflags = {}\n" + expect, 6, "„flags“"},
        {"address too large", head + "[case.expect]\nmemory = { \"10000\" = [1] }\n", 6, "„10000“"},
        {"bad start address", "start = \"12G4\"\n" + head + expect, 1, "„12G4“"},
        {"case without expect", head + "points = 2\n", 3, "[case.expect] fehlt"},
        {"empty expect", head + "[case.expect]\n", 5, "[case.expect] ist leer"},
        {"case without a name", "[[case]]\n" + expect, 1, "keinen Namen"},
        {"no case", "title = \"T\"\n", 1, "keinen Fall"},
        {"limit as a string", "max_tstates = \"lots\"\n" + head + expect, 1,
         "max_tstates muss eine ganze Zahl"},
        {"byte too large", head + "[case.expect]\nmemory = { \"9000\" = [300] }\n", 6, "300"},
        {"unknown register", head + "[case.expect]\nregisters = { Q = 1 }\n", 6, "„Q“ ist kein Register"},
        {"register value too large", head + "[case.expect]\nregisters = { A = 0x100 }\n", 6, "256"},
        {"unknown flag", head + "[case.expect]\nflags = { X = true }\n", 6, "„X“ ist kein Flag"},
        {"flag not a boolean", head + "[case.expect]\nflags = { Z = 1 }\n", 6, "true oder false"},
        {"serial text and pattern", head + expect + "serial_out = \"a\"\nserial_out_regex = \"b\"\n", 8,
         "schließen einander aus"},
        {"bad pattern", head + expect + "serial_out_regex = \"(\"\n", 7, "kein regulärer Ausdruck"},
        {"short display text", head + "[case.expect]\ndisplay_text = \"0015\"\n", 6, "8 Ziffern"},
        {"unknown key legend", head + "keys = \"1 XY\"\n" + expect, 5, "„XY“"},
        {"two cases of one name", head + expect + "[[case]]\nname = \"a\"\n" + expect, 7, "Zwei Fälle"},
        {"preset in the ROM", head + "[case.set]\nmemory = { \"0100\" = [1] }\n" + expect, 6, "nicht im RAM"},
        {"negative points", head + "points = -1\n" + expect, 5, "points"},
        {"bad until", "until = \"never!\"\n" + head + expect, 1, "„never!“"},
        {"case as a value", "case = 5\n", 1, "Liste von Tabellen"},
        {"serial byte above FF", head + "serial_in = \"€\"\n" + expect, 5, "kein Byte"},
        {"missing state file", head + "state = \"none.vekstate\"\n" + expect, 5, "none.vekstate"},
        {"foreign state file", head + "state = \"sum.toml\"\n" + expect, 5, "keine Zustandsdatei"},
        {"state not a name", head + "state = 5\n" + expect, 5, "state muss eine Zeichenkette"},
        {"empty state name", head + "state = \"\"\n" + expect, 5, "state: Der Name"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Write("bad.toml", c.text);
        const CheckOutcome run = RunCheck({"--firmware", FIRMWARE, file, right});
        EXPECT_EQ(run.status, CHECK_BAD_INPUT) << run.out;
        EXPECT_EQ(run.out, "");
        // rfind with position 0 finds the text only at the very start, so this demands that the
        // message begins with program, file and line.
        EXPECT_EQ(run.err.rfind("vektrainer-check: " + file + ":" + std::to_string(c.line) + ": ", 0), 0u)
            << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// A case may start from a machine state file, found beside the exercise: it goes on from the state's PC
// with the state's memory and the submission's bytes over it, not from the exercise's start.
TEST_F(CheckerTest, ACaseStartsFromAState)
{
    std::filesystem::create_directory(dir.Path() / "ex");
    // The state: N = 7 at 9000, stopped before 1000.
    const std::string seven = dir.WriteHex("seven.hex", 0x9000, {7});
    // Start and stop address are equal, so no instruction runs and the saved PC stays at 1000,
    // with the 7 from the HEX file in memory.
    ASSERT_EQ(RunRunner({"--firmware", FIRMWARE, "--start", "1000", "--until", "1000", "--save-state",
                         dir.File("ex/seven.vekstate"), seven})
                  .status,
              0);
    // The exercise starts at 2000, where no submission puts any code, so the first case can only
    // pass by going on from the state's PC. The second case has no state and sets its own start.
    // The expected 28 is 1 + ... + 7.
    const std::string file = dir.Write("ex/state.toml", R"(start = "2000"
max_tstates = 20000

[[case]]
name = "N = 7 aus dem Zustand"
state = "seven.vekstate"
[case.expect]
memory = { "9001" = [28] }

[[case]]
name = "N = 5"
start = "1000"
[case.set]
memory = { "9000" = [5] }
[case.expect]
memory = { "9001" = [15] }
)");
    const std::string right = dir.WriteHex("right.hex", 0x1000, SUM);
    const std::string wrong = dir.WriteHex("wrong.hex", 0x1000, OFF_BY_ONE);
    const CheckOutcome run = RunCheck({"--firmware", FIRMWARE, "--json", file, right, wrong});
    EXPECT_EQ(run.status, 1) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    ASSERT_EQ(report["submissions"].size(), 2u);
    // Neither case states points, so each counts 1.
    EXPECT_EQ(report["submissions"][0]["points"], 2) << report.dump(1);
    EXPECT_EQ(report["submissions"][1]["points"], 0);
    // The off-by-one program adds 1 to 6, which is 21 or 15 in hex, where 28 or 1C is expected.
    EXPECT_NE(report["submissions"][1]["cases"][0].dump().find("1C erwartet, 15 gefunden"), std::string::npos)
        << "1 + ... + 6 from the state's N: " << report.dump(1);
}

// Options and submission lists that are not usable: status 2, and a message; a missing submission is only a
// failed one.
TEST_F(CheckerTest, BadUsageIsStatusTwo)
{
    const std::string right = dir.WriteHex("right.hex", 0x1000, SUM);
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    // Each entry spoils one thing about a call, and the message must name the culprit: the file,
    // the folder or the option. The shard 4/3 asks for a fourth part of three.
    const Case cases[] = {
        {"no exercise file",
         {"--firmware", FIRMWARE, dir.File("none.toml"), right},
         "none.toml: Datei oder Verzeichnis"},
        {"no submission", {"--firmware", FIRMWARE, exercise}, "no submission"},
        {"unreadable list", {"--firmware", FIRMWARE, exercise, "--list", dir.File("none.txt")}, "none.txt"},
        {"a folder as the list",
         {"--firmware", FIRMWARE, exercise, "--list", dir.Path().string()},
         "Verzeichnis"},
        {"bad shard", {"--firmware", FIRMWARE, "--shard", "4/3", exercise, right}, "--shard"},
        {"no threads", {"--firmware", FIRMWARE, "-j", "0", exercise, right}, "jobs"},
        {"no firmware", {"--firmware", dir.File("nowhere"), exercise, right}, "nowhere"},
        {"unknown option", {"--speed", "2", exercise, right}, "speed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CheckOutcome run = RunCheck(c.args);
        EXPECT_EQ(run.status, CHECK_BAD_INPUT) << run.out;
        EXPECT_EQ(run.err.rfind("vektrainer-check: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // A submission that cannot be found does not stop the run: it is graded as failed, and its
    // message stands in the report on standard output.
    const CheckOutcome missing = RunCheck({"--firmware", FIRMWARE, exercise, right, dir.File("none.hex")});
    EXPECT_EQ(missing.status, CHECK_SOME_FAILED) << missing.err;
    EXPECT_NE(missing.out.find("none.hex: Datei oder Verzeichnis nicht gefunden."), std::string::npos)
        << missing.out;
    // Asking for help is a success, so the text goes to standard output and the status is that of
    // a run where all passed.
    const CheckOutcome help = RunCheck({"--help"});
    EXPECT_EQ(help.status, CHECK_ALL_PASSED);
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos) << help.out;
}

} // namespace
