// The bound loop of a machine whose reads have no effect: it tests IntRequest by the detour that every raise
// brings about, not by a compare before each instruction. Each case runs on the same machine with and
// without that declaration, call by call the same.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/z80.h"
#include "core/z80_run.h"
#include "tests/core/core_test_util.h"
#include "trace/trace_sink.h"

namespace
{

// Flat RAM; every call of the processor's is logged with PC (h the hook, H the hook in a HALT wait, b the
// breakpoint test, o a port write with its port, t the trace sink, w OnHalt), and an action may run at it.
template <bool quiet>
class CQuietMachine final : public z80, public coretest::CNotedCalls<CQuietMachine<quiet>>
{
public:
    static constexpr bool READS_WITHOUT_EFFECT = quiet;
    static constexpr bool REQUESTS_BY_DETOUR = quiet;
    using Notes = coretest::CNotedCalls<CQuietMachine<quiet>>;
    using Notes::Note;

    std::array<uint8_t, 65536> memory{};
    CBreakpointSet set;
    bool hookAnswer = true;

    CQuietMachine()
    {
        ClearRegisters();
        PC = 0x1000;
        SP = 0x8000;
    }
    void WriteByte(uint16_t address, uint8_t value, int) final { memory[address] = value; }
    uint8_t ReadByte(uint16_t address, int) final { return memory[address]; }
    uint16_t ReadWord(uint16_t address) const { return FlatMemoryWord(memory, address); }
    uint8_t InPort(uint8_t port) final { return port; }
    void OutPort(uint8_t port, uint8_t) final { Note('o', port); }
    void OnHalt(uint16_t pc) final { Note('w', pc); }
    bool OnBoundary(bool halted) final
    {
        Note(halted ? 'H' : 'h', PC);
        return hookAnswer;
    }
    bool OnBreakpoint() final
    {
        Note('b', PC);
        return true;
    }
    void Run() { RunAs<CQuietMachine>(); }

    void Load(uint16_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            memory[address++] = b;
    }
};

struct CEnd
{
    std::string calls;
    uint16_t pc;
    uint8_t a;
    uint32_t r, tStates;
    int32_t running, request;
    bool operator==(const CEnd&) const = default;
};
std::ostream& operator<<(std::ostream& out, const CEnd& end)
{
    return out << end.calls << " PC=" << end.pc << " A=" << int(end.a) << " R=" << end.r
               << " T=" << end.tStates << " Running=" << end.running << " IntRequest=" << end.request;
}

// One case: how the run starts and what happens at which call, written once for both machines.
struct CCase
{
    const char* name;
    std::function<void(CQuietMachine<true>&)> quiet;
    std::function<void(CQuietMachine<false>&)> plain;
};

// INC A x3, OUT (10h),A, INC A x3, OUT (11h),A, INC A, HALT
constexpr std::initializer_list<uint8_t> PROGRAM = {0x3C, 0x3C, 0x3C, 0xD3, 0x10, 0x3C,
                                                    0x3C, 0x3C, 0xD3, 0x11, 0x3C, 0x76};

template <bool quiet> CEnd RunCase(const std::function<void(CQuietMachine<quiet>&)>& setup)
{
    CQuietMachine<quiet> m;
    m.Load(0x1000, PROGRAM);
    // The HALT's first wait stops Run, wherever the case has not ended it before.
    m.actions.push_back({"w100C", [](CQuietMachine<quiet>& machine) { machine.RequestStop(); }});
    setup(m);
    m.Run();
    return {m.calls, m.PC, m.A, m.R, m.TStates, m.Running, m.IntRequest.load()};
}

// The same setup for both machines.
#define VEK_CASE(name, body)                                                                                 \
    CCase                                                                                                    \
    {                                                                                                        \
        name, [](CQuietMachine<true>& m) { body }, [](CQuietMachine<false>& m) { body }                      \
    }

TEST(LoopDetour, EveryRequestIsSeenAtTheNextBoundaryAsByTheCompare)
{
    const std::vector<CCase>
        cases = {
            VEK_CASE("nothing pending", (void)m;),
            VEK_CASE("the hook throughout", m.SetBoundaryHook(true);),
            VEK_CASE("a port write switches the hook on, the hook switches it off",
                     m.actions.push_back({"o0010", [](auto& machine) { machine.SetBoundaryHook(true); }});
                     m.actions.push_back({"h1007", [](auto& machine) { machine.SetBoundaryHook(false); }});),
            VEK_CASE("the hook ends Run before an instruction", m.SetBoundaryHook(true);
                     m.actions.push_back({"h1002", [](auto& machine) { machine.hookAnswer = false; }});),
            VEK_CASE("a port write clears Running",
                     m.actions.push_back({"o0011", [](auto& machine) { machine.Running = 0; }});),
            VEK_CASE("a port write asks for a return",
                     m.actions.push_back({"o0010", [](auto& machine) { machine.RequestReturn(); }});),
            VEK_CASE("a return request taken back at once costs nothing", m
                                                                              .actions.push_back(
                                                                                  {"o0010",
                                                                                   [](auto& machine) {
                                                                                       machine
                                                                                           .RequestReturn();
                                                                                       machine
                                                                                           .TakeReturnRequest();
                                                                                   }});),
            VEK_CASE("a non-maskable request from a port write", m.Load(0x0066, {0x3C, 0x76});
                     m.actions.push_back({"w0068", [](auto& machine) { machine.RequestStop(); }});
                     m.actions.push_back(
                         {"o0010", [](auto& machine) { machine.IntRequest.Raise(z80::INT_NMI); }});),
            VEK_CASE(
                "breakpoints set from a port write, the test switched off at one", m.set.set(0x1006);
                m.actions.push_back(
                    {"o0010", [](auto& machine) { machine.SetBreakpointTest(&machine.set); }});
                m.actions.push_back({"b1006", [](auto& machine) { machine.SetBreakpointTest(nullptr); }});),
            VEK_CASE(
                "the trace sink attached from a port write and detached again",
                m.actions.push_back({"o0010", [](auto& machine) { machine.SetTraceSink(&machine.sink); }});
                m.actions.push_back({"o0011", [](auto& machine) { machine.SetTraceSink(nullptr); }});),
            VEK_CASE(
                "the trace sink detaches itself when told an address",
                m.actions.push_back({"o0010", [](auto& machine) { machine.SetTraceSink(&machine.sink); }});
                m.actions.push_back({"t1007", [](auto& machine) { machine.SetTraceSink(nullptr); }});),
            VEK_CASE("the hook in the HALT wait", m.SetBoundaryHook(true);),
        };
    for (const CCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CEnd quiet = RunCase<true>(c.quiet);
        const CEnd plain = RunCase<false>(c.plain);
        EXPECT_EQ(quiet, plain);
        // Where the run came to the HALT, every INC ran once.
        if (quiet.pc == 0x100B)
        {
            EXPECT_EQ(quiet.a, 7);
        }
    }
}

// A return request raised from another thread at any moment ends Run at an instruction boundary; taken back
// and raised again over and over (as a ticker does), it never goes unseen and never stalls the loop.
TEST(LoopDetour, ReturnRequestsFromAnotherThreadAreNeverLost)
{
    CQuietMachine<true> m;
    m.PC = 0x0000;
    m.Load(0x0000, {0x3C, 0xC3, 0x00, 0x00}); // INC A; JP 0
    std::atomic<bool> done{false};
    std::atomic<int> raised{0};
    std::thread ticker([&] {
        while (!done.load())
        {
            m.RequestReturn();
            raised.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    int returns = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (returns < 2000 && std::chrono::steady_clock::now() < deadline)
    {
        // Run returns only for a request: the loop never ends on its own.
        m.Run();
        m.TakeReturnRequest();
        ++returns;
        // Between two instructions: A counts the INCs, and PC is at one of the two.
        ASSERT_TRUE(m.PC == 0x0000 || m.PC == 0x0001) << m.PC;
        const uint32_t incs = (m.R + 1) / 2;
        ASSERT_EQ(m.A, static_cast<uint8_t>(incs));
    }
    done = true;
    ticker.join();
    EXPECT_EQ(returns, 2000);
}

} // namespace
