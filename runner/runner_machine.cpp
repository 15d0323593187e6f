// The trainer driven by a program instead of a window: slices of Run, stops, the serial line on streams.
#include "runner/runner_machine.h"

#include "core/z80_run.h"

void CRunnerMachine::Run()
{
    RunAs<CRunnerMachine>();
}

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

namespace
{

// The procedure of the processor thread that power-on creates: the host runs the processor itself.
uint32_t NoProcessor(void*)
{
    return 0;
}

// T-states a halted processor spends on each pass of its wait: it goes on executing NOP cycles.
constexpr uint32_t HALT_PASS_TSTATES = 4;
constexpr uint8_t HALT_OPCODE = 0x76;

} // namespace

std::unique_ptr<CThread> CRunnerMachine::CreateProcessorThread()
{
    return CThread::CreateSuspended(&NoProcessor, nullptr);
}

void CRunnerMachine::SetSerialLine(std::istream* in, std::ostream* out)
{
    m_pSerialIn = in;
    m_pSerialOut = out;
}

CRunnerMachine::Stop CRunnerMachine::RunSlice(uint32_t budget)
{
    ClearStop();
    // The document sets the hook for its own users (at power-on, for instance); the stop address needs it.
    if (m_stopAddress && !BoundaryHookOn())
        SetBoundaryHook(true);
    m_nSliceStart = TStates;
    m_nBudget = budget;
    m_stop = Stop::Budget;
    m_bHalted = false;
    Run();
    if (!Running)
    {
        // The invalid opcode was fetched as an instruction, but nothing was executed.
        --m_nInstructions;
        return Stop::Invalid;
    }
    return m_stop;
}

uint8_t CRunnerMachine::ReadByte(uint16_t address, int kind)
{
    const uint8_t value = CVekTrainerDoc::ReadByte(address, kind);
    if (kind == BUS_FETCH)
    {
        ++m_nInstructions;
        if (m_bResumingHalt)
        {
            m_bResumingHalt = false;
            if (address == m_nResumingHalt)
                --m_nInstructions;
        }
        if (TStates - m_nSliceStart >= m_nBudget)
        {
            RequestStop();
            // A HALT fetched now meets the stop before it waits and is fetched again by the next slice.
            if (value == HALT_OPCODE)
                --m_nInstructions;
        }
    }
    return value;
}

void CRunnerMachine::OnHalt(uint16_t pc)
{
    CVekTrainerDoc::OnHalt(pc);
    if (m_bStopAtHalt)
    {
        m_bHalted = true;
        m_nHaltPC = pc;
        m_stop = Stop::Halt;
        RequestStop();
        return;
    }
    TStates += HALT_PASS_TSTATES;
    if (TStates - m_nSliceStart >= m_nBudget)
    {
        // The wait ends with PC back on the HALT, which the next slice fetches again.
        m_bHalted = true;
        m_nHaltPC = pc;
        m_bResumingHalt = true;
        m_nResumingHalt = static_cast<uint16_t>(pc - 1);
        RequestStop();
    }
}

bool CRunnerMachine::OnBoundary(bool halted)
{
    if (!CVekTrainerDoc::OnBoundary(halted))
        return false;
    if (!halted && m_stopAddress && PC == *m_stopAddress)
    {
        m_stop = Stop::Address;
        return false;
    }
    return true;
}

uint8_t CRunnerMachine::InPort(uint8_t port)
{
    if ((port != PORT_SERIAL_DATA && port != PORT_SERIAL_STATUS) || (!m_pSerialIn && !m_pSerialOut))
        return CVekTrainerDoc::InPort(port);
    // A stream at its end has nothing waiting; peeking at a pipe or a terminal waits for its next byte.
    const bool waiting = m_pSerialIn && m_pSerialIn->peek() != std::istream::traits_type::eof();
    if (port == PORT_SERIAL_STATUS)
        return SERIAL_TX_READY | (waiting ? SERIAL_RX_READY : 0);
    return waiting ? static_cast<uint8_t>(m_pSerialIn->get()) : SERIAL_NO_DATA;
}

void CRunnerMachine::OutPort(uint8_t port, uint8_t value)
{
    if (port != PORT_SERIAL_DATA || (!m_pSerialIn && !m_pSerialOut))
    {
        CVekTrainerDoc::OutPort(port, value);
        return;
    }
    if (m_pSerialOut)
        m_pSerialOut->put(static_cast<char>(value));
}
