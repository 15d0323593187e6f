// The processor thread of the trainer, its parking and the users of the boundary hook.
#include "machine/processor_host.h"

#include <algorithm>

CProcessorHost::CProcessorHost(CTrainerMachine& machine)
    : m_machine(machine), m_debug(machine, machine.HaltPassCounter())
{
    m_machine.SetOwnership(this);
    m_machine.SetBoundaryUser(this);
}

CProcessorHost::~CProcessorHost()
{
    Stop();
    m_machine.SetBoundaryUser(nullptr);
    m_machine.SetOwnership(nullptr);
}

bool CProcessorHost::Start()
{
    VEK_ASSERT_WINDOW_THREAD(*this);
    if (m_hThread)
        return true;
    std::unique_ptr<CThread> thread =
        CThread::CreateSuspended(&ProcessorThread, this, {&InterruptProcessor, &ProceedProcessor});
    if (!thread)
        return false;
    // A system that refuses the lower priority leaves the thread at normal priority, which only costs
    // the window some responsiveness.
    thread->SetPriority(CThread::Priority::BelowNormal);
    m_pacer.Start();
    m_machine.RestartRunCounts();
    UpdateBoundaryHook();
    m_hThread = std::move(thread);
    m_bRunning.store(true, std::memory_order_release);
    return true;
}

void CProcessorHost::Stop()
{
    VEK_ASSERT_WINDOW_THREAD(*this);
    if (!m_hThread)
        return;
    // Ends Run at the next instruction boundary (also out of a HALT wait, or before a thread that never
    // ran starts) and waits for the thread to be gone.
    m_hThread->RequestEnd();
    m_hThread->Wait();
    m_hThread.reset();
    m_bRunning.store(false, std::memory_order_release);
    m_machine.ClearStop();
    m_machine.CountRun();
    m_debug.OnPowerOff();
    m_debug.StopTrace();
    m_history.Clear();
    UpdateBoundaryHook();
}

void CProcessorHost::ResetProcessor()
{
    VEK_ASSERT_WINDOW_THREAD(*this);
    if (!m_hThread)
        return;
    // Suspend returns with the processor parked between two instructions, never inside a device
    // operation, so the panel's lock is free and no instruction overwrites the new registers.
    m_hThread->Suspend();
    m_nParked.fetch_add(1, std::memory_order_acq_rel);
    m_machine.ResetMachine();
    m_debug.OnReset();
    m_history.Clear();
    UpdateBoundaryHook();
    m_nParked.fetch_sub(1, std::memory_order_acq_rel);
    // The thread that power-on created has not run yet: the first Reset lets it go.
    while (m_hThread->Resume() > 0)
    {
    }
}

uint32_t CProcessorHost::SampleTStates()
{
    if (!m_hThread)
        return 0;
    return WithProcessorParked([](CParked& parked) { return parked.Machine().ElapsedTStates(); });
}

CProcessorHost::CSample CProcessorHost::SampleProcessor()
{
    if (!m_hThread)
        return {};
    return WithProcessorParked([](CParked& parked) {
        return CSample{parked.Machine().ElapsedTStates(), parked.Machine().InHaltWait()};
    });
}

CProcessorHost::CParkedScope::CParkedScope(CProcessorHost& host) : m_host(host)
{
    VEK_ASSERT_WINDOW_THREAD(m_host);
    // Suspend returns with the processor between two instructions (out of a pause's wait as well), so
    // nothing the change touches is in use; after Resume it comes back to the same boundary and asks the
    // users again.
    if (m_host.m_hThread)
        m_host.m_hThread->Suspend();
    m_host.m_nParked.fetch_add(1, std::memory_order_acq_rel);
    // The processor has left its run: the history takes in what ran since it last looked, before the change
    // sees it (a command right after a stop may come before the thread's own look after the run).
    if (m_host.m_hThread)
        m_host.m_history.AfterRun();
}

CProcessorHost::CParkedScope::~CParkedScope()
{
    // The history's runs from the past are not the pacer's to spend.
    if (m_host.m_history.TakeReplayed())
        m_host.m_pacingUser.CountFromNow();
    m_host.UpdateBoundaryHook();
    m_host.m_nParked.fetch_sub(1, std::memory_order_acq_rel);
    if (m_host.m_hThread)
        m_host.m_hThread->Resume();
}

uint32_t CProcessorHost::ProcessorThread(void* parameter)
{
    auto* host = static_cast<CProcessorHost*>(parameter);
    if (!host)
        return 0;
    host->m_processorThreadId.store(std::this_thread::get_id(), std::memory_order_release);
    // Run returns after an invalid opcode, whenever the thread is asked to stop and whenever a user of the
    // boundary hook ends it; the checkpoint parks a suspended thread and ends the loop at power off.
    while (CThread::Checkpoint())
        if (host->WaitToRun())
        {
            host->m_history.BeforeRun();
            host->m_machine.Run();
        }
    host->m_processorThreadId.store(std::thread::id(), std::memory_order_release);
    return 0;
}

bool CProcessorHost::WaitToRun()
{
    return WaitWhileDebugPaused() && m_pacer.WaitForSlice(m_processorWait);
}

bool CProcessorHost::WaitWhileDebugPaused()
{
    // Run returns at least at every sample of the clock and every snapshot, far more often than the
    // processor's counters wrap.
    m_machine.CountRun();
    m_debug.OnRunReturned();
    // An invalid opcode left Running clear; its StopCode stays for whoever looks (the debugger has taken it
    // when it stops on one), and the processor runs on at its speed.
    if (!m_machine.Running)
        m_machine.Running = 1;
    m_history.AfterRun();
    if (m_debug.TakeTraceFailure() && m_pEvents)
        m_pEvents->OnTraceFailed();
    if (!m_debug.IsPaused())
        return true;
    AnnounceStop();
    // The stop may have come from the processor itself (an invalid opcode): the hook keeps it paused.
    UpdateBoundaryHook();
    // Only the thread facility's interrupt ends this wait for good: for a command, a Reset, a snapshot or
    // the power going off. An early return comes back here through the checkpoint.
    m_processorWait.Wait();
    return false;
}

void CProcessorHost::AnnounceStop()
{
    const uint32_t stops = m_debug.GetStopCount();
    if (stops == m_nAnnouncedStops)
        return;
    m_nAnnouncedStops = stops;
    if (m_pEvents)
        m_pEvents->OnProcessorStopped();
}

// Both hooks run under the thread facility's lock: they only touch atomics.
void CProcessorHost::InterruptProcessor(void* parameter)
{
    auto* host = static_cast<CProcessorHost*>(parameter);
    host->m_machine.RequestStop();
    host->m_processorWait.Interrupt();
}

void CProcessorHost::ProceedProcessor(void* parameter)
{
    auto* host = static_cast<CProcessorHost*>(parameter);
    host->m_processorWait.Proceed();
    host->m_machine.ClearStop();
}

void CProcessorHost::UpdateBoundaryHook()
{
    // While the hook is on every user sees every boundary, the pacer counting all time since the one
    // before; what ran while it was off is not the pacer's to spend.
    if (!m_machine.BoundaryHookOn())
        m_pacingUser.CountFromNow();
    m_machine.UpdateBoundaryHook();
}

bool CProcessorHost::NeedsBoundaryHook() const
{
    // The debugger's breakpoints alone need no hook: the processor tests them itself (BreakpointsToTest).
    return m_pacingUser.NeedsBoundaryHook() || m_debug.NeedsEveryBoundary();
}

bool CProcessorHost::OnBoundary(bool halted)
{
    for (CBoundaryUser* user : m_users)
        if (!user->OnBoundary(halted))
            return false;
    return true;
}

bool CProcessorHost::CPacingUser::OnBoundary(bool)
{
    // Every T-state since the last boundary, HALT wait passes included.
    const uint32_t elapsed = m_machine.ElapsedTStates();
    const uint32_t spent = elapsed - m_nSeenTStates;
    m_nSeenTStates = elapsed;
    return m_pacer.Spend(spent);
}

bool CProcessorHost::MayTouchProcessor() const
{
    return !m_bRunning.load(std::memory_order_acquire) || m_nParked.load(std::memory_order_acquire) > 0 ||
           m_processorThreadId.load(std::memory_order_acquire) == std::this_thread::get_id();
}
