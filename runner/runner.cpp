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
#include <unistd.h>

#include "machine/crc32.h"
#include "machine/debug_control.h"
#include "machine/firmware_dirs.h"
#include "machine/machine_state.h"
#include "machine/trainer_commands.h"
#include "panel/key.h"
#include "panel/trainer_view.h"
#include "platform/error_report.h"
#include "platform/regular_file.h"
#include "runner/registers.h"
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

    // Plays the window thread's part for the commands posted so far: the Reset of the reset key. True when
    // it reset the machine.
    bool DeliverPosted()
    {
        bool reset = false;
        while (wnd.HasPosted())
            for (int id : wnd.TakePosted())
                if (id == ID_CONTROL_RESET)
                {
                    machine.ResetMachine();
                    reset = true;
                }
        return reset;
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

std::string HexWord(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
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
    report.displayText = DisplayText(report.display, 8);
    report.userDisplayText = report.userDisplayLit ? DisplayText(report.userDisplay, USER_DISPLAY_DIGITS)
                                                   : std::string(USER_DISPLAY_DIGITS, ' ');
    report.switches = view.m_binIO.ReadSwitches();
    // LED 7 - b shows bit b.
    for (int b = 0; b < 8; ++b)
        if (view.m_binIO.m_leds[7 - b].m_bOn.load())
            report.leds = static_cast<uint8_t>(report.leds | (1 << b));
    return report;
}

// A --load file's bytes, which must fit into the RAM from its address on.
std::vector<uint8_t> ReadRamFile(const FileLoad& load)
{
    const std::string name = load.path.string();
    int error = 0;
    const CFilePtr file = OpenRegularFile(load.path, "rb", &error);
    if (!file)
        throw CRunnerError(
            "--load: " + name + ": cannot open: " +
            (error == NOT_REGULAR_FILE ? std::string("not a regular file") : std::strerror(error)));
    const std::size_t room = CTrainerMachine::RAM_END + 1u - load.address;
    std::vector<uint8_t> bytes(room + 1);
    const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get()))
        throw CRunnerError("--load: " + name + ": cannot read: " + Reason());
    if (read > room)
        throw CRunnerError("--load: " + name + " does not fit into the RAM from " + HexWord(load.address) +
                           " to " + HexWord(CTrainerMachine::RAM_END) + " (it would reach the ROM)");
    bytes.resize(read);
    return bytes;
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

std::vector<fs::path> FirmwareSearchPath(const std::optional<fs::path>& firmware)
{
    // Each image from the first folder that holds it, as the window program searches, but never from the
    // current folder: what a run gives must not depend on where it is started.
    return firmware ? std::vector<fs::path>{*firmware} : BundledFirmwareDirectories(ExecutableDirectory());
}

namespace
{

// A machine with the ROM images loaded, as power-on loads them. Throws CRunnerError.
std::unique_ptr<CTrainerMachine> LoadFirmware(const std::vector<fs::path>& searchPath)
{
    auto machine = std::make_unique<CTrainerMachine>();
    try
    {
        machine->LoadRomImages(searchPath);
    }
    catch (const CCommandFailure& failure)
    {
        // The machine's text is for a message box: "Open ROM name", perhaps a line with the folders searched.
        std::string text = failure.what();
        text = text.substr(0, text.find('\n'));
        throw CRunnerError(text + ": the ROM image is missing, unreadable or too short (searched " +
                           DescribeFirmwareDirectories(searchPath) + ")");
    }
    return machine;
}

} // namespace

MemoryImage LoadFirmwareImage(const std::vector<fs::path>& searchPath)
{
    return LoadFirmware(searchPath)->Memory();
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

LoadedProgram LoadImage(const CProgramImage& image, const CSymbolTable& labels, const MemoryImage& firmware)
{
    LoadedProgram program;
    program.memory = firmware;
    for (const CProgramImage::Range& range : image.Ranges())
    {
        const std::vector<uint8_t> bytes = image.Bytes(range);
        std::copy(bytes.begin(), bytes.end(), program.memory.begin() + range.first);
        for (uint32_t a = range.first; a < range.first + bytes.size() && !program.outsideRam; ++a)
            if (a < CTrainerMachine::RAM_START || a > CTrainerMachine::RAM_END)
                program.outsideRam = static_cast<uint16_t>(a);
    }
    program.start = image.LowestAddress();
    for (const auto& [name, value] : labels.ByName())
        program.labels.emplace(name, value);
    return program;
}

LoadedProgram LoadProgram(const fs::path& path, const MemoryImage& firmware, const CAssembler& assembler)
{
    const std::string name = path.string();
    if (IsSourceFile(path))
    {
        const CProgram source = AssembleSource(path, AssembleOptions{assembler});
        if (!source.Ok())
            throw CRunnerError(DescribeFailure(source));
        return LoadImage(source.image, source.labels, firmware);
    }

    int error = 0;
    const CFilePtr file = OpenRegularFile(path, "r", &error);
    if (!file)
        throw CRunnerError(name + ": " +
                           (error == NOT_REGULAR_FILE ? std::string("Das ist keine gewöhnliche Datei")
                                                      : SystemErrorText(error)) +
                           ".");
    auto machine = std::make_unique<CTrainerMachine>();
    machine->StoreMemory(0, firmware.data(), firmware.size());
    HexFault fault;
    if (machine->LoadHexRecords(file.get(), &fault) != CTrainerMachine::HEX_OK)
        throw CRunnerError(name + (fault.line > 0 ? ":" + std::to_string(fault.line) : std::string()) + ": " +
                           fault.text);

    LoadedProgram program;
    program.memory = machine->Memory();
    // The file's name and checksum, for a machine state saved after the run.
    program.file = {true, name, 0, 0};
    std::rewind(file.get());
    uint8_t buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get()))
    {
        program.file.crc32 = Crc32(buffer, n, program.file.crc32);
        program.file.size += n;
    }
    // A second pass over the records that loaded: where the program begins, and what lies outside the RAM.
    std::rewind(file.get());
    HexRecord record;
    long line = 0;
    while (CTrainerMachine::ReadHexRecord(&record, file.get()) == CTrainerMachine::HEX_OK &&
           record.type != CTrainerMachine::HEX_END)
    {
        ++line;
        if (record.type != CTrainerMachine::HEX_DATA || record.length == 0)
            continue;
        if (!program.start)
            program.start = record.address;
        for (int i = 0; i < record.length && !program.outsideRam; ++i)
        {
            const auto address = static_cast<uint16_t>(record.address + i);
            if (address < CTrainerMachine::RAM_START || address > CTrainerMachine::RAM_END)
            {
                program.outsideRam = address;
                program.outsideRamLine = line;
            }
        }
    }
    return program;
}

CRunTrace::CRunTrace(std::ostream& out, const CTraceSymbols* symbols) : m_out(out), m_pSymbols(symbols) {}

CRunTrace::~CRunTrace() = default;

CTraceSink* CRunTrace::Begin(CTrainerMachine& machine)
{
    m_pTrace = std::make_unique<CInstructionTrace>(CTraceBytes(machine), m_out, machine.HaltPassCounter());
    m_pTrace->SetSymbols(m_pSymbols);
    return &m_pTrace->Sink();
}

void CRunTrace::End(bool beforeTheWait)
{
    // A run that ends in a HALT's wait ends the wait for the trace, with its passes; --until halt stops
    // before the wait begins.
    if (m_pTrace && !beforeTheWait)
        m_pTrace->Leave();
    if (m_pTrace)
        m_pTrace->Flush();
}

bool CRunTrace::Good() const
{
    return m_out.good() && (!m_pTrace || m_pTrace->Good());
}

RunReport RunLoaded(const LoadedProgram& program, const RunnerOptions& options, std::string serialInput,
                    std::ostream* serialOut, CRunTrace* trace, const CMachineState* state)
{
    const auto owned = std::make_unique<CHeadlessTrainer>();
    CHeadlessTrainer& trainer = *owned;
    CTrainerMachine& machine = trainer.machine;
    CRunStops& stops = trainer.stops;
    std::string sent;
    // The terminal is always there, so that the report holds what the firmware sends.
    CScriptedSerial serial(std::move(serialInput), serialOut, &sent, SERIAL_REPORT_LIMIT);
    machine.SetSerialDevice(&serial);
    stops.SetStopAtHalt(options.untilHalt);
    stops.SetStopAddress(options.untilAddress);

    // Power-on as the window does it: the memory loaded, then the Reset that starts the processor at 0x0000;
    // or the machine of a state file, which goes on where it was (with a program loaded over its memory).
    if (state)
    {
        ApplyMachineState(*state, machine);
        machine.StoreMemory(0, program.memory.data(), program.memory.size());
    }
    else
    {
        machine.StoreMemory(0, program.memory.data(), program.memory.size());
        machine.SetLoadedFiles(program.roms, program.file);
        machine.ResetMachine();
    }
    if (options.switches || !state)
        trainer.view.m_binIO.SetSwitches(options.switches.value_or(0), nullptr);
    if (options.start)
        machine.PC = *options.start;
    for (const MemoryPoke& poke : options.pokes)
        machine.StoreMemory(poke.address, poke.bytes.data(), poke.bytes.size());
    for (const RegisterPreset& preset : options.registers)
        preset.reg->set(machine, preset.value);
    if (trace)
        machine.SetTraceSink(trace->Begin(machine));

    // The keys and the limit count from the start of the run (a state's counts go on from where they were),
    // or from a Reset, which starts the counts afresh.
    const std::vector<KeyEvent> keys = KeySchedule(options.keys);
    std::size_t nextKey = 0;
    uint64_t base = machine.RunCounts().TStates();
    uint64_t total = 0;
    CRunStops::Stop stop = CRunStops::Stop::Budget;
    for (;;)
    {
        // At the limit the machine stays as the last slice left it: no key and no command changes it.
        total = machine.RunCounts().TStates() - base;
        if (total >= options.maxTStates)
            break;
        for (; nextKey < keys.size() && keys[nextKey].at <= total; ++nextKey)
            trainer.view.m_keyPad.KeyInput(keys[nextKey].code, &trainer.wnd);
        if (trainer.DeliverPosted())
        {
            base = 0;
            total = 0;
        }
        uint64_t until = std::min(options.maxTStates, total + MAX_SLICE_TSTATES);
        if (nextKey < keys.size())
            until = std::min(until, keys[nextKey].at);
        stop = stops.RunSlice(static_cast<uint32_t>(until - total));
        if (stop != CRunStops::Stop::Budget)
            break;
    }
    machine.SetTraceSink(nullptr);
    if (trace)
        trace->End(stop == CRunStops::Stop::Halt);

    RunReport report;
    if (!options.saveState.empty())
    {
        // The runner has no pacer and no debugger: the state's clock is unlimited, with no breakpoints.
        CMachineState saved;
        CaptureMachineState(machine, saved);
        saved.terminalAttached = !options.serialIn.empty() || serialOut || (state && state->terminalAttached);
        const std::string unread = serial.Unread();
        saved.serialToFirmware.assign(unread.begin(), unread.end());
        std::string message;
        if (!WriteStateFile(options.saveState, saved, message))
            throw CRunnerError(message);
    }

    report = Snapshot(trainer);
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
    report.serialOut = std::move(sent);
    report.serialBytes = options.serialBytes;
    return report;
}

RunReport RunProgram(const RunnerOptions& options, std::istream& in, std::ostream& out)
{
    // Every file is read or opened before the machine runs, so that a fault costs no run; the state file
    // first, and the folder where the state at the stop is to go.
    const std::vector<fs::path> searchPath = FirmwareSearchPath(options.firmware);
    std::unique_ptr<CMachineState> state;
    std::vector<std::string> warnings;
    MemoryImage firmware{};
    if (!options.loadState.empty())
    {
        state = std::make_unique<CMachineState>();
        std::string message;
        if (!ReadStateFile(options.loadState, *state, message))
            throw CRunnerError(message);
        const std::string differing = CompareRomImages(*state, *LoadFirmware(searchPath));
        if (!differing.empty())
            warnings.push_back(options.loadState.string() + ": " + differing);
        std::copy(state->memory.begin(), state->memory.end(), firmware.begin());
    }
    std::array<CLoadedFile, CTrainerMachine::ROM_IMAGES.size()> roms{};
    if (!state)
    {
        const std::unique_ptr<CTrainerMachine> loaded = LoadFirmware(searchPath);
        firmware = loaded->Memory();
        roms = loaded->LoadedRomImages();
    }
    if (!options.saveState.empty())
    {
        std::error_code error;
        const fs::path folder =
            options.saveState.parent_path().empty() ? fs::path(".") : options.saveState.parent_path();
        if (fs::is_directory(options.saveState, error) || !fs::is_directory(folder, error) ||
            ::access(folder.c_str(), W_OK) != 0)
            throw CRunnerError("--save-state: " + options.saveState.string() +
                               ": cannot write the state there (a folder, or no writable folder)");
    }
    auto program = std::make_unique<LoadedProgram>();
    if (options.image)
        *program = LoadImage(*options.image, CSymbolTable(), firmware);
    else if (!options.program.empty())
        *program = LoadProgram(options.program, firmware);
    else
        program->memory = firmware;
    program->roms = roms;
    RunnerOptions presets = options;
    std::vector<MemoryPoke> pokes;
    for (const FileLoad& load : options.loads)
        pokes.push_back({load.address, ReadRamFile(load)});
    pokes.insert(pokes.end(), options.pokes.begin(), options.pokes.end());
    presets.pokes = std::move(pokes);

    // A state's serial line goes on: the bytes the terminal had sent and the firmware not read come first.
    std::string serialInput;
    if (state)
        serialInput.assign(state->serialToFirmware.begin(), state->serialToFirmware.end());
    if (!options.serialIn.empty())
        serialInput += ReadSerialInput(options.serialIn, in);
    std::unique_ptr<std::ostream> serialOutFile;
    std::ostream* serialOut = nullptr;
    if (options.serialOut == "-")
        serialOut = &out;
    else if (!options.serialOut.empty())
        serialOut = (serialOutFile = OpenOutput(options.serialOut, "serial output")).get();
    // What the firmware had sent and the terminal not taken yet reaches the terminal now.
    if (state && serialOut)
        serialOut->write(reinterpret_cast<const char*>(state->serialToTerminal.data()),
                         static_cast<std::streamsize>(state->serialToTerminal.size()));

    // The trace's file is opened before the run; the trace reads through the run's machine.
    std::unique_ptr<std::ostream> traceFile;
    if (!options.trace.empty() && options.trace != "-")
        traceFile = OpenOutput(options.trace, "trace");
    std::unique_ptr<CRunTrace> trace;
    if (!options.trace.empty())
        trace = std::make_unique<CRunTrace>(traceFile ? *traceFile : out, options.traceSymbols.get());

    RunReport report =
        RunLoaded(*program, presets, std::move(serialInput), serialOut, trace.get(), state.get());
    report.warnings = std::move(warnings);

    if (serialOut && !serialOut->flush())
        throw CRunnerError((options.serialOut == "-" ? std::string("standard output") : options.serialOut) +
                           ": writing the serial output failed");
    if (trace)
    {
        if (!trace->Good() || (traceFile && !traceFile->flush()))
            throw CRunnerError((options.trace == "-" ? std::string("standard output") : options.trace) +
                               ": writing the trace failed");
    }
    return report;
}
