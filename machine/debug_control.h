// Debug control of the processor: pause, single step, step over, step out, breakpoints, stops on invalid
// opcodes and the recording of a trace file.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "machine/boundary_user.h"

class z80;
class CInstructionTrace;
class CTraceFileBuffer;
class CTraceSymbols;

// Why the processor stands still.
enum class DebugStop : uint8_t
{
    None,          // it runs
    Pause,         // the user paused it
    Step,          // a single step ended
    StepOver,      // a step over ended: the call returned, or the instruction was no call
    StepOut,       // the routine returned
    Breakpoint,    // it reached a breakpoint
    InvalidOpcode, // it executed an invalid opcode and stands at the instruction after it
    StepBack,      // the history went back one instruction
    HistoryStart,  // the history went back to its first instruction
};

// The German text of a system error number, for messages ("Datei oder Verzeichnis nicht gefunden").
std::string SystemErrorText(int error);

// The registers a debugger shows and edits, as words (8-bit ones in the low byte).
enum class DebugRegister : uint8_t
{
    AF,
    BC,
    DE,
    HL,
    AF_,
    BC_,
    DE_,
    HL_,
    IX,
    IY,
    SP,
    PC,
    I,
    R,   // the low byte of the instruction count; a change sets the whole count, as LD R,A does
    IM,  // 0, 1 or 2
    IFF, // bit 0 IFF1, bit 1 IFF2
};
constexpr int DEBUG_REGISTER_COUNT = 16;

struct DebugRegisterInfo
{
    const char* name;
    int digits; // hex digits of an entry: 4 for a word, 2 for a byte, 1 for IM and IFF
    unsigned max;
};
const DebugRegisterInfo& DebugRegisterOf(DebugRegister reg);
uint16_t GetDebugRegister(const z80& cpu, DebugRegister reg);
// Stores a value that is within the register's range; false (and nothing changed) for one that is not.
bool SetDebugRegister(z80& cpu, DebugRegister reg, unsigned value);

// One instruction of a listing, formatted from a copy of the memory (nothing is read from the bus).
struct DebugLine
{
    uint16_t address = 0;
    int length = 1;
    std::string bytes; // "cd 10 10"
    std::string text;  // "CALL 1010"
};
using DebugMemory = std::array<uint8_t, 65536>;
// With `symbols`, word operands that have a name are shown by it.
DebugLine DebugDisassemble(const DebugMemory& memory, uint16_t address,
                           const CTraceSymbols* symbols = nullptr);
// Where a listing starts that shows up to `before` instructions ahead of pc: decoding from a little below
// pc, the first start whose instructions meet pc exactly; pc itself when none does.
uint16_t DebugListingStart(const DebugMemory& memory, uint16_t pc, int before);

// The decisions of a debugger at the processor's instruction boundaries.
//
// The host calls OnBoundary from the processor's boundary hook and OnRunReturned each time Run returns;
// while NeedsBoundaryHook is true it keeps the hook on. A false OnBoundary means the processor stands
// still at that boundary: the host lets Run end there and waits until it is told to go on. Asked again at
// the same place (after the host has let the processor out of its wait), it answers the same.
//
// Threads: the commands and the breakpoint changes are made by the window thread while the processor is
// parked (or by the processor's own thread); OnBoundary and OnRunReturned run in the processor thread.
// The stop state (IsPaused, GetStopReason, GetStopAddress, GetStopCount) may be read from any thread.
class CDebugControl : public CBoundaryUser
{
public:
    static constexpr uint8_t OPCODE_HALT = 0x76;

    // `haltPasses` is the machine's count of HALT wait passes, which the trace file reports for each wait.
    CDebugControl(z80& cpu, const uint32_t& haltPasses);
    ~CDebugControl();
    CDebugControl(const CDebugControl&) = delete;
    CDebugControl& operator=(const CDebugControl&) = delete;

    // Stops at the boundary the processor stands at.
    void Pause();
    // Runs on; a breakpoint at the current address is passed over once.
    void Continue();
    // Executes exactly one instruction (a HALT: one pass of its wait).
    void Step();
    // As Step; a CALL, a taken conditional CALL or an RST runs until it has returned to the instruction
    // after it, with the stack back where it was, or until a breakpoint.
    void StepOver();
    // Runs until a return instruction has lifted the stack pointer above its value now, or a breakpoint.
    void StepOut();
    // After the processor's Reset: a pause or a step in progress stays (or becomes) a pause at 0000, and
    // a breakpoint at 0000 is taken. A HALT wait in the trace file is over.
    void OnReset();
    // After a register was changed while paused: the stop is where PC now points.
    void OnRegistersChanged();
    // While paused: a new stop, for this reason, where PC now points (the history moved the machine).
    void StandAt(DebugStop reason);
    // The power went off: no pause outlives the processor thread.
    void OnPowerOff();

    void SetBreakpoint(uint16_t address, bool on);
    // Returns whether a breakpoint is set at the address afterwards.
    bool ToggleBreakpoint(uint16_t address);
    bool HasBreakpoint(uint16_t address) const { return m_breakpoints[address]; }
    const CBreakpointSet& BreakpointSet() const { return m_breakpoints; }
    std::vector<uint16_t> Breakpoints() const;
    void ClearBreakpoints();

    // An invalid opcode pauses at the instruction after it; off, execution carries on.
    void SetStopOnInvalid(bool on);
    bool GetStopOnInvalid() const { return m_bStopOnInvalid; }

    // Writes a line for every executed instruction to the file at path, replacing it, until StopTrace. A
    // HALT has its line once, and when its wait is over one more with the number of passes (also when the
    // trace ends during the wait). Only a regular file is taken, and opening it never waits (a FIFO
    // without a reader is refused at once). Throws std::runtime_error with a German reason when the file
    // cannot be created. With `symbols`, word operands that have a name are written by it; the trace keeps
    // them for its life.
    void StartTrace(const std::string& path, std::shared_ptr<const CTraceSymbols> symbols = nullptr);
    // Flushes and closes the file; false when a write failed. Without a trace it returns true.
    bool StopTrace();
    bool IsTracing() const { return m_pTrace != nullptr; }
    uint64_t TraceLines() const;
    // Processor thread: after a failed write the processor no longer feeds the file; true once for each
    // failure, so that the host can report it and end the trace.
    bool TakeTraceFailure();
    // The German reason of the last failed write, for example "Kein Platz mehr auf dem Gerät".
    std::string TraceFailureText() const;

    bool NeedsBoundaryHook() const override { return m_mode != Mode::Run || m_breakpoints.any(); }
    // What of that the processor's breakpoint test cannot do: all but a run with breakpoints.
    bool NeedsEveryBoundary() const { return m_mode != Mode::Run; }
    const CBreakpointSet* BreakpointsToTest() const override
    {
        return m_mode == Mode::Run && m_breakpoints.any() ? &m_breakpoints : nullptr;
    }

    // Processor thread. True: execute the instruction at PC (or go on waiting in a HALT).
    bool OnBoundary(bool halted) override;
    // Processor thread, from the breakpoint test while running: PC is at a breakpoint, and the boundaries
    // before it since the last command were not seen. As OnBoundary there.
    bool OnBreakpoint() override;
    // Processor thread, after each return of Run: notices an invalid opcode.
    void OnRunReturned();

    // Any thread.
    bool IsPaused() const { return Published() >> 24 != 0; }
    DebugStop GetStopReason() const { return static_cast<DebugStop>((Published() >> 16) & 0xFF); }
    uint16_t GetStopAddress() const { return static_cast<uint16_t>(Published()); }
    // How many stops there have been; a new stop raises it.
    uint32_t GetStopCount() const { return m_nStops.load(std::memory_order_acquire); }

private:
    enum class Mode : uint8_t
    {
        Run,
        Paused,
        Step,     // stop at the next boundary
        StepOver, // stop on arriving at m_nTarget with the stack at or above m_nStartSp
        StepOut,  // stop once a return has lifted the stack above m_nStartSp
    };

    void Stop(DebugStop reason, uint16_t address);
    void Go(Mode mode);
    void Publish(bool paused, DebugStop reason, uint16_t address);
    uint32_t Published() const { return m_nPublished.load(std::memory_order_acquire); }
    uint8_t ByteAt(uint16_t address) const;

    z80& m_cpu;
    const uint32_t& m_nHaltPasses;
    Mode m_mode = Mode::Run;
    DebugStop m_stepReason = DebugStop::Step;
    CBreakpointSet m_breakpoints;
    bool m_bStopOnInvalid = false;

    // Instructions let through since the last command; 0 means the next boundary is the command's first.
    uint32_t m_nExecuted = 1;
    // The processor's CountedPasses at the last command: the command's first boundary is the one that sees
    // it unchanged.
    uint32_t m_nGoPasses = 0;
    uint16_t m_nTarget = 0;
    uint16_t m_nStartSp = 0;
    bool m_bReturnExecuted = false;
    // A single step on a HALT has let its one pass of the wait through.
    bool m_bStepPassMade = false;

    std::unique_ptr<CTraceFileBuffer> m_pTraceFile;
    std::unique_ptr<std::ostream> m_pTraceStream;
    std::unique_ptr<CInstructionTrace> m_pTrace;
    std::shared_ptr<const CTraceSymbols> m_pTraceSymbols; // the names m_pTrace prints, while it lives
    // What the processor feeds: the text sink behind the fold of HALT repeats.
    bool m_bTraceFailureTaken = false;

    // Paused (bit 24), the reason (bits 16 to 23) and the address (bits 0 to 15), as one value.
    std::atomic<uint32_t> m_nPublished{0};
    std::atomic<uint32_t> m_nStops{0};
};
