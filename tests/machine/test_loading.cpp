// Power-on loading: the three ROM images and the program file, every failure and what stays in memory.
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utility>

#include "machine_fixture.h"

namespace
{

// One Intel HEX line with its checksum.
std::string HexLine(uint16_t address, int type, const std::vector<uint8_t>& data, const char* end = "\n")
{
    // The record is filled in only so that HexRecordChecksum can compute the sum from it; the text
    // is formatted below from the same fields. For address 0x2000, type 0 and data A1 A2 the line
    // is ":02200000A1A2" followed by 9B, because the bytes 02+20+00+00+A1+A2 add up to 0x165 and
    // 0x9B brings the low byte to zero.
    HexRecord record{};
    record.length = static_cast<int>(data.size());
    record.address = address;
    record.type = type;
    std::copy(data.begin(), data.end(), record.data);
    // The colon and eight hex digits take nine characters and the closing null a tenth, so 16
    // bytes are enough as long as length and type each fit one byte.
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X%02X", record.length, address, type);
    std::string line = head;
    for (uint8_t byte : data)
    {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        line += hex;
    }
    char checksum[3];
    std::snprintf(checksum, sizeof checksum, "%02X", CVekTrainerDoc::HexRecordChecksum(record));
    // The line end comes after the checksum and is not part of it, so a caller can ask for "\r\n"
    // without changing the sum.
    return line + checksum + end;
}

// Memory is filled with this value before each power-on of the table test. It has to differ from
// the values a load stores, or a check could not tell a loaded byte from one left alone.
constexpr uint8_t UNTOUCHED = 0xEE;

const std::string FIRST_RECORD = HexLine(0x2000, 0, {0xA1, 0xA2});
const std::string SECOND_RECORD = HexLine(0x2010, 0, {0xB1});
// Built from the two strings above, which must stay defined before it: within one source file such
// objects are initialised in order of definition. The gap between 0x2001 and 0x2010 lets a case
// see which of the two records was stored.
const std::string DEFAULT_PROGRAM = FIRST_RECORD + SECOND_RECORD + END_ONLY_PROGRAM;

} // namespace

class TrainerLoading : public MachineTest
{
};

// Each case starts from a full set of files, spoils or replaces one of them, fills memory with a
// marker and switches the power on. The loop then compares message, power state, thread count,
// posted commands and selected memory bytes. Read together, the failing cases fix the loading
// order: monitor, A000 image, E000 image, program. What came before the failure stays in memory,
// what would follow is not loaded.
TEST_F(TrainerLoading, FailuresAndWhatRemainsInMemory)
{
    using Setup = std::function<void(const CScratchDir&)>;
    struct Case
    {
        const char* name;
        // Runs after the default files are written; nullptr leaves them as they are.
        Setup setup;
        const char* message; // the first line of the message; nullptr: the power comes on
        // Address and expected byte, checked after failed and successful power-ons alike. An empty
        // list checks nothing.
        std::vector<std::pair<uint16_t, uint8_t>> memory;
        // Needed whenever message is set, and it must then contain {dir}: the loop replaces the
        // first {dir} without testing for it, and a search that finds none would make replace
        // throw.
        std::string reason = {}; // the second line, with {dir} for the scratch folder
    };
    const std::string notFound = std::string(CVekTrainerDoc::MESSAGE_ROM_SEARCHED) + "{dir}";
    // The text is captured by value because the returned function runs later in the loop, when the
    // parameter is gone.
    const auto program = [](std::string text) {
        return [text](const CScratchDir& d) { d.Write("program.hex", text); };
    };
    // Only the pointer is captured, so the name must outlive the table, as a string literal does.
    // The file is removed first because a directory cannot be created under a name that a file
    // holds.
    const auto directory = [](const char* name) {
        return [name](const CScratchDir& d) {
            std::filesystem::remove(d.Path() / name);
            std::filesystem::create_directory(d.Path() / name);
        };
    };
    const Case cases[] = {
        {"everything loads",
         nullptr,
         nullptr,
         {{0x0000, MONITOR_FILL},
          {0x0FFF, MONITOR_FILL},
          {0x1000, UNTOUCHED},
          {0x2000, 0xA1},
          {0x2001, 0xA2},
          {0x2010, 0xB1},
          {0xA000, TERMINAL_A000_FILL},
          {0xBFFF, TERMINAL_A000_FILL},
          {0xC000, UNTOUCHED},
          {0xDFFF, UNTOUCHED},
          {0xE000, TERMINAL_E000_FILL},
          {0xFFFF, TERMINAL_E000_FILL}}},
        {"monitor one byte short",
         [](const CScratchDir& d) { d.WriteImage("z80-trainer.rom", MONITOR_SIZE - 1, MONITOR_FILL); },
         "Open ROM z80-trainer.rom",
         {{0x0FFF, UNTOUCHED}, {0xA000, UNTOUCHED}, {0x2000, UNTOUCHED}},
         "„{dir}/z80-trainer.rom“ ist zu kurz: 4095 von 4096 Bytes."},
        {"monitor one byte long",
         [](const CScratchDir& d) {
             std::vector<uint8_t> bytes(MONITOR_SIZE, MONITOR_FILL);
             // If the surplus byte were stored it would land at 0x1000, just past the 4096 bytes
             // of the monitor; the case expects that address untouched.
             bytes.push_back(0x77);
             d.Write("z80-trainer.rom", bytes);
         },
         nullptr,
         {{0x0FFF, MONITOR_FILL}, {0x1000, UNTOUCHED}}},
        {"monitor missing",
         [](const CScratchDir& d) { std::filesystem::remove(d.Path() / "z80-trainer.rom"); },
         "Open ROM z80-trainer.rom",
         {{0x0000, UNTOUCHED}, {0xA000, UNTOUCHED}},
         notFound},
        {"monitor is a directory",
         directory("z80-trainer.rom"),
         "Open ROM z80-trainer.rom",
         {{0x0000, UNTOUCHED}},
         notFound},
        {"A000 image missing",
         [](const CScratchDir& d) { std::filesystem::remove(d.Path() / "term80-a000.bin"); },
         "Open ROM term80-a000.bin",
         {{0x0000, MONITOR_FILL}, {0xA000, UNTOUCHED}, {0xE000, UNTOUCHED}},
         notFound},
        {"E000 image one byte short",
         [](const CScratchDir& d) { d.WriteImage("term80-e000.bin", TERMINAL_SIZE - 1, TERMINAL_E000_FILL); },
         "Open ROM term80-e000.bin",
         {{0x0000, MONITOR_FILL}, {0xA000, TERMINAL_A000_FILL}, {0xFFFF, UNTOUCHED}, {0x2000, UNTOUCHED}},
         "„{dir}/term80-e000.bin“ ist zu kurz: 8191 von 8192 Bytes."},
        {"program missing",
         [](const CScratchDir& d) { std::filesystem::remove(d.Path() / "program.hex"); },
         "Open ROM",
         {{0xE000, TERMINAL_E000_FILL}},
         "„{dir}/program.hex“: Datei oder Verzeichnis nicht gefunden."},
        {"program is a directory",
         directory("program.hex"),
         "Open ROM",
         {},
         "„{dir}/program.hex“: Das ist ein Verzeichnis."},
        {"program is a named pipe",
         [](const CScratchDir& d) {
             std::filesystem::remove(d.Path() / "program.hex");
             // mkfifo fails if the name still exists, hence the removal before it. A failed ASSERT
             // here leaves only this lambda; the loop body would still go on to the power-on.
             ASSERT_EQ(::mkfifo((d.Path() / "program.hex").c_str(), 0600), 0);
         },
         "Open ROM",
         {},
         "„{dir}/program.hex“ ist keine gewöhnliche Datei."},
        {"only an end record", program(END_ONLY_PROGRAM), nullptr, {{0x2000, UNTOUCHED}}},
        {"end record without line end", program(FIRST_RECORD + ":00000001FF"), nullptr, {{0x2000, 0xA1}}},
        {"carriage returns and line feeds",
         program(HexLine(0x2000, 0, {0xA1}, "\r\n") + ":00000001FF\r\n"),
         nullptr,
         {{0x2000, 0xA1}}},
        {"no end record",
         program(FIRST_RECORD + SECOND_RECORD),
         "Read ROM",
         {{0x2000, 0xA1}, {0x2010, 0xB1}},
         "„{dir}/program.hex“: Die Datei endet nach Zeile 2 ohne Ende-Datensatz (:00000001FF)."},
        {"wrong checksum in the middle",
         program(FIRST_RECORD + ":01201000B13E\n" + SECOND_RECORD + END_ONLY_PROGRAM),
         "Read ROM",
         {{0x2000, 0xA1}, {0x2010, UNTOUCHED}},
         "„{dir}/program.hex“, Zeile 2: Die Prüfsumme stimmt nicht: 3E gelesen, 1E berechnet."},
        {"blank line",
         program(FIRST_RECORD + "\n" + SECOND_RECORD + END_ONLY_PROGRAM),
         "Read ROM",
         {{0x2000, 0xA1}, {0x2010, UNTOUCHED}},
         "„{dir}/program.hex“, Zeile 2: Die Zeile ist leer."},
        {"record over the monitor",
         program(HexLine(0x0000, 0, {0xC3, 0x00, 0x10}) + END_ONLY_PROGRAM),
         nullptr,
         {{0x0000, 0xC3}, {0x0002, 0x10}, {0x0003, MONITOR_FILL}}},
        {"types 2, 4 and 5 are skipped",
         program(HexLine(0x0000, 2, {0x10, 0x00}) + HexLine(0x0000, 4, {0x00, 0x01}) +
                 HexLine(0x0000, 5, {0x00, 0x00, 0x12, 0x34}) + SECOND_RECORD + END_ONLY_PROGRAM),
         nullptr,
         {{0x0000, MONITOR_FILL}, {0x2010, 0xB1}}},
        {"records after the end record",
         program(END_ONLY_PROGRAM + FIRST_RECORD),
         nullptr,
         {{0x2000, UNTOUCHED}}},
        {"binary data",
         program(std::string("\x7f"
                             "ELF\x02\x01\x01\0\0\0\xff\xfe\n\0\0:",
                             16) +
                 std::string(5000, '\0')),
         "Read ROM",
         {},
         "„{dir}/program.hex“, Zeile 1: Die Zeile beginnt nicht mit „:“."},
        {"one huge line without end",
         program(std::string(200000, 'A')),
         "Read ROM",
         {},
         "„{dir}/program.hex“, Zeile 1: Die Zeile beginnt nicht mit „:“."},
    };
    // Taken once with the power off, as the baseline to which every case has to return.
    const int threadsBefore = CThread::GetRunningCount();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFirmware({}, DEFAULT_PROGRAM);
        if (c.setup)
            c.setup(dir);
        const std::vector<uint8_t> untouched(0x10000, UNTOUCHED);
        // Covers all 65536 addresses. Without it, bytes loaded by the case before would still be
        // there and could pass for bytes loaded by this one.
        doc.StoreMemory(0, untouched.data(), untouched.size());
        // Messages and posted commands are compared as whole lists below, so leftovers from the
        // case before have to go first.
        reporter.messages.clear();
        mainWnd.TakePosted();

        // True is expected even when loading fails: it does not say that the power came on.
        // IsPowerOn tells that.
        EXPECT_TRUE(Power());
        if (c.message)
        {
            // Appended piece by piece: a string put in front of a temporary ("\n" + std::string(...)) makes
            // g++ 12 at -O3 warn of an overlapping copy that cannot happen.
            std::string expected = c.message;
            expected.append("\n").append(c.reason);
            expected.replace(expected.find("{dir}"), 5, dir.Path().string());
            EXPECT_EQ(reporter.messages, std::vector<std::string>{expected});
            EXPECT_FALSE(doc.IsPowerOn());
            EXPECT_EQ(CThread::GetRunningCount(), threadsBefore);
            EXPECT_TRUE(mainWnd.Posted().empty());
        }
        else
        {
            EXPECT_TRUE(reporter.messages.empty());
            EXPECT_TRUE(doc.IsPowerOn());
            // A successful power-on posts one reset and nothing else. It is not delivered in this
            // test, so the memory checks below see what loading left, before the program has run.
            EXPECT_EQ(mainWnd.Posted(), std::vector<int>{ID_CONTROL_RESET});
        }
        for (const auto& [address, value] : c.memory)
            EXPECT_EQ(doc.Memory()[address], value) << "at " << address;
        // Power switches back off when it is on. After a failure it is off already, and another
        // call would only attempt the load again.
        if (doc.IsPowerOn())
        {
            EXPECT_TRUE(Power());
        }
        EXPECT_EQ(CThread::GetRunningCount(), threadsBefore);
    }
}

TEST_F(TrainerLoading, EachImageComesFromTheFirstFolderThatHoldsIt)
{
    // `dir` comes first and holds the monitor and the E000 image; `bundled` holds all three.
    CScratchDir bundled;
    WriteFirmware({}, END_ONLY_PROGRAM);
    std::filesystem::remove(dir.Path() / "term80-a000.bin");
    // Fill values unlike those in `dir`, so that one byte of each image shows which folder it came
    // from.
    bundled.WriteImage("z80-trainer.rom", MONITOR_SIZE, 0x44);
    bundled.WriteImage("term80-a000.bin", TERMINAL_SIZE, 0x55);
    bundled.WriteImage("term80-e000.bin", TERMINAL_SIZE, 0x66);
    doc.SetRomSearchPath({dir.Path(), bundled.Path()});

    ASSERT_TRUE(Power());
    EXPECT_TRUE(reporter.messages.empty());
    EXPECT_EQ(doc.Memory()[0x0000], MONITOR_FILL);
    // Only the A000 image comes from the second folder, while the E000 image after it comes from
    // the first again: the search starts anew for each image.
    EXPECT_EQ(doc.Memory()[0xA000], 0x55);
    EXPECT_EQ(doc.Memory()[0xE000], TERMINAL_E000_FILL);
    // Switches off, so that the next call is a power-on and loads again. The failed power-on after
    // that leaves the power off, so no such call is needed before the last one.
    ASSERT_TRUE(Power());

    // A short image in the first folder fails; the whole one further on does not stand in for it.
    dir.WriteImage("z80-trainer.rom", MONITOR_SIZE - 1, MONITOR_FILL);
    ASSERT_TRUE(Power());
    std::string shortMonitor = "Open ROM z80-trainer.rom\n„";
    shortMonitor.append((dir.Path() / "z80-trainer.rom").string())
        .append("“ ist zu kurz: 4095 von 4096 Bytes.");
    EXPECT_EQ(reporter.messages, std::vector<std::string>{shortMonitor});

    // An image in no folder: the message names every folder searched, in order.
    WriteFirmware({}, END_ONLY_PROGRAM);
    // WriteFirmware has put the A000 image back along with a whole monitor. The monitor is needed,
    // as its failure would be reported first; the A000 image has to be removed again, this time
    // from both folders.
    std::filesystem::remove(dir.Path() / "term80-a000.bin");
    std::filesystem::remove(bundled.Path() / "term80-a000.bin");
    reporter.messages.clear();
    ASSERT_TRUE(Power());
    EXPECT_FALSE(doc.IsPowerOn());
    EXPECT_EQ(reporter.messages,
              std::vector<std::string>{"Open ROM term80-a000.bin\n" +
                                       std::string(CVekTrainerDoc::MESSAGE_ROM_SEARCHED) +
                                       dir.Path().string() + ", " + bundled.Path().string()});
}

TEST_F(TrainerLoading, StartAddressRecordOnlySetsPcUntilTheReset)
{
    // The monitor writes 1 to user display digit 0 once it runs from 0x0000.
    WriteFirmware({0x3E, 0x01, 0xD3, 0x10, 0x76},
                  HexLine(0x1234, 3, {0x00, 0x00, 0x56, 0x78}) + END_ONLY_PROGRAM);
    AttachPanel();
    ASSERT_TRUE(Power());
    ASSERT_TRUE(reporter.messages.empty());
    // The suspended thread has not started: PC still holds the record's address field.
    EXPECT_EQ(doc.PC, 0x1234);
    // The one command delivered is the reset posted by the power-on. The processor then runs in
    // its own thread, so the display value has to be waited for.
    ASSERT_EQ(Deliver(), 1);
    EXPECT_TRUE(WaitFor([&] { return panel.UserDisplayValues(0) == std::vector<int>{1}; }));
}

TEST_F(TrainerLoading, AbsentThreadIsReportedAndThePowerStaysOff)
{
    class CNoThreadDoc : public CVekTrainerDoc
    {
    protected:
        // Stands for a thread that cannot be created; everything before that step of the power-on
        // runs as usual.
        bool StartProcessor() override { return false; }
    } noThread;
    WriteFirmware({}, DEFAULT_PROGRAM);
    noThread.SetRomDirectory(dir.Path());
    noThread.SetProgramFile((dir.Path() / "program.hex").string());
    noThread.SetMainWnd(&mainWnd);
    // The commands below have to reach this document and not the fixture's own, which is why it
    // also gets its own folder, program file and window above.
    router.SetDocument(&noThread);

    EXPECT_TRUE(router.ExecuteCommand(ID_CONTROL_POWER));
    EXPECT_EQ(reporter.messages, std::vector<std::string>{CVekTrainerDoc::MESSAGE_THREAD_FAILED});
    EXPECT_FALSE(noThread.IsPowerOn());
    EXPECT_TRUE(mainWnd.Posted().empty());
    // The user interface has to agree with the document: the power command is not checked and
    // reset is not available.
    EXPECT_EQ(router.UpdateCommand(ID_CONTROL_POWER).m_nCheck, 0);
    EXPECT_FALSE(router.UpdateCommand(ID_CONTROL_RESET).m_bEnabled);
    // What was loaded stays loaded.
    EXPECT_EQ(noThread.Memory()[0xE000], TERMINAL_E000_FILL);
    // This byte comes from the last data record, so the program was read in full before the thread
    // was asked for.
    EXPECT_EQ(noThread.Memory()[0x2010], 0xB1);
}
