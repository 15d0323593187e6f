// The headless runner: runs one program on the trainer without a window and reports how it ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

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

struct RunnerOptions
{
    std::filesystem::path program;
    // An assembled source's bytes, stored after the ROM images in place of reading `program` as Intel HEX.
    std::shared_ptr<const CProgramImage> image;
    std::optional<std::filesystem::path> firmware; // the bundled firmware without it
    std::optional<uint16_t> start;
    bool untilHalt = false;
    std::optional<uint16_t> untilAddress;
    uint64_t maxTStates = DEFAULT_MAX_TSTATES;
    std::vector<int32_t> keys; // key codes, pressed in this order
    uint8_t switches = 0;      // the binary I/O panel's switches: bit 7 the leftmost, 1 up
    std::string serialIn;      // a path, "-" for the input stream, empty for none
    std::string serialOut;     // a path, "-" for the output stream, empty for none
    std::vector<MemoryDump> dumps;
    std::string trace; // a path, "-" for the output stream, empty for none
    // The names the trace prints word operands by; nullptr: numbers only.
    std::shared_ptr<const CTraceSymbols> traceSymbols;
    bool json = false;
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
};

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

// Checks that the Intel HEX file loads as power-on loads it; throws CRunnerError naming the file and
// the line of the first fault.
void CheckProgramFile(const std::filesystem::path& path);

// Switches the trainer on with the options' firmware and program, runs it in the calling thread and
// reports the end. Serial and trace streams named "-" are `in` and `out`. Throws CRunnerError for bad input.
RunReport RunProgram(const RunnerOptions& options, std::istream& in, std::ostream& out);

std::string FormatJsonReport(const RunReport& report);
std::string FormatTextReport(const RunReport& report);

// The whole program: parses the command line (argv[0] is the program's name), runs and writes the
// report to `out` and messages to `err`; returns the exit status.
int RunnerMain(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err);
