// The instruction history: recording at each boundary, stepping back and forward again.
#include "machine/instruction_history.h"

#include <algorithm>
#include <utility>

namespace
{

constexpr uint8_t OPCODE_HALT = 0x76;

std::size_t PowerOfTwo(std::size_t n)
{
    std::size_t power = 1;
    while (power < n)
        power <<= 1;
    return power;
}

bool SameDevices(CPanelState a, const CPanelState& b)
{
    a.switches = b.switches;
    return a == b;
}

} // namespace

CInstructionHistory::CInstructionHistory(CTrainerMachine& machine, std::size_t capacity,
                                         std::size_t writeCapacity, std::size_t panelCapacity)
    : m_machine(machine), m_nCapacity(PowerOfTwo(capacity)), m_nWriteCapacity(PowerOfTwo(writeCapacity)),
      m_nPanelCapacity(std::max<std::size_t>(panelCapacity, 1))
{
}

CInstructionHistory::~CInstructionHistory()
{
    if (m_bRecording)
        m_machine.SetRecorder(nullptr);
}

void CInstructionHistory::SetRecording(bool on)
{
    if (on == m_bRecording)
        return;
    m_bRecording = on;
    Clear();
    if (on)
    {
        // Address space only: the pages are touched as the history fills.
        m_entries.reserve(m_nCapacity);
        m_writes.reserve(m_nWriteCapacity);
        m_machine.SetRecorder(this);
    }
    else
    {
        m_machine.SetRecorder(nullptr);
        std::vector<CEntry>().swap(m_entries);
        std::vector<uint32_t>().swap(m_writes);
    }
}

void CInstructionHistory::Clear()
{
    m_entries.clear();
    m_writes.clear();
    m_panels.clear();
    m_nFirst = 0;
    m_nCount = 0;
    m_nPosition = 0;
    m_nWriteBegin = 0;
    m_nWriteEnd = 0;
    m_bPresentTaken = false;
    m_bWritesLost = false;
    Publish();
}

uint16_t CInstructionHistory::PcAt(std::size_t index) const
{
    return index < m_nCount ? At(index).PC : m_machine.PC;
}

bool CInstructionHistory::OnBoundary(bool halted)
{
    if (halted || !m_bRecording)
        return true;
    if (InPast())
        DropFuture();
    m_machine.CountRun();
    if (m_nCount > 0)
    {
        const CEntry& last = At(m_nCount - 1);
        // The devices after the instruction before, which reached them.
        if (last.flags & PANEL)
            if (CPanelRecord* record = PanelOf(m_nCount - 1); record && !record->afterTaken)
            {
                if (const CTrainerPanel* panel = m_machine.GetPanel())
                    panel->SavePanelState(record->after);
                record->afterTaken = true;
            }
        const bool untouched = !(last.flags & PANEL) && m_nWriteEnd == last.writeStart;
        // The same boundary asked again (the processor was let out of a wait), or a HALT entered again
        // after its wait was interrupted: the entry there stands for it.
        if (last.PC == m_machine.PC && untouched &&
            (last.tStates == m_machine.RunCounts().TStates() ||
             m_machine.Memory()[m_machine.PC] == OPCODE_HALT))
            return true;
    }
    if (m_nCount == m_nCapacity)
        DropOldest();
    const std::size_t place = (m_nFirst + m_nCount) & (m_nCapacity - 1);
    if (place == m_entries.size())
        m_entries.emplace_back();
    CEntry& entry = m_entries[place];
    Capture(entry);
    entry.writeStart = m_nWriteEnd;
    ++m_nCount;
    m_nPosition = m_nCount;
    m_bWritesLost = false;
    Publish();
    return true;
}

void CInstructionHistory::NoteWrite(uint16_t address, uint8_t old)
{
    if (InPast())
        DropFuture();
    if (m_nCount == 0 || m_bWritesLost)
        return;
    while (m_nWriteEnd - m_nWriteBegin >= m_nWriteCapacity && m_nCount > 1)
        DropOldest();
    if (m_nWriteEnd - m_nWriteBegin >= m_nWriteCapacity)
    {
        // One instruction overwrote more than the log holds: nothing before it can be undone.
        Clear();
        m_bWritesLost = true;
        return;
    }
    const std::size_t place = static_cast<std::size_t>(m_nWriteEnd & (m_nWriteCapacity - 1));
    const uint32_t value = static_cast<uint32_t>(address) << 8 | old;
    if (place == m_writes.size())
        m_writes.push_back(value);
    else
        m_writes[place] = value;
    ++m_nWriteEnd;
}

void CInstructionHistory::NotePanelAccess()
{
    if (InPast())
        DropFuture();
    if (m_nCount == 0 || (At(m_nCount - 1).flags & PANEL))
        return;
    while (m_panels.size() >= m_nPanelCapacity && m_nCount > 1)
        DropOldest();
    if (m_panels.size() >= m_nPanelCapacity)
        return;
    CPanelRecord& record = m_panels.emplace_back();
    record.serial = m_nFirst + m_nCount - 1;
    if (const CTrainerPanel* panel = m_machine.GetPanel())
        panel->SavePanelState(record.before);
    At(m_nCount - 1).flags |= PANEL;
}

CInstructionHistory::CPanelRecord* CInstructionHistory::PanelOf(std::size_t index)
{
    const uint64_t serial = m_nFirst + index;
    const auto it = std::lower_bound(m_panels.begin(), m_panels.end(), serial,
                                     [](const CPanelRecord& r, uint64_t s) { return r.serial < s; });
    return it != m_panels.end() && it->serial == serial ? &*it : nullptr;
}

void CInstructionHistory::DropOldest()
{
    if (m_nCount == 0)
        return;
    if (!m_panels.empty() && m_panels.front().serial == m_nFirst)
        m_panels.pop_front();
    ++m_nFirst;
    --m_nCount;
    if (m_nPosition > 0)
        --m_nPosition;
    m_nWriteBegin = m_nCount > 0 ? At(0).writeStart : m_nWriteEnd;
}

void CInstructionHistory::DropFuture()
{
    if (!InPast())
        return;
    while (!m_panels.empty() && m_panels.back().serial >= m_nFirst + m_nPosition)
        m_panels.pop_back();
    m_nWriteEnd = At(m_nPosition).writeStart;
    m_nCount = m_nPosition;
    m_bPresentTaken = false;
    Publish();
}

void CInstructionHistory::Capture(CEntry& entry)
{
    const CTrainerMachine& m = m_machine;
    entry.A = m.A;
    entry.B = m.B;
    entry.C = m.C;
    entry.D = m.D;
    entry.E = m.E;
    entry.H = m.H;
    entry.L = m.L;
    entry.F = static_cast<uint8_t>(m.F);
    entry.A_ = m.A_;
    entry.B_ = m.B_;
    entry.C_ = m.C_;
    entry.D_ = m.D_;
    entry.E_ = m.E_;
    entry.H_ = m.H_;
    entry.L_ = m.L_;
    entry.F_ = static_cast<uint8_t>(m.F_);
    entry.IX = m.IX;
    entry.IY = m.IY;
    entry.SP = m.SP;
    entry.PC = m.PC;
    entry.R = m.R;
    entry.I = m.I;
    entry.IFF = m.IFF;
    entry.modes = static_cast<uint8_t>((m.IM & 3) | m.StopCode << 2);
    entry.flags = static_cast<uint8_t>((m.IntRequest.load(std::memory_order_relaxed) & 3) |
                                       (m.Running ? RUNNING : 0) | (m.InHaltWait() ? HALTED : 0));
    entry.tStates = m.RunCounts().TStates();
    entry.instructions = m.RunCounts().Instructions();
    entry.haltPasses = m.RunCounts().HaltPasses();
}

void CInstructionHistory::Apply(const CEntry& entry)
{
    CTrainerMachine& m = m_machine;
    m.A = entry.A;
    m.B = entry.B;
    m.C = entry.C;
    m.D = entry.D;
    m.E = entry.E;
    m.H = entry.H;
    m.L = entry.L;
    m.F = entry.F;
    m.A_ = entry.A_;
    m.B_ = entry.B_;
    m.C_ = entry.C_;
    m.D_ = entry.D_;
    m.E_ = entry.E_;
    m.H_ = entry.H_;
    m.L_ = entry.L_;
    m.F_ = entry.F_;
    m.IX = entry.IX;
    m.IY = entry.IY;
    m.SP = entry.SP;
    m.PC = entry.PC;
    m.LoadR(entry.R);
    m.I = entry.I;
    m.IFF = entry.IFF;
    m.IM = entry.modes & 3;
    m.IntRequest.Raise(entry.flags & 3);
    m.Running = (entry.flags & RUNNING) ? 1 : 0;
    m.StopCode = entry.modes >> 2;
    // The processor's own counters go on; the machine's counts become the entry's.
    m.CountRun();
    m.RestoreRunCounts(entry.tStates, entry.instructions, entry.haltPasses);
    m.SetInHaltWait((entry.flags & HALTED) != 0);
}

void CInstructionHistory::SwapWrites(std::size_t index, bool backwards)
{
    const uint64_t begin = At(index).writeStart;
    const uint64_t end = index + 1 < m_nCount ? At(index + 1).writeStart : m_nWriteEnd;
    const auto swap = [this](uint64_t position) {
        uint32_t& write = WriteAt(position);
        const auto address = static_cast<uint16_t>(write >> 8);
        const uint8_t now = m_machine.Memory()[address];
        m_machine.StoreMemory(address, static_cast<uint8_t>(write));
        write = static_cast<uint32_t>(address) << 8 | now;
    };
    if (backwards)
        for (uint64_t p = end; p-- > begin;)
            swap(p);
    else
        for (uint64_t p = begin; p < end; ++p)
            swap(p);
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
    panel->RestorePanelState(changed);
    m_panelSet = changed;
}

bool CInstructionHistory::PanelIs(const CPanelState& state) const
{
    const CTrainerPanel* panel = m_machine.GetPanel();
    if (!panel)
        return true;
    CPanelState now;
    panel->SavePanelState(now);
    return SameDevices(now, state);
}

bool CInstructionHistory::StepBack()
{
    if (m_nPosition == 0)
        return false;
    if (!InPast())
    {
        m_machine.CountRun();
        Capture(m_present);
        if (const CTrainerPanel* panel = m_machine.GetPanel())
            panel->SavePanelState(m_presentPanel);
        m_panelSet = m_presentPanel;
        // The last instruction's devices after it are those of the present.
        if (At(m_nCount - 1).flags & PANEL)
            if (CPanelRecord* record = PanelOf(m_nCount - 1); record && !record->afterTaken)
            {
                record->after = m_presentPanel;
                record->afterTaken = true;
            }
        m_bPresentTaken = true;
    }
    --m_nPosition;
    const CEntry& entry = At(m_nPosition);
    SwapWrites(m_nPosition, true);
    if (entry.flags & PANEL)
        if (const CPanelRecord* record = PanelOf(m_nPosition))
            SetPanel(record->before);
    Apply(entry);
    Publish();
    return true;
}

bool CInstructionHistory::StepForward()
{
    if (!InPast())
        return false;
    const CEntry& entry = At(m_nPosition);
    const CPanelRecord* record = (entry.flags & PANEL) ? PanelOf(m_nPosition) : nullptr;
    // Keys pressed or the like while stepped back: what was recorded after here is not what happens now.
    if (record && !PanelIs(m_panelSet))
    {
        DropFuture();
        return false;
    }
    SwapWrites(m_nPosition, false);
    if (record)
        SetPanel(record->after);
    ++m_nPosition;
    if (InPast())
        Apply(At(m_nPosition));
    else
    {
        Apply(m_present);
        if (PanelIs(m_panelSet))
            SetPanel(m_presentPanel);
        m_bPresentTaken = false;
    }
    Publish();
    return true;
}

void CInstructionHistory::MoveTo(std::size_t position)
{
    position = std::min(position, m_nCount);
    while (m_nPosition > position && StepBack())
    {
    }
    while (m_nPosition < position && StepForward())
    {
    }
}
