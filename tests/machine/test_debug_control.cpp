// The debugger's decisions on a small flat-RAM machine: pause, steps, step over and out, breakpoints,
// invalid opcodes, register edits and the trace file.
#include <array>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/z80.h"
#include "machine/debug_control.h"
#include "machine_fixture.h"

namespace
{

// 64 KiB of RAM, no ports. The debugger decides at every boundary; a budget of boundaries plays the
// host that interrupts the processor (its wait included) after a while. Wired as the processor host wires
// it (`hostWiring`), the hook is on only while the debugger needs every boundary, and otherwise the
// processor's breakpoint test calls it at its breakpoints alone.
class CDebugMachine : public z80
{
public:
    std::array<uint8_t, 65536> memory{};
    uint32_t haltPasses = 0;
    CDebugControl debug{*this, haltPasses};
    int budget = 0;
    bool hostWiring = false;
    int halts = 0;
    int raiseAtHalt = -1;   // the pass of HALT waits that raises a non-maskable request
    int stopEveryHalts = 0; // the host's stop every that many passes, as a snapshot's

    explicit CDebugMachine(bool wiredAsTheHost = false) : hostWiring(wiredAsTheHost)
    {
        ClearRegisters();
        SP = 0x9000;
        PC = 0x1000;
        SetBoundaryHook(true);
    }
    void WriteByte(uint16_t address, uint8_t value, int) override { memory[address] = value; }
    uint8_t ReadByte(uint16_t address, int) override { return memory[address]; }
    uint8_t InPort(uint8_t) override { return 0xFF; }
    void OutPort(uint8_t, uint8_t) override {}
    void OnHalt(uint16_t) override
    {
        ++haltPasses;
        if (++halts == raiseAtHalt)
            IntRequest.Raise(INT_NMI);
        else if (stopEveryHalts > 0 && halts % stopEveryHalts == 0)
            RequestStop();
    }
    bool OnBoundary(bool halted) override { return --budget >= 0 && debug.OnBoundary(halted); }
    bool OnBreakpoint() override { return --budget >= 0 && debug.OnBreakpoint(); }
    // What the host does before each run.
    void Wire()
    {
        if (!hostWiring)
            return;
        SetBoundaryHook(debug.NeedsEveryBoundary());
        SetBreakpointTest(debug.BreakpointsToTest());
    }

    void Load(uint16_t address, const std::vector<uint8_t>& bytes)
    {
        for (uint8_t b : bytes)
            memory[address++] = b;
    }
    // Lets the processor run as the host does until the debugger stops it or `boundaries` are spent.
    void Go(int boundaries = 10000)
    {
        budget = boundaries;
        while (budget > 0 && !debug.IsPaused())
        {
            Wire();
            Run();
            debug.OnRunReturned();
        }
    }
};

enum class Cmd
{
    Pause,
    Step,
    Over,
    Out,
    Continue,
};

struct After
{
    Cmd cmd;
    uint16_t pc;
    DebugStop reason;
    uint32_t tStates;
    uint16_t sp;
    uint8_t a, b;
};

struct Program
{
    uint16_t address;
    std::vector<uint8_t> bytes;
};

struct DebugCase
{
    const char* name;
    std::vector<Program> program;
    std::vector<uint16_t> breakpoints;
    bool stopOnInvalid;
    std::vector<After> after;
};

// Shared by several cases: LD A,5; CALL 1010; INC A; HALT, and at 1010 a routine that counts B down from
// 2 (LD B,2; DEC B; JR NZ,1012) and returns.
const std::vector<Program> CALL_PROGRAM = {
    {0x1000, {0x3E, 0x05, 0xCD, 0x10, 0x10, 0x3C, 0x76}},
    {0x1010, {0x06, 0x02, 0x05, 0x20, 0xFD, 0xC9}},
};

const DebugCase s_cases[] = {
    {"StepsIntoAndOutOfACall",
     CALL_PROGRAM,
     {},
     false,
     {
         {Cmd::Pause, 0x1000, DebugStop::Pause, 0, 0x9000, 0, 0},
         {Cmd::Step, 0x1002, DebugStop::Step, 7, 0x9000, 5, 0},
         {Cmd::Step, 0x1010, DebugStop::Step, 24, 0x8FFE, 5, 0},
         {Cmd::Step, 0x1012, DebugStop::Step, 31, 0x8FFE, 5, 2},
         {Cmd::Out, 0x1005, DebugStop::StepOut, 68, 0x9000, 5, 0},
         {Cmd::Step, 0x1006, DebugStop::Step, 72, 0x9000, 6, 0},
         // A step over a HALT is one pass of its wait: it stays where it is.
         {Cmd::Step, 0x1006, DebugStop::Step, 72, 0x9000, 6, 0},
         {Cmd::Step, 0x1006, DebugStop::Step, 72, 0x9000, 6, 0},
     }},
    {"StepOverRunsTheCallAndStepsAPlainInstruction",
     CALL_PROGRAM,
     {},
     false,
     {
         {Cmd::Pause, 0x1000, DebugStop::Pause, 0, 0x9000, 0, 0},
         {Cmd::Over, 0x1002, DebugStop::StepOver, 7, 0x9000, 5, 0},
         {Cmd::Over, 0x1005, DebugStop::StepOver, 68, 0x9000, 5, 0},
         {Cmd::Over, 0x1006, DebugStop::StepOver, 72, 0x9000, 6, 0},
     }},
    {"BreakpointEndsAStepOverAndContinuePassesItOnce",
     CALL_PROGRAM,
     {0x1013, 0x1006},
     false,
     {
         {Cmd::Pause, 0x1000, DebugStop::Pause, 0, 0x9000, 0, 0},
         {Cmd::Step, 0x1002, DebugStop::Step, 7, 0x9000, 5, 0},
         {Cmd::Over, 0x1013, DebugStop::Breakpoint, 35, 0x8FFE, 5, 1},
         {Cmd::Continue, 0x1013, DebugStop::Breakpoint, 51, 0x8FFE, 5, 0},
         {Cmd::Continue, 0x1006, DebugStop::Breakpoint, 72, 0x9000, 6, 0},
     }},
    {"RestartStepsOverLikeACall",
     {{0x1000, {0xCF, 0x00}}, {0x0008, {0x04, 0xC9}}},
     {},
     false,
     {
         {Cmd::Pause, 0x1000, DebugStop::Pause, 0, 0x9000, 0, 0},
         {Cmd::Over, 0x1001, DebugStop::StepOver, 25, 0x9000, 0, 1},
     }},
    {"ConditionalCallStepsOverTakenOrNot",
     // XOR A (Z set); CALL NZ,1010 (not taken); CALL Z,1010 (taken); NOP. At 1010: INC B; RET.
     {{0x1000, {0xAF, 0xC4, 0x10, 0x10, 0xCC, 0x10, 0x10, 0x00}}, {0x1010, {0x04, 0xC9}}},
     {},
     false,
     {
         {Cmd::Pause, 0x1000, DebugStop::Pause, 0, 0x9000, 0, 0},
         {Cmd::Step, 0x1001, DebugStop::Step, 4, 0x9000, 0, 0},
         {Cmd::Over, 0x1004, DebugStop::StepOver, 14, 0x9000, 0, 0},
         {Cmd::Over, 0x1007, DebugStop::StepOver, 45, 0x9000, 0, 1},
     }},
    {"StepOutWaitsForAReturnThatLiftsTheStack",
     // CALL 1010; NOP. At 1010: XOR A; RET NZ (not taken); INC B; RET.
     {{0x1000, {0xCD, 0x10, 0x10, 0x00}}, {0x1010, {0xAF, 0xC0, 0x04, 0xC9}}},
     {},
     false,
     {
         {Cmd::Pause, 0x1000, DebugStop::Pause, 0, 0x9000, 0, 0},
         {Cmd::Step, 0x1010, DebugStop::Step, 17, 0x8FFE, 0, 0},
         {Cmd::Out, 0x1003, DebugStop::StepOut, 40, 0x9000, 0, 1},
     }},
    {"StepOutThroughATakenConditionalReturn",
     // CALL 1010; NOP. At 1010: XOR A; RET Z (taken, 11 T-states); INC B.
     {{0x1000, {0xCD, 0x10, 0x10, 0x00}}, {0x1010, {0xAF, 0xC8, 0x04}}},
     {},
     false,
     {
         {Cmd::Pause, 0x1000, DebugStop::Pause, 0, 0x9000, 0, 0},
         {Cmd::Step, 0x1010, DebugStop::Step, 17, 0x8FFE, 0, 0},
         {Cmd::Out, 0x1003, DebugStop::StepOut, 32, 0x9000, 0, 0},
     }},
    {"BlockInstructionIsOneStep",
     // LD HL,2000; LD DE,3000; LD BC,4; LDIR; NOP.
     {{0x1000, {0x21, 0x00, 0x20, 0x11, 0x00, 0x30, 0x01, 0x04, 0x00, 0xED, 0xB0, 0x00}}},
     {},
     false,
     {
         {Cmd::Pause, 0x1000, DebugStop::Pause, 0, 0x9000, 0, 0},
         {Cmd::Step, 0x1003, DebugStop::Step, 10, 0x9000, 0, 0},
         {Cmd::Step, 0x1006, DebugStop::Step, 20, 0x9000, 0, 0},
         {Cmd::Step, 0x1009, DebugStop::Step, 30, 0x9000, 0, 0},
         {Cmd::Step, 0x100B, DebugStop::Step, 109, 0x9000, 0, 0},
     }},
    {"InvalidOpcodePausesAfterItselfWhenAsked",
     // ED 00 (invalid); NOP; HALT.
     {{0x1000, {0xED, 0x00, 0x00, 0x76}}},
     {0x1003},
     true,
     {
         {Cmd::Pause, 0x1000, DebugStop::Pause, 0, 0x9000, 0, 0},
         {Cmd::Continue, 0x1002, DebugStop::InvalidOpcode, 0, 0x9000, 0, 0},
         {Cmd::Continue, 0x1003, DebugStop::Breakpoint, 4, 0x9000, 0, 0},
     }},
    {"InvalidOpcodeRunsOnWithoutTheOption",
     {{0x1000, {0xED, 0x00, 0x00, 0x76}}},
     {0x1003},
     false,
     {
         {Cmd::Pause, 0x1000, DebugStop::Pause, 0, 0x9000, 0, 0},
         {Cmd::Continue, 0x1003, DebugStop::Breakpoint, 4, 0x9000, 0, 0},
     }},
    {"JumpToItselfMeetsItsBreakpointEachTime",
     {{0x1000, {0x18, 0xFE}}},
     {0x1000},
     false,
     {
         {Cmd::Pause, 0x1000, DebugStop::Pause, 0, 0x9000, 0, 0},
         {Cmd::Continue, 0x1000, DebugStop::Breakpoint, 12, 0x9000, 0, 0},
         {Cmd::Continue, 0x1000, DebugStop::Breakpoint, 24, 0x9000, 0, 0},
     }},
};

void Apply(CDebugMachine& m, Cmd cmd)
{
    switch (cmd)
    {
    case Cmd::Pause: m.debug.Pause(); break;
    case Cmd::Step: m.debug.Step(); break;
    case Cmd::Over: m.debug.StepOver(); break;
    case Cmd::Out: m.debug.StepOut(); break;
    case Cmd::Continue: m.debug.Continue(); break;
    }
    m.Go();
}

TEST(DebugControl, ProgramsAfterEachCommand)
{
    for (const bool hostWiring : {false, true})
        for (const DebugCase& c : s_cases)
        {
            SCOPED_TRACE(c.name + std::string(hostWiring ? ", wired as the host" : ", every boundary"));
            CDebugMachine m(hostWiring);
            for (const Program& part : c.program)
                m.Load(part.address, part.bytes);
            for (uint16_t address : c.breakpoints)
                m.debug.SetBreakpoint(address, true);
            m.debug.SetStopOnInvalid(c.stopOnInvalid);
            for (std::size_t i = 0; i < c.after.size(); ++i)
            {
                const After& want = c.after[i];
                SCOPED_TRACE("command " + std::to_string(i));
                Apply(m, want.cmd);
                ASSERT_TRUE(m.debug.IsPaused());
                EXPECT_EQ(m.PC, want.pc);
                EXPECT_EQ(m.debug.GetStopAddress(), want.pc);
                EXPECT_EQ(m.debug.GetStopReason(), want.reason);
                EXPECT_EQ(m.TStates, want.tStates);
                EXPECT_EQ(m.SP, want.sp);
                EXPECT_EQ(m.A, want.a);
                EXPECT_EQ(m.B, want.b);
            }
        }
}

// A HALT at a breakpoint whose wait an interrupt ends, met again later, is a new arrival; the same HALT
// entered again after the host interrupted its wait is not. Alike with the hook and with the processor's
// own breakpoint test, where the debugger sees neither the wait nor the routine.
TEST(DebugControl, HaltAtABreakpointMetAgainAfterItsWaitEnded)
{
    for (const bool hostWiring : {false, true})
    {
        SCOPED_TRACE(hostWiring ? "wired as the host" : "every boundary");
        CDebugMachine m(hostWiring);
        m.Load(0x1000, {0x76});                   // HALT
        m.Load(0x0066, {0x3C, 0xC3, 0x00, 0x10}); // INC A; JP 1000
        m.debug.SetBreakpoint(0x1000, true);
        m.debug.Pause();
        m.debug.Continue();
        m.stopEveryHalts = 2;
        m.raiseAtHalt = 7;
        for (int i = 0; i < 3; ++i)
        {
            m.ClearStop();
            m.Wire();
            m.budget = 1000;
            m.Run();
            m.debug.OnRunReturned();
            EXPECT_EQ(m.PC, 0x1000);
            EXPECT_FALSE(m.debug.IsPaused());
        }
        m.ClearStop();
        m.Go();
        ASSERT_TRUE(m.debug.IsPaused());
        EXPECT_EQ(m.debug.GetStopReason(), DebugStop::Breakpoint);
        EXPECT_EQ(m.PC, 0x1000);
        EXPECT_EQ(m.A, 1);
        EXPECT_EQ(m.SP, 0x8FFE);
    }
}

// A paused processor asked again and again at its boundary stays paused and executes nothing.
TEST(DebugControl, PausedProcessorStaysPut)
{
    CDebugMachine m;
    m.Load(0x1000, {0x3C, 0x3C});
    m.debug.Pause();
    const uint32_t stops = m.debug.GetStopCount();
    for (int i = 0; i < 3; ++i)
        m.Go(5);
    EXPECT_EQ(m.PC, 0x1000);
    EXPECT_EQ(m.A, 0);
    EXPECT_EQ(m.debug.GetStopCount(), stops);
}

// The host interrupting a HALT wait (a snapshot, say) brings the processor back to the HALT: that is the
// same HALT, not a new arrival at its breakpoint.
TEST(DebugControl, InterruptedHaltWaitIsNoNewArrival)
{
    CDebugMachine m;
    m.Load(0x1000, {0x76});
    m.debug.SetBreakpoint(0x1000, true);
    m.debug.Pause();
    m.debug.Continue();
    for (int i = 0; i < 3; ++i)
    {
        m.Go(10); // the budget ends the wait as the host's stop request does
        EXPECT_EQ(m.PC, 0x1000);
        EXPECT_FALSE(m.debug.IsPaused());
    }
    // A step from the pause is one pass of the wait, however often the wait is interrupted.
    m.debug.Pause();
    m.debug.Step();
    m.Go(1);
    m.Go();
    EXPECT_TRUE(m.debug.IsPaused());
    EXPECT_EQ(m.debug.GetStopReason(), DebugStop::Step);
    EXPECT_EQ(m.PC, 0x1000);
}

// The hook is needed exactly while a breakpoint is set or the processor is not simply running.
TEST(DebugControl, NeedsTheHookOnlyForWhatIsSet)
{
    CDebugMachine m;
    EXPECT_FALSE(m.debug.NeedsBoundaryHook());
    EXPECT_TRUE(m.debug.ToggleBreakpoint(0x1234));
    EXPECT_TRUE(m.debug.NeedsBoundaryHook());
    EXPECT_EQ(m.debug.Breakpoints(), std::vector<uint16_t>{0x1234});
    EXPECT_FALSE(m.debug.ToggleBreakpoint(0x1234));
    EXPECT_FALSE(m.debug.NeedsBoundaryHook());
    m.debug.Pause();
    EXPECT_TRUE(m.debug.NeedsBoundaryHook());
    m.debug.Continue();
    EXPECT_FALSE(m.debug.NeedsBoundaryHook());
    m.debug.SetBreakpoint(0x0000, true);
    m.debug.SetBreakpoint(0xFFFF, true);
    EXPECT_EQ(m.debug.Breakpoints(), (std::vector<uint16_t>{0x0000, 0xFFFF}));
    m.debug.ClearBreakpoints();
    EXPECT_FALSE(m.debug.NeedsBoundaryHook());
}

// A reset keeps a pause (now at 0000), and a breakpoint at 0000 is taken after a reset while running.
TEST(DebugControl, ResetKeepsThePauseAndMeetsABreakpointAtZero)
{
    CDebugMachine m;
    m.Load(0x1000, {0x3C, 0x3C});
    m.debug.Pause();
    m.debug.Step();
    m.Go();
    m.Reset();
    m.debug.OnReset();
    EXPECT_TRUE(m.debug.IsPaused());
    EXPECT_EQ(m.debug.GetStopAddress(), 0x0000);
    m.Go(5);
    EXPECT_EQ(m.PC, 0x0000);

    m.debug.SetBreakpoint(0x0000, true);
    m.debug.Continue();
    m.Go(20); // NOPs through 0000 to 0004
    m.Reset();
    m.debug.OnReset();
    m.Go();
    EXPECT_TRUE(m.debug.IsPaused());
    EXPECT_EQ(m.debug.GetStopReason(), DebugStop::Breakpoint);
    EXPECT_EQ(m.PC, 0x0000);
}

// Each register reads and writes as a whole; a value beyond its range changes nothing.
TEST(DebugControl, RegisterEdits)
{
    struct Edit
    {
        DebugRegister reg;
        unsigned value;
        bool accepted;
    };
    const Edit edits[] = {
        {DebugRegister::AF, 0x12D7, true},   {DebugRegister::BC, 0x3456, true},
        {DebugRegister::DE, 0x789A, true},   {DebugRegister::HL, 0xBCDE, true},
        {DebugRegister::AF_, 0xF00F, true},  {DebugRegister::BC_, 0x0102, true},
        {DebugRegister::DE_, 0x0304, true},  {DebugRegister::HL_, 0x0506, true},
        {DebugRegister::IX, 0xFFFF, true},   {DebugRegister::IY, 0x0000, true},
        {DebugRegister::SP, 0x9C00, true},   {DebugRegister::PC, 0x1234, true},
        {DebugRegister::I, 0x3F, true},      {DebugRegister::R, 0x80, true},
        {DebugRegister::IM, 2, true},        {DebugRegister::IFF, 3, true},
        {DebugRegister::AF, 0x10000, false}, {DebugRegister::I, 0x100, false},
        {DebugRegister::IM, 3, false},       {DebugRegister::IFF, 4, false},
    };
    for (const Edit& e : edits)
    {
        SCOPED_TRACE(DebugRegisterOf(e.reg).name);
        CDebugMachine m;
        const uint16_t before = GetDebugRegister(m, e.reg);
        EXPECT_EQ(SetDebugRegister(m, e.reg, e.value), e.accepted);
        EXPECT_EQ(GetDebugRegister(m, e.reg), e.accepted ? e.value : before);
    }
    CDebugMachine m;
    SetDebugRegister(m, DebugRegister::AF, 0x12D7);
    EXPECT_EQ(m.A, 0x12);
    EXPECT_EQ(m.F, 0xD7u);
    SetDebugRegister(m, DebugRegister::HL_, 0xBEEF);
    EXPECT_EQ(m.H_, 0xBE);
    EXPECT_EQ(m.L_, 0xEF);
    SetDebugRegister(m, DebugRegister::R, 0x40);
    EXPECT_EQ(m.R, 0x40u);

    // A change takes effect before the next instruction: a new PC is where the step starts.
    m.Load(0x2000, {0x3C});
    m.debug.Pause();
    SetDebugRegister(m, DebugRegister::PC, 0x2000);
    m.debug.Step();
    m.Go();
    EXPECT_EQ(m.PC, 0x2001);
    EXPECT_EQ(m.A, 0x13);
}

// The trace file holds one line per executed instruction with its address, bytes and text. It replaces a
// longer file of the name whole, without a tail of the old one.
TEST(DebugControl, TraceFileLines)
{
    CScratchDir dir;
    const std::string path = (dir.Path() / "trace.txt").string();
    dir.Write("trace.txt", std::string(100000, 'x') + "\n");
    CDebugMachine m;
    for (const Program& part : CALL_PROGRAM)
        m.Load(part.address, part.bytes);
    m.debug.StartTrace(path);
    EXPECT_TRUE(m.debug.IsTracing());
    m.debug.Pause();
    m.debug.StepOver();
    m.Go();
    // While the processor stands, the file on disk already holds what it did.
    EXPECT_EQ(std::filesystem::file_size(path), std::string("1000  3e 05        LD A,05\n").size());
    m.debug.StepOver();
    m.Go();
    EXPECT_EQ(m.debug.TraceLines(), 8u);
    EXPECT_TRUE(m.debug.StopTrace());
    EXPECT_FALSE(m.debug.IsTracing());
    EXPECT_EQ(m.GetTraceSink(), nullptr);

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::vector<std::string> expected = {
        "1000  3e 05        LD A,05",    "1002  cd 10 10     CALL 1010",  "1010  06 02        LD B,02",
        "1012  05           DEC B",      "1013  20 fd        JR NZ,1012", "1012  05           DEC B",
        "1013  20 fd        JR NZ,1012", "1015  c9           RET",
    };
    EXPECT_EQ(lines, expected);

    EXPECT_THROW(m.debug.StartTrace((dir.Path() / "missing" / "trace.txt").string()), std::runtime_error);
    EXPECT_FALSE(m.debug.IsTracing());
}

// Only a regular file becomes a trace, and opening never waits: a FIFO without a reader would otherwise
// hold the window, and one with a reader would end the program once the reader goes. A refusal says why
// in German and leaves a trace in progress as it was.
TEST(DebugControl, TraceFileMustBeARegularFile)
{
    CScratchDir dir;
    const std::string lonelyFifo = (dir.Path() / "lonely.fifo").string();
    const std::string readFifo = (dir.Path() / "read.fifo").string();
    ASSERT_EQ(::mkfifo(lonelyFifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(readFifo.c_str(), 0600), 0);
    const int reader = ::open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::string kept = (dir.Path() / "kept.txt").string();
    CDebugMachine m;
    m.Load(0x1000, {0x3E, 0x05}); // LD A,05
    m.debug.StartTrace(kept);

    const struct
    {
        std::string path;
        const char* reason;
    } refused[] = {
        {lonelyFifo, " ist keine gewöhnliche Datei."},
        {readFifo, " ist keine gewöhnliche Datei."},
        {dir.Path().string(), " ist keine gewöhnliche Datei."},
        {"/dev/null", " ist keine gewöhnliche Datei."},
        {(dir.Path() / "missing" / "t.txt").string(), ": Datei oder Verzeichnis nicht gefunden."},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.path);
        try
        {
            m.debug.StartTrace(r.path);
            ADD_FAILURE() << "taken";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(std::string(error.what()), "„" + r.path + "“" + r.reason);
        }
        EXPECT_TRUE(m.debug.IsTracing());
    }
    ::close(reader);
    m.debug.Pause();
    m.debug.Step();
    m.Go();
    EXPECT_TRUE(m.debug.StopTrace());
    EXPECT_EQ(std::filesystem::file_size(kept), std::string("1000  3e 05        LD A,05\n").size());
    EXPECT_TRUE(std::filesystem::is_fifo(lonelyFifo));
}

// A write that fails (here the file size limit, as a full disk would) takes the file from the processor
// once; the processor runs on, and closing the trace reports the failure.
TEST(DebugControl, FailedTraceWriteEndsFeedingTheFile)
{
    CScratchDir dir;
    const std::string path = (dir.Path() / "trace.txt").string();
    CDebugMachine m;
    m.Load(0x1000, {0x18, 0xFE}); // JR $
    m.debug.StartTrace(path);

    struct rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Far more lines than the file's buffer holds.
    m.Go(20000);
    m.debug.Pause();
    m.Go();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(m.debug.TakeTraceFailure());
    EXPECT_EQ(m.GetTraceSink(), nullptr);
    EXPECT_FALSE(m.debug.TakeTraceFailure());
    EXPECT_EQ(m.debug.TraceFailureText(), "Die Datei ist zu groß");
    const uint64_t lines = m.debug.TraceLines();
    m.debug.Continue();
    m.Go(100);
    EXPECT_EQ(m.debug.TraceLines(), lines);
    EXPECT_TRUE(m.debug.IsTracing());
    EXPECT_FALSE(m.debug.StopTrace());
    EXPECT_EQ(std::filesystem::file_size(path), 1000u);
}

} // namespace

namespace
{

// The machine's 64-bit counts from the processor's 32-bit counters.
TEST(RunCounts, FoldedFromTheProcessorsCounters)
{
    struct Case
    {
        const char* what;
        uint32_t elapsed0, passes0, halts0, elapsed1, passes1, halts1;
        uint64_t tStates, instructions, haltPasses;
    } cases[] = {
        {"plain", 100, 10, 0, 140, 20, 0, 40, 10, 0},
        {"both counters wrap", 0xFFFFFFF0u, 0xFFFFFFFEu, 0, 0x10, 3, 0, 0x20, 5, 0},
        {"HALT passes are no instructions", 0, 0, 0, 4 * 10 + 8, 12, 10, 48, 2, 10},
        {"long instructions between HALT passes", 50, 5, 3, 50 + 23 + 19 + 4 * 6, 5 + 2 + 6, 9, 66, 2, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CRunCounts counts;
        counts.Restart(c.elapsed0, c.passes0, c.halts0);
        counts.Count(c.elapsed1, c.passes1, c.halts1);
        EXPECT_EQ(counts.TStates(), c.tStates);
        EXPECT_EQ(counts.Instructions(), c.instructions);
        EXPECT_EQ(counts.HaltPasses(), c.haltPasses);
    }

    // Beyond 32 bits, and a restart from wherever the counters stand.
    CRunCounts counts;
    counts.Restart(7, 7, 0);
    uint32_t elapsed = 7, r = 7;
    for (int i = 0; i < 6; ++i)
    {
        elapsed += 0x40000000u;
        r += 0x10000000u;
        counts.Count(elapsed, r, 0);
    }
    EXPECT_EQ(counts.TStates(), 6 * 0x40000000ull);
    EXPECT_EQ(counts.Instructions(), 6 * 0x10000000ull);
    counts.Restart(elapsed, r, 0);
    EXPECT_EQ(counts.TStates(), 0u);
    EXPECT_EQ(counts.Instructions(), 0u);
}

// Listings come from a copy of the memory: the formatter's text with the instruction's bytes.
TEST(DebugListing, LinesAndTheirStartAroundPc)
{
    auto memory = std::make_unique<DebugMemory>();
    DebugMemory& m = *memory;
    const std::vector<uint8_t> code = {0x3E, 0x05, 0xCD, 0x10, 0x10, 0x3C,
                                       0xDD, 0x36, 0x05, 0x7F, 0xED, 0x00};
    std::copy(code.begin(), code.end(), m.begin() + 0x1000);
    struct Want
    {
        uint16_t address;
        int length;
        const char* bytes;
        const char* text;
    };
    const Want lines[] = {
        {0x1000, 2, "3e 05", "LD A,05"},  {0x1002, 3, "cd 10 10", "CALL 1010"},
        {0x1005, 1, "3c", "INC A"},       {0x1006, 4, "dd 36 05 7f", "LD (IX+05),7f"},
        {0x100A, 2, "ed 00", "DB ed,00"}, {0xFFFF, 1, "00", "NOP"},
    };
    for (const Want& w : lines)
    {
        const DebugLine line = DebugDisassemble(m, w.address);
        EXPECT_EQ(line.length, w.length) << w.text;
        EXPECT_EQ(line.bytes, w.bytes);
        EXPECT_EQ(line.text, w.text);
    }
    // Up to three instructions ahead of 1006: from 1000 (LD, CALL, INC); ahead of 1000 the zeros are NOPs.
    EXPECT_EQ(DebugListingStart(m, 0x1006, 3), 0x1000);
    EXPECT_EQ(DebugListingStart(m, 0x1006, 2), 0x1002);
    EXPECT_EQ(DebugListingStart(m, 0x1000, 4), 0x0FFC);
    EXPECT_EQ(DebugListingStart(m, 0x0001, 4), 0xFFFD);
}

} // namespace
