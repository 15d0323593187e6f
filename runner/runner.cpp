// One headless run: the trainer switched on, scripted keys at their emulated times, the stops, the report.
#include "runner/runner.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "machine/firmware_dirs.h"
#include "machine/trainer_commands.h"
#include "panel/key.h"
#include "panel/trainer_view.h"
#include "platform/command_router.h"
#include "platform/error_report.h"
#include "runner/runner_machine.h"
#include "trace/text_sink.h"

namespace fs = std::filesystem;

namespace
{

// The longest slice between two looks at the key schedule and the posted commands. Slices end at every
// key change anyway; this only bounds the T-state counter's distance from the last look.
constexpr uint32_t MAX_SLICE_TSTATES = 1u << 20;

std::string Reason()
{
    return errno != 0 ? std::strerror(errno) : "unknown error";
}

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The line of the file that starts at or contains byte `offset`, counted from 1.
long LineAt(std::FILE* file, long offset)
{
    std::rewind(file);
    long line = 1;
    for (long i = 0; i < offset; ++i)
    {
        const int c = std::fgetc(file);
        if (c == EOF)
            break;
        if (c == '\n')
            ++line;
    }
    return line;
}

// The document, its view, the view's window and the command route, wired as the window program wires
// them, and taken apart in the right order.
class CHeadlessTrainer
{
public:
    CRunnerMachine machine;
    CVekTrainerView view;
    CHeadlessWindow wnd;
    CCmdRouter router;

    CHeadlessTrainer()
    {
        view.SetWnd(&wnd);
        machine.AddView(&view);
        machine.SetMainWnd(&wnd);
        router.SetView(&view);
        // A command posted from inside a slice (the reset key's code read by the firmware) ends the slice,
        // so that it runs at the next instruction boundary, as close as the window would run it.
        wnd.SetPostListener([](void* p) { static_cast<CRunnerMachine*>(p)->EndSlice(); }, &machine);
    }
    ~CHeadlessTrainer()
    {
        machine.RemoveView(&view);
        view.SetWnd(nullptr);
    }
    CHeadlessTrainer(const CHeadlessTrainer&) = delete;
    CHeadlessTrainer& operator=(const CHeadlessTrainer&) = delete;

    // Plays the window thread's part for the commands posted so far (the Reset of power-on and of the
    // reset key).
    void DeliverPosted()
    {
        while (wnd.HasPosted())
            for (int id : wnd.TakePosted())
                router.ExecuteCommand(id);
    }
};

// When each scripted key goes down and up again.
struct KeyEvent
{
    uint64_t at;
    int32_t code; // KEY_CODE_NONE for the release
};

std::vector<KeyEvent> KeySchedule(const std::vector<int32_t>& keys)
{
    std::vector<KeyEvent> events;
    uint64_t at = 0;
    for (int32_t code : keys)
    {
        events.push_back({at, code});
        at += KEY_HOLD_TSTATES;
        events.push_back({at, KEY_CODE_NONE});
        at += KEY_RELEASE_TSTATES;
    }
    return events;
}

std::unique_ptr<std::istream> OpenInput(const std::string& path)
{
    errno = 0;
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file)
        throw CRunnerError(path + ": cannot open the serial input: " + Reason());
    return file;
}

std::unique_ptr<std::ostream> OpenOutput(const std::string& path, const char* what)
{
    errno = 0;
    auto file = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*file)
        throw CRunnerError(path + ": cannot write the " + what + ": " + Reason());
    return file;
}

uint16_t Pair(uint8_t high, uint8_t low)
{
    return static_cast<uint16_t>((high << 8) | low);
}

RunReport Snapshot(const CHeadlessTrainer& trainer)
{
    const CRunnerMachine& m = trainer.machine;
    RunReport report;
    report.A = m.A;
    report.F = static_cast<uint8_t>(m.F);
    report.BC = Pair(m.B, m.C);
    report.DE = Pair(m.D, m.E);
    report.HL = Pair(m.H, m.L);
    report.IX = m.IX;
    report.IY = m.IY;
    report.SP = m.SP;
    report.PC = m.PC;
    report.AF_ = Pair(m.A_, static_cast<uint8_t>(m.F_));
    report.BC_ = Pair(m.B_, m.C_);
    report.DE_ = Pair(m.D_, m.E_);
    report.HL_ = Pair(m.H_, m.L_);
    report.I = m.I;
    report.R = static_cast<uint8_t>(m.R);
    report.IM = m.IM;
    report.IFF1 = (m.IFF & 1) != 0;
    report.IFF2 = (m.IFF & 2) != 0;

    const CVekTrainerView& view = trainer.view;
    for (int i = 0; i < 8; ++i)
    {
        const C7SegDisplay& digit = view.m_keyPad.m_digits[i];
        report.display[i] = digit.m_bOn.load() ? static_cast<uint8_t>(digit.m_nSegments.load()) : 0;
    }
    for (int i = 0; i < USER_DISPLAY_DIGITS; ++i)
        report.userDisplay[i] = static_cast<uint8_t>(view.m_userDisplay.m_digits[i].m_nSegments.load());
    // One blanking bit serves all six digits, so digit 0 tells for the whole display.
    report.userDisplayLit = view.m_userDisplay.m_digits[0].m_bOn.load() != 0;
    // LED 7 - b shows bit b.
    for (int b = 0; b < 8; ++b)
        if (view.m_binIO.m_leds[7 - b].m_bOn.load())
            report.leds = static_cast<uint8_t>(report.leds | (1 << b));
    return report;
}

} // namespace

std::optional<int32_t> KeyCodeForLegend(const std::string& legend)
{
    std::string upper = legend;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const CKey& key : g_keys)
        if (key.m_strMain == upper)
            return key.m_nCode;
    return std::nullopt;
}

void CheckProgramFile(const fs::path& path)
{
    const std::string name = path.string();
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        throw CRunnerError(name + ": " + (fs::exists(path, error) ? "not a regular file" : "no such file"));
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "r"));
    if (!file)
        throw CRunnerError(name + ": cannot open: " + Reason());
    // The same reader as power-on, record by record, until the end record.
    HexRecord record;
    for (;;)
    {
        const long offset = std::ftell(file.get());
        const int result = CVekTrainerDoc::ReadHexRecord(&record, file.get());
        if (result == CVekTrainerDoc::HEX_OK)
        {
            if (record.type == CVekTrainerDoc::HEX_END)
                return;
            continue;
        }
        const std::string where = name + ":" + std::to_string(LineAt(file.get(), offset)) + ": ";
        switch (result)
        {
        case CVekTrainerDoc::HEX_END_OF_FILE:
            throw CRunnerError(where + "the file ends without an end record (:00000001FF)");
        case CVekTrainerDoc::HEX_MALFORMED:
            throw CRunnerError(where + "not an Intel HEX record, or its checksum does not match");
        default: throw CRunnerError(where + "read error");
        }
    }
}

RunReport RunProgram(const RunnerOptions& options, std::istream& in, std::ostream& out)
{
    CheckProgramFile(options.program);

    // Every file is opened before the machine runs, so that a fault costs no run.
    std::unique_ptr<std::istream> serialInFile;
    std::unique_ptr<std::ostream> serialOutFile;
    std::istream* serialIn = nullptr;
    std::ostream* serialOut = nullptr;
    if (options.serialIn == "-")
        serialIn = &in;
    else if (!options.serialIn.empty())
        serialIn = (serialInFile = OpenInput(options.serialIn)).get();
    if (options.serialOut == "-")
        serialOut = &out;
    else if (!options.serialOut.empty())
        serialOut = (serialOutFile = OpenOutput(options.serialOut, "serial output")).get();

    CHeadlessTrainer trainer;
    CRunnerMachine& machine = trainer.machine;
    // Each image from the first folder that holds it, as the window program searches, but never from the
    // current folder: what a run gives must not depend on where it is started.
    if (options.firmware)
        machine.SetRomDirectory(*options.firmware);
    else
        machine.SetRomSearchPath(BundledFirmwareDirectories(ExecutableDirectory()));
    machine.SetProgramFile(options.program.string());
    machine.SetSerialLine(serialIn, serialOut);
    machine.SetStopAtHalt(options.untilHalt);
    machine.SetStopAddress(options.untilAddress);

    std::unique_ptr<CTextTraceSink> trace;
    if (options.trace == "-")
        trace = std::make_unique<CTextTraceSink>(&z80::ReadForTrace, &machine, out);
    else if (!options.trace.empty())
    {
        try
        {
            trace = std::make_unique<CTextTraceSink>(&z80::ReadForTrace, &machine, options.trace);
        }
        catch (const std::runtime_error& failure)
        {
            throw CRunnerError(failure.what());
        }
    }
    machine.SetTraceSink(trace.get());

    try
    {
        machine.OnControlPower();
    }
    catch (const CCommandFailure& failure)
    {
        // The document's text is for a message box: "Open ROM name", perhaps a line with the folders searched.
        std::string text = failure.what();
        text = text.substr(0, text.find('\n'));
        throw CRunnerError(text + ": the ROM image is missing, unreadable or too short (searched " +
                           DescribeFirmwareDirectories(machine.GetRomSearchPath()) + ")");
    }
    // Power-on has posted the Reset that starts the processor at 0x0000.
    trainer.DeliverPosted();
    if (options.start)
        machine.PC = *options.start;

    const std::vector<KeyEvent> keys = KeySchedule(options.keys);
    std::size_t nextKey = 0;
    uint64_t total = 0;
    CRunnerMachine::Stop stop = CRunnerMachine::Stop::Budget;
    for (;;)
    {
        // At the limit the machine stays as the last slice left it: no key and no command changes it.
        if (total >= options.maxTStates)
            break;
        for (; nextKey < keys.size() && keys[nextKey].at <= total; ++nextKey)
            trainer.view.m_keyPad.KeyInput(keys[nextKey].code, &trainer.wnd);
        trainer.DeliverPosted();
        uint64_t until = std::min(options.maxTStates, total + MAX_SLICE_TSTATES);
        if (nextKey < keys.size())
            until = std::min(until, keys[nextKey].at);
        const uint32_t before = machine.TStates;
        stop = machine.RunSlice(static_cast<uint32_t>(until - total));
        // The counter is 32 bits wide; a slice is far shorter than its wrap.
        total += static_cast<uint32_t>(machine.TStates - before);
        if (stop != CRunnerMachine::Stop::Budget)
            break;
    }
    machine.SetTraceSink(nullptr);

    RunReport report = Snapshot(trainer);
    if (machine.Halted())
        report.PC = machine.HaltPC();
    report.tstates = total;
    report.instructions = machine.Instructions();
    switch (stop)
    {
    case CRunnerMachine::Stop::Halt: report.stop = "halt"; break;
    case CRunnerMachine::Stop::Address: report.stop = "address"; break;
    case CRunnerMachine::Stop::Invalid: report.stop = "invalid"; break;
    case CRunnerMachine::Stop::Budget: report.stop = "limit"; break;
    }
    for (const MemoryDump& dump : options.dumps)
    {
        std::vector<uint8_t> bytes(dump.length);
        for (uint32_t i = 0; i < dump.length; ++i)
            bytes[i] = machine.m_memory[static_cast<uint16_t>(dump.address + i)];
        report.memory.emplace_back(dump.address, std::move(bytes));
    }

    if (serialOut && !serialOut->flush())
        throw CRunnerError((options.serialOut == "-" ? std::string("standard output") : options.serialOut) +
                           ": writing the serial output failed");
    if (trace)
    {
        trace->Flush();
        if (!trace->Good())
            throw CRunnerError((options.trace == "-" ? std::string("standard output") : options.trace) +
                               ": writing the trace failed");
    }
    return report;
}
