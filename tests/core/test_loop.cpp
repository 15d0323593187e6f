// The processor's execution loop: reset, bus kinds, counting, interrupts, HALT and the host's stop.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/flags.h"
#include "tests/core/core_test_util.h"
#include "tests/core/test_machine.h"
#include "trace/trace_sink.h"

namespace
{
using coretest::Bus;

// The test machine with probes: the PC of every OnHalt call, IntRequest as each write sees it, and an
// optional host stop request raised from inside the halt wait.
class CProbeMachine : public CTestMachine
{
public:
    std::vector<uint16_t> haltPcs;
    std::vector<int32_t> requestAtWrite;
    int stopAfterHaltCalls = -1;

    CProbeMachine()
    {
        PC = 0x1000;
        SP = 0x8000;
    }

    void WriteByte(uint16_t address, uint8_t value, int kind) override
    {
        requestAtWrite.push_back(IntRequest.load());
        CTestMachine::WriteByte(address, value, kind);
    }
    void OnHalt(uint16_t pc) override
    {
        haltPcs.push_back(pc);
        if (int(haltPcs.size()) == stopAfterHaltCalls)
            RequestStop();
        CTestMachine::OnHalt(pc);
    }
};

// A machine with nothing but the bus, to see the values the processor starts with.
class CBareMachine : public z80
{
public:
    void WriteByte(uint16_t, uint8_t, int) override {}
    uint8_t ReadByte(uint16_t, int) override { return 0; }
    uint8_t InPort(uint8_t) override { return 0; }
    void OutPort(uint8_t, uint8_t) override {}
};

// ---------------------------------------------------------------------------------------------------------
// Construction, reset and the loop itself.

CORE_LOOP_SUITE(ExecutionLoop);

TYPED_TEST(ExecutionLoop, ConstructionValues)
{
    CBareMachine m;
    EXPECT_EQ(m.PC, 0);
    EXPECT_EQ(m.I, 0);
    EXPECT_EQ(m.R, 0u);
    EXPECT_EQ(m.IM, 0);
    EXPECT_EQ(m.IntRequest.load(), 0);
    EXPECT_EQ(m.Running, 1);
}

TYPED_TEST(ExecutionLoop, ResetClearsItsFieldsAndNothingElse)
{
    CTestMachine m;
    m.A = 1, m.B = 2, m.C = 3, m.D = 4, m.E = 5, m.H = 6, m.L = 7, m.F = 0xD7;
    m.A_ = 8, m.B_ = 9, m.C_ = 10, m.D_ = 11, m.E_ = 12, m.H_ = 13, m.L_ = 14, m.F_ = 0x28;
    m.IX = 0x1234, m.IY = 0x5678, m.SP = 0x9ABC, m.PC = 0xDEF0;
    m.I = 0x3F, m.IFF = 3, m.R = 0x12345, m.IM = 2, m.IntRequest.Raise(z80::INT_NMI);
    m.TStates = 777, m.Running = 0, m.StopCode = 4;
    m.Reset();

    EXPECT_EQ(m.PC, 0);
    EXPECT_EQ(m.I, 0);
    EXPECT_EQ(m.R, 0u);
    EXPECT_EQ(m.IM, 0);
    EXPECT_EQ(m.IntRequest.load(), 0);
    EXPECT_EQ(m.IFF, 0);

    EXPECT_EQ(m.A, 1);
    EXPECT_EQ(m.B, 2);
    EXPECT_EQ(m.C, 3);
    EXPECT_EQ(m.D, 4);
    EXPECT_EQ(m.E, 5);
    EXPECT_EQ(m.H, 6);
    EXPECT_EQ(m.L, 7);
    EXPECT_EQ(m.F, 0xD7u);
    EXPECT_EQ(m.A_, 8);
    EXPECT_EQ(m.B_, 9);
    EXPECT_EQ(m.C_, 10);
    EXPECT_EQ(m.D_, 11);
    EXPECT_EQ(m.E_, 12);
    EXPECT_EQ(m.H_, 13);
    EXPECT_EQ(m.L_, 14);
    EXPECT_EQ(m.F_, 0x28u);
    EXPECT_EQ(m.IX, 0x1234);
    EXPECT_EQ(m.IY, 0x5678);
    EXPECT_EQ(m.SP, 0x9ABC);
    EXPECT_EQ(m.TStates, 777u);
    EXPECT_EQ(m.Running, 0);
    EXPECT_EQ(m.StopCode, 4);
}

TYPED_TEST(ExecutionLoop, RunningClearRunsExactlyOneInstructionPerCall)
{
    CTestMachine m;
    m.PC = 0x1000;
    m.Load(0x1000, {0x3E, 0x12, 0x3C, 0x3C});
    m.Running = 0;
    m.Run();
    EXPECT_EQ(Bus(m.log), "f1000:3E r1001:12");
    EXPECT_EQ(m.PC, 0x1002);
    EXPECT_EQ(m.TStates, 7u);
    EXPECT_EQ(m.R, 1u);
    m.log.clear();
    m.Run();
    EXPECT_EQ(Bus(m.log), "f1002:3C");
    EXPECT_EQ(m.A, 0x13);
    EXPECT_EQ(m.Running, 0);
}

// With Running set, Run keeps going until an instruction clears it (here an undefined ED opcode).
TYPED_TEST(ExecutionLoop, RunGoesOnUntilAnInstructionClearsRunning)
{
    CTestMachine m;
    m.PC = 0x1000;
    m.Load(0x1000, {0x3E, 0x05, 0x3C, 0xED, 0x00, 0x3C});
    m.Run();
    EXPECT_EQ(Bus(m.log), "f1000:3E r1001:05 f1002:3C f1003:ED r1004:00");
    EXPECT_EQ(m.A, 0x06);
    EXPECT_EQ(m.PC, 0x1005);
    EXPECT_EQ(m.TStates, 11u);
    EXPECT_EQ(m.R, 3u);
    EXPECT_EQ(m.Running, 0);
    EXPECT_EQ(m.StopCode, z80::STOP_INVALID);
    EXPECT_EQ(m.IntRequest.load(), z80::INT_NONE);
}

// Every unprefixed instruction makes exactly one opcode fetch, at its own address and before anything
// else; all its other accesses are data reads, data writes or ports.
TYPED_TEST(ExecutionLoop, OneFetchPerInstructionAndDataKindsOtherwise)
{
    for (int op = 0; op < 256; ++op)
    {
        if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD || op == 0x76)
            continue;
        char name[8];
        std::snprintf(name, sizeof name, "0x%02X", op);
        SCOPED_TRACE(name);
        CProbeMachine m;
        m.B = 2;
        m.SetHL(0x4044);
        m.Step({uint8_t(op), 0x00, 0x20});
        ASSERT_FALSE(m.log.empty());
        EXPECT_EQ(m.log[0], (BusAccess{BusAccess::Fetch, 0x1000, uint8_t(op)}));
        EXPECT_EQ(m.AccessesOfKind(BusAccess::Fetch).size(), 1u);
        for (const BusAccess& a : m.log)
            EXPECT_TRUE(a.kind == BusAccess::Fetch || a.kind == BusAccess::Read ||
                        a.kind == BusAccess::Write || a.kind == BusAccess::PortIn ||
                        a.kind == BusAccess::PortOut)
                << "kind " << a.kind;
    }
}

class CRecordingSink : public CTraceSink
{
public:
    std::vector<uint16_t> addresses;
    void Address(uint16_t pc) override { addresses.push_back(pc); }
    void Template(const char*) override {}
    void Text(const char*) override {}
    void Byte(uint8_t) override {}
    void Word(uint16_t) override {}
    void End(int) override {}
};

// Before each instruction the trace step reads it as data, the opcode twice and then its operand bytes,
// with a sink or without one; then the instruction runs exactly as it would otherwise.
TYPED_TEST(ExecutionLoop, TraceStepReadsTheInstructionWithOrWithoutASink)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* trace;
        const char* instruction;
    };
    const Case cases[] = {
        {{0x00}, "r1000:00 r1000:00", "f1000:00"},
        {{0x3E, 0x12}, "r1000:3E r1000:3E r1001:12", "f1000:3E r1001:12"},
        {{0xDD, 0x36, 0x05, 0x7F},
         "r1000:DD r1000:DD r1001:36 r1002:05 r1003:7F",
         "f1000:DD r1001:36 r1002:05 r1003:7F w0005:7F"},
    };
    for (bool withSink : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << c.instruction << (withSink ? " with a sink" : " without a sink"));
            CTestMachine m;
            CRecordingSink sink;
            if (withSink)
                m.SetTraceSink(&sink);
            m.PC = 0x1000;
            std::copy(c.bytes.begin(), c.bytes.end(), m.memory.begin() + 0x1000);
            m.Step();
            EXPECT_EQ(Bus(m.traceLog), c.trace);
            EXPECT_EQ(Bus(m.log), c.instruction);
            EXPECT_EQ(m.R, 1u);
            EXPECT_EQ(sink.addresses, withSink ? std::vector<uint16_t>{0x1000} : std::vector<uint16_t>{});
        }
}

// R counts instructions, a prefixed one once, whatever its T-states.
TYPED_TEST(ExecutionLoop, RCountsEachInstructionOnce)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> code;
        int32_t tstates;
    };
    const Case cases[] = {
        {"NOP", {0x00}, 4},
        {"LD A,n", {0x3E, 0x01}, 7},
        {"RLC A", {0xCB, 0x07}, 8},
        {"NEG", {0xED, 0x44}, 8},
        {"LD IX,nn", {0xDD, 0x21, 0x34, 0x12}, 14},
        {"RLC (IX+0)", {0xDD, 0xCB, 0x00, 0x06}, 23},
        {"undefined ED 00", {0xED, 0x00}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestMachine m;
        m.PC = 0x1000;
        m.IX = 0x4000;
        m.R = 0x41;
        m.TStates = 100;
        for (size_t i = 0; i < c.code.size(); ++i)
            m.memory[0x1000 + i] = c.code[i];
        m.Step();
        EXPECT_EQ(m.R, 0x42u);
        EXPECT_EQ(m.TStates, 100u + uint32_t(c.tstates));
        EXPECT_EQ(m.PC, 0x1000 + c.code.size());
    }
}

TYPED_TEST(ExecutionLoop, CountersWrap)
{
    CTestMachine m;
    m.PC = 0xFFFF;
    m.R = 0xFFFFFFFFu;
    m.TStates = 0xFFFFFFFEu;
    EXPECT_EQ(m.Step({0x00}), 4);
    EXPECT_EQ(m.PC, 0x0000);
    EXPECT_EQ(m.R, 0u);
    EXPECT_EQ(m.TStates, 2u);
    EXPECT_EQ(Bus(m.log), "fFFFF:00");

    m.PC = 0xFFFF;
    m.memory[0x0000] = 0x12;
    m.Step({0x3E});
    EXPECT_EQ(Bus(m.log), "fFFFF:3E r0000:12");
    EXPECT_EQ(m.A, 0x12);
    EXPECT_EQ(m.PC, 0x0001);
}

// LD R,A replaces the whole count, and every instruction after it, LD R,A itself included, adds one.
TYPED_TEST(ExecutionLoop, LdRAThenLdAR)
{
    CTestMachine m;
    m.PC = 0x1000;
    m.A = 0x40;
    m.R = 0x12345;
    m.Load(0x1000, {0xED, 0x4F, 0x00, 0x00, 0x00, 0xED, 0x5F});
    for (int i = 0; i < 5; ++i)
        m.Step();
    EXPECT_EQ(m.A, 0x44);
    EXPECT_EQ(m.R, 0x45u);
}

// ---------------------------------------------------------------------------------------------------------
// Interrupt acceptance.

CORE_LOOP_SUITE(Interrupts);

TYPED_TEST(Interrupts, NonMaskablePushesPcAndEntersAt0066)
{
    CProbeMachine m;
    m.PC = 0x1234;
    m.IFF = 3;
    m.IntRequest.Raise(z80::INT_NMI);
    m.TStates = 50;
    EXPECT_EQ(m.Step(), 4);
    EXPECT_EQ(Bus(m.log), "w7FFF:12 w7FFE:34 f0066:00");
    EXPECT_EQ(m.PC, 0x0067);
    EXPECT_EQ(m.SP, 0x7FFE);
    EXPECT_EQ(m.IFF, 2);
    EXPECT_EQ(m.IntRequest.load(), 0);
    EXPECT_EQ(m.TStates, 54u);
    EXPECT_EQ(m.R, 1u);
}

// IFF2 takes IFF1 and IFF1 is cleared, whatever the flip-flops held.
TYPED_TEST(Interrupts, NonMaskableMovesIff1IntoIff2)
{
    const uint8_t before[] = {0, 1, 2, 3};
    const uint8_t after[] = {0, 2, 0, 2};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(int(before[i]));
        CProbeMachine m;
        m.IFF = before[i];
        m.IntRequest.Raise(z80::INT_NMI);
        m.Step();
        EXPECT_EQ(m.IFF, after[i]);
        EXPECT_EQ(m.PC, 0x0067);
    }
}

TYPED_TEST(Interrupts, MaskableInMode1WithIffSetRestartsAt0038)
{
    CProbeMachine m;
    m.PC = 0x1234;
    m.IFF = 3;
    m.IM = 1;
    m.IntRequest.Raise(z80::INT_MASKABLE);
    EXPECT_EQ(m.Step(), 4);
    EXPECT_EQ(Bus(m.log), "w7FFF:12 w7FFE:34 f0038:00");
    EXPECT_EQ(m.PC, 0x0039);
    EXPECT_EQ(m.IFF, 0);
    EXPECT_EQ(m.IntRequest.load(), 0);
    EXPECT_EQ(m.R, 1u);
}

// The request is withdrawn between the two writes of the push, after the high byte.
TYPED_TEST(Interrupts, RequestClearedBetweenTheTwoPushWrites)
{
    for (int32_t request : {z80::INT_NMI, z80::INT_MASKABLE})
    {
        SCOPED_TRACE(request);
        CProbeMachine m;
        m.IFF = 3;
        m.IM = 1;
        m.IntRequest.Raise(request);
        m.Step();
        EXPECT_EQ(m.requestAtWrite, (std::vector<int32_t>{request, 0}));
    }
}

TYPED_TEST(Interrupts, PushWrapsWithSPZero)
{
    CProbeMachine m;
    m.PC = 0x1234;
    m.SP = 0x0000;
    m.IntRequest.Raise(z80::INT_NMI);
    m.Step();
    EXPECT_EQ(Bus(m.log), "wFFFF:12 wFFFE:34 f0066:00");
}

// A maskable request waits while IFF is not 3, and in modes 0 and 2 acceptance only clears IFF; in every
// case the instruction at PC runs as usual and the request stays pending.
TYPED_TEST(Interrupts, MaskableRequestsThatAreNotServed)
{
    struct Case
    {
        const char* name;
        uint8_t iff;
        int32_t im;
        int32_t request;
        uint8_t iffAfter;
    };
    const Case cases[] = {
        {"IFF 0", 0, 1, z80::INT_MASKABLE, 0},  {"IFF 1", 1, 1, z80::INT_MASKABLE, 1},
        {"IFF 2", 2, 1, z80::INT_MASKABLE, 2},  {"mode 0", 3, 0, z80::INT_MASKABLE, 0},
        {"mode 2", 3, 2, z80::INT_MASKABLE, 0}, {"a request value of 3", 3, 1, 3, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CProbeMachine m;
        m.PC = 0x1234;
        m.IFF = c.iff;
        m.IM = c.im;
        m.IntRequest.Raise(c.request);
        EXPECT_EQ(m.Step({0x3C}), 4);
        EXPECT_EQ(Bus(m.log), "f1234:3C");
        EXPECT_EQ(m.A, 1);
        EXPECT_EQ(m.PC, 0x1235);
        EXPECT_EQ(m.SP, 0x8000);
        EXPECT_EQ(m.IFF, c.iffAfter);
        EXPECT_EQ(m.IntRequest.load(), c.request);
    }
}

// A request pending at EI is taken right after EI, before the next instruction.
TYPED_TEST(Interrupts, EiTakesAPendingRequestBeforeTheNextInstruction)
{
    CProbeMachine m;
    m.IFF = 0;
    m.IM = 1;
    m.IntRequest.Raise(z80::INT_MASKABLE);
    m.Load(0x1000, {0xFB, 0x3C});
    EXPECT_EQ(m.Step(), 4);
    EXPECT_EQ(Bus(m.log), "f1000:FB");
    EXPECT_EQ(m.IFF, 3);
    EXPECT_EQ(m.IntRequest.load(), z80::INT_MASKABLE);
    EXPECT_EQ(m.Step(), 4);
    EXPECT_EQ(Bus(m.log), "w7FFF:10 w7FFE:01 f0038:00");
    EXPECT_EQ(m.A, 0);
}

TYPED_TEST(Interrupts, RetnAfterNonMaskableRestoresIff)
{
    CProbeMachine m;
    m.PC = 0x1234;
    m.IFF = 3;
    m.IntRequest.Raise(z80::INT_NMI);
    m.Load(0x0066, {0xED, 0x45});
    EXPECT_EQ(m.Step(), 14);
    EXPECT_EQ(m.IFF, 3);
    EXPECT_EQ(m.PC, 0x1234);
    EXPECT_EQ(m.SP, 0x8000);
}

// ---------------------------------------------------------------------------------------------------------
// HALT.

// The wait calls OnHalt with the address after the HALT and counts R once per pass, without touching the
// bus; the request that ends it is accepted before the next instruction, returning after the HALT.
CORE_LOOP_SUITE(Halt);

TYPED_TEST(Halt, WaitsUntilARequestThenItIsAccepted)
{
    struct Case
    {
        const char* name;
        int32_t request;
        const char* accepted;
    };
    const Case cases[] = {
        {"non-maskable", z80::INT_NMI, "w7FFF:10 w7FFE:01 f0066:00"},
        {"maskable", z80::INT_MASKABLE, "w7FFF:10 w7FFE:01 f0038:00"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CProbeMachine m;
        m.IFF = 3;
        m.IM = 1;
        m.raiseAfterHaltCalls = 3;
        m.raiseRequest = c.request;
        m.TStates = 10;
        EXPECT_EQ(m.Step({0x76}), 0);
        EXPECT_EQ(Bus(m.log), "f1000:76");
        EXPECT_EQ(m.haltPcs, (std::vector<uint16_t>{0x1001, 0x1001, 0x1001}));
        EXPECT_EQ(m.R, 4u);
        EXPECT_EQ(m.TStates, 10u);
        EXPECT_EQ(m.PC, 0x1001);
        EXPECT_EQ(m.IntRequest.load(), c.request);
        m.Step();
        EXPECT_EQ(Bus(m.log), c.accepted);
        EXPECT_EQ(m.IntRequest.load(), 0);
    }
}

// A request already raised ends HALT at once; a maskable one that cannot be served leaves the processor
// running on after the HALT.
TYPED_TEST(Halt, PendingRequestEndsItAtOnce)
{
    CProbeMachine m;
    m.IFF = 0;
    m.IntRequest.Raise(z80::INT_MASKABLE);
    m.Load(0x1000, {0x76, 0x3C});
    EXPECT_EQ(m.Step(), 0);
    EXPECT_TRUE(m.haltPcs.empty());
    EXPECT_EQ(m.PC, 0x1001);
    EXPECT_EQ(m.Step(), 4);
    EXPECT_EQ(Bus(m.log), "f1001:3C");
    EXPECT_EQ(m.IntRequest.load(), z80::INT_MASKABLE);
}

// A host stop ends the wait with PC back on the HALT; after Reset the next instruction comes from 0.
TYPED_TEST(Halt, HostStopLeavesPcOnTheHaltAndResetRestartsAtZero)
{
    CProbeMachine m;
    m.IFF = 3;
    m.IM = 1;
    m.stopAfterHaltCalls = 3;
    m.Load(0x0000, {0x3C});
    EXPECT_EQ(m.Step({0x76}), 0);
    EXPECT_EQ(m.haltPcs.size(), 3u);
    EXPECT_EQ(m.PC, 0x1000);
    EXPECT_TRUE(m.StopRequested());

    m.Reset();
    EXPECT_FALSE(m.StopRequested());
    EXPECT_EQ(m.Step(), 4);
    EXPECT_EQ(Bus(m.log), "f0000:3C");
    EXPECT_EQ(m.A, 1);
    EXPECT_EQ(m.IFF, 0);
    EXPECT_EQ(m.IM, 0);
}

// While a stop is requested Run returns before any instruction; a pending interrupt request survives the
// stop and its clearing. (Running is clear so that a Run that missed the stop would still return.)
TYPED_TEST(Halt, HostStopBeforeRunExecutesNothing)
{
    CProbeMachine m;
    m.IntRequest.Raise(z80::INT_NMI);
    m.RequestStop();
    m.Running = 0;
    m.Run();
    EXPECT_TRUE(m.log.empty());
    EXPECT_EQ(m.PC, 0x1000);
    EXPECT_EQ(m.R, 0u);
    m.ClearStop();
    EXPECT_EQ(m.IntRequest.load(), z80::INT_NMI);
    m.Step();
    EXPECT_EQ(Bus(m.log), "w7FFF:10 w7FFE:00 f0066:00");
}

// A host's return request ends Run as a stop does, before an instruction and out of a HALT wait (the HALT
// is entered again next time), and stays raised until the host takes it back.
TYPED_TEST(Halt, ReturnRequestEndsRunUntilTheHostTakesItBack)
{
    struct CReturningMachine : CProbeMachine
    {
        void OnHalt(uint16_t pc) override
        {
            CProbeMachine::OnHalt(pc);
            if (haltPcs.size() == 2)
                RequestReturn();
        }
    } m;
    m.Load(0x1000, {0x3C, 0x76});
    m.RequestReturn();
    m.Run();
    EXPECT_EQ(m.A, 0) << "nothing ran";
    m.Run();
    EXPECT_EQ(m.A, 0) << "still raised";
    EXPECT_TRUE(m.TakeReturnRequest());
    EXPECT_FALSE(m.TakeReturnRequest());
    m.Run();
    EXPECT_EQ(m.A, 1);
    EXPECT_EQ(m.PC, 0x1001) << "back on the HALT";
    EXPECT_EQ(m.haltPcs.size(), 2u);
    EXPECT_EQ(m.R, 3u) << "the INC and the two passes";
    EXPECT_TRUE(m.TakeReturnRequest());
    m.stopAfterHaltCalls = 3;
    m.Run();
    EXPECT_EQ(m.PC, 0x1001);
    EXPECT_EQ(m.R, 4u) << "one more pass";
    EXPECT_FALSE(m.TakeReturnRequest()) << "a stop request is not the host's return request";
}

// A device may raise a request by storing it, as the interrupt input allows. With Running clear the HALT
// it ends is still the one instruction of that Run: the request waits for the next.
TYPED_TEST(Halt, OnePassEndsAfterAHaltThatAStoredRequestEnds)
{
    struct CStoringMachine : CProbeMachine
    {
        void OnHalt(uint16_t pc) override
        {
            CProbeMachine::OnHalt(pc);
            IntRequest.Raise(z80::INT_NMI);
        }
    } m;
    m.Load(0x1000, {0x76, 0x3C});
    m.Running = 0;
    m.Run();
    EXPECT_EQ(m.PC, 0x1001);
    EXPECT_EQ(m.SP, 0x8000);
    EXPECT_EQ(m.IntRequest.load(), z80::INT_NMI);
    EXPECT_EQ(m.haltPcs, (std::vector<uint16_t>{0x1001}));
}

// ---------------------------------------------------------------------------------------------------------
// The boundary hook.

// Records every boundary it is shown (PC, and whether inside a HALT wait) and ends Run at the boundary
// whose number is `stopAt` (counting from 1), or never.
class CHookMachine : public CTestMachine
{
public:
    struct Seen
    {
        uint16_t pc;
        bool halted;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    int stopAt = -1;
    int32_t raise = 0; // raised in IntRequest at every call

    CHookMachine()
    {
        PC = 0x1000;
        SP = 0x8000;
        SetBoundaryHook(true);
    }
    bool OnBoundary(bool halted) override
    {
        seen.push_back({PC, halted});
        IntRequest.fetch_or(raise);
        return int(seen.size()) != stopAt;
    }
};

// The breakpoint test: OnBreakpoint before each instruction at an address of the set, with PC on it (a
// false return ends Run there), never for the other instructions nor the passes of a HALT wait, and not
// for a HALT entered again after a host stop ended its wait. With the hook on, the hook takes its place.
class CBreakpointMachine : public CProbeMachine
{
public:
    CBreakpointSet breakpoints;
    std::vector<uint16_t> seen;
    std::vector<bool> answers; // one per call; true once they run out
    int hookCalls = 0;

    bool OnBreakpoint() override
    {
        const bool go = seen.size() < answers.size() ? bool(answers[seen.size()]) : true;
        seen.push_back(PC);
        return go;
    }
    bool OnBoundary(bool) override
    {
        ++hookCalls;
        return true;
    }
};

CORE_LOOP_SUITE(BreakpointTest);

TYPED_TEST(BreakpointTest, CallsAtItsAddressesOnly)
{
    CBreakpointMachine m;
    m.Load(0x1000, {0x3C, 0x3C, 0x76});       // INC A; INC A; HALT
    m.Load(0x0066, {0x04, 0xC3, 0x02, 0x10}); // INC B; JP 1002
    m.breakpoints.set(0x1001);
    m.breakpoints.set(0x1002);
    m.SetBreakpointTest(&m.breakpoints);
    EXPECT_TRUE(m.BreakpointTestOn());
    m.answers = {false, true, true, false};
    m.Run();
    EXPECT_EQ(m.seen, (std::vector<uint16_t>{0x1001}));
    EXPECT_EQ(m.PC, 0x1001);
    EXPECT_EQ(m.A, 1);
    // On to the HALT, whose wait the host stops after two passes: entering it again is no new arrival.
    m.stopAfterHaltCalls = 2;
    m.raiseAfterHaltCalls = 4;
    m.Run();
    EXPECT_EQ(m.seen, (std::vector<uint16_t>{0x1001, 0x1001, 0x1002}));
    EXPECT_EQ(m.PC, 0x1002);
    m.ClearStop();
    // The request ends the wait; the service routine jumps back to the HALT, a new arrival.
    m.Run();
    EXPECT_EQ(m.seen, (std::vector<uint16_t>{0x1001, 0x1001, 0x1002, 0x1002}));
    EXPECT_EQ(m.PC, 0x1002);
    EXPECT_EQ(m.B, 1);
    EXPECT_EQ(m.haltCalls, 4);
    EXPECT_EQ(m.hookCalls, 0);
    // The hook takes the test's place while on.
    m.SetBoundaryHook(true);
    m.answers.clear();
    m.seen.clear();
    m.Load(0x1002, {0x3C, 0x3C});
    m.Step();
    EXPECT_EQ(m.hookCalls, 1);
    EXPECT_TRUE(m.seen.empty());
    m.SetBreakpointTest(nullptr);
    EXPECT_EQ(m.IntRequest.load(), z80::INT_BOUNDARY_HOOK);
}

// Every address of a large set is seen in turn, and the instructions in between run as without the test.
TYPED_TEST(BreakpointTest, AHundredBreakpointsEachReachedInTurn)
{
    const auto load = [](CBreakpointMachine& m) {
        for (uint16_t a = 0x1000; a < 0x1000 + 300; ++a)
            m.Load(a, {0x3C}); // INC A
        m.Load(0x1000 + 300, {0x76});
        m.stopAfterHaltCalls = 1;
    };
    CBreakpointMachine plain;
    load(plain);
    plain.Run();

    CBreakpointMachine m;
    load(m);
    std::vector<uint16_t> expected;
    for (uint16_t i = 0; i < 100; ++i)
    {
        m.breakpoints.set(static_cast<uint16_t>(0x1001 + 3 * i));
        expected.push_back(static_cast<uint16_t>(0x1001 + 3 * i));
    }
    m.SetBreakpointTest(&m.breakpoints);
    // The 50th ends Run before its instruction; the next Run asks again there.
    m.answers.assign(100, true);
    m.answers[49] = false;
    m.Run();
    EXPECT_EQ(m.PC, expected[49]);
    m.Run();
    expected.insert(expected.begin() + 49, expected[49]);
    EXPECT_EQ(m.seen, expected);
    EXPECT_EQ(m.PC, plain.PC);
    EXPECT_EQ(m.A, plain.A);
    EXPECT_EQ(m.R, plain.R);
    EXPECT_EQ(m.TStates, plain.TStates);
}

// The hook, the breakpoint test, the set and the trace sink switched from the processor's own calls while
// Run runs: each switch takes effect at the next boundary, and the program runs exactly as without them.
// Every call is logged with PC: h the hook, H the hook in a HALT wait, b the breakpoint test, t the trace
// sink, o a port write (its port).
class CSwitchingMachine : public CProbeMachine, public coretest::CNotedCalls<CSwitchingMachine>
{
public:
    CBreakpointSet set;
    CBreakpointSet other;

    bool OnBoundary(bool halted) override
    {
        Note(halted ? 'H' : 'h', PC);
        return true;
    }
    bool OnBreakpoint() override
    {
        Note('b', PC);
        return true;
    }
    void OutPort(uint8_t port, uint8_t value) override
    {
        CProbeMachine::OutPort(port, value);
        Note('o', port);
    }
};

TYPED_TEST(BreakpointTest, SwitchedWhileRunningTakesEffectAtTheNextBoundary)
{
    using Action = CSwitchingMachine::Action;
    const Action testSet = [](CSwitchingMachine& m) { m.SetBreakpointTest(&m.set); };
    const Action testOff = [](CSwitchingMachine& m) { m.SetBreakpointTest(nullptr); };
    const Action hookOn = [](CSwitchingMachine& m) { m.SetBoundaryHook(true); };
    const Action hookOff = [](CSwitchingMachine& m) { m.SetBoundaryHook(false); };
    struct Case
    {
        const char* name;
        bool hook;
        bool test;
        std::vector<uint16_t> set;
        std::vector<std::pair<std::string, Action>> actions;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"the hook hands over to the test",
         true,
         false,
         {0x1002, 0x1008},
         {{"h1002", [&](CSwitchingMachine& m) { hookOff(m), testSet(m); }}},
         "h1000 h1001 h1002 o0010 b1008"},
        {"a breakpoint switches the test off",
         false,
         true,
         {0x1003, 0x1008},
         {{"b1003", testOff}},
         "b1003 o0010"},
        {"a breakpoint switches the hook on, which hands back",
         false,
         true,
         {0x1003, 0x1008},
         {{"b1003", hookOn}, {"h1006", hookOff}},
         "b1003 h1004 o0010 h1006 b1008"},
        {"a breakpoint changes the set",
         false,
         true,
         {0x1003, 0x1008},
         {{"b1003",
           [](CSwitchingMachine& m) {
               m.set.set(0x1008, false);
               m.set.flip(0x1009);
           }}},
         "b1003 o0010 b1009"},
        {"a breakpoint gives another set",
         false,
         true,
         {0x1003, 0x1008},
         {{"b1003",
           [](CSwitchingMachine& m) {
               m.other.set(0x1007);
               m.SetBreakpointTest(&m.other);
           }}},
         "b1003 o0010 b1007"},
        {"a breakpoint attaches the trace sink",
         false,
         true,
         {0x1003, 0x1008},
         {{"b1003", [](CSwitchingMachine& m) { m.SetTraceSink(&m.sink); }}},
         "b1003 t1003 t1004 o0010 t1006 t1007 b1008 t1008 t1009 t100A t100B t100C"},
        {"a port write switches the test on",
         false,
         false,
         {0x1003, 0x1006, 0x100A},
         {{"o0010", testSet}},
         "o0010 b1006 b100A"},
        {"a port write switches the test off",
         false,
         true,
         {0x1003, 0x1006},
         {{"o0010", testOff}},
         "b1003 o0010"},
        {"the hook in a HALT wait switches itself and the test off",
         false,
         true,
         {0x100C},
         {{"b100C", hookOn}, {"H100D", [&](CSwitchingMachine& m) { hookOff(m), testOff(m); }}},
         "o0010 b100C H100D"},
    };
    // NOP x4, OUT (10h),A, NOP x6, HALT; the first pass of the HALT's wait stops Run.
    const auto load = [](CSwitchingMachine& m) {
        m.Load(0x1000, {0x00, 0x00, 0x00, 0x00, 0xD3, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x76});
        m.stopAfterHaltCalls = 1;
    };
    CSwitchingMachine plain;
    load(plain);
    plain.Run();
    ASSERT_EQ(plain.PC, 0x100C);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSwitchingMachine m;
        load(m);
        for (const uint16_t address : c.set)
            m.set.set(address);
        m.SetBoundaryHook(c.hook);
        if (c.test)
            m.SetBreakpointTest(&m.set);
        m.actions = c.actions;
        m.Run();
        EXPECT_EQ(m.calls, c.expected);
        EXPECT_EQ(m.PC, plain.PC);
        EXPECT_EQ(m.R, plain.R);
        EXPECT_EQ(m.TStates, plain.TStates);
        EXPECT_EQ(m.haltPcs, plain.haltPcs);
    }
}

// Before each instruction, with PC on it; a false return ends Run before the instruction executes.
CORE_LOOP_SUITE(BoundaryHook);

TYPED_TEST(BoundaryHook, SeesEveryInstructionAndStopsBeforeOne)
{
    CHookMachine m;
    m.Load(0x1000, {0x3C, 0x3C, 0x00, 0x3C}); // INC A; INC A; NOP; INC A
    m.stopAt = 4;
    m.Run();
    EXPECT_EQ(m.seen, (std::vector<CHookMachine::Seen>{
                          {0x1000, false}, {0x1001, false}, {0x1002, false}, {0x1003, false}}));
    EXPECT_EQ(m.A, 2);
    EXPECT_EQ(m.PC, 0x1003);
    EXPECT_EQ(m.TStates, 12u);
    EXPECT_EQ(m.R, 3u);
    EXPECT_TRUE(m.BoundaryHookOn());
}

// An instruction that clears Running ends Run before the next boundary: neither the hook nor a pending
// request is served, and IntRequest keeps exactly what the host and the request put there, whether Run
// was running on or making its one pass.
TYPED_TEST(BoundaryHook, AnInvalidOpcodeEndsRunBeforeTheHookAndAPendingRequest)
{
    for (const bool onePass : {false, true})
    {
        SCOPED_TRACE(onePass ? "one pass" : "running");
        CHookMachine m;
        m.Load(0x1000, {0xED, 0x00, 0x3C}); // an undefined ED opcode, INC A
        m.raise = z80::INT_NMI;             // raised by the hook after this boundary's acceptance
        m.Running = onePass ? 0 : 1;
        m.Run();
        EXPECT_EQ(m.seen, (std::vector<CHookMachine::Seen>{{0x1000, false}}));
        EXPECT_EQ(m.PC, 0x1002);
        EXPECT_EQ(m.SP, 0x8000);
        EXPECT_EQ(m.IntRequest.load(), z80::INT_NMI | z80::INT_BOUNDARY_HOOK);
        EXPECT_EQ(m.Running, 0);
    }
}

// Without the hook the method is never called; switching it off leaves other requests alone.
TYPED_TEST(BoundaryHook, OffMeansNeverCalled)
{
    CHookMachine m;
    m.IntRequest.fetch_or(z80::INT_MASKABLE);
    m.SetBoundaryHook(false);
    EXPECT_EQ(m.IntRequest.load(), z80::INT_MASKABLE);
    m.Load(0x1000, {0x3C});
    m.Step();
    EXPECT_TRUE(m.seen.empty());
    EXPECT_EQ(m.A, 1);
}

// An interrupt is accepted first, so the hook sees the service routine's address; acceptance and Reset
// keep the hook on.
TYPED_TEST(BoundaryHook, SeesTheServiceEntryAndSurvivesAcceptanceAndReset)
{
    CHookMachine m;
    m.IntRequest.fetch_or(z80::INT_NMI);
    m.stopAt = 1;
    m.Run();
    ASSERT_EQ(m.seen.size(), 1u);
    EXPECT_EQ(m.seen[0].pc, 0x0066);
    EXPECT_EQ(m.SP, 0x7FFE);
    EXPECT_EQ(m.IntRequest.load(), z80::INT_BOUNDARY_HOOK);
    m.Reset();
    EXPECT_EQ(m.IntRequest.load(), z80::INT_BOUNDARY_HOOK);
    EXPECT_EQ(m.PC, 0);
}

// Inside a HALT wait the hook sees each pass with PC past the HALT; a false return leaves the wait with PC
// back on the HALT, and the next Run asks again before executing it.
TYPED_TEST(BoundaryHook, HaltWaitPassesAndLeavingTheWait)
{
    CHookMachine m;
    m.Load(0x1000, {0x76});
    m.stopAt = 4;
    m.Run();
    EXPECT_EQ(m.seen, (std::vector<CHookMachine::Seen>{
                          {0x1000, false}, {0x1001, true}, {0x1001, true}, {0x1001, true}}));
    EXPECT_EQ(m.haltCalls, 2);
    EXPECT_EQ(m.PC, 0x1000);
    m.stopAt = 5;
    m.Run();
    EXPECT_EQ(m.seen.size(), 5u);
    EXPECT_EQ(m.seen.back(), (CHookMachine::Seen{0x1000, false}));
    EXPECT_EQ(m.PC, 0x1000);
}

// R counts a HALT once, when its wait ends, however often the hook interrupts the wait and the HALT is
// executed again; CountedPasses goes on across LD R,A and a host's LoadR.
TYPED_TEST(BoundaryHook, AnInterruptedHaltCountsOnceInR)
{
    CHookMachine m;
    m.Load(0x1000, {0x76});
    m.raiseAfterHaltCalls = 3;
    m.stopAt = 3; // the hook ends the first Run inside the wait, after one pass
    m.Run();
    EXPECT_EQ(m.PC, 0x1000);
    EXPECT_EQ(m.R, 1u);
    m.stopAt = 7;
    m.Run(); // the HALT again, two more passes, the request ends the wait and is accepted
    EXPECT_EQ(m.haltCalls, 3);
    EXPECT_EQ(m.PC, 0x0066);
    EXPECT_EQ(m.R, 3u + 1u); // three passes and the HALT once
    EXPECT_EQ(m.CountedPasses(), m.R);
}

// Run returns after the first instruction at whose end Running is 0, whoever cleared it: a bus operation,
// OnHalt (the HALT then stands as after a host stop) or the hook (before the instruction it lets through).
// Setting Running again lets the next Run go on.
class CClearingMachine : public CTestMachine
{
public:
    enum class By
    {
        OutPort,
        OnHalt,
        Hook,
    };
    By by;
    int boundaries = 0;

    explicit CClearingMachine(By clearer) : by(clearer)
    {
        PC = 0x1000;
        SP = 0x8000;
        SetBoundaryHook(by == By::Hook);
    }
    void OutPort(uint8_t port, uint8_t value) override
    {
        CTestMachine::OutPort(port, value);
        if (by == By::OutPort)
            Running = 0;
    }
    void OnHalt(uint16_t pc) override
    {
        CTestMachine::OnHalt(pc);
        if (by == By::OnHalt)
            Running = 0;
    }
    bool OnBoundary(bool) override
    {
        if (++boundaries % 2 == 0)
            Running = 0;
        return true;
    }
};

TYPED_TEST(ExecutionLoop, RunEndsAfterTheInstructionAtWhoseEndTheMachineClearedRunning)
{
    struct Case
    {
        CClearingMachine::By by;
        std::initializer_list<uint8_t> program;
        uint16_t pc, pcAgain; // after the first Run, and after a second one with Running set again
        uint8_t a, aAgain;
    };
    const Case cases[] = {
        // INC A; OUT (5),A; INC A; OUT (5),A
        {CClearingMachine::By::OutPort, {0x3C, 0xD3, 0x05, 0x3C, 0xD3, 0x05}, 0x1003, 0x1006, 1, 2},
        // INC A; HALT: back on the HALT, which the second Run executes again
        {CClearingMachine::By::OnHalt, {0x3C, 0x76}, 0x1001, 0x1001, 1, 1},
        // INC A four times; the hook clears Running at every second boundary
        {CClearingMachine::By::Hook, {0x3C, 0x3C, 0x3C, 0x3C}, 0x1002, 0x1004, 2, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.by));
        CClearingMachine m(c.by);
        m.Load(0x1000, c.program);
        m.Run();
        EXPECT_EQ(m.Running, 0);
        EXPECT_EQ(m.PC, c.pc);
        EXPECT_EQ(m.A, c.a);
        EXPECT_EQ(m.IntRequest.load() & ~z80::INT_BOUNDARY_HOOK, 0);
        m.Running = 1;
        m.Run();
        EXPECT_EQ(m.Running, 0);
        EXPECT_EQ(m.PC, c.pcAgain);
        EXPECT_EQ(m.A, c.aAgain);
        if (c.by == CClearingMachine::By::OnHalt)
        {
            EXPECT_EQ(m.haltCalls, 2);
        }
    }
}

TYPED_TEST(ExecutionLoop, CountedPassesIgnoreLoadsOfR)
{
    CTestMachine m;
    m.PC = 0x1000;
    m.A = 0x40;
    m.Load(0x1000, {0x00, 0xED, 0x4F, 0x00});
    for (int i = 0; i < 3; ++i)
        m.Step();
    EXPECT_EQ(m.R, 0x42u);
    EXPECT_EQ(m.CountedPasses(), 3u);
    m.LoadR(7);
    m.Reset();
    EXPECT_EQ(m.CountedPasses(), 3u);
}

// A request arriving during the wait still ends it, and is accepted at the next boundary.
TYPED_TEST(BoundaryHook, InterruptEndsAHaltWaitWithTheHookOn)
{
    CHookMachine m;
    m.Load(0x1000, {0x76});
    m.raiseAfterHaltCalls = 2;
    m.stopAt = 5;
    m.Run();
    ASSERT_EQ(m.seen.size(), 5u);
    EXPECT_EQ(m.seen[3], (CHookMachine::Seen{0x0066, false}));
    EXPECT_EQ(m.memory[0x7FFE], 0x01); // pushed PC 0x1001, past the HALT
    EXPECT_EQ(m.memory[0x7FFF], 0x10);
}

// ---------------------------------------------------------------------------------------------------------
// The stop request from another thread.

// Counts fetches and halt passes with atomics that the controlling thread may read at any time.
class CCountingMachine : public CTestMachine
{
public:
    std::atomic<uint32_t> fetches{0};
    std::atomic<uint32_t> haltPasses{0};
    std::atomic<int> lastHaltPc{-1};

    CCountingMachine() { logging = false; }

    uint8_t ReadByte(uint16_t address, int kind) override
    {
        if (kind == BUS_FETCH)
            fetches.fetch_add(1);
        return CTestMachine::ReadByte(address, kind);
    }
    void OnHalt(uint16_t pc) override
    {
        lastHaltPc.store(pc);
        haltPasses.fetch_add(1);
    }
};

bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A processor thread that calls Run once per permit and parks in between, so that the test changes the
// processor only while no Run is in progress.
class CProcessorThread
{
public:
    explicit CProcessorThread(z80& cpu) : m_cpu(cpu), m_thread([this] { Loop(); }) {}

    void Allow() { m_nPermits.fetch_add(1); }
    int Returns() const { return m_nReturns.load(); }

    // Ends the thread. If it does not end in time it is detached, and the caller must then leave the
    // processor and this object alive.
    bool Finish()
    {
        m_bQuit.store(true);
        m_cpu.RequestStop();
        if (!WaitUntil([this] { return m_bFinished.load(); }))
        {
            m_thread.detach();
            return false;
        }
        m_thread.join();
        return true;
    }

private:
    void Loop()
    {
        while (!m_bQuit.load())
        {
            if (m_nReturns.load() < m_nPermits.load())
            {
                m_cpu.Run();
                m_nReturns.fetch_add(1);
            }
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        m_bFinished.store(true);
    }

    z80& m_cpu;
    std::atomic<int> m_nPermits{0};
    std::atomic<int> m_nReturns{0};
    std::atomic<bool> m_bQuit{false};
    std::atomic<bool> m_bFinished{false};
    std::thread m_thread; // last, so that it starts after everything it uses
};

// Ends the thread; a thread that will not end keeps its machine, which is then deliberately leaked.
void EndThread(std::unique_ptr<CCountingMachine>& m, std::unique_ptr<CProcessorThread>& t)
{
    if (t->Finish())
        return;
    (void)m.release();
    (void)t.release();
    ADD_FAILURE() << "the processor thread did not end";
}

// The loop "INC A; JP 0" stopped at a boundary: every fetched instruction has completed.
void ExpectBoundaryOfIncJpLoop(const CCountingMachine& m)
{
    const uint32_t n = m.fetches.load();
    const uint32_t incs = (n + 1) / 2, jumps = n / 2;
    EXPECT_EQ(m.R, n);
    EXPECT_EQ(m.PC, n % 2 ? 0x0001 : 0x0000);
    EXPECT_EQ(m.A, uint8_t(incs));
    EXPECT_EQ(m.TStates, 4 * incs + 10 * jumps);
}

CORE_LOOP_SUITE(ProcessorThread);

TYPED_TEST(ProcessorThread, StopFromAnotherThreadLandsOnAnInstructionBoundary)
{
    auto m = std::make_unique<CCountingMachine>();
    m->PC = 0x0000;
    m->Load(0x0000, {0x3C, 0xC3, 0x00, 0x00});
    auto t = std::make_unique<CProcessorThread>(*m);
    t->Allow();
    EXPECT_TRUE(WaitUntil([&] { return m->fetches.load() >= 10000; }));
    m->RequestStop();
    if (!WaitUntil([&] { return t->Returns() == 1; }))
    {
        EndThread(m, t);
        FAIL() << "Run did not return after RequestStop";
    }
    ExpectBoundaryOfIncJpLoop(*m);

    // Still stopped: another Run returns before any instruction.
    const uint32_t fetched = m->fetches.load();
    t->Allow();
    EXPECT_TRUE(WaitUntil([&] { return t->Returns() == 2; }));
    EXPECT_EQ(m->fetches.load(), fetched);

    m->ClearStop();
    t->Allow();
    EXPECT_TRUE(WaitUntil([&] { return m->fetches.load() >= fetched + 10000; }));
    EndThread(m, t);
    if (m && t)
        ExpectBoundaryOfIncJpLoop(*m);
}

TYPED_TEST(ProcessorThread, StopEndsAHaltWaitAndResetRestartsAtZero)
{
    auto m = std::make_unique<CCountingMachine>();
    m->PC = 0x1000;
    m->IFF = 3;
    m->IM = 1;
    m->Load(0x1000, {0x76});
    m->Load(0x0000, {0x3E, 0x5A, 0x76});
    auto t = std::make_unique<CProcessorThread>(*m);
    t->Allow();
    EXPECT_TRUE(WaitUntil([&] { return m->haltPasses.load() >= 1000; }));
    m->RequestStop();
    if (!WaitUntil([&] { return t->Returns() == 1; }))
    {
        EndThread(m, t);
        FAIL() << "Run did not leave the halt wait after RequestStop";
    }
    EXPECT_EQ(m->PC, 0x1000);
    EXPECT_EQ(m->lastHaltPc.load(), 0x1001);

    m->Reset();
    m->ClearStop();
    const uint32_t passes = m->haltPasses.load();
    t->Allow();
    EXPECT_TRUE(
        WaitUntil([&] { return m->lastHaltPc.load() == 0x0003 && m->haltPasses.load() >= passes + 1000; }));
    m->RequestStop();
    if (!WaitUntil([&] { return t->Returns() == 2; }))
    {
        EndThread(m, t);
        FAIL() << "Run did not leave the second halt wait after RequestStop";
    }
    EXPECT_EQ(m->A, 0x5A);
    EXPECT_EQ(m->PC, 0x0002);
    EXPECT_EQ(m->IFF, 0);
    EXPECT_EQ(m->IM, 0);
    EXPECT_EQ(m->fetches.load(), 3u);
    EndThread(m, t);
}

} // namespace
