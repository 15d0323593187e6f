// One headless run: the trainer switched on, scripted keys at their emulated times, the stops, the report.
#include "runner/runner.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "machine/firmware_dirs.h"
#include "machine/trainer_commands.h"
#include "panel/key.h"
#include "panel/trainer_view.h"
#include "platform/error_report.h"
#include "platform/regular_file.h"
#include "runner/runner_machine.h"
#include "toolchain/program.h"
#include "trace/halt_trace.h"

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

// The machine with its panel view in a window that nobody looks at, wired as the window program wires the
// document's, and taken apart in the right order.
class CHeadlessTrainer
{
public:
    CTrainerMachine machine;
    CVekTrainerView view;
    CHeadlessWindow wnd;
    CRunStops stops{machine};

    CHeadlessTrainer()
    {
        view.SetWnd(&wnd);
        machine.SetPanel(&view);
        machine.SetBoundaryUser(&stops);
        // A command posted from inside a slice (the reset key's code read by the firmware) ends the slice,
        // so that it runs at the next instruction boundary, as close as the window would run it.
        wnd.SetPostListener([](void* p) { static_cast<CRunStops*>(p)->EndSlice(); }, &stops);
    }
    ~CHeadlessTrainer()
    {
        machine.SetBoundaryUser(nullptr);
        machine.SetSerialDevice(nullptr);
        machine.SetPanel(nullptr);
        view.SetWnd(nullptr);
    }
    CHeadlessTrainer(const CHeadlessTrainer&) = delete;
    CHeadlessTrainer& operator=(const CHeadlessTrainer&) = delete;

    // Plays the window thread's part for the commands posted so far: the Reset of the reset key.
    void DeliverPosted()
    {
        while (wnd.HasPosted())
            for (int id : wnd.TakePosted())
                if (id == ID_CONTROL_RESET)
                    machine.ResetMachine();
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

// The whole serial input, read before the run so that the run depends on emulated time only: a regular
// file, or the input stream for "-".
std::string ReadSerialInput(const std::string& path, std::istream& in)
{
    std::ostringstream bytes;
    if (path == "-")
    {
        bytes << in.rdbuf();
        return bytes.str();
    }
    int error = 0;
    const CFilePtr file = OpenRegularFile(path, "rb", &error);
    if (!file)
        throw CRunnerError(
            path + ": cannot open the serial input: " +
            (error == NOT_REGULAR_FILE ? std::string("not a regular file") : std::strerror(error)));
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.write(buffer, static_cast<std::streamsize>(n));
    if (std::ferror(file.get()))
        throw CRunnerError(path + ": cannot read the serial input: " + Reason());
    return bytes.str();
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
    const CTrainerMachine& m = trainer.machine;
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
    report.switches = view.m_binIO.ReadSwitches();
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
        const int result = CTrainerMachine::ReadHexRecord(&record, file.get());
        if (result == CTrainerMachine::HEX_OK)
        {
            if (record.type == CTrainerMachine::HEX_END)
                return;
            continue;
        }
        const std::string where = name + ":" + std::to_string(LineAt(file.get(), offset)) + ": ";
        switch (result)
        {
        case CTrainerMachine::HEX_END_OF_FILE:
            throw CRunnerError(where + "the file ends without an end record (:00000001FF)");
        case CTrainerMachine::HEX_MALFORMED:
            throw CRunnerError(where + "not an Intel HEX record, or its checksum does not match");
        default: throw CRunnerError(where + "read error");
        }
    }
}

std::string CLabelTraceNames::WordName(uint16_t value) const
{
    if (const std::string* name = m_labels.NameAt(value))
        return *name;
    if (m_pImage && m_pImage->Has(value))
        return m_labels.Describe(value);
    return {};
}

CSymbolTable PrepareProgram(RunnerOptions* options, const CAssembler& assembler,
                            const std::optional<fs::path>& symbols, bool needLabels, std::ostream& err)
{
    CSymbolTable labels;
    if (IsSourceFile(options->program))
    {
        AssembleOptions assemble{assembler};
        const CProgram program = AssembleSource(options->program, assemble);
        if (!program.Ok())
            throw CRunnerError(DescribeFailure(program));
        options->image = std::make_shared<const CProgramImage>(program.image);
        labels = program.labels;
    }
    std::optional<fs::path> file = symbols;
    if (!file && needLabels && !options->image)
        file = SymbolFileBeside(options->program);
    if (file)
    {
        const SymbolFile read = ReadSymbolFile(*file);
        if (!read.Ok())
            throw CRunnerError(read.failure);
        if (read.skippedLines > 0)
            err << "vektrainer-run: " << SkippedLinesNote(*file, read) << "\n";
        for (const auto& [name, value] : read.symbols.ByName())
            labels.Add(name, value);
    }
    return labels;
}

RunReport RunProgram(const RunnerOptions& options, std::istream& in, std::ostream& out)
{
    if (!options.image)
        CheckProgramFile(options.program);

    // Every file is opened before the machine runs, so that a fault costs no run.
    std::string serialInput;
    if (!options.serialIn.empty())
        serialInput = ReadSerialInput(options.serialIn, in);
    std::unique_ptr<std::ostream> serialOutFile;
    std::ostream* serialOut = nullptr;
    if (options.serialOut == "-")
        serialOut = &out;
    else if (!options.serialOut.empty())
        serialOut = (serialOutFile = OpenOutput(options.serialOut, "serial output")).get();

    CHeadlessTrainer trainer;
    CTrainerMachine& machine = trainer.machine;
    CRunStops& stops = trainer.stops;
    CScriptedSerial serial(std::move(serialInput), serialOut);
    if (!options.serialIn.empty() || serialOut)
        machine.SetSerialDevice(&serial);
    stops.SetStopAtHalt(options.untilHalt);
    stops.SetStopAddress(options.untilAddress);

    // The trace in the debugger's trace file format.
    std::unique_ptr<std::ostream> traceFile;
    std::ostream* traceOut = nullptr;
    if (options.trace == "-")
        traceOut = &out;
    else if (!options.trace.empty())
        traceOut = (traceFile = OpenOutput(options.trace, "trace")).get();
    std::unique_ptr<CInstructionTrace> trace;
    if (traceOut)
    {
        trace =
            std::make_unique<CInstructionTrace>(CTraceBytes(machine), *traceOut, machine.HaltPassCounter());
        trace->SetSymbols(options.traceSymbols.get());
    }

    // Each image from the first folder that holds it, as the window program searches, but never from the
    // current folder: what a run gives must not depend on where it is started.
    const std::vector<fs::path> searchPath = options.firmware
                                                 ? std::vector<fs::path>{*options.firmware}
                                                 : BundledFirmwareDirectories(ExecutableDirectory());
    try
    {
        machine.LoadRomImages(searchPath);
        if (options.image)
            for (const CProgramImage::Range& range : options.image->Ranges())
            {
                const std::vector<uint8_t> bytes = options.image->Bytes(range);
                machine.StoreMemory(range.first, bytes.data(), bytes.size());
            }
        else
            machine.LoadProgramFile(options.program.string());
    }
    catch (const CCommandFailure& failure)
    {
        // The machine's text is for a message box: "Open ROM name", perhaps a line with the folders searched.
        std::string text = failure.what();
        text = text.substr(0, text.find('\n'));
        throw CRunnerError(text + ": the ROM image is missing, unreadable or too short (searched " +
                           DescribeFirmwareDirectories(searchPath) + ")");
    }
    // The Reset that power-on posts starts the processor at 0x0000.
    machine.ResetMachine();
    trainer.view.m_binIO.SetSwitches(options.switches, nullptr);
    if (options.start)
        machine.PC = *options.start;
    machine.SetTraceSink(trace ? &trace->Sink() : nullptr);

    const std::vector<KeyEvent> keys = KeySchedule(options.keys);
    std::size_t nextKey = 0;
    uint64_t total = 0;
    CRunStops::Stop stop = CRunStops::Stop::Budget;
    for (;;)
    {
        // At the limit the machine stays as the last slice left it: no key and no command changes it.
        total = machine.RunCounts().TStates();
        if (total >= options.maxTStates)
            break;
        for (; nextKey < keys.size() && keys[nextKey].at <= total; ++nextKey)
            trainer.view.m_keyPad.KeyInput(keys[nextKey].code, &trainer.wnd);
        trainer.DeliverPosted();
        uint64_t until = std::min(options.maxTStates, total + MAX_SLICE_TSTATES);
        if (nextKey < keys.size())
            until = std::min(until, keys[nextKey].at);
        stop = stops.RunSlice(static_cast<uint32_t>(until - total));
        if (stop != CRunStops::Stop::Budget)
            break;
    }
    machine.SetTraceSink(nullptr);
    // A run that ends in a HALT's wait ends the wait for the trace, with its passes; --until halt stops
    // before the wait begins.
    if (trace && stop != CRunStops::Stop::Halt)
        trace->Leave();

    RunReport report = Snapshot(trainer);
    // The machine's counts take a HALT the processor waits in as executed, and an invalid opcode as the
    // instruction it was fetched as; the report counts no invalid opcode, and the HALT that --until halt
    // stopped at before its first pass.
    report.tstates = machine.RunCounts().TStates();
    report.instructions = machine.InstructionsRun();
    if (stops.Halted())
        report.PC = stops.HaltPC();
    if (stop == CRunStops::Stop::Halt && !machine.InHaltWait())
        ++report.instructions;
    switch (stop)
    {
    case CRunStops::Stop::Halt: report.stop = "halt"; break;
    case CRunStops::Stop::Address: report.stop = "address"; break;
    case CRunStops::Stop::Invalid:
        report.stop = "invalid";
        --report.instructions;
        break;
    case CRunStops::Stop::Budget: report.stop = "limit"; break;
    }
    for (const MemoryDump& dump : options.dumps)
    {
        std::vector<uint8_t> bytes(dump.length);
        for (uint32_t i = 0; i < dump.length; ++i)
            bytes[i] = machine.Memory()[static_cast<uint16_t>(dump.address + i)];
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
