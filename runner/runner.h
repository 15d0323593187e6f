// The headless runner: runs one program on the trainer without a window and reports how it ended.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/trainer_machine.h"
#include "toolchain/assembler.h"
#include "toolchain/program_image.h"
#include "toolchain/symbol_table.h"
#include "trace/trace_symbols.h"

// Exit statuses of the runner.
constexpr int RUN_DONE = 0;      // the stop condition was met, or the program ran to the T-state limit
constexpr int RUN_NOT_DONE = 1;  // the limit came first, or an invalid opcode stopped the processor
constexpr int RUN_BAD_INPUT = 2; // bad usage or input: a message on the error stream, no report

// Emulated time: the trainer's clock and how long a scripted key is held and then left alone.
constexpr uint64_t CLOCK_HZ = 4'000'000;
constexpr uint64_t KEY_HOLD_TSTATES = CLOCK_HZ / 50;    // 20 ms pressed
constexpr uint64_t KEY_RELEASE_TSTATES = CLOCK_HZ / 50; // 20 ms released
constexpr uint64_t DEFAULT_MAX_TSTATES = 100'000'000;
// The report keeps the first this many bytes that the firmware sends.
constexpr std::size_t SERIAL_REPORT_LIMIT = 1u << 20;

struct RegisterInfo;
class CTraceSink;
class z80;

// A usage or input fault; what() is the message for the user, without the program's name.
class CRunnerError : public std::runtime_error
{
public:
    explicit CRunnerError(const std::string& message) : std::runtime_error(message) {}
};

struct MemoryDump
{
    uint16_t address;
    uint32_t length; // 0 to 0x10000; a dump past 0xFFFF goes on at 0x0000
};

// A preset of a register or pair (--set), stored after power-on and the start address.
struct RegisterPreset
{
    const RegisterInfo* reg;
    uint16_t value;
};

// Bytes stored into RAM after power-on (--poke, --load).
struct MemoryPoke
{
    uint16_t address;
    std::vector<uint8_t> bytes;
};

// A binary file stored into RAM after power-on (--load).
struct FileLoad
{
    uint16_t address;
    std::filesystem::path path;
};

struct RunnerOptions
{
    std::filesystem::path program; // may be empty when the run starts from a state file
    // An assembled source's bytes, stored after the ROM images in place of reading `program` as Intel HEX.
    std::shared_ptr<const CProgramImage> image;
    std::optional<std::filesystem::path> firmware; // the bundled firmware without it
    std::optional<uint16_t> start;
    bool untilHalt = false;
    std::optional<uint16_t> untilAddress;
    uint64_t maxTStates = DEFAULT_MAX_TSTATES;
    std::vector<int32_t> keys; // key codes, pressed in this order
    // The binary I/O panel's switches: bit 7 the leftmost, 1 up. Without it 00, or a state file's.
    std::optional<uint8_t> switches;
    std::string serialIn;  // a path, "-" for the input stream, empty for none
    std::string serialOut; // a path, "-" for the output stream, empty for none
    std::vector<MemoryDump> dumps;
    std::string trace;                     // a path, "-" for the output stream, empty for none
    std::vector<FileLoad> loads;           // stored first, in this order
    std::vector<MemoryPoke> pokes;         // then these, in this order
    std::vector<RegisterPreset> registers; // last, in this order
    // The names the trace prints word operands by; nullptr: numbers only.
    std::shared_ptr<const CTraceSymbols> traceSymbols;
    bool json = false;
    bool serialBytes = false; // the report lists the serial output's bytes too
    // A machine state file to start from in place of power-on, and one to write at the stop; empty for none.
    std::filesystem::path loadState;
    std::filesystem::path saveState;
};

// How a run ended and the machine's state then.
struct RunReport
{
    std::string stop; // "halt", "address", "limit" or "invalid"
    uint64_t tstates = 0;
    uint64_t instructions = 0;
    uint8_t A = 0, F = 0, I = 0, R = 0;
    uint16_t BC = 0, DE = 0, HL = 0, IX = 0, IY = 0, SP = 0, PC = 0;
    uint16_t AF_ = 0, BC_ = 0, DE_ = 0, HL_ = 0;
    int IM = 0;
    bool IFF1 = false, IFF2 = false;
    uint8_t display[8] = {}; // the controller's digits, 0 where a digit is dark
    uint8_t userDisplay[6] = {};
    bool userDisplayLit = false;
    uint8_t leds = 0;
    uint8_t switches = 0;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> memory;
    std::string displayText;     // DisplayText of the eight digits
    std::string userDisplayText; // DisplayText of the six digits, blanks while the user display is dark
    std::string serialOut;       // the bytes the firmware sent, at most SERIAL_REPORT_LIMIT
    bool serialBytes = false;    // the JSON report lists them as numbers too
    // What the user should know that did not stop the run (a state saved with other ROM images).
    std::vector<std::string> warnings;
};

// The whole memory as the processor sees it.
using MemoryImage = std::array<uint8_t, 65536>;

// A program as power-on leaves it in memory, for any number of runs.
struct LoadedProgram
{
    MemoryImage memory{};          // the ROM images with the program loaded over them
    std::optional<uint16_t> start; // where the program begins: a HEX file's first data record
    std::map<std::string, uint16_t, std::less<>> labels; // by name; a HEX file has none
    // The ROM images and the program file that went into `memory`, by name and checksum (none where the
    // memory came otherwise, a source's program file).
    std::array<CLoadedFile, CTrainerMachine::ROM_IMAGES.size()> roms{};
    CLoadedFile file;
    // The first byte the file puts outside the RAM, and the file's line that holds it.
    std::optional<uint16_t> outsideRam;
    long outsideRamLine = 0;
};

// The characters of seven-segment patterns: 0-9 and A-F as the firmware writes them, '-', a blank, '?' for
// any other pattern, and '.' after a digit whose point is lit. A dark digit (pattern 0) is a blank.
std::string DisplayText(const uint8_t* patterns, std::size_t count);
// The serial bytes as a string of characters U+0000 to U+00FF, one per byte, in UTF-8.
std::string SerialText(const std::string& bytes);

// A program's labels as the trace prints word operands, as the window's debugger does: a label's own
// address by its name, an address inside the program's bytes (when they are known) as "name+N".
class CLabelTraceNames final : public CTraceSymbols
{
public:
    CLabelTraceNames(CSymbolTable labels, std::shared_ptr<const CProgramImage> image)
        : m_labels(std::move(labels)), m_pImage(std::move(image))
    {
    }
    std::string WordName(uint16_t value) const override;

private:
    CSymbolTable m_labels;
    std::shared_ptr<const CProgramImage> m_pImage;
};

// The code of the key with this legend (as printed on its face, any case), or nullopt.
std::optional<int32_t> KeyCodeForLegend(const std::string& legend);

// The runner's program with its labels: a source (*.asm, *.z80, *.s) assembled into `options->image`, with
// the assembler's labels; for an Intel HEX file, the labels of the symbol file beside it, read only when
// `needLabels`. The names of `symbols`, when given, are added to these (for a HEX file, in place of the
// file beside it). Lines of a symbol file that are no symbols are reported on `err`; the run goes on.
// Throws CRunnerError for a source that does not assemble and a symbol file that cannot be read.
CSymbolTable PrepareProgram(RunnerOptions* options, const CAssembler& assembler,
                            const std::optional<std::filesystem::path>& symbols, bool needLabels,
                            std::ostream& err);

// The folders the ROM images are looked for in: `firmware` alone, or the bundled firmware's folders.
std::vector<std::filesystem::path> FirmwareSearchPath(const std::optional<std::filesystem::path>& firmware);
// The ROM images as power-on loads them, the rest of memory zero. Throws CRunnerError.
MemoryImage LoadFirmwareImage(const std::vector<std::filesystem::path>& searchPath);
// Loads a program file over the firmware, as power-on does: the one place where a submission is read. Throws
// CRunnerError with the file's name, the line and the reason.
// A source (*.asm, *.z80, *.s) is assembled first (by `assembler`), with its labels.
LoadedProgram LoadProgram(const std::filesystem::path& path, const MemoryImage& firmware,
                          const CAssembler& assembler = CAssembler());
// An assembled program's bytes over the firmware, with its labels.
LoadedProgram LoadImage(const CProgramImage& image, const CSymbolTable& labels, const MemoryImage& firmware);

class CInstructionTrace;
// Where a run writes its instruction trace: the debugger's trace file format, on a stream that outlives it.
class CRunTrace
{
public:
    // `symbols` (if not nullptr, outliving the trace) names word operands.
    explicit CRunTrace(std::ostream& out, const CTraceSymbols* symbols = nullptr);
    ~CRunTrace();
    // The sink for the run's machine; the trace reads the machine's bytes and HALT passes.
    CTraceSink* Begin(CTrainerMachine& machine);
    // The run is over, the machine still there: a HALT still waiting ends for the trace (unless the run
    // stopped before its wait began), and the stream is flushed.
    void End(bool beforeTheWait);
    bool Good() const;

private:
    std::ostream& m_out;
    const CTraceSymbols* m_pSymbols;
    std::unique_ptr<CInstructionTrace> m_pTrace;
};

// Runs a loaded program in a fresh machine with the options' presets, stops and keys (the options' program,
// firmware, serial and trace files are not looked at): `serialInput` is what the terminal sends, `serialOut`
// (if not nullptr) receives what the firmware sends, and `trace` (if not nullptr) every instruction.
// With a machine state, the run goes on from it in place of power-on (the program's memory over the state's).
struct CMachineState;
RunReport RunLoaded(const LoadedProgram& program, const RunnerOptions& options, std::string serialInput,
                    std::ostream* serialOut, CRunTrace* trace = nullptr,
                    const CMachineState* state = nullptr);

// Switches the trainer on with the options' firmware and program (or starts it from the state file, with the
// program, if any, loaded over it), runs it in the calling thread and reports the end; writes the state file
// asked for at the stop. Serial and trace streams named "-" are `in` and `out`. Throws CRunnerError for bad input.
RunReport RunProgram(const RunnerOptions& options, std::istream& in, std::ostream& out);

std::string FormatJsonReport(const RunReport& report);
std::string FormatTextReport(const RunReport& report);

// The whole program: parses the command line (argv[0] is the program's name), runs and writes the
// report to `out` and messages to `err`; returns the exit status.
int RunnerMain(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err);
