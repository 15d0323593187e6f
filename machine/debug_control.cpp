// Debug control of the processor: pause, single step, step over, step out, breakpoints, stops on invalid
// opcodes and the recording of a trace file.
#include "machine/debug_control.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>

#include "core/z80.h"
#include "trace/halt_trace.h"
#include "trace/text_sink.h"
#include "trace/trace_format.h"

// The trace file's own buffer over a file descriptor. A failed write is kept as its error number and
// makes the stream bad; what is still buffered then is dropped, so the processor is never held up by it.
class CTraceFileBuffer final : public std::streambuf
{
public:
    // Takes ownership of fd, which the destructor closes. The put area must be set here: without
    // it, the first character written would already call overflow.
    explicit CTraceFileBuffer(int fd) : m_fd(fd) { ResetArea(); }
    ~CTraceFileBuffer() override
    {
        // The base class does not write anything out on destruction, so the last partly filled
        // buffer has to go out here, while the descriptor is still open.
        Drain();
        ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    CTraceFileBuffer(const CTraceFileBuffer&) = delete;
    CTraceFileBuffer& operator=(const CTraceFileBuffer&) = delete;

    int Error() const { return m_nError; }

protected:
    int_type overflow(int_type ch) override
    {
        if (!Drain())
            return traits_type::eof();
        // An eof argument asks for the buffer to be emptied without a character to store.
        // Otherwise ch did not fit before, and goes to the start of the area that Drain has just
        // reset.
        if (!traits_type::eq_int_type(ch, traits_type::eof()))
        {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        // Turns an eof argument into some other value, as returning eof would report a failure to
        // the stream.
        return traits_type::not_eof(ch);
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    void ResetArea() { setp(m_buffer.data(), m_buffer.data() + m_buffer.size()); }
    // Writes out the whole put area and empties it. The first real error is kept in m_nError, so
    // each later call skips the writing, drops its data and returns false again.
    bool Drain()
    {
        const char* next = pbase();
        auto left = static_cast<size_t>(pptr() - pbase());
        while (left > 0 && m_nError == 0)
        {
            const ssize_t written = ::write(m_fd, next, left);
            if (written < 0)
            {
                // An interrupted write is simply tried again; any other error ends the loop
                // through its condition.
                if (errno != EINTR)
                    m_nError = errno;
                continue;
            }
            // write may take fewer bytes than asked: with 100 left and 60 written, the next round
            // starts 60 bytes on with 40 left.
            next += written;
            left -= static_cast<size_t>(written);
        }
        ResetArea();
        return m_nError == 0;
    }

    int m_fd;
    int m_nError = 0;
    std::array<char, 64 * 1024> m_buffer{};
};

namespace
{

std::string Quoted(const std::string& path)
{
    return "„" + path + "“";
}

// Opens the trace file for writing without waiting and without touching anything but a regular file.
int OpenTraceFile(const std::string& path)
{
    const auto notRegular = [&] {
        return std::runtime_error(Quoted(path) + " ist keine gewöhnliche Datei.");
    };
    struct stat status = {};
    // Looked at before opening because opening a device or FIFO can itself have an effect. A path
    // that does not exist passes, and O_CREAT makes the file.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw notRegular();
    // O_NONBLOCK: should a FIFO take the file's place after the look above, the open fails at once
    // instead of waiting for a reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
    {
        const int error = errno;
        // ENXIO is what a FIFO without a reader gives when opened for writing with O_NONBLOCK.
        if (error == ENXIO)
            throw notRegular();
        throw std::runtime_error(Quoted(path) + ": " + SystemErrorText(error) + ".");
    }
    // This checks the object that was really opened; the path may have come to name something else
    // since the stat.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(fd);
        throw notRegular();
    }
    // The file is emptied only now that it is known to be regular, which is why open is not given
    // O_TRUNC. Clearing O_NONBLOCK returns the descriptor to ordinary blocking writes.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0)
    {
        // Saved first, since close may change errno.
        const int error = errno;
        ::close(fd);
        throw std::runtime_error(Quoted(path) + ": " + SystemErrorText(error) + ".");
    }
    return fd;
}

// DebugRegisterOf indexes this table with the enum value, so the rows must stay in the order of
// DebugRegister.
constexpr DebugRegisterInfo s_registers[DEBUG_REGISTER_COUNT] = {
    {"AF", 4, 0xFFFF},  {"BC", 4, 0xFFFF},  {"DE", 4, 0xFFFF},  {"HL", 4, 0xFFFF},
    {"AF'", 4, 0xFFFF}, {"BC'", 4, 0xFFFF}, {"DE'", 4, 0xFFFF}, {"HL'", 4, 0xFFFF},
    {"IX", 4, 0xFFFF},  {"IY", 4, 0xFFFF},  {"SP", 4, 0xFFFF},  {"PC", 4, 0xFFFF},
    {"I", 2, 0xFF},     {"R", 2, 0xFF},     {"IM", 1, 2},       {"IFF", 1, 3},
};

uint16_t Pair(uint8_t high, uint8_t low)
{
    return static_cast<uint16_t>((high << 8) | low);
}

void SetPair(uint8_t& high, uint8_t& low, unsigned value)
{
    high = static_cast<uint8_t>(value >> 8);
    low = static_cast<uint8_t>(value);
}

// CALL nn and the eight conditional CALLs: the instruction after them lies three bytes on.
bool IsCall(uint8_t opcode)
{
    return opcode == 0xCD || (opcode & 0xC7) == 0xC4;
}

// Bits 3 to 5 of an RST hold its target, so the mask drops them: 0xEF & 0xC7 = 0xC7. The
// instruction is one byte long.
bool IsRestart(uint8_t opcode)
{
    return (opcode & 0xC7) == 0xC7;
}

// Keeps the one record that a formatted instruction gives.
class CSingleRecord final : public CTraceRecordBuilder
{
public:
    TraceRecord record;

protected:
    void OnInstruction(const TraceRecord& r) override { record = r; }
};

// The read callback for FormatTraceInstruction, with the memory copy as its context. The const
// that DebugDisassemble casts away is put back here, so nothing is written.
uint8_t ReadCopy(void* memory, uint16_t address)
{
    return (*static_cast<const DebugMemory*>(memory))[address];
}

// Runs the formatter just for the length it returns; its output goes to a sink that discards it.
int LengthAt(const DebugMemory& memory, uint16_t address)
{
    CDiscardingTraceSink discard;
    return FormatTraceWith(
        address, [&](uint16_t a) { return memory[a]; }, discard);
}

} // namespace

DebugLine DebugDisassemble(const DebugMemory& memory, uint16_t address, const CTraceSymbols* symbols)
{
    CSingleRecord sink;
    sink.Address(address);
    const int length = FormatTraceInstruction(address, &ReadCopy, const_cast<DebugMemory*>(&memory), sink);
    uint8_t opcode[4];
    DebugLine line;
    line.address = address;
    line.length = length;
    static constexpr char digits[] = "0123456789abcdef";
    for (int k = 0; k < 4; ++k)
    {
        // All four bytes are fetched, even those beyond the instruction, so the array given to
        // FormatTraceText is fully set. The address wraps from FFFF to 0000.
        opcode[k] = memory[static_cast<uint16_t>(address + k)];
        if (k >= length)
            continue;
        if (k > 0)
            line.bytes += ' ';
        line.bytes += digits[opcode[k] >> 4];
        line.bytes += digits[opcode[k] & 0xF];
    }
    line.text = FormatTraceText(sink.record, opcode, symbols);
    return line;
}

// Tries the farthest start first and moves closer to pc byte by byte. With before = 2 and only
// one-byte instructions ahead of pc, starts 8 to 3 bytes back need too many instructions, and pc -
// 2 is returned.
uint16_t DebugListingStart(const DebugMemory& memory, uint16_t pc, int before)
{
    // The longest instruction has four bytes, so `before` instructions lie within 4 * before bytes.
    for (int back = 4 * before; back > 0; --back)
    {
        uint16_t address = static_cast<uint16_t>(pc - back);
        int count = 0;
        // The distance is taken modulo 65536, so a decode that jumps past pc ends the loop: one
        // byte beyond gives FFFF, which is more than back.
        while (count <= before && static_cast<uint16_t>(pc - address) <= static_cast<uint16_t>(back) &&
               address != pc)
        {
            address = static_cast<uint16_t>(address + LengthAt(memory, address));
            ++count;
        }
        if (address == pc && count <= before)
            return static_cast<uint16_t>(pc - back);
    }
    // Also the result when before is 0, as the loop then does not run.
    return pc;
}

std::string SystemErrorText(int error)
{
    switch (error)
    {
    // TraceFailureText passes 0 when there is no trace file.
    case 0: return "Unbekannter Fehler";
    case ENOENT: return "Datei oder Verzeichnis nicht gefunden";
    case EACCES:
    case EPERM: return "Zugriff verweigert";
    case EROFS: return "Das Dateisystem ist nur lesbar";
    case EISDIR: return "Das ist ein Verzeichnis";
    case ENOTDIR: return "Ein Teil des Pfads ist kein Verzeichnis";
    case ENAMETOOLONG: return "Der Dateiname ist zu lang";
    case ENOSPC: return "Kein Platz mehr auf dem Gerät";
    case EDQUOT: return "Der Plattenplatz des Benutzers ist erschöpft";
    case EFBIG: return "Die Datei ist zu groß";
    case EIO: return "Ein- oder Ausgabefehler";
    case EPIPE: return "Der Leser hat die Verbindung beendet";
    case ENXIO: return "Kein Leser am anderen Ende";
    case EMFILE:
    case ENFILE: return "Zu viele offene Dateien";
    case ELOOP: return "Zu viele symbolische Verknüpfungen";
    default: return "Systemfehler " + std::to_string(error);
    }
}

const DebugRegisterInfo& DebugRegisterOf(DebugRegister reg)
{
    return s_registers[static_cast<int>(reg)];
}

uint16_t GetDebugRegister(const z80& cpu, DebugRegister reg)
{
    switch (reg)
    {
    case DebugRegister::AF: return Pair(cpu.A, static_cast<uint8_t>(cpu.F));
    case DebugRegister::BC: return Pair(cpu.B, cpu.C);
    case DebugRegister::DE: return Pair(cpu.D, cpu.E);
    case DebugRegister::HL: return Pair(cpu.H, cpu.L);
    case DebugRegister::AF_: return Pair(cpu.A_, static_cast<uint8_t>(cpu.F_));
    case DebugRegister::BC_: return Pair(cpu.B_, cpu.C_);
    case DebugRegister::DE_: return Pair(cpu.D_, cpu.E_);
    case DebugRegister::HL_: return Pair(cpu.H_, cpu.L_);
    case DebugRegister::IX: return cpu.IX;
    case DebugRegister::IY: return cpu.IY;
    case DebugRegister::SP: return cpu.SP;
    case DebugRegister::PC: return cpu.PC;
    case DebugRegister::I: return cpu.I;
    case DebugRegister::R: return static_cast<uint8_t>(cpu.R);
    case DebugRegister::IM: return static_cast<uint16_t>(cpu.IM);
    case DebugRegister::IFF: return cpu.IFF;
    }
    // Reached only with a value outside the enumeration.
    return 0;
}

bool SetDebugRegister(z80& cpu, DebugRegister reg, unsigned value)
{
    // The count is tested first, because DebugRegisterOf would otherwise read past its table.
    if (static_cast<int>(reg) >= DEBUG_REGISTER_COUNT || value > DebugRegisterOf(reg).max)
        return false;
    switch (reg)
    {
    case DebugRegister::AF:
        cpu.A = static_cast<uint8_t>(value >> 8);
        cpu.F = value & 0xFF;
        break;
    case DebugRegister::BC: SetPair(cpu.B, cpu.C, value); break;
    case DebugRegister::DE: SetPair(cpu.D, cpu.E, value); break;
    case DebugRegister::HL: SetPair(cpu.H, cpu.L, value); break;
    case DebugRegister::AF_:
        cpu.A_ = static_cast<uint8_t>(value >> 8);
        cpu.F_ = value & 0xFF;
        break;
    case DebugRegister::BC_: SetPair(cpu.B_, cpu.C_, value); break;
    case DebugRegister::DE_: SetPair(cpu.D_, cpu.E_, value); break;
    case DebugRegister::HL_: SetPair(cpu.H_, cpu.L_, value); break;
    case DebugRegister::IX: cpu.IX = static_cast<uint16_t>(value); break;
    case DebugRegister::IY: cpu.IY = static_cast<uint16_t>(value); break;
    case DebugRegister::SP: cpu.SP = static_cast<uint16_t>(value); break;
    case DebugRegister::PC: cpu.PC = static_cast<uint16_t>(value); break;
    case DebugRegister::I: cpu.I = static_cast<uint8_t>(value); break;
    case DebugRegister::R: cpu.LoadR(value); break;
    case DebugRegister::IM: cpu.IM = static_cast<int32_t>(value); break;
    case DebugRegister::IFF: cpu.IFF = static_cast<uint8_t>(value); break;
    }
    return true;
}

// Both arguments are kept as references and must outlive this object; the destructor still uses
// the processor when a trace is running.
CDebugControl::CDebugControl(z80& cpu, const uint32_t& haltPasses) : m_cpu(cpu), m_nHaltPasses(haltPasses) {}

CDebugControl::~CDebugControl()
{
    StopTrace();
}

void CDebugControl::Pause()
{
    // Pausing again while paused keeps the first reason and does not raise the stop count.
    if (m_mode != Mode::Paused)
        Stop(DebugStop::Pause, m_cpu.PC);
}

void CDebugControl::Continue()
{
    Go(Mode::Run);
}

void CDebugControl::Step()
{
    // Step and a StepOver without a call share Mode::Step, so the reason to report is remembered
    // separately.
    m_stepReason = DebugStop::Step;
    Go(Mode::Step);
}

void CDebugControl::StepOver()
{
    const uint8_t opcode = ByteAt(m_cpu.PC);
    // 3 and 1 are the lengths of a CALL and an RST; 0 marks an instruction that is no call and is
    // handled as a single step.
    const int length = IsCall(opcode) ? 3 : IsRestart(opcode) ? 1 : 0;
    m_stepReason = DebugStop::StepOver;
    if (length == 0)
    {
        Go(Mode::Step);
        return;
    }
    // The return address: a CALL at 1000 gives 1003, an RST there gives 1001.
    m_nTarget = static_cast<uint16_t>(m_cpu.PC + length);
    m_nStartSp = m_cpu.SP;
    Go(Mode::StepOver);
}

void CDebugControl::StepOut()
{
    m_nStartSp = m_cpu.SP;
    m_bReturnExecuted = false;
    Go(Mode::StepOut);
}

void CDebugControl::OnReset()
{
    // Ends a HALT wait in the trace, since the reset has taken the processor out of it.
    if (m_pTrace)
        m_pTrace->Leave();
    // Not 0, so the next boundary does not count as a command's first and a breakpoint there is
    // not passed over.
    m_nExecuted = 1;
    if (m_mode != Mode::Run)
    {
        // A reset during a step ends it where the processor now stands.
        m_mode = Mode::Paused;
        // During a step the published reason is None, because Go cleared it, so the new pause is
        // reported as Pause. An existing pause keeps its reason.
        const DebugStop reason = GetStopReason() == DebugStop::None ? DebugStop::Pause : GetStopReason();
        Publish(true, reason, m_cpu.PC);
    }
}

void CDebugControl::OnRegistersChanged()
{
    // Publishes directly instead of calling Stop: the address moves, but the stop count stays, as
    // this is no new stop.
    if (m_mode == Mode::Paused)
        Publish(true, GetStopReason(), m_cpu.PC);
}

void CDebugControl::StandAt(DebugStop reason)
{
    if (m_mode != Mode::Paused)
        return;
    Stop(reason, m_cpu.PC);
}

void CDebugControl::OnPowerOff()
{
    // The breakpoints are left as they are; only the pause or step ends.
    m_mode = Mode::Run;
    m_nExecuted = 1;
    Publish(false, DebugStop::None, m_cpu.PC);
}

void CDebugControl::SetBreakpoint(uint16_t address, bool on)
{
    m_breakpoints.set(address, on);
}

bool CDebugControl::ToggleBreakpoint(uint16_t address)
{
    m_breakpoints.flip(address);
    return m_breakpoints[address];
}

std::vector<uint16_t> CDebugControl::Breakpoints() const
{
    std::vector<uint16_t> addresses;
    const std::size_t count = m_breakpoints.count();
    // Gives the addresses in ascending order and ends early once as many have been found as are
    // set.
    for (std::size_t a = 0; a < m_breakpoints.size() && addresses.size() < count; ++a)
        if (m_breakpoints[a])
            addresses.push_back(static_cast<uint16_t>(a));
    return addresses;
}

void CDebugControl::ClearBreakpoints()
{
    m_breakpoints.reset();
}

void CDebugControl::SetStopOnInvalid(bool on)
{
    // An invalid opcode from before the option was on is not a reason to stop now.
    if (on && !m_bStopOnInvalid)
        m_cpu.StopCode = 0;
    m_bStopOnInvalid = on;
}

void CDebugControl::StartTrace(const std::string& path, std::shared_ptr<const CTraceSymbols> symbols)
{
    // Opened before StopTrace, so when the file is refused the exception leaves a running trace
    // untouched.
    auto file = std::make_unique<CTraceFileBuffer>(OpenTraceFile(path));
    auto stream = std::make_unique<std::ostream>(file.get());
    auto trace = std::make_unique<CInstructionTrace>(CTraceBytes(m_cpu), *stream, m_nHaltPasses);
    StopTrace();
    m_pTraceFile = std::move(file);
    m_pTraceStream = std::move(stream);
    m_pTrace = std::move(trace);
    m_pTraceSymbols = std::move(symbols);
    // The trace gets a plain pointer; m_pTraceSymbols keeps the names alive for it.
    m_pTrace->SetSymbols(m_pTraceSymbols.get());
    m_bTraceFailureTaken = false;
    m_cpu.SetTraceSink(&m_pTrace->Sink());
}

bool CDebugControl::StopTrace()
{
    if (!m_pTrace)
        return true;
    // Detaches only the sink of this trace. It may be gone already, as TakeTraceFailure removes it
    // after a failed write.
    if (m_cpu.GetTraceSink() == &m_pTrace->Sink())
        m_cpu.SetTraceSink(nullptr);
    // Leave may still add the line of an unfinished HALT wait, so it has to come before the flush.
    m_pTrace->Leave();
    m_pTrace->Flush();
    const bool good = m_pTrace->Good();
    // The order matters: the trace writes to the stream and the stream uses the file buffer, whose
    // destructor closes the file.
    m_pTrace.reset();
    m_pTraceSymbols.reset();
    m_pTraceStream.reset();
    m_pTraceFile.reset();
    return good;
}

bool CDebugControl::TakeTraceFailure()
{
    if (!m_pTrace || m_bTraceFailureTaken || m_pTrace->Good())
        return false;
    // Set until the next StartTrace, so the failure is reported once although the trace object
    // stays until StopTrace.
    m_bTraceFailureTaken = true;
    if (m_cpu.GetTraceSink() == &m_pTrace->Sink())
        m_cpu.SetTraceSink(nullptr);
    return true;
}

std::string CDebugControl::TraceFailureText() const
{
    return SystemErrorText(m_pTraceFile ? m_pTraceFile->Error() : 0);
}

uint64_t CDebugControl::TraceLines() const
{
    return m_pTrace ? m_pTrace->Lines() : 0;
}

bool CDebugControl::OnBoundary(bool halted)
{
    const uint16_t pc = m_cpu.PC;
    // Gives the same answer when asked again at a stop, without counting another one.
    if (m_mode == Mode::Paused)
        return false;
    if (halted)
    {
        // A pass of the HALT wait: a single step on a HALT makes one pass. Breakpoints, step over and step
        // out wait for an instruction, which only the end of the wait brings.
        if (m_mode != Mode::Step)
            return true;
        if (!m_bStepPassMade)
        {
            m_bStepPassMade = true;
            return true;
        }
        // PC is already past the HALT during its wait, so the stop names the HALT itself: PC 1001
        // is published as 1000.
        Stop(m_stepReason, static_cast<uint16_t>(pc - 1));
        return false;
    }
    // The HALT let through before, entered again after the host interrupted its wait.
    if (m_nExecuted > 0 && m_cpu.ResumesHaltWait() && ByteAt(pc) == OPCODE_HALT)
        return true;

    // The command's first boundary is where the processor already stood, so neither a step nor a
    // breakpoint may stop it there.
    const bool first = m_nExecuted == 0;
    switch (m_mode)
    {
    case Mode::Step:
        if (!first)
        {
            Stop(m_stepReason, pc);
            return false;
        }
        break;
    case Mode::StepOver:
        // The signed difference tells recursion apart. Started with SP at F000, an inner call that
        // reaches the target with SP at EFF0 gives -16 and runs on; the outer return gives 0 and
        // stops.
        if (!first && pc == m_nTarget && static_cast<int16_t>(m_cpu.SP - m_nStartSp) >= 0)
        {
            Stop(DebugStop::StepOver, pc);
            return false;
        }
        break;
    case Mode::StepOut:
        // Here the stack must be strictly higher. With SP at F000 at the start, a nested CALL and
        // its RET come back to F000, which gives 0; the routine's own RET gives F002 and stops.
        if (m_bReturnExecuted && static_cast<int16_t>(m_cpu.SP - m_nStartSp) > 0)
        {
            Stop(DebugStop::StepOut, pc);
            return false;
        }
        break;
    case Mode::Run:
    case Mode::Paused: break;
    }
    // Tested after the steps, so a step that ends on a breakpoint reports the step.
    if (!first && m_breakpoints[pc])
    {
        Stop(DebugStop::Breakpoint, pc);
        return false;
    }

    // From here on the instruction is let through, so the count rises only on this path and not
    // for a stop.
    ++m_nExecuted;
    if (m_mode == Mode::StepOut)
    {
        const uint8_t opcode = ByteAt(pc);
        // RET, the conditional RETs, and RETN and RETI after ED. A conditional one that is not taken
        // leaves SP alone and so does not end the step.
        const bool conditional = (opcode & 0xC7) == 0xC0;
        // The mask joins the two: 4D & F7 = 45, so ED 45 and ED 4D both match.
        const bool edReturn = opcode == 0xED && (ByteAt(static_cast<uint16_t>(pc + 1)) & 0xF7) == 0x45;
        // Noted before the instruction runs and used at the next boundary, where SP shows whether
        // it returned. A POP that lifts the stack therefore does not end the step.
        m_bReturnExecuted = opcode == 0xC9 || conditional || edReturn;
    }
    return true;
}

bool CDebugControl::OnBreakpoint()
{
    // Steps need the full rules of OnBoundary; only a plain run is decided below.
    if (m_mode != Mode::Run)
        return OnBoundary(false);
    // The command's first boundary passes the breakpoint it stands at; any later one stops.
    if (m_nExecuted == 0 && m_cpu.CountedPasses() == m_nGoPasses)
    {
        ++m_nExecuted;
        return true;
    }
    Stop(DebugStop::Breakpoint, m_cpu.PC);
    return false;
}

void CDebugControl::OnRunReturned()
{
    if (!m_bStopOnInvalid || m_cpu.StopCode == 0)
        return;
    // The record is taken, so the next invalid opcode is told apart from this one.
    m_cpu.StopCode = 0;
    // When something else has already paused the processor, that stop and its reason stand.
    if (m_mode != Mode::Paused)
        Stop(DebugStop::InvalidOpcode, m_cpu.PC);
}

void CDebugControl::Stop(DebugStop reason, uint16_t address)
{
    // What the processor did up to the stop is in the file while it stands.
    if (m_pTrace)
        m_pTrace->Flush();
    m_mode = Mode::Paused;
    // Published before the count is raised, so a thread that sees the new count also sees this
    // stop or a later state.
    Publish(true, reason, address);
    m_nStops.fetch_add(1, std::memory_order_acq_rel);
}

// Starts every command that lets the processor go on. The resets here make the next boundary its
// first, and the published reason returns to None.
void CDebugControl::Go(Mode mode)
{
    m_mode = mode;
    m_nExecuted = 0;
    m_nGoPasses = m_cpu.CountedPasses();
    m_bStepPassMade = false;
    Publish(false, DebugStop::None, m_cpu.PC);
}

// Packs the state into one atomic word, so a reader cannot pair one stop's reason with another's
// address. A breakpoint stop at 1234 is stored as 0x01051234.
void CDebugControl::Publish(bool paused, DebugStop reason, uint16_t address)
{
    m_nPublished.store((paused ? 1u << 24 : 0u) | (static_cast<uint32_t>(reason) << 16) | address,
                       std::memory_order_release);
}

uint8_t CDebugControl::ByteAt(uint16_t address) const
{
    return m_cpu.ReadByte(address, z80::BUS_READ);
}
