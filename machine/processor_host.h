// The host of the trainer's processor: its thread, parking it at an instruction boundary, the users of its
// boundary hook (the pacer, then the debugger) in one ordered list, and the instruction history.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>

#include "machine/debug_control.h"
#include "machine/instruction_history.h"
#include "machine/pacer.h"
#include "machine/processor_wait.h"
#include "machine/trainer_machine.h"
#include "platform/thread.h"

// What the processor thread tells its owner. Both run in the processor thread: post, do not act.
class CProcessorEvents
{
public:
    // The debugger has stopped the processor (a breakpoint, the end of a step, a pause, an invalid opcode);
    // once per stop.
    virtual void OnProcessorStopped() = 0;
    // A write to the trace file failed; the file is no longer fed.
    virtual void OnTraceFailed() = 0;

protected:
    ~CProcessorEvents() = default;
};

// Runs a CTrainerMachine in a processor thread of its own.
//
// The processor thread calls Run without end; between two runs it holds a paused processor and waits for
// the pacer's next slice. The window thread changes the machine, the pacer and the debugger only through
// WithProcessorParked, which brings the processor to an instruction boundary first and, once the change is
// made, switches the boundary hook on exactly while one of its users needs it. The users see every boundary
// in a fixed order: the pacer (which counts the time spent), then the debugger; the first that stops the
// processor ends the run there. The instruction history needs no hook: it looks at the machine between two
// runs, and its ticker makes the processor return often enough while it records.
//
// The counts of T-states, instructions and HALT passes are the machine's own (CTrainerMachine::RunCounts),
// folded after every run and at every parking: the debugger, the pacer and the clock all read that one.
//
// Threads: every operation but the events belongs to the owning (window) thread; the stop state of the
// debugger (Debug().IsPaused() and the rest) may be read from any thread.
class CProcessorHost : private CBoundaryUser, private CProcessorOwnership
{
public:
    // What a change made with the processor parked may touch.
    class CParked
    {
    public:
        CTrainerMachine& Machine() { return m_host.m_machine; }
        CDebugControl& Debug() { return m_host.m_debug; }
        CPacer& Pacer() { return m_host.m_pacer; }
        CInstructionHistory& History() { return m_host.m_history; }

    private:
        friend class CProcessorHost;
        explicit CParked(CProcessorHost& host) : m_host(host) {}
        CProcessorHost& m_host;
    };

    explicit CProcessorHost(CTrainerMachine& machine);
    // Ends the processor thread first.
    ~CProcessorHost();
    CProcessorHost(const CProcessorHost&) = delete;
    CProcessorHost& operator=(const CProcessorHost&) = delete;

    void SetEvents(CProcessorEvents* events) { m_pEvents = events; }

    // Creates the processor thread suspended, at below-normal priority where the system allows it; false
    // when the system refuses the thread. The pacer starts afresh and the counts from zero. The thread runs
    // from the first ResetProcessor on.
    bool Start();
    // Ends Run at the next instruction boundary (also out of a HALT wait or a pause), waits for the thread
    // to end, and ends a pause and the trace file. Nothing while no thread exists.
    void Stop();
    // The thread exists: between Start and Stop.
    bool IsRunning() const { return m_bRunning.load(std::memory_order_acquire); }
    // The processor thread, for a look at its priority; nullptr while none exists.
    const CThread* Thread() const { return m_hThread.get(); }

    // The machine's Reset with the processor parked (the panel's controller, the processor, the counts), the
    // debugger told; lets a thread that never ran start. Nothing while no thread exists.
    void ResetProcessor();

    // Brings the processor to an instruction boundary (parks its thread; with no thread there is nothing to
    // park) while `change` runs with the parked machine, then keeps the boundary hook in step with what its
    // users need and lets the processor go on. Returns what `change` returns. Window thread.
    template <class Change> decltype(auto) WithProcessorParked(Change&& change)
    {
        CParkedScope scope(*this);
        CParked parked(*this);
        return std::forward<Change>(change)(parked);
    }

    // Reading, any time: the debugger's stop state and settings, the pacer's frequency. Changing them goes
    // through WithProcessorParked.
    const CDebugControl& Debug() const { return m_debug; }
    const CPacer& Pacer() const { return m_pacer; }
    const CInstructionHistory& History() const { return m_history; }

    // The T-states run so far (ElapsedTStates), read with the processor parked; 0 while no thread exists.
    uint32_t SampleTStates();
    // The same, and whether the processor stands in a HALT wait.
    struct CSample
    {
        uint32_t tStates = 0;
        bool halted = false;
    };
    CSample SampleProcessor();

    // Whether the calling thread is the one that created the host: the window thread, which alone starts,
    // stops, resets and parks the processor.
    bool IsOwnerThread() const { return std::this_thread::get_id() == m_ownerThreadId; }

private:
    // Parks the processor for the scope's life; with the hook brought in step at its end.
    class CParkedScope
    {
    public:
        explicit CParkedScope(CProcessorHost& host);
        ~CParkedScope();
        CParkedScope(const CParkedScope&) = delete;
        CParkedScope& operator=(const CParkedScope&) = delete;

    private:
        CProcessorHost& m_host;
    };

    static uint32_t ProcessorThread(void* parameter);
    // Processor thread, before each Run: folds the counts, notices an invalid opcode and a failed trace,
    // holds a paused processor, then waits for the pacer's slice. False when an interrupt ended a wait: the
    // thread then comes to its checkpoint and asks again.
    bool WaitToRun();
    bool WaitWhileDebugPaused();
    void AnnounceStop();
    static void InterruptProcessor(void* parameter);
    static void ProceedProcessor(void* parameter);
    // The users' need of the hook, brought into the machine. Only while parked, absent or on the processor
    // thread.
    void UpdateBoundaryHook();

    // CBoundaryUser: the users in their order. While only the debugger's breakpoints need a look, the
    // processor tests them itself and calls the debugger at one.
    bool NeedsBoundaryHook() const override;
    bool OnBoundary(bool halted) override;
    const CBreakpointSet* BreakpointsToTest() const override { return m_debug.BreakpointsToTest(); }
    bool OnBreakpoint() override { return m_debug.OnBreakpoint(); }
    // CProcessorOwnership.
    bool MayTouchProcessor() const override;

    CTrainerMachine& m_machine;
    const std::thread::id m_ownerThreadId = std::this_thread::get_id();
    CProcessorEvents* m_pEvents = nullptr;
    std::unique_ptr<CThread> m_hThread;
    std::atomic<bool> m_bRunning{false};
    std::atomic<int> m_nParked{0};
    std::atomic<std::thread::id> m_processorThreadId{};

    // Every wait of the processor thread between two runs sleeps on this; the thread facility's interrupt
    // hook ends it, so Suspend, Reset and power-off never wait behind a sleeping processor.
    CProcessorWait m_processorWait;
    // The pacer as a boundary user: it is given the T-states spent since the boundary before.
    class CPacingUser : public CBoundaryUser
    {
    public:
        CPacingUser(CPacer& pacer, const CTrainerMachine& machine) : m_pacer(pacer), m_machine(machine) {}
        bool NeedsBoundaryHook() const override { return m_pacer.IsPaced(); }
        bool OnBoundary(bool halted) override;
        // What ran before now is not the pacer's to spend.
        void CountFromNow() { m_nSeenTStates = m_machine.ElapsedTStates(); }

    private:
        CPacer& m_pacer;
        const CTrainerMachine& m_machine;
        uint32_t m_nSeenTStates = 0; // ElapsedTStates at the last boundary the pacer saw
    };

    CPacer m_pacer;
    CPacingUser m_pacingUser{m_pacer, m_machine};
    CDebugControl m_debug;
    CInstructionHistory m_history{m_machine};
    // The boundary users, in the order they see each boundary: a boundary that the pacer ends is asked
    // again, of all of them, when the next slice begins.
    const std::array<CBoundaryUser*, 2> m_users{&m_pacingUser, &m_debug};
    uint32_t m_nAnnouncedStops = 0; // processor thread
};

// Debug builds check that the owner's operations come from the owner's thread; release builds check nothing.
#ifdef NDEBUG
#define VEK_ASSERT_WINDOW_THREAD(host) ((void)0)
#else
#include <cassert>
#define VEK_ASSERT_WINDOW_THREAD(host)                                                                       \
    assert((host).IsOwnerThread() && "only the thread that owns the processor host")
#endif
