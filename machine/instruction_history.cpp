// The instruction history: checkpoints and port reads while recording, runs from a checkpoint to step back
// and forward again.
#include "machine/instruction_history.h"

#include <algorithm>
#include <utility>

namespace
{

std::size_t PowerOfTwo(std::size_t n)
{
    std::size_t power = 1;
    while (power < n)
        power <<= 1;
    return power;
}

// The controller's ports, whose reads the keys pressed between two of them change.
bool IsKeypadPort(uint8_t port)
{
    return (port & ~2) == CTrainerMachine::PORT_KEYPAD_DATA ||
           (port & ~2) == CTrainerMachine::PORT_KEYPAD_CONTROL;
}

bool IsKeypadData(uint8_t port)
{
    return (port & ~2) == CTrainerMachine::PORT_KEYPAD_DATA;
}

} // namespace

CInstructionHistory::CInstructionHistory(CTrainerMachine& machine, uint64_t capacity,
                                         std::size_t inputCapacity, uint64_t spacing,
                                         std::chrono::microseconds tick)
    : m_machine(machine), m_nCapacity(std::max<uint64_t>(capacity, 1)),
      m_nInputCapacity(PowerOfTwo(std::max<std::size_t>(inputCapacity, 2))),
      m_nSpacing(std::max<uint64_t>(spacing, 1)), m_tick(tick)
{
}

CInstructionHistory::~CInstructionHistory()
{
    StopTicker();
    if (m_bRecording)
        m_machine.SetRecorder(nullptr);
}

void CInstructionHistory::SetRecording(bool on)
{
    if (on == m_bRecording)
        return;
    m_bRecording = on;
    if (on)
    {
        // The whole journal at once: a read then only stores.
        m_inputs.assign(m_nInputCapacity, 0);
        m_machine.SetRecorder(this);
        Clear();
        StartTicker();
    }
    else
    {
        StopTicker();
        m_machine.SetRecorder(nullptr);
        Clear();
        std::vector<uint16_t>().swap(m_inputs);
    }
}

void CInstructionHistory::Clear()
{
    m_checkpoints.clear();
    m_panelNotes.clear();
    m_nInputBegin = 0;
    m_nInputEnd = 0;
    m_bOverflow = false;
    m_present = CCheckpoint{};
    m_nPresent = Now();
    m_nCurrent = m_nPresent;
    if (m_bRecording)
        AddCheckpoint();
    Publish();
}

uint64_t CInstructionHistory::Now()
{
    m_machine.CountRun();
    return m_machine.InstructionsRun();
}

// Recording --------------------------------------------------------------------------------------------------

void CInstructionHistory::BeforeRun()
{
    m_machine.TakeReturnRequest();
    if (InPast())
        DropFuture();
}

void CInstructionHistory::AfterRun()
{
    // The window thread may have moved the history while the processor was parked: nothing ran since.
    if (!m_bRecording || InPast())
        return;
    if (m_bOverflow)
    {
        // More reads since the last checkpoint than the journal holds: nothing before here can be reached.
        Clear();
        return;
    }
    m_nPresent = Now();
    m_nCurrent = m_nPresent;
    if (m_checkpoints.empty() || m_nPresent - m_checkpoints.back().index >= m_nSpacing)
        AddCheckpoint();
    Publish();
}

// The common read: the value noted behind the others, with no call but the devices'.
inline uint8_t CInstructionHistory::RecordInput(uint8_t port)
{
    if (m_nInputEnd - m_nInputBegin >= m_nInputCapacity) [[unlikely]]
        if (!MakeRoom(0))
            return m_machine.DeviceInput(port);
    if (IsKeypadPort(port)) [[unlikely]]
        if (const CTrainerPanel* panel = m_machine.GetPanel())
            return RecordKeypadInput(port, *panel);
    const uint8_t value = m_machine.DeviceInput(port);
    InputAt(m_nInputEnd++) = static_cast<uint16_t>(port << 8 | value);
    return value;
}

uint8_t CInstructionHistory::Input(uint8_t port)
{
    return m_bReplaying ? ReplayInput(port) : RecordInput(port);
}

bool CInstructionHistory::Output(uint8_t port, uint8_t)
{
    // Run again from the past, the serial line sends nothing twice; the panel takes its outputs again.
    return !(m_bReplaying && port == CTrainerMachine::PORT_SERIAL_DATA);
}

bool CInstructionHistory::MakeRoom(std::size_t notes)
{
    // The oldest checkpoints go; where only one is left the history starts afresh once the processor
    // returns (AfterRun), and notes nothing until then.
    while (!m_bOverflow &&
           (m_nInputEnd - m_nInputBegin >= m_nInputCapacity || m_panelNotes.size() + notes > MAX_PANEL_NOTES))
    {
        if (m_checkpoints.size() > 1)
            DropOldestCheckpoint();
        else
        {
            m_bOverflow = true;
            m_machine.RequestReturn();
        }
    }
    return !m_bOverflow;
}

uint8_t CInstructionHistory::RecordKeypadInput(uint8_t port, const CTrainerPanel& panel)
{
    if (!MakeRoom(2))
        return m_machine.DeviceInput(port);
    // Keys pressed since the last look: the devices before this read are not those the reads so far lead
    // to.
    const uint32_t keys = panel.KeyInputs();
    if (keys != m_nKeyInputsSeen)
    {
        CPanelNote& note = m_panelNotes.emplace_back(CPanelNote{m_nInputEnd, false, {}});
        panel.SavePanelState(note.state);
    }
    const uint8_t value = m_machine.DeviceInput(port);
    // A key that came during the read itself.
    const uint32_t after = panel.KeyInputs();
    if (after != keys)
    {
        CPanelNote& note = m_panelNotes.emplace_back(CPanelNote{m_nInputEnd, true, {}});
        panel.SavePanelState(note.state);
    }
    m_nKeyInputsSeen = after;
    InputAt(m_nInputEnd++) = static_cast<uint16_t>(port << 8 | value);
    return value;
}

uint8_t CInstructionHistory::ReplayInput(uint8_t port)
{
    if (m_bReplayFault || m_nInputCursor >= m_nInputEnd || (InputAt(m_nInputCursor) >> 8) != port)
    {
        // Not the read recorded here: the run has left the recording.
        m_bReplayFault = true;
        m_machine.RequestReturn();
        return CTrainerMachine::PORT_IDLE;
    }
    const uint64_t position = m_nInputCursor++;
    const auto value = static_cast<uint8_t>(InputAt(position));
    if (const CPanelNote* note = NoteAt(position, false))
        SetPanel(note->state);
    // The controller's FIFO gives up its key again, without the reset key's Reset.
    if (IsKeypadData(port))
        if (CTrainerPanel* panel = m_machine.GetPanel())
            panel->ReadData();
    if (const CPanelNote* note = NoteAt(position, true))
        SetPanel(note->state);
    return value;
}

const CInstructionHistory::CPanelNote* CInstructionHistory::NoteAt(uint64_t inputPosition, bool after) const
{
    const auto it =
        std::lower_bound(m_panelNotes.begin(), m_panelNotes.end(), std::make_pair(inputPosition, after),
                         [](const CPanelNote& note, const std::pair<uint64_t, bool>& key) {
                             return std::make_pair(note.inputPosition, note.after) < key;
                         });
    return it != m_panelNotes.end() && it->inputPosition == inputPosition && it->after == after ? &*it
                                                                                                : nullptr;
}

// Checkpoints ------------------------------------------------------------------------------------------------

void CInstructionHistory::TakeCheckpoint(CCheckpoint& checkpoint)
{
    checkpoint.index = Now();
    checkpoint.inputPosition = m_nInputEnd;
    CaptureProcessorState(m_machine, checkpoint.cpu);
    checkpoint.tStates = m_machine.RunCounts().TStates();
    checkpoint.instructions = m_machine.RunCounts().Instructions();
    checkpoint.haltPasses = m_machine.RunCounts().HaltPasses();
    checkpoint.halted = m_machine.InHaltWait();
    checkpoint.memory.assign(m_machine.Memory().begin(), m_machine.Memory().end());
    checkpoint.keyInputs = 0;
    checkpoint.panel = CPanelState{};
    if (const CTrainerPanel* panel = m_machine.GetPanel())
    {
        // Read first: a key that comes meanwhile is looked at again at the next read.
        checkpoint.keyInputs = panel->KeyInputs();
        panel->SavePanelState(checkpoint.panel);
    }
}

void CInstructionHistory::AddCheckpoint()
{
    const uint64_t index = Now();
    // The same boundary again (an edit there): the new state stands for it.
    while (!m_checkpoints.empty() && m_checkpoints.back().index >= index)
        m_checkpoints.pop_back();
    CCheckpoint checkpoint;
    if (m_checkpoints.size() >= MAX_CHECKPOINTS)
    {
        // The oldest one's memory, where it goes now.
        checkpoint.memory = std::move(m_checkpoints.front().memory);
        DropOldestCheckpoint();
    }
    TakeCheckpoint(checkpoint);
    m_nKeyInputsSeen = checkpoint.keyInputs;
    m_checkpoints.push_back(std::move(checkpoint));
    // The oldest whose successor still leaves `capacity` instructions go.
    while (m_checkpoints.size() > 1 && m_checkpoints[1].index + m_nCapacity <= index)
        DropOldestCheckpoint();
}

void CInstructionHistory::DropOldestCheckpoint()
{
    if (m_checkpoints.size() <= 1)
        return;
    m_checkpoints.pop_front();
    m_nInputBegin = m_checkpoints.front().inputPosition;
    while (!m_panelNotes.empty() && m_panelNotes.front().inputPosition < m_nInputBegin)
        m_panelNotes.pop_front();
}

void CInstructionHistory::Restore(const CCheckpoint& checkpoint, bool panel)
{
    m_machine.StoreMemory(0, checkpoint.memory.data(), checkpoint.memory.size());
    ApplyProcessorState(checkpoint.cpu, m_machine);
    // The processor's own counters go on; the machine's counts become the checkpoint's.
    m_machine.CountRun();
    m_machine.RestoreRunCounts(checkpoint.tStates, checkpoint.instructions, checkpoint.haltPasses);
    m_machine.SetInHaltWait(checkpoint.halted);
    if (panel)
        SetPanel(checkpoint.panel);
    m_nCurrent = checkpoint.index;
    m_nInputCursor = checkpoint.inputPosition;
}

void CInstructionHistory::SetPanel(const CPanelState& state)
{
    CTrainerPanel* panel = m_machine.GetPanel();
    if (!panel)
        return;
    CPanelState now;
    panel->SavePanelState(now);
    CPanelState changed = state;
    changed.switches = now.switches;
    if (changed != now)
        panel->RestorePanelState(changed);
    m_nKeyInputsSet = panel->KeyInputs();
}

bool CInstructionHistory::KeysPressedSinceSet() const
{
    const CTrainerPanel* panel = m_machine.GetPanel();
    return panel && panel->KeyInputs() != m_nKeyInputsSet;
}

// Moving -----------------------------------------------------------------------------------------------------

void CInstructionHistory::LeavePresent()
{
    if (PresentTaken())
        return;
    TakeCheckpoint(m_present);
    if (const CTrainerPanel* panel = m_machine.GetPanel())
        m_nKeyInputsSet = panel->KeyInputs();
}

void CInstructionHistory::ReturnToPresent()
{
    // Keys pressed while stepped back stay pressed.
    Restore(m_present, !KeysPressedSinceSet());
    m_present = CCheckpoint{};
}

void CInstructionHistory::GoTo(uint64_t target)
{
    if (m_checkpoints.empty())
        return;
    target = std::clamp(target, First(), m_nPresent);
    if (target == m_nPresent)
    {
        // Also where a run from the past has come up to it: the present as it was taken.
        if (PresentTaken())
            ReturnToPresent();
        return;
    }
    if (target == m_nCurrent)
        return;
    LeavePresent();
    // The last checkpoint at or before the target; from where the machine stands if that is nearer.
    const auto after = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), target,
                                        [](uint64_t t, const CCheckpoint& c) { return t < c.index; });
    const CCheckpoint& from = *std::prev(after);
    if (!(target > m_nCurrent && from.index <= m_nCurrent))
        Restore(from);
    Replay(target, ReplayMode::ToTarget);
}

bool CInstructionHistory::Replay(uint64_t target, ReplayMode mode, const CBreakpointSet* breakpoints)
{
    m_bBreakpointFound = false;
    if (target <= m_nCurrent)
        return true;
    CBoundaryUser* const user = m_machine.GetBoundaryUser();
    CTraceSink* const sink = m_machine.GetTraceSink();
    const bool stopRequested = m_machine.StopRequested();
    m_machine.SetTraceSink(nullptr);
    m_machine.ClearStop();
    m_machine.TakeReturnRequest();
    m_machine.Running = 1;
    m_machine.SetBoundaryUser(&m_replayUser);
    m_bReplaying = true;
    m_bReplayed = true;
    m_bReplayFault = false;
    m_replayMode = mode;
    m_nReplayTarget = target;
    m_nReplayStart = m_nCurrent;
    m_pReplayBreakpoints = breakpoints;
    // Each Run goes up to the target or a stop (an invalid opcode ends one, as it did when recorded). The
    // first may end at once, where the processor was stopped in a HALT wait; two that get nowhere have left
    // the recording.
    // (A run that the ticker's request ended proves nothing.)
    int idle = 0;
    while (m_nCurrent < target && !m_bReplayFault)
    {
        const uint64_t before = m_nCurrent;
        m_machine.TakeReturnRequest();
        m_nReplayBasePasses = m_machine.CountedPasses();
        m_nReplayBaseHaltPasses = m_machine.HaltPasses();
        m_bReplayBaseInWait = m_machine.InHaltWait();
        m_machine.Running = 1;
        m_machine.Run();
        const bool asked = m_machine.TakeReturnRequest();
        m_nCurrent = Now();
        if (m_replayMode == ReplayMode::StopAtBreakpoint && m_bBreakpointFound)
            break;
        if (m_nCurrent != before || asked)
            idle = 0;
        else if (++idle == 2)
            m_bReplayFault = true;
    }
    m_machine.Running = 1;
    m_bReplaying = false;
    m_machine.SetBoundaryUser(user);
    m_machine.SetTraceSink(sink);
    if (stopRequested)
        m_machine.RequestStop();
    if (m_bReplayFault || m_nCurrent > target)
    {
        GiveUp();
        return false;
    }
    return true;
}

bool CInstructionHistory::OnReplayBoundary(bool halted)
{
    if (m_bReplayFault)
        return false;
    // The boundary's index, counted on from the run's start without folding the counts at every one:
    // every pass that is no HALT wait's is an instruction, and a HALT entered again out of its wait is one.
    const uint64_t index = m_nCurrent - (m_bReplayBaseInWait ? 1 : 0) +
                           static_cast<uint32_t>(m_machine.CountedPasses() - m_nReplayBasePasses) -
                           static_cast<uint32_t>(m_machine.HaltPasses() - m_nReplayBaseHaltPasses) +
                           (m_machine.InHaltWait() ? 1 : 0);
    if (index >= m_nReplayTarget)
        return false;
    // A HALT wait ends only on an interrupt, and a run from the past takes none that was not pending
    // already: past the wait's first pass, the recording went on from a wait that this one does not leave.
    if (halted)
    {
        if (m_machine.InHaltWait())
        {
            m_bReplayFault = true;
            return false;
        }
        return true;
    }
    if (m_pReplayBreakpoints && index > m_nReplayStart && m_pReplayBreakpoints->test(m_machine.PC))
    {
        m_bBreakpointFound = true;
        m_nBreakpointIndex = index;
        if (m_replayMode == ReplayMode::StopAtBreakpoint)
            return false;
    }
    return true;
}

void CInstructionHistory::GiveUp()
{
    // Back to the present, which was taken when the machine left it, and afresh from there.
    if (PresentTaken())
        Restore(m_present);
    Clear();
}

bool CInstructionHistory::StepBack()
{
    if (m_nCurrent == First())
        return false;
    GoTo(m_nCurrent - 1);
    Publish();
    return true;
}

bool CInstructionHistory::StepForward()
{
    if (!InPast())
        return false;
    if (KeysPressedSinceSet())
    {
        DropFuture();
        return false;
    }
    GoTo(m_nCurrent + 1);
    Publish();
    return true;
}

void CInstructionHistory::MoveTo(std::size_t position)
{
    if (InPast() && position > Position() && KeysPressedSinceSet())
    {
        DropFuture();
        return;
    }
    GoTo(First() + std::min<uint64_t>(position, Depth()));
    Publish();
}

bool CInstructionHistory::BackToBreakpoint(const CBreakpointSet& breakpoints)
{
    uint64_t end = m_nCurrent;
    if (end == First())
        return false;
    LeavePresent();
    // Interval by interval backwards, each run from its checkpoint up to where the last one began.
    for (std::size_t i = m_checkpoints.size(); i-- > 0;)
    {
        const CCheckpoint& from = m_checkpoints[i];
        if (from.index >= end)
            continue;
        Restore(from);
        bool found = breakpoints.test(m_machine.PC);
        uint64_t at = from.index;
        if (end - 1 > from.index)
        {
            if (!Replay(end - 1, ReplayMode::NoteBreakpoints, &breakpoints))
                return false;
            if (m_bBreakpointFound)
            {
                found = true;
                at = m_nBreakpointIndex;
            }
            // The boundary at end - 1 itself is not looked at by the run's last call.
            if (breakpoints.test(m_machine.PC))
            {
                found = true;
                at = end - 1;
            }
        }
        if (found)
        {
            GoTo(at);
            Publish();
            return true;
        }
        end = from.index;
    }
    GoTo(First());
    Publish();
    return false;
}

bool CInstructionHistory::ForwardToBreakpoint(const CBreakpointSet& breakpoints)
{
    if (!InPast())
        return false;
    if (KeysPressedSinceSet())
    {
        DropFuture();
        return false;
    }
    bool found = Replay(m_nPresent, ReplayMode::StopAtBreakpoint, &breakpoints) && m_bBreakpointFound;
    if (!found)
    {
        // Up to the present, which may itself stand at a breakpoint.
        GoTo(m_nPresent);
        if (m_nCurrent == m_nPresent && m_nPresent != First())
            found = breakpoints.test(m_machine.PC);
    }
    Publish();
    return found;
}

void CInstructionHistory::DropFuture()
{
    if (!InPast())
        return;
    while (!m_checkpoints.empty() && m_checkpoints.back().index > m_nCurrent)
        m_checkpoints.pop_back();
    m_nInputEnd = m_nInputCursor;
    while (!m_panelNotes.empty() &&
           (m_panelNotes.back().inputPosition > m_nInputCursor ||
            (m_panelNotes.back().inputPosition == m_nInputCursor && !m_panelNotes.back().after)))
        m_panelNotes.pop_back();
    m_nPresent = m_nCurrent;
    m_present = CCheckpoint{};
    // Keys pressed while stepped back are looked at by the next read.
    m_nKeyInputsSeen = m_nKeyInputsSet;
    if (m_checkpoints.empty() && m_bRecording)
        AddCheckpoint();
    Publish();
}

void CInstructionHistory::NoteChange()
{
    if (!m_bRecording)
        return;
    DropFuture();
    m_nPresent = Now();
    m_nCurrent = m_nPresent;
    AddCheckpoint();
    Publish();
}

// The ticker -------------------------------------------------------------------------------------------------

void CInstructionHistory::StartTicker()
{
    if (m_tick.count() <= 0 || m_ticker.joinable())
        return;
    m_bTickerEnd = false;
    m_ticker = std::thread([this] {
        std::unique_lock lock(m_tickerLock);
        while (!m_tickerWake.wait_for(lock, m_tick, [this] { return m_bTickerEnd; }))
            m_machine.RequestReturn();
    });
}

void CInstructionHistory::StopTicker()
{
    if (!m_ticker.joinable())
        return;
    {
        std::lock_guard lock(m_tickerLock);
        m_bTickerEnd = true;
    }
    m_tickerWake.notify_all();
    m_ticker.join();
}
