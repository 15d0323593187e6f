// Machine states on the runner's trainer: a long run saved at a thousand points and each state, loaded into a
// fresh machine, running on exactly as the straight run did; --save-state and --load-state.
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "machine/machine_state.h"
#include "panel/trainer_view.h"
#include "runner/runner_machine.h"
#include "runner_fixture.h"

namespace
{

const std::string FIRMWARE = VEK_FIRMWARE_DIR;
const std::string DEMO = FIRMWARE + "/demo.hex";

// A key going down (a code) or up (KEY_CODE_NONE) at a count of the machine's T-states.
struct KeyEvent
{
    uint64_t at;
    int32_t code;
};

std::vector<KeyEvent> Presses(const std::string& legends, uint64_t start, uint64_t hold, uint64_t gap)
{
    std::vector<KeyEvent> events;
    std::istringstream words(legends);
    std::string legend;
    uint64_t at = start;
    while (words >> legend)
    {
        const std::optional<int32_t> code = KeyCodeForLegend(legend);
        EXPECT_TRUE(code) << legend;
        events.push_back({at, code.value_or(KEY_CODE_NONE)});
        events.push_back({at + hold, KEY_CODE_NONE});
        at += hold + gap;
    }
    return events;
}

// The runner's trainer driven by the test: the keys at their times on the machine's own count, the serial
// line on scripted bytes, and the state taken and put back as the runner does.
class CStateRig
{
public:
    CTrainerMachine machine;
    CVekTrainerView view;
    CHeadlessWindow wnd;
    CRunStops stops{machine};
    std::ostringstream sent;

    explicit CStateRig(const std::vector<KeyEvent>& keys) : m_keys(keys)
    {
        view.SetWnd(&wnd);
        machine.SetPanel(&view);
        machine.SetBoundaryUser(&stops);
    }
    ~CStateRig()
    {
        machine.SetBoundaryUser(nullptr);
        machine.SetSerialDevice(nullptr);
        machine.SetPanel(nullptr);
        view.SetWnd(nullptr);
    }
    CStateRig(const CStateRig&) = delete;
    CStateRig& operator=(const CStateRig&) = delete;

    void Connect(std::string input)
    {
        m_serial = std::make_unique<CScriptedSerial>(std::move(input), &sent);
        machine.SetSerialDevice(m_serial.get());
    }
    void PowerOn(const std::string& program)
    {
        machine.LoadRomImages({FIRMWARE});
        machine.LoadProgramFile(program);
        machine.ResetMachine();
    }

    // Runs until the count reaches `until` (at the first instruction boundary at or past it).
    void RunTo(uint64_t until)
    {
        for (;;)
        {
            const uint64_t now = machine.RunCounts().TStates();
            for (; m_nNext < m_keys.size() && m_keys[m_nNext].at <= now; ++m_nNext)
                view.m_keyPad.KeyInput(m_keys[m_nNext].code, &wnd);
            if (now >= until || !machine.Running)
                return;
            uint64_t end = until;
            if (m_nNext < m_keys.size())
                end = std::min(end, m_keys[m_nNext].at);
            stops.RunSlice(static_cast<uint32_t>(end - now));
        }
    }

    std::vector<uint8_t> Save()
    {
        CMachineState state;
        CaptureMachineState(machine, state);
        state.terminalAttached = m_serial != nullptr;
        if (m_serial)
        {
            const std::string unread = m_serial->Unread();
            state.serialToFirmware.assign(unread.begin(), unread.end());
        }
        return EncodeMachineState(state);
    }
    void Load(const std::vector<uint8_t>& bytes)
    {
        CMachineState state;
        std::string reason;
        ASSERT_TRUE(DecodeMachineState(bytes.data(), bytes.size(), state, reason)) << reason;
        ApplyMachineState(state, machine);
        if (state.terminalAttached)
            Connect(std::string(state.serialToFirmware.begin(), state.serialToFirmware.end()));
        // The keys up to the state's count were pressed before it was saved.
        while (m_nNext < m_keys.size() && m_keys[m_nNext].at <= state.tStates)
            ++m_nNext;
    }

private:
    std::vector<KeyEvent> m_keys;
    std::size_t m_nNext = 0;
    std::unique_ptr<CScriptedSerial> m_serial;
};

// Which parts of two states differ, for a failure's message.
std::string Differences(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual)
{
    CMachineState a, b;
    std::string reason;
    if (!DecodeMachineState(expected.data(), expected.size(), a, reason) ||
        !DecodeMachineState(actual.data(), actual.size(), b, reason))
        return reason;
    std::string parts;
    const auto check = [&](bool same, const char* what) {
        if (!same)
            parts.append(" ").append(what);
    };
    check(a.cpu == b.cpu, "registers");
    check(a.tStates == b.tStates && a.instructions == b.instructions && a.haltPasses == b.haltPasses,
          "counts");
    check(a.memory == b.memory, "memory");
    check(a.panel == b.panel, "panel");
    check(a.serialToFirmware == b.serialToFirmware, "serial");
    return "differ:" + parts + " (PC " + std::to_string(a.cpu.PC) + " / " + std::to_string(b.cpu.PC) + ")";
}

struct Scenario
{
    const char* name;
    std::string program;
    std::optional<uint16_t> start;
    std::vector<KeyEvent> keys;
    std::optional<std::string> serialInput;
    uint64_t first, step;
    int points;
};

// The straight run saves at each point; each state, loaded into a fresh machine and run to the next point,
// gives that point's state byte for byte and sends the same bytes on the serial line.
void CheckRoundTrips(const Scenario& s, const std::function<void(const std::vector<CMachineState>&)>& look)
{
    CStateRig straight(s.keys);
    if (s.serialInput)
        straight.Connect(*s.serialInput);
    straight.PowerOn(s.program);
    if (s.start)
        straight.machine.PC = *s.start;
    std::vector<std::vector<uint8_t>> states;
    std::vector<std::size_t> sentAt;
    for (int k = 0; k < s.points; ++k)
    {
        straight.RunTo(s.first + static_cast<uint64_t>(k) * s.step);
        states.push_back(straight.Save());
        sentAt.push_back(straight.sent.str().size());
    }
    const std::string sent = straight.sent.str();
    for (int k = 0; k + 1 < s.points; ++k)
    {
        CStateRig resumed(s.keys);
        resumed.Load(states[k]);
        resumed.RunTo(s.first + static_cast<uint64_t>(k + 1) * s.step);
        const std::vector<uint8_t> state = resumed.Save();
        ASSERT_TRUE(state == states[k + 1])
            << s.name << ", point " << k << ": " << Differences(states[k + 1], state);
        ASSERT_EQ(resumed.sent.str(), sent.substr(sentAt[k], sentAt[k + 1] - sentAt[k]))
            << s.name << ", " << k;
    }
    std::vector<CMachineState> decoded(states.size());
    std::string reason;
    for (std::size_t k = 0; k < states.size(); ++k)
        DecodeMachineState(states[k].data(), states[k].size(), decoded[k], reason);
    look(decoded);
}

// LD SP,9C00; 256 times: the count to the LEDs and the user display, a delay; then the keypad's status to
// 2000 and nine reads of its data to 2001, two digits written, HALT.
const std::vector<uint8_t> STUDENT = {
    0x31, 0x00, 0x9C, 0x06, 0x00, 0x78, 0xD3, 0x0C, 0xD3, 0x10, 0x0E, 0x00, 0x0D, 0x20, 0xFD, 0x10,
    0xF4, 0xDB, 0x01, 0x32, 0x00, 0x20, 0x21, 0x01, 0x20, 0x06, 0x09, 0xDB, 0x00, 0x77, 0x23, 0x10,
    0xFA, 0x3E, 0x90, 0xD3, 0x01, 0x3E, 0xF7, 0xD3, 0x00, 0x3E, 0x60, 0xD3, 0x00, 0x76,
};
constexpr uint16_t STUDENT_HALT = 0x102D;

} // namespace

TEST(StateRoundTrip, KeypadMonitorSavedAtEveryPoint)
{
    // Address 2000, two bytes stored, the registers shown, then the demo started with RN.
    const Scenario s{"keypad monitor",
                     DEMO,
                     {},
                     Presses("2 0 0 0 MM 1 2 EN 3 4 EN + - RG + + EN 1 0 0 0 RN", 500'000, 80'000, 80'000),
                     {},
                     400'000,
                     20'011,
                     400};
    CheckRoundTrips(s, [](const std::vector<CMachineState>& states) {
        EXPECT_EQ(states.back().memory[0x2000], 0x12);
        EXPECT_EQ(states.back().memory[0x2001], 0x34);
        EXPECT_GE(states.back().cpu.PC, 0x1000) << "the demo runs";
        EXPECT_EQ(states.back().panel.leds, 0x80);
    });
}

TEST(StateRoundTrip, SerialMonitorSavedAtEveryPoint)
{
    const Scenario s{"serial monitor",
                     DEMO,
                     {},
                     {},
                     std::string("\rM 2000 11 22 33\rF 3000 30FF AA\rR\rD 2000 8\r"),
                     2'000,
                     20'003,
                     300};
    CheckRoundTrips(s, [](const std::vector<CMachineState>& states) {
        EXPECT_TRUE(states.back().serialToFirmware.empty()) << "every byte typed was read";
        EXPECT_EQ(states.back().memory[0x2002], 0x33);
        EXPECT_EQ(states.back().memory[0x30FF], 0xAA);
        EXPECT_FALSE(states.front().serialToFirmware.empty()) << "the first points have bytes waiting";
    });
}

TEST(StateRoundTrip, StudentProgramWithAFullFifoAndHaltSavedAtEveryPoint)
{
    CRunnerScratch dir;
    // Ten keys while the program counts, before it reads the keypad: eight fill the FIFO, two are lost.
    const Scenario s{"student program",
                     dir.WriteHex("student.hex", 0x1000, STUDENT),
                     uint16_t{0x1000},
                     Presses("0 1 2 3 4 5 6 7 8 9", 1'000, 200, 200),
                     {},
                     1'000,
                     5'333,
                     300};
    CheckRoundTrips(s, [](const std::vector<CMachineState>& states) {
        EXPECT_EQ(states[2].panel.fifoCount, 8) << "a point with the FIFO full";
        const CMachineState& last = states.back();
        EXPECT_EQ(last.cpu.PC, STUDENT_HALT) << "a HALT wait, PC back on the HALT";
        EXPECT_GT(last.haltPasses, 0u);
        EXPECT_EQ(last.memory[0x2000], 0x20) << "the status: overrun";
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(last.memory[0x2001 + i], *KeyCodeForLegend(std::to_string(i)));
        EXPECT_EQ(last.memory[0x2009], 0xFF);
        EXPECT_EQ(last.panel.digitPatterns[1], 0x60);
        EXPECT_EQ(last.panel.leds, 0x01);
    });
}

class RunnerStateTest : public ::testing::Test
{
protected:
    CRunnerScratch dir;

    static uint64_t TStates(const RunOutcome& run) { return run.Json()["tstates"].get<uint64_t>(); }
};

// A run split in two with --save-state and --load-state reports what the straight run reports, and leaves
// the same state file; on the keypad, on the serial line, and into a HALT.
TEST_F(RunnerStateTest, SplitRunEqualsTheStraightRun)
{
    const std::string serialIn = dir.Write("in.txt", "\rD 1000 40\rR\r");
    const std::string student = dir.WriteHex("student.hex", 0x1000, STUDENT);
    const struct
    {
        const char* name;
        std::vector<std::string> options; // of the first part and the straight run
        std::vector<std::string> rest;    // of the second part and the straight run
        std::string program;
        uint64_t total, split;
    } cases[] = {
        {"keypad", {"--keys", "1 2 3 4"}, {}, DEMO, 3'000'000, 1'000'000},
        {"serial", {"--serial-in", serialIn}, {}, DEMO, 4'000'000, 1'300'000},
        {"halt", {"--start", "1000"}, {"--until", "halt"}, student, 2'000'000, 600'000},
        {"in the halt", {"--start", "1000"}, {}, student, 1'500'000, 1'200'000},
    };
    for (const auto& c : cases)
    {
        const auto args = [&](std::vector<std::string> options, const std::string& state, bool program) {
            std::vector<std::string> all = {"--firmware", FIRMWARE, "--json", "--dump", "0:10000"};
            all.insert(all.end(), options.begin(), options.end());
            all.insert(all.end(), {"--save-state", dir.File(state)});
            if (program)
                all.push_back(c.program);
            return all;
        };
        std::vector<std::string> straightOptions = c.options;
        straightOptions.insert(straightOptions.end(), c.rest.begin(), c.rest.end());
        straightOptions.insert(straightOptions.end(), {"--max-tstates", std::to_string(c.total),
                                                       "--serial-out", dir.File("straight.out")});
        const RunOutcome straight = RunRunner(args(straightOptions, "straight.vekstate", true));
        ASSERT_EQ(straight.err, "") << c.name;

        std::vector<std::string> firstOptions = c.options;
        firstOptions.insert(firstOptions.end(), {"--max-tstates", std::to_string(c.split), "--serial-out",
                                                 dir.File("first.out")});
        const RunOutcome first = RunRunner(args(firstOptions, "first.vekstate", true));
        ASSERT_EQ(first.status, RUN_DONE) << c.name << first.err;
        std::vector<std::string> secondOptions = c.rest;
        secondOptions.insert(secondOptions.end(), {"--load-state", dir.File("first.vekstate"),
                                                   "--max-tstates", std::to_string(c.total - TStates(first)),
                                                   "--serial-out", dir.File("second.out")});
        const RunOutcome second = RunRunner(args(secondOptions, "second.vekstate", false));
        ASSERT_EQ(second.err, "") << c.name;

        EXPECT_EQ(second.status, straight.status) << c.name;
        // The report's serial output is the run's own: the two parts' together are the straight run's.
        nlohmann::json secondReport = second.Json();
        nlohmann::json straightReport = straight.Json();
        EXPECT_EQ(first.Json()["serial_out"].get<std::string>() +
                      secondReport["serial_out"].get<std::string>(),
                  straightReport["serial_out"].get<std::string>())
            << c.name;
        secondReport.erase("serial_out");
        straightReport.erase("serial_out");
        EXPECT_EQ(secondReport, straightReport) << c.name;
        EXPECT_EQ(dir.Read("first.out") + dir.Read("second.out"), dir.Read("straight.out")) << c.name;
        EXPECT_TRUE(dir.Read("second.vekstate") == dir.Read("straight.vekstate")) << c.name;
    }
}

TEST_F(RunnerStateTest, ProgramOptionalWithAStateAndLoadedOverIt)
{
    const std::string state = dir.File("s.vekstate");
    ASSERT_EQ(
        RunRunner({"--firmware", FIRMWARE, "--max-tstates", "500000", "--save-state", state, DEMO}).status,
        RUN_DONE);
    // LD A,77h; LD (3000),A; HALT at 1000.
    const std::string program = dir.WriteHex("p.hex", 0x1000, {0x3E, 0x77, 0x32, 0x00, 0x30, 0x76});
    const RunOutcome run =
        RunRunner({"--firmware", FIRMWARE, "--load-state", state, "--start", "1000", "--until", "halt",
                   "--dump", "3000:1", "--dump", "0:1", "--json", program});
    ASSERT_EQ(run.status, RUN_DONE) << run.err;
    EXPECT_EQ(run.Json()["memory"]["3000"], std::vector<int>{0x77});
    EXPECT_GT(run.Json()["tstates"].get<uint64_t>(), 500'000u) << "the state's counts go on";

    const RunOutcome without = RunRunner({"--firmware", FIRMWARE, "--max-tstates", "0"});
    EXPECT_EQ(without.status, RUN_BAD_INPUT);
    EXPECT_NE(without.err.find("PROGRAM.HEX"), std::string::npos) << without.err;
}

// A state file that cannot be loaded ends the run before it starts, with the reason in German; one saved with
// other ROM images runs with a warning.
TEST_F(RunnerStateTest, FaultyStatesRefusedAndOtherRomImagesWarned)
{
    const std::string state = dir.File("s.vekstate");
    ASSERT_EQ(
        RunRunner({"--firmware", FIRMWARE, "--max-tstates", "1000", "--save-state", state, DEMO}).status,
        RUN_DONE);
    std::string bytes = dir.Read("s.vekstate");
    bytes[2000] = static_cast<char>(bytes[2000] ^ 0x10);
    const std::string damaged = dir.Write("damaged.vekstate", bytes);
    const std::string cut = dir.Write("cut.vekstate", dir.Read("s.vekstate").substr(0, 100));
    const std::string foreign = dir.Write("foreign.vekstate", ":00000001FF\n");
    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } faults[] = {
        {{"--load-state", damaged}, "Prüfsumme"},
        {{"--load-state", cut}, "unvollständig"},
        {{"--load-state", foreign}, "keine Zustandsdatei"},
        {{"--load-state", dir.File("missing.vekstate")}, "missing.vekstate"},
        {{"--load-state", ""}, "--load-state: the value is empty"},
        {{"--load-state", state, "--save-state", dir.Path().string()}, "--save-state"},
    };
    for (const auto& f : faults)
    {
        std::vector<std::string> args = {"--firmware", FIRMWARE};
        args.insert(args.end(), f.args.begin(), f.args.end());
        const RunOutcome run = RunRunner(args);
        EXPECT_EQ(run.status, RUN_BAD_INPUT) << f.message;
        EXPECT_EQ(run.out, "") << f.message;
        EXPECT_NE(run.err.find(f.message), std::string::npos) << run.err;
    }

    const std::filesystem::path other = dir.Path() / "other";
    std::filesystem::create_directory(other);
    for (const auto& image : CTrainerMachine::ROM_IMAGES)
        std::filesystem::copy_file(std::filesystem::path(FIRMWARE) / image.name, other / image.name);
    {
        std::fstream rom(other / "term80-e000.bin", std::ios::in | std::ios::out | std::ios::binary);
        rom.seekp(100);
        rom.put('\x5A');
    }
    const RunOutcome warned = RunRunner({"--firmware", other.string(), "--load-state", state, "--max-tstates",
                                         "1000", "--dump", "E064:1", "--json"});
    EXPECT_EQ(warned.status, RUN_DONE) << warned.err;
    EXPECT_NE(warned.err.find("warning"), std::string::npos) << warned.err;
    EXPECT_NE(warned.err.find("term80-e000.bin"), std::string::npos) << warned.err;
    EXPECT_NE(warned.Json()["memory"]["E064"][0], 0x5A) << "the state's own ROM contents";
}
