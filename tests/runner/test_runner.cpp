// The runner's entry: stops and their report, keys and the serial line on the bundled firmware, bad input.
#include <filesystem>
#include <sys/stat.h>

#include "runner_fixture.h"

namespace
{

const std::string FIRMWARE = VEK_FIRMWARE_DIR;

// Adds 10 + 9 + ... + 1 in A, stores the sum at 2000, compares it with 55 and halts.
//   1000 XOR A / 1001 LD B,10 / 1003 ADD A,B / 1004 DJNZ 1003 / 1006 LD (2000),A / 1009 CP 55 / 100B HALT
const std::vector<uint8_t> SUM = {0xAF, 0x06, 0x0A, 0x80, 0x10, 0xFD, 0x32, 0x00, 0x20, 0xFE, 0x37, 0x76};
// In program order: XOR A, LD B, ten ADDs, nine DJNZ that jump (13) and a last one that falls
// through (8), the store and the compare, 196 in total.
constexpr uint64_t SUM_TSTATES = 4 + 7 + 10 * 4 + 9 * 13 + 8 + 13 + 7; // HALT itself counts 0
// The same order, but here the HALT counts as one, giving 25.
constexpr uint64_t SUM_INSTRUCTIONS = 1 + 1 + 10 + 10 + 1 + 1 + 1;

class RunnerTest : public ::testing::Test
{
protected:
    CRunnerScratch dir;

    // Puts the firmware folder first and the program file last, as the one positional argument,
    // with the options between them.
    std::vector<std::string> Args(std::initializer_list<std::string> options, const std::string& program)
    {
        std::vector<std::string> args = {"--firmware", FIRMWARE};
        args.insert(args.end(), options);
        args.push_back(program);
        return args;
    }
};

TEST_F(RunnerTest, HaltReportsTheResultInMemoryAndTheRegisters)
{
    const std::string program = dir.WriteHex("sum.hex", 0x1000, SUM);
    const RunOutcome run =
        RunRunner(Args({"--start", "1000", "--until", "halt", "--dump", "2000:2", "--json"}, program));
    // ASSERT, because Json() would throw on the empty output of a run refused for bad input; this
    // way the error text is shown.
    ASSERT_EQ(run.status, RUN_DONE) << run.err;
    EXPECT_EQ(run.err, "");
    const nlohmann::json report = run.Json();
    EXPECT_EQ(report["stop"], "halt");
    EXPECT_EQ(report["tstates"], SUM_TSTATES);
    EXPECT_EQ(report["instructions"], SUM_INSTRUCTIONS);
    EXPECT_EQ(report["registers"]["A"], 55);
    EXPECT_EQ(report["registers"]["PC"], 0x100C) << "a halted processor holds the address after the HALT";
    // CP 55 with A = 55 subtracts to zero: Z for the result, N for the subtraction, and no borrow,
    // so no carry flag.
    EXPECT_EQ(report["flags"], "ZN");
    EXPECT_EQ(report["memory"]["2000"], (std::vector<int>{55, 0}));
    EXPECT_EQ(report["registers"].size(), 18u);
    EXPECT_EQ(report["display"].size(), 8u);
    EXPECT_EQ(report["user_display"].size(), 6u);
}

// Every way a run ends, on the same program.
TEST_F(RunnerTest, StopsAndTheirExitStatus)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        const char* stop;
        // Reaching the limit is a success when no --until was given, and RUN_NOT_DONE when the
        // condition asked for was still unmet.
        int status;
        // -1 where the limit may fall on more than one instruction; neither PC nor the instruction
        // count is then checked.
        int pc;
        // The stop at 1006 comes after 1 + 1 + 10 + 10 = 22 instructions and 4 + 7 + 40 + 117 + 8
        // = 176 T-states; the instruction at the stop address is not counted.
        uint64_t instructions;
        // A range, because a run ends between instructions and not on the exact limit. With a
        // limit of 190, the store ends at 189 and the CP at 196, so the run stops at 196.
        uint64_t minTStates, maxTStates;
    };
    // clang-format off
    const Case cases[] = {
        {"before the instruction at an address", {"--until", "1006"},         "address", RUN_DONE,     0x1006, 22, 176, 176},
        {"at the start address itself",   {"--until", "1000"},                "address", RUN_DONE,     0x1000, 0,  0,   0},
        // The limit is looked at on each opcode fetch: the run ends at most two instructions after it.
        {"limit before HALT",        {"--until", "halt", "--max-tstates", "100"}, "limit", RUN_NOT_DONE, -1,     0,  100, 125},
        {"limit before the address", {"--until", "100B", "--max-tstates", "100"}, "limit", RUN_NOT_DONE, -1,     0,  100, 125},
        {"limit without a condition", {"--max-tstates", "100"},                   "limit", RUN_DONE,     -1,     0,  100, 125},
        // The HALT fetched after the limit has not waited yet: it counts as not executed.
        {"limit at the HALT",        {"--until", "halt", "--max-tstates", "190"}, "limit", RUN_NOT_DONE, 0x100B, 24, 196, 196},
        // The halted processor goes on spending T-states, so the limit ends the wait.
        {"limit while halted",       {"--max-tstates", "100000"},   "limit", RUN_DONE, 0x100C, SUM_INSTRUCTIONS, 100000, 100003},
        {"a zero limit",             {"--max-tstates", "0"},        "limit", RUN_DONE, 0x1000, 0, 0, 0},
    };
    // clang-format on
    const std::string program = dir.WriteHex("sum.hex", 0x1000, SUM);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Args takes an initializer list, which cannot be made from a case's vector of options, so
        // the arguments are put together here.
        std::vector<std::string> args = {"--firmware", FIRMWARE, "--start", "1000", "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(program);
        const RunOutcome run = RunRunner(args);
        ASSERT_EQ(run.status, c.status) << run.err;
        const nlohmann::json report = run.Json();
        EXPECT_EQ(report["stop"], c.stop);
        if (c.pc >= 0)
        {
            EXPECT_EQ(report["registers"]["PC"], c.pc);
            EXPECT_EQ(report["instructions"], c.instructions);
        }
        EXPECT_GE(report["tstates"].get<uint64_t>(), c.minTStates);
        EXPECT_LE(report["tstates"].get<uint64_t>(), c.maxTStates);
    }
}

TEST_F(RunnerTest, InvalidOpcodeStopsWithStatusOne)
{
    // NOP, then ED FF, which no instruction has.
    const std::string program = dir.WriteHex("bad.hex", 0x1000, {0x00, 0xED, 0xFF, 0x76});
    const RunOutcome run = RunRunner(Args({"--start", "1000", "--until", "halt", "--json"}, program));
    ASSERT_EQ(run.status, RUN_NOT_DONE) << run.err;
    const nlohmann::json report = run.Json();
    EXPECT_EQ(report["stop"], "invalid");
    // The NOP alone, one instruction of 4 T-states: the invalid opcode adds to neither count.
    EXPECT_EQ(report["instructions"], 1);
    EXPECT_EQ(report["tstates"], 4);
}

TEST_F(RunnerTest, KeysReachTheKeypadMonitorTheSameWayEachRun)
{
    // There is no --until, so reaching the limit is the normal end. The two --keys options add up
    // to one sequence, 1 2 3 4, which the check of HL below relies on.
    const std::vector<std::string> args = Args(
        {"--keys", "1 2", "--keys", "3 4", "--max-tstates", "2000000", "--json"}, FIRMWARE + "/demo.hex");
    const RunOutcome run = RunRunner(args);
    ASSERT_EQ(run.status, RUN_DONE) << run.err;
    const nlohmann::json report = run.Json();
    // Digit 0 shows 1, digit 1 shows 2 and so on, hence i + 1. The decimal point is masked out, so
    // it may be lit or dark.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(report["display"][i].get<int>() & ~SEGMENT_DP, HEX_PATTERN[i + 1]) << "digit " << i;
    EXPECT_EQ(report["registers"]["HL"], 0x1234);
    EXPECT_EQ(RunRunner(args).out, run.out) << "the same arguments give the same report";
}

// A program that takes two keys from the controller and halts: the second arrives one hold and one release,
// 40 ms of emulated time, after the first.
TEST_F(RunnerTest, KeysArriveAHoldAndAReleaseApartInEmulatedTime)
{
    // wait: IN A,(1) / AND 0F / JR Z,wait / IN A,(0), twice, then HALT.
    const std::vector<uint8_t> wait = {0xDB, 0x01, 0xE6, 0x0F, 0x28, 0xFA, 0xDB, 0x00};
    std::vector<uint8_t> code = wait;
    code.insert(code.end(), wait.begin(), wait.end());
    code.push_back(0x76);
    const std::string program = dir.WriteHex("keys.hex", 0x1000, code);
    const RunOutcome run =
        RunRunner(Args({"--start", "1000", "--until", "halt", "--keys", "0 f", "--json"}, program));
    ASSERT_EQ(run.status, RUN_DONE) << run.err;
    const nlohmann::json report = run.Json();
    EXPECT_EQ(report["registers"]["A"], 0) << "the code of key F";
    const uint64_t tstates = report["tstates"];
    EXPECT_GE(tstates, KEY_HOLD_TSTATES + KEY_RELEASE_TSTATES);
    EXPECT_LT(tstates, KEY_HOLD_TSTATES + KEY_RELEASE_TSTATES + 100);
}

TEST_F(RunnerTest, SerialMonitorAnswersADumpFromStandardInput)
{
    // The first byte only wakes the serial monitor.
    const RunOutcome run = RunRunner(Args({"--serial-in", "-", "--serial-out", dir.File("out.txt"), "--dump",
                                           "1000:10", "--max-tstates", "4000000", "--json"},
                                          FIRMWARE + "/demo.hex"),
                                     "\rD 1000 10\r");
    ASSERT_EQ(run.status, RUN_DONE) << run.err;
    // The expected line is built from the memory this same run reports, so no copy of the demo
    // program's bytes is needed. The space here and the one put before each byte make two spaces
    // after the address.
    std::string line = "1000 ";
    const nlohmann::json report = run.Json();
    for (int byte : report["memory"]["1000"])
        line.append(" ").append(CRunnerScratch::Hex2(static_cast<unsigned>(byte)));
    EXPECT_NE(dir.Read("out.txt").find(line), std::string::npos) << dir.Read("out.txt");
}

TEST_F(RunnerTest, TraceHasALinePerInstruction)
{
    const std::string program = dir.WriteHex("sum.hex", 0x1000, SUM);
    const RunOutcome run =
        RunRunner(Args({"--start", "1000", "--until", "halt", "--trace", dir.File("trace.txt")}, program));
    ASSERT_EQ(run.status, RUN_DONE) << run.err;
    const std::string trace = dir.Read("trace.txt");
    EXPECT_EQ(static_cast<uint64_t>(std::count(trace.begin(), trace.end(), '\n')), SUM_INSTRUCTIONS);
    EXPECT_EQ(trace.rfind("1000  ", 0), 0u) << trace;
    // The window's trace file format: the instruction's bytes between the address and the text.
    EXPECT_NE(trace.find("\n100b  76           HALT\n"), std::string::npos) << trace;
}

// A HALT waiting until the limit is one line, and its passes one more, as in the debugger's trace file.
TEST_F(RunnerTest, TraceFoldsTheHaltWait)
{
    const std::string program = dir.WriteHex("halt.hex", 0x1000, {0x00, 0x76}); // NOP / HALT
    const RunOutcome run =
        RunRunner(Args({"--start", "1000", "--max-tstates", "3000000", "--trace", "-"}, program));
    ASSERT_EQ(run.status, RUN_DONE) << run.err;
    const std::string trace = run.out.substr(0, run.out.find("stop:"));
    EXPECT_EQ(trace, "1000  00           NOP\n1001  76           HALT\n      (HALT: 749999 Durchläufe)\n");
}

// Prefixed instructions read their opcode bytes from the machine being traced: every one by its mnemonic.
TEST_F(RunnerTest, TracePrefixedInstructionsByName)
{
    const std::string program =
        dir.WriteHex("prefixed.hex", 0x1000,
                     {0xDD, 0x21, 0x34, 0x12,                                           // LD IX,1234
                      0xFD, 0x21, 0x00, 0x30,                                           // LD IY,3000
                      0xFD, 0x36, 0x01, 0x55,                                           // LD (IY+01),55
                      0xED, 0x44,                                                       // NEG
                      0xCB, 0x7F,                                                       // BIT 7,A
                      0xCB, 0x20,                                                       // SLA B
                      0xED, 0x4B, 0x00, 0x20,                                           // LD BC,(2000)
                      0x21, 0x00, 0x20, 0x11, 0x00, 0x21, 0x01, 0x01, 0x00, 0xED, 0xA0, // LD HL,DE,BC; LDI
                      0xDD, 0xCB, 0x02, 0x46,                                           // BIT 0,(IX+02)
                      0x76});
    const RunOutcome run = RunRunner(Args({"--start", "1000", "--until", "halt", "--trace", "-"}, program));
    ASSERT_EQ(run.status, RUN_DONE) << run.err;
    EXPECT_EQ(run.out.find("DB "), std::string::npos) << run.out;
    for (const char* line :
         {"1000  dd 21 34 12  LD IX,1234\n", "1008  fd 36 01 55  LD (IY+01),55\n", "100c  ed 44        NEG\n",
          "100e  cb 7f        BIT 7,A\n", "1010  cb 20        SLA B\n", "1012  ed 4b 00 20  LD BC,(2000)\n",
          "101f  ed a0        LDI\n", "1021  dd cb 02 46  BIT 0,(IX+02)\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
}

TEST_F(RunnerTest, TextReportWithoutJson)
{
    const std::string program = dir.WriteHex("sum.hex", 0x1000, SUM);
    const RunOutcome run =
        RunRunner(Args({"--start", "1000", "--until", "halt", "--dump", "2000:1"}, program));
    ASSERT_EQ(run.status, RUN_DONE) << run.err;
    EXPECT_EQ(run.out.rfind("stop: halt at 100C after 196 T-states, 25 instructions\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\nmemory 2000: 37\n"), std::string::npos) << run.out;

    // One instruction is counted in the singular.
    const RunOutcome halt =
        RunRunner(Args({"--start", "1000", "--until", "halt"}, dir.WriteHex("halt.hex", 0x1000, {0x76})));
    ASSERT_EQ(halt.status, RUN_DONE) << halt.err;
    // A lone HALT spends no T-states but counts as an instruction, and PC is already past it at
    // 1001.
    EXPECT_EQ(halt.out.rfind("stop: halt at 1001 after 0 T-states, 1 instruction\n", 0), 0u) << halt.out;
}

// Bad usage and bad input: status 2, a message that names the fault, and no report.
TEST_F(RunnerTest, BadInputIsReportedWithStatusTwo)
{
    std::string hex =
        dir.Read(std::filesystem::path(dir.WriteHex("long.hex", 0x1000, std::vector<uint8_t>(20, 0)))
                     .filename()
                     .string());
    // The second record's checksum, one off.
    const std::size_t second = hex.find('\n') + 1;
    const std::size_t checksum = hex.find('\n', second) - 1;
    const std::string computed = hex.substr(checksum - 1, 2);
    hex[checksum] = hex[checksum] == '0' ? '1' : '0';
    const std::string badChecksum = dir.Write("checksum.hex", hex);
    // The window's loader's own sentence, which names both bytes.
    const std::string checksumMessage =
        "checksum.hex:2: Die Prüfsumme stimmt nicht: " + hex.substr(checksum - 1, 2) + " gelesen, " +
        computed + " berechnet.\n";
    // Three bytes more than the RAM holds from 9FFE on.
    const std::string tooLong = dir.Write("three.bin", "\x01\x02\x03");
    const std::string noEnd = dir.Write("noend.hex", ":0110000000EF\n");
    const std::string good = dir.WriteHex("good.hex", 0x1000, {0x76});
    // A FIFO that nobody writes: reading it would wait for ever.
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Firmware without the second terminal ROM.
    std::filesystem::create_directory(dir.Path() / "rom");
    for (const char* name : {"z80-trainer.rom", "term80-a000.bin"})
        std::filesystem::copy_file(std::filesystem::path(FIRMWARE) / name, dir.Path() / "rom" / name);

    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {"bad checksum", {"--firmware", FIRMWARE, badChecksum}, checksumMessage.c_str()},
        {"no end record",
         {"--firmware", FIRMWARE, noEnd},
         "noend.hex: Die Datei endet nach Zeile 1 ohne Ende-Datensatz (:00000001FF).\n"},
        {"no program file",
         {"--firmware", FIRMWARE, dir.File("none.hex")},
         "none.hex: Datei oder Verzeichnis nicht gefunden."},
        {"a folder as the program",
         {"--firmware", FIRMWARE, dir.Path().string()},
         ": Das ist ein Verzeichnis."},
        {"a source that does not assemble",
         {"--firmware", FIRMWARE, dir.Write("sum.asm", "  ld q,5\n  halt\n")},
         "sum.asm“ enthält Fehler"},
        {"unknown register", {"--firmware", FIRMWARE, "--set", "Q=1", good}, "--set: \"Q\" is no register"},
        {"register value too large", {"--firmware", FIRMWARE, "--set", "A=100", good}, "0 to FF for A"},
        {"interrupt mode 3", {"--firmware", FIRMWARE, "--set", "IM=3", good}, "0 to 2 for IM"},
        {"set without a value", {"--firmware", FIRMWARE, "--set", "A", good}, "REG=HEX"},
        {"poke into the ROM", {"--firmware", FIRMWARE, "--poke", "0100=00", good}, "not in the RAM"},
        {"poke past the RAM", {"--firmware", FIRMWARE, "--poke", "9FFF=01,02", good}, "past the RAM's end"},
        {"poke of no byte", {"--firmware", FIRMWARE, "--poke", "9000=", good}, "names no bytes"},
        {"poke of a bad byte", {"--firmware", FIRMWARE, "--poke", "9000=1G", good}, "\"1G\""},
        {"load reaching the ROM",
         {"--firmware", FIRMWARE, "--load", "9FFE:" + tooLong, good},
         "would reach the ROM"},
        {"load into the ROM", {"--firmware", FIRMWARE, "--load", "A000:" + tooLong, good}, "not in the RAM"},
        {"load of no file",
         {"--firmware", FIRMWARE, "--load", "9000:" + dir.File("none.bin"), good},
         "none.bin"},
        {"load without a file", {"--firmware", FIRMWARE, "--load", "9000", good}, "ADDR:FILE"},
        {"empty set", {"--firmware", FIRMWARE, "--set", "", good}, "--set: the value is empty"},
        {"missing ROM image", {"--firmware", (dir.Path() / "rom").string(), good}, "term80-e000.bin"},
        {"no firmware folder", {"--firmware", dir.File("nowhere"), good}, "nowhere"},
        {"unknown key legend", {"--firmware", FIRMWARE, "--keys", "1 XY", good}, "\"XY\""},
        {"bad stop address", {"--firmware", FIRMWARE, "--until", "10000", good}, "--until"},
        {"bad start address", {"--firmware", FIRMWARE, "--start", "1g00", good}, "--start"},
        {"dump without a length", {"--firmware", FIRMWARE, "--dump", "1000", good}, "ADDR:LEN"},
        {"dump too long", {"--firmware", FIRMWARE, "--dump", "1000:10001", good}, "length"},
        {"two dumps at one address",
         {"--firmware", FIRMWARE, "--dump", "1000:1", "--dump", "1000:2", good},
         "1000"},
        {"negative limit", {"--firmware", FIRMWARE, "--max-tstates", "-5", good}, "max-tstates"},
        {"unknown option", {"--firmware", FIRMWARE, "--speed", "2", good}, "speed"},
        {"no program", {"--firmware", FIRMWARE}, "PROGRAM.HEX"},
        {"unreadable serial input",
         {"--firmware", FIRMWARE, "--serial-in", dir.File("none.txt"), good},
         "none.txt"},
        {"unwritable trace",
         {"--firmware", FIRMWARE, "--trace", dir.File("no/such/trace.txt"), good},
         "trace.txt"},
        {"a folder as the serial input",
         {"--firmware", FIRMWARE, "--serial-in", dir.Path().string(), good},
         "Is a directory"},
        {"a FIFO without a writer as the serial input",
         {"--firmware", FIRMWARE, "--serial-in", fifo, good},
         "not a regular file"},
        {"a device as the serial input",
         {"--firmware", FIRMWARE, "--serial-in", "/dev/zero", good},
         "not a regular file"},
        {"empty start", {"--firmware", FIRMWARE, "--start", "", good}, "--start: the value is empty"},
        {"empty stop", {"--firmware", FIRMWARE, "--until", "", good}, "--until: the value is empty"},
        {"empty limit",
         {"--firmware", FIRMWARE, "--max-tstates", "", good},
         "--max-tstates: the value is empty"},
        {"empty firmware", {"--firmware", "", good}, "--firmware: the value is empty"},
        {"empty serial input",
         {"--firmware", FIRMWARE, "--serial-in", "", good},
         "--serial-in: the value is empty"},
        {"empty trace", {"--firmware", FIRMWARE, "--trace", "", good}, "--trace: the value is empty"},
        {"empty dump", {"--firmware", FIRMWARE, "--dump", "", good}, "--dump: the value is empty"},
        {"empty program name", {"--firmware", FIRMWARE, ""}, "PROGRAM.HEX"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const RunOutcome run = RunRunner(c.args);
        EXPECT_EQ(run.status, RUN_BAD_INPUT);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.rfind("vektrainer-run: ", 0), 0u) << run.err;
    }
}

// What the report says of the machine, field by field where a mistake would go unnoticed: the LED byte's
// bit order, a HALT wait's passes of 4 T-states, the largest address accepted by --until and --dump.
// Presets go in after power-on and --start, in their order: the files of --load, then --poke, then --set.
TEST_F(RunnerTest, PresetsOfRegistersAndMemory)
{
    // 1000 ADD A,B / 1001 LD (2000),A / 1004 LD HL,(9000) / 1007 HALT
    const std::string program =
        dir.WriteHex("presets.hex", 0x1000, {0x80, 0x32, 0x00, 0x20, 0x2A, 0x00, 0x90, 0x76});
    const std::string bytes = dir.Write("bytes.bin", "\xAB\xCD");
    const RunOutcome run = RunRunner(Args(
        {"--start", "2000",      "--until", "halt",       "--set",  "a=10",          "--set",  "B=5",
         "--set",   "PC=1000",   "--set",   "SP=8000",    "--set",  "HL'=BEEF",      "--set",  "IM=2",
         "--set",   "IX=0x1234", "--poke",  "9000=34,12", "--load", "9002:" + bytes, "--poke", "9003=EE0F",
         "--dump",  "2000:1",    "--dump",  "9002:3",     "--json"},
        program));
    ASSERT_EQ(run.status, RUN_DONE) << run.err;
    const nlohmann::json report = run.Json();
    EXPECT_EQ(report["memory"]["2000"], std::vector<int>{0x15});
    EXPECT_EQ(report["memory"]["9002"], (std::vector<int>{0xAB, 0xEE, 0x0F})) << "a poke after the load";
    EXPECT_EQ(report["registers"]["HL"], 0x1234);
    EXPECT_EQ(report["registers"]["SP"], 0x8000);
    EXPECT_EQ(report["registers"]["HL'"], 0xBEEF);
    EXPECT_EQ(report["registers"]["IX"], 0x1234);
    EXPECT_EQ(report["registers"]["IM"], 2);
    EXPECT_EQ(report["registers"]["PC"], 0x1008) << "--set PC comes after --start";
}

// The digits as text, the user display as text, and the serial bytes as a string and as numbers.
TEST_F(RunnerTest, DisplayTextAndSerialOutput)
{
    // The controller's display RAM from digit 0 with the eight patterns at 1100 (OTIR to port 00); digits 0
    // and 1 of the user display; CR, E4 and "A" to the serial port; HALT.
    const std::string program =
        dir.WriteHex("show.hex", 0x1000, {0x3E, 0x90, 0xD3, 0x01, 0x21, 0x00, 0x11, 0x01, 0x00, 0x08, 0xED,
                                          0xB3, 0x3E, 0x0C, 0xD3, 0x10, 0x3E, 0x11, 0xD3, 0x11, 0x3E, 0x0D,
                                          0xD3, 0x18, 0x3E, 0xE4, 0xD3, 0x18, 0x3E, 0x41, 0xD3, 0x18, 0x76});
    const RunOutcome run = RunRunner(Args({"--start", "1000", "--until", "halt", "--poke",
                                           "1100=F3,68,04,00,57,77,9F,17", "--json", "--serial-bytes"},
                                          program));
    ASSERT_EQ(run.status, RUN_DONE) << run.err;
    const nlohmann::json report = run.Json();
    EXPECT_EQ(report["display_text"], "01.- ?AE.F");
    EXPECT_EQ(report["user_display_text"].get<std::string>().substr(0, 2), "C?");
    EXPECT_EQ(report["serial_out"], "\r\u00e4A");
    EXPECT_EQ(report["serial_out_bytes"], (std::vector<int>{0x0D, 0xE4, 0x41}));
    EXPECT_NE(run.out.find(R"("serial_out":"\r\u00e4A")"), std::string::npos) << run.out;

    const RunOutcome plain = RunRunner(Args({"--start", "1000", "--until", "halt", "--json"}, program));
    EXPECT_FALSE(plain.Json().contains("serial_out_bytes"));
}

TEST_F(RunnerTest, ReportFieldsAtTheirEdges)
{
    // LD A,81h / OUT (0Ch),A / HALT: the leftmost LED and the rightmost, bits 7 and 0.
    const std::string leds = dir.WriteHex("leds.hex", 0x1000, {0x3E, 0x81, 0xD3, 0x0C, 0x76});
    RunOutcome run = RunRunner(Args({"--start", "1000", "--until", "halt", "--json"}, leds));
    ASSERT_EQ(run.status, RUN_DONE) << run.err;
    EXPECT_EQ(run.Json()["leds"], 0x81);
    // LD A,06h: LED 5 and LED 6 counted from the left are bits 2 and 1.
    const std::string two = dir.WriteHex("two.hex", 0x1000, {0x3E, 0x06, 0xD3, 0x0C, 0x76});
    run = RunRunner(Args({"--start", "1000", "--until", "halt", "--json"}, two));
    EXPECT_EQ(run.Json()["leds"], 0x06);

    // A HALT waits at 4 T-states a pass until the limit: the run ends at the first pass at or past it.
    const std::string halt = dir.WriteHex("halt.hex", 0x1000, {0x00, 0x76}); // NOP (4) / HALT (0)
    run = RunRunner(Args({"--start", "1000", "--max-tstates", "1001", "--json"}, halt));
    ASSERT_EQ(run.status, RUN_DONE) << run.err;
    nlohmann::json report = run.Json();
    EXPECT_EQ(report["stop"], "limit");
    EXPECT_EQ(report["tstates"], 4 + 4 * 250); // 1004: the pass that crossed 1001
    EXPECT_EQ(report["instructions"], 2);
    EXPECT_EQ(report["registers"]["PC"], 0x1002);

    // FFFF is an address like any other, and a dump may reach it.
    const std::string top = dir.WriteHex("top.hex", 0x1000, {0xC3, 0xFF, 0xFF}); // JP FFFF
    run = RunRunner(Args({"--start", "1000", "--until", "FFFF", "--dump", "F000:1000", "--json"}, top));
    ASSERT_EQ(run.status, RUN_DONE) << run.err;
    report = run.Json();
    EXPECT_EQ(report["stop"], "address");
    EXPECT_EQ(report["registers"]["PC"], 0xFFFF);
    EXPECT_EQ(report["memory"]["F000"].size(), 0x1000u);
}

// IN A,(0Ch) reads the switches as --switches sets them, bit 7 the leftmost; the report gives them back.
TEST_F(RunnerTest, TheProgramReadsTheSwitches)
{
    // IN A,(0Ch) / LD (2000),A / HALT
    const std::string program = dir.WriteHex("switches.hex", 0x1000, {0xDB, 0x0C, 0x32, 0x00, 0x20, 0x76});
    for (const char* positions : {"00", "80", "01", "5A", "FF"})
    {
        SCOPED_TRACE(positions);
        const RunOutcome run = RunRunner(Args(
            {"--start", "1000", "--until", "halt", "--switches", positions, "--dump", "2000:1", "--json"},
            program));
        ASSERT_EQ(run.status, RUN_DONE) << run.err;
        const nlohmann::json report = run.Json();
        const int expected = static_cast<int>(std::stoul(positions, nullptr, 16));
        EXPECT_EQ(report["memory"]["2000"][0], expected);
        EXPECT_EQ(report["registers"]["A"], expected);
        EXPECT_EQ(report["switches"], expected);
    }
    EXPECT_EQ(RunRunner(Args({"--switches", "100"}, program)).status, RUN_BAD_INPUT);
}

// The report's interrupt flip-flops by name: IFF1 is bit 0 of IFF, IFF2 bit 1.
TEST(RunnerReport, FlipFlopsByName)
{
    RunReport report;
    report.stop = "halt";
    report.IFF1 = true;
    report.IFF2 = false;
    nlohmann::json json = nlohmann::json::parse(FormatJsonReport(report));
    EXPECT_EQ(json["registers"]["IFF1"], 1);
    EXPECT_EQ(json["registers"]["IFF2"], 0);
    report.IFF1 = false;
    report.IFF2 = true;
    json = nlohmann::json::parse(FormatJsonReport(report));
    EXPECT_EQ(json["registers"]["IFF1"], 0);
    EXPECT_EQ(json["registers"]["IFF2"], 1);
}

// The serial input is read whole before the run: a writer that is slow to end only delays the start, and
// the run is the same as from a file.
TEST_F(RunnerTest, SerialInputIsReadBeforeTheRun)
{
    const std::string input = dir.Write("in.txt", "\rD 1000 10\r");
    const auto args = [&](const std::string& from) {
        return Args({"--serial-in", from, "--serial-out", "-", "--max-tstates", "4000000", "--json"},
                    FIRMWARE + "/demo.hex");
    };
    const RunOutcome fromFile = RunRunner(args(input));
    const RunOutcome fromStdin = RunRunner(args("-"), "\rD 1000 10\r");
    ASSERT_EQ(fromFile.status, RUN_DONE) << fromFile.err;
    EXPECT_EQ(fromFile.out, fromStdin.out);
    EXPECT_NE(fromFile.out.find("1000 "), std::string::npos) << fromFile.out;
}

TEST_F(RunnerTest, HelpAndVersionSucceed)
{
    // Neither call names a program or a firmware folder, so these two options have to work without
    // them.
    const RunOutcome help = RunRunner({"--help"});
    EXPECT_EQ(help.status, RUN_DONE);
    EXPECT_NE(help.out.find("--max-tstates"), std::string::npos) << help.out;
    const RunOutcome version = RunRunner({"--version"});
    EXPECT_EQ(version.status, RUN_DONE);
    EXPECT_EQ(version.out.rfind("vektrainer-run ", 0), 0u) << version.out;
}

} // namespace
