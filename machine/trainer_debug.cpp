// The trainer's debugger: pause and steps on the processor thread, breakpoints, register and memory edits,
// the trace file and the snapshot a debugger window shows.
#include <stdexcept>

#include "machine/trainer_commands.h"
#include "machine/trainer_doc.h"
#include "platform/error_report.h"
#include "platform/view.h"
#include "platform/window.h"

using CParked = CProcessorHost::CParked;

// Turns debugger commands into work on the processor's debug control, its instruction history and
// the machine. Nearly every method checks power and pause first, then does its work in a callback
// that runs while the processor thread is parked, so no instruction runs in the middle of a
// change. While paused, the history may stand in the past: moves through it end with StandAt,
// which gives the debug control the reason for the new stop, whereas Continue and the live steps
// let the processor run new instructions.
void CVekTrainerDoc::DebugPause()
{
    if (!IsPowerOn())
        return;
    // The processor announces this stop as well when it finds itself paused at its boundary.
    m_host.WithProcessorParked([](CParked& parked) { parked.Debug().Pause(); });
}

void CVekTrainerDoc::DebugContinue()
{
    if (!IsPowerOn())
        return;
    m_host.WithProcessorParked([](CParked& parked) {
        // From the past, the recorded instructions first, up to a breakpoint.
        CInstructionHistory& history = parked.History();
        // Only power was checked before, so the pause is tested here. A replay that meets a
        // breakpoint ends the command; in every other case control falls through to Continue and
        // the processor goes on live.
        if (parked.Debug().IsPaused() && history.InPast() &&
            history.ForwardToBreakpoint(parked.Debug().BreakpointSet()))
        {
            parked.Debug().StandAt(DebugStop::Breakpoint);
            return;
        }
        parked.Debug().Continue();
    });
}

void CVekTrainerDoc::DebugStep()
{
    if (!IsPowerOn() || !IsDebugPaused())
        return;
    m_host.WithProcessorParked([](CParked& parked) {
        // In the past the step is the recorded one; where the devices have changed since, a new one.
        if (parked.History().InPast() && parked.History().StepForward())
            parked.Debug().StandAt(DebugStop::Step);
        else
            parked.Debug().Step();
    });
}

// Goes straight to the debug control: unlike DebugStep, neither this nor DebugStepOut has a branch
// for recorded instructions.
void CVekTrainerDoc::DebugStepOver()
{
    if (IsPowerOn() && IsDebugPaused())
        m_host.WithProcessorParked([](CParked& parked) { parked.Debug().StepOver(); });
}

void CVekTrainerDoc::DebugStepOut()
{
    if (IsPowerOn() && IsDebugPaused())
        m_host.WithProcessorParked([](CParked& parked) { parked.Debug().StepOut(); });
}

// One command serves both directions, so the state at the moment of the call decides which it is.
void CVekTrainerDoc::OnDebugPause()
{
    if (IsDebugPaused())
        DebugContinue();
    else
        DebugPause();
}

void CVekTrainerDoc::OnUpdateDebugPause(CCmdUI* pCmdUI)
{
    // The item's text follows the check: the application's menu table has one for each state.
    pCmdUI->Enable(IsPowerOn());
    pCmdUI->SetCheck(IsDebugPaused() ? 1 : 0);
}

void CVekTrainerDoc::OnUpdateDebugStep(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsPowerOn() && IsDebugPaused());
}

// Stricter than OnUpdateDebugStep: the item is also disabled while the history stands in the past.
void CVekTrainerDoc::OnUpdateDebugStepLive(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsPowerOn() && IsDebugPaused() && !IsInHistoryPast());
}

// Position 0 is the start of the history, with nothing before it to go back to.
void CVekTrainerDoc::OnUpdateDebugStepBack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsPowerOn() && IsDebugPaused() && GetHistoryPosition() > 0);
}

void CVekTrainerDoc::SetHistoryRecording(bool on)
{
    m_host.WithProcessorParked([on](CParked& parked) { parked.History().SetRecording(on); });
}

void CVekTrainerDoc::DebugStepBack()
{
    if (!IsPowerOn() || !IsDebugPaused())
        return;
    m_host.WithProcessorParked([](CParked& parked) {
        // When there is no step to take back, StandAt is left out and the last stop and its reason
        // stay as they were.
        if (parked.History().StepBack())
            parked.Debug().StandAt(DebugStop::StepBack);
    });
}

void CVekTrainerDoc::DebugBackToBreakpoint()
{
    if (!IsPowerOn() || !IsDebugPaused())
        return;
    m_host.WithProcessorParked([](CParked& parked) {
        // Already at the start nothing can move, so no new stop is announced.
        if (parked.History().Position() == 0)
            return;
        // BackToBreakpoint moves the history first; its result then picks the reason, a breakpoint
        // met or the start reached without one.
        parked.Debug().StandAt(parked.History().BackToBreakpoint(parked.Debug().BreakpointSet())
                                   ? DebugStop::Breakpoint
                                   : DebugStop::HistoryStart);
    });
}

void CVekTrainerDoc::DebugMoveInHistory(std::size_t position)
{
    if (!IsPowerOn() || !IsDebugPaused())
        return;
    m_host.WithProcessorParked([position](CParked& parked) {
        CInstructionHistory& history = parked.History();
        if (position == history.Position())
            return;
        // The direction must be taken before MoveTo, which changes the position it is compared
        // with.
        const bool back = position < history.Position();
        history.MoveTo(position);
        // The start wins over the direction. Moving from 120 to 40 reports StepBack, from 40 to
        // 120 Step, and from 120 to 0 HistoryStart.
        parked.Debug().StandAt(history.Position() == 0 ? DebugStop::HistoryStart
                               : back                  ? DebugStop::StepBack
                                                       : DebugStop::Step);
    });
}

// Needs neither power nor a pause, so breakpoints can be changed before switching on and while a
// program runs.
bool CVekTrainerDoc::ToggleBreakpoint(uint16_t address)
{
    return m_host.WithProcessorParked(
        [address](CParked& parked) { return parked.Debug().ToggleBreakpoint(address); });
}

void CVekTrainerDoc::SetBreakpoint(uint16_t address, bool on)
{
    m_host.WithProcessorParked([&](CParked& parked) { parked.Debug().SetBreakpoint(address, on); });
}

std::vector<uint16_t> CVekTrainerDoc::GetBreakpoints()
{
    // Only the window thread changes them, so it reads them without the processor's help.
    return m_host.Debug().Breakpoints();
}

void CVekTrainerDoc::SetStopOnInvalid(bool on)
{
    m_host.WithProcessorParked([on](CParked& parked) { parked.Debug().SetStopOnInvalid(on); });
}

void CVekTrainerDoc::StartTrace(const std::string& path)
{
    std::string failure;
    m_host.WithProcessorParked([&](CParked& parked) {
        // The exception is caught inside the callback and carried out as text; the command's
        // failure is thrown only after the parked section has ended.
        try
        {
            parked.Debug().StartTrace(path, m_pTraceSymbols);
        }
        catch (const std::exception& error)
        {
            failure = error.what();
        }
    });
    if (!failure.empty())
        throw CCommandFailure("Die Trace-Datei kann nicht angelegt werden: " + failure);
    // Reached only on success, so a failed start leaves the previous path in place.
    m_strTracePath = path;
}

std::string CVekTrainerDoc::EndFailedTrace()
{
    return m_host.WithProcessorParked([](CParked& parked) {
        // The reason is copied before StopTrace ends the trace it belongs to.
        std::string reason = parked.Debug().TraceFailureText();
        parked.Debug().StopTrace();
        return reason;
    });
}

bool CVekTrainerDoc::StopTrace()
{
    return m_host.WithProcessorParked([](CParked& parked) { return parked.Debug().StopTrace(); });
}

void CVekTrainerDoc::TakeDebugSnapshot(CDebugSnapshot& snapshot)
{
    // Everything is gathered in one parked section, so registers, flags, counters and memory all
    // belong to the same instant.
    m_host.WithProcessorParked([&](CParked& parked) {
        CTrainerMachine& machine = parked.Machine();
        const CDebugControl& debug = parked.Debug();
        snapshot.powered = IsPowerOn();
        snapshot.paused = debug.IsPaused();
        snapshot.reason = debug.GetStopReason();
        snapshot.stops = debug.GetStopCount();
        for (int i = 0; i < DEBUG_REGISTER_COUNT; ++i)
            snapshot.registers[i] = GetDebugRegister(machine, static_cast<DebugRegister>(i));
        snapshot.flags = static_cast<uint8_t>(machine.F);
        machine.CountRun();
        snapshot.tStates = machine.RunCounts().TStates();
        snapshot.instructions = machine.InstructionsRun();
        snapshot.halted = machine.InHaltWait();
        snapshot.memory = machine.Memory();
    });
}

bool CVekTrainerDoc::SetDebugRegister(DebugRegister reg, unsigned value)
{
    // With the power off an edit is allowed; with it on, only during a pause.
    if (IsPowerOn() && !IsDebugPaused())
        return false;
    return m_host.WithProcessorParked([&](CParked& parked) {
        // The leading :: is needed, as the member of the same name hides the free function that
        // does the work.
        const bool done = ::SetDebugRegister(parked.Machine(), reg, value);
        parked.Debug().OnRegistersChanged();
        // Only an edit that took place is noted in the history; a refused one leaves it alone.
        if (done)
            parked.History().NoteChange();
        return done;
    });
}

bool CVekTrainerDoc::SetDebugMemory(uint16_t address, uint8_t value)
{
    // Only RAM can be edited, both end addresses included; an address outside it is refused before
    // the processor is parked.
    if ((IsPowerOn() && !IsDebugPaused()) || address < RAM_START || address > RAM_END)
        return false;
    m_host.WithProcessorParked([&](CParked& parked) {
        parked.Machine().StoreMemory(address, value);
        parked.History().NoteChange();
    });
    return true;
}
