// The trainer driven by a program instead of a window: slices of Run, stops, the scripted serial line.
#include "runner/runner_machine.h"

void CHeadlessWindow::PostCommand(int id)
{
    m_posted.push_back(id);
    if (m_pListener)
        m_pListener(m_pListenerParameter);
}

std::vector<int> CHeadlessWindow::TakePosted()
{
    std::vector<int> posted;
    posted.swap(m_posted);
    return posted;
}

uint8_t CScriptedSerial::SerialReceive()
{
    if (m_nRead == m_input.size())
        return CTrainerMachine::SERIAL_NO_DATA;
    return static_cast<uint8_t>(m_input[m_nRead++]);
}

void CScriptedSerial::SerialTransmit(uint8_t value)
{
    if (m_pOutput)
        m_pOutput->put(static_cast<char>(value));
    if (m_pKept && m_pKept->size() < m_nKeep)
        m_pKept->push_back(static_cast<char>(value));
}

uint8_t CScriptedSerial::SerialStatus()
{
    return CTrainerMachine::SERIAL_TX_READY |
           (m_nRead < m_input.size() ? CTrainerMachine::SERIAL_RX_READY : 0);
}

CRunStops::Stop CRunStops::RunSlice(uint32_t budget)
{
    m_machine.ClearStop();
    m_nSliceStart = m_machine.ElapsedTStates();
    m_nBudget = budget;
    m_stop = Stop::Budget;
    m_bHalted = false;
    m_machine.Run();
    m_machine.CountRun();
    return m_machine.Running ? m_stop : Stop::Invalid;
}

bool CRunStops::OnBoundary(bool halted)
{
    if (halted && m_bStopAtHalt)
    {
        m_stop = Stop::Halt;
    }
    else if (!halted && m_stopAddress && m_machine.PC == *m_stopAddress)
    {
        m_stop = Stop::Address;
        return false;
    }
    else if (m_machine.ElapsedTStates() - m_nSliceStart < m_nBudget)
        return true;
    if (halted)
    {
        // The wait ends with PC back on the HALT, which the next slice executes again.
        m_bHalted = true;
        m_nHaltPC = m_machine.PC;
    }
    return false;
}
