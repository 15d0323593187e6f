// The trainer's debugger: pause and steps on the processor thread, breakpoints, register and memory edits,
// the trace file and the snapshot a debugger window shows.
#include <stdexcept>

#include "machine/trainer_commands.h"
#include "machine/trainer_doc.h"
#include "platform/error_report.h"
#include "platform/view.h"
#include "platform/window.h"

template <class Change> void CVekTrainerDoc::WithProcessorParked(Change change)
{
    // Suspend returns with the processor between two instructions (out of a pause's wait as well), so
    // nothing the change touches is in use; after Resume it comes back to the same boundary and asks the
    // debugger again.
    if (m_hThread)
        m_hThread->Suspend();
    change();
    UpdateBoundaryHook();
    if (m_hThread)
        m_hThread->Resume();
}

bool CVekTrainerDoc::WaitWhileDebugPaused()
{
    // Run returns at least at every sample of the clock and every snapshot, far more often than the
    // processor's counters wrap.
    CountRun();
    m_debug.OnRunReturned();
    if (m_debug.TakeTraceFailure())
        PostToMainWindow(ID_DEBUG_TRACE_FAILED);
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

void CVekTrainerDoc::AnnounceStop()
{
    const uint32_t stops = m_debug.GetStopCount();
    if (stops == m_nAnnouncedStops)
        return;
    m_nAnnouncedStops = stops;
    PostToMainWindow(ID_DEBUG_STOPPED);
}

void CVekTrainerDoc::PostToMainWindow(int command)
{
    CWnd* wnd = m_pMainWnd ? m_pMainWnd : PanelWnd();
    if (wnd)
        wnd->PostCommand(command);
}

void CVekTrainerDoc::DebugPause()
{
    if (!m_hThread)
        return;
    // The processor announces this stop as well when it finds itself paused at its boundary.
    WithProcessorParked([this] { m_debug.Pause(); });
}

void CVekTrainerDoc::DebugContinue()
{
    if (m_hThread)
        WithProcessorParked([this] { m_debug.Continue(); });
}

void CVekTrainerDoc::DebugStep()
{
    if (m_hThread && m_debug.IsPaused())
        WithProcessorParked([this] { m_debug.Step(); });
}

void CVekTrainerDoc::DebugStepOver()
{
    if (m_hThread && m_debug.IsPaused())
        WithProcessorParked([this] { m_debug.StepOver(); });
}

void CVekTrainerDoc::DebugStepOut()
{
    if (m_hThread && m_debug.IsPaused())
        WithProcessorParked([this] { m_debug.StepOut(); });
}

void CVekTrainerDoc::OnDebugPause()
{
    if (m_debug.IsPaused())
        DebugContinue();
    else
        DebugPause();
}

void CVekTrainerDoc::OnUpdateDebugPause(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_hThread != nullptr);
    pCmdUI->SetText(m_debug.IsPaused() ? "&Fortsetzen\tF5" : "&Anhalten\tF5");
}

void CVekTrainerDoc::OnUpdateDebugStep(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_hThread != nullptr && m_debug.IsPaused());
}

bool CVekTrainerDoc::ToggleBreakpoint(uint16_t address)
{
    bool on = false;
    WithProcessorParked([&] { on = m_debug.ToggleBreakpoint(address); });
    return on;
}

void CVekTrainerDoc::SetBreakpoint(uint16_t address, bool on)
{
    WithProcessorParked([&] { m_debug.SetBreakpoint(address, on); });
}

std::vector<uint16_t> CVekTrainerDoc::GetBreakpoints()
{
    // Only the window thread changes them, so it reads them without the processor's help.
    return m_debug.Breakpoints();
}

void CVekTrainerDoc::SetStopOnInvalid(bool on)
{
    WithProcessorParked([&] { m_debug.SetStopOnInvalid(on); });
}

void CVekTrainerDoc::StartTrace(const std::string& path)
{
    std::string failure;
    WithProcessorParked([&] {
        try
        {
            m_debug.StartTrace(path);
        }
        catch (const std::exception& error)
        {
            failure = error.what();
        }
    });
    if (!failure.empty())
        throw CCommandFailure("Die Trace-Datei kann nicht angelegt werden: " + failure);
    m_strTracePath = path;
}

std::string CVekTrainerDoc::EndFailedTrace()
{
    std::string reason;
    WithProcessorParked([&] {
        reason = m_debug.TraceFailureText();
        m_debug.StopTrace();
    });
    return reason;
}

bool CVekTrainerDoc::StopTrace()
{
    bool good = true;
    WithProcessorParked([&] { good = m_debug.StopTrace(); });
    return good;
}

void CVekTrainerDoc::TakeDebugSnapshot(CDebugSnapshot& snapshot)
{
    WithProcessorParked([&] {
        snapshot.powered = m_hThread != nullptr;
        snapshot.paused = m_debug.IsPaused();
        snapshot.reason = m_debug.GetStopReason();
        snapshot.stops = m_debug.GetStopCount();
        for (int i = 0; i < DEBUG_REGISTER_COUNT; ++i)
            snapshot.registers[i] = GetDebugRegister(*this, static_cast<DebugRegister>(i));
        snapshot.flags = static_cast<uint8_t>(F);
        CountRun();
        snapshot.tStates = m_runCounts.TStates();
        snapshot.instructions = m_runCounts.Instructions();
        snapshot.memory = m_memory;
    });
}

bool CVekTrainerDoc::SetDebugRegister(DebugRegister reg, unsigned value)
{
    if (m_hThread && !m_debug.IsPaused())
        return false;
    bool done = false;
    WithProcessorParked([&] {
        CountRun();
        done = ::SetDebugRegister(*this, reg, value);
        m_runCounts.RebaseR(R);
        m_debug.OnRegistersChanged();
    });
    return done;
}

bool CVekTrainerDoc::SetDebugMemory(uint16_t address, uint8_t value)
{
    if ((m_hThread && !m_debug.IsPaused()) || address < RAM_START || address > RAM_END)
        return false;
    WithProcessorParked([&] { m_memory[address] = value; });
    return true;
}
