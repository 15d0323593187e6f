// The trainer's bus: the memory map with its read-only ranges, the routing of every I/O port, the devices
// and the counts.
#include "machine/trainer_machine.h"

#include <algorithm>

#include "core/z80_run.h"
#include "machine/trainer_commands.h"
#include "platform/window.h"

// Connects the processor to whatever is attached: port accesses, HALT passes and boundary calls
// arrive from the loop that Run starts and are passed on to the panel, the serial device, the
// recorder or the boundary user. Each of these is a pointer that may be null; a read then gets a
// fixed answer and a write is dropped. The setters change those pointers under a debug check of
// who may touch the processor. CRunCounts keeps its totals apart from the processor's counters by
// adding up differences from the last values it saw.
CTrainerMachine::CTrainerMachine()
{
    // The processor leaves these open; the trainer starts them at zero.
    ClearRegisters();
}

void CTrainerMachine::Run()
{
    RunAs<CTrainerMachine>();
}

uint8_t CTrainerMachine::DeviceInput(uint8_t port)
{
    switch (port)
    {
    case PORT_KEYPAD_DATA:
    case PORT_KEYPAD_DATA | 2: return ReadKeypadData();
    case PORT_KEYPAD_CONTROL:
    case PORT_KEYPAD_CONTROL | 2: {
        // The pointer is loaded once into a local, so the null test and the call use the same
        // panel.
        CTrainerPanel* panel = m_pPanel.load(std::memory_order_acquire);
        return panel ? panel->ReadStatus() : PORT_IDLE;
    }
    case PORT_BINIO: {
        CTrainerPanel* panel = m_pPanel.load(std::memory_order_acquire);
        return panel ? panel->ReadBinIO() : PORT_IDLE;
    }
    case PORT_SERIAL_DATA: return m_pSerial ? m_pSerial->SerialReceive() : PORT_IDLE;
    case PORT_SERIAL_STATUS: return m_pSerial ? m_pSerial->SerialStatus() : PORT_IDLE;
    default: return PORT_IDLE;
    }
}

void CTrainerMachine::OutPort(uint8_t port, uint8_t value)
{
    // The recorder comes before all routing, so it also sees writes to ports that no device
    // answers.
    if (m_pRecorder && !m_pRecorder->Output(port, value)) [[unlikely]]
        return;
    // Serial output is settled before the panel test, so it works with no panel attached.
    if (port == PORT_SERIAL_DATA)
    {
        if (m_pSerial)
            m_pSerial->SerialTransmit(value);
        return;
    }
    CTrainerPanel* panel = m_pPanel.load(std::memory_order_acquire);
    if (!panel)
        return;
    switch (port)
    {
    case PORT_KEYPAD_DATA:
    case PORT_KEYPAD_DATA | 2: panel->WriteData(value, GetPanelWnd()); break;
    case PORT_KEYPAD_CONTROL:
    case PORT_KEYPAD_CONTROL | 2: panel->WriteCommand(value); break;
    case PORT_BINIO: panel->WriteBinIO(value, GetPanelWnd()); break;
    case PORT_USER_DISPLAY + 0:
    case PORT_USER_DISPLAY + 1:
    case PORT_USER_DISPLAY + 2:
    case PORT_USER_DISPLAY + 3:
    case PORT_USER_DISPLAY + 4:
    // The subtraction turns the port into a digit index: port 0x13 writes digit 3.
    case PORT_USER_DISPLAY + 5: panel->WriteUserDisplay(port - PORT_USER_DISPLAY, value); break;
    default: break;
    }
}

void CTrainerMachine::OnHalt(uint16_t)
{
    ++m_nHaltPasses;
    // The mark is taken before this pass is counted, which is why InHaltWait compares with mark +
    // 1. With a mark of 100 it holds at count 101 and ends at 102, when an instruction follows.
    m_nHaltPassMark = CountedPasses();
    m_bHaltPassSeen = true;
}

bool CTrainerMachine::OnBoundary(bool halted)
{
    return !m_pBoundaryUser || m_pBoundaryUser->OnBoundary(halted);
}

bool CTrainerMachine::OnBreakpoint()
{
    return !m_pBoundaryUser || m_pBoundaryUser->OnBreakpoint();
}

uint8_t CTrainerMachine::ReadKeypadData()
{
    CTrainerPanel* panel = m_pPanel.load(std::memory_order_acquire);
    if (!panel)
        return KEYPAD_NO_KEY;
    const uint8_t code = panel->ReadData();
    // Without a window the reset key is simply swallowed. The command is posted because this runs
    // inside a port read, while a Reset needs the processor parked.
    if (code != KEY_CODE_RESET)
        return code;
    // The firmware never sees the reset key: the read asks the window thread for a Reset instead.
    if (CWnd* wnd = GetPanelWnd())
        wnd->PostCommand(ID_CONTROL_RESET);
    return KEYPAD_NO_KEY;
}

void CTrainerMachine::SetPanel(CTrainerPanel* panel)
{
    VEK_ASSERT_MAY_TOUCH_PROCESSOR(*this);
    // The release store pairs with the acquire loads, so a thread that sees the new pointer also
    // sees the panel's earlier initialisation.
    m_pPanel.store(panel, std::memory_order_release);
}

void CTrainerMachine::SetSerialDevice(CSerialDevice* device)
{
    VEK_ASSERT_MAY_TOUCH_PROCESSOR(*this);
    m_pSerial = device;
}

void CTrainerMachine::SetRecorder(CMachineRecorder* recorder)
{
    VEK_ASSERT_MAY_TOUCH_PROCESSOR(*this);
    m_pRecorder = recorder;
}

void CTrainerMachine::SetBoundaryUser(CBoundaryUser* user)
{
    VEK_ASSERT_MAY_TOUCH_PROCESSOR(*this);
    m_pBoundaryUser = user;
    // Must follow the assignment, because it derives the hook and the breakpoint test from the new
    // user.
    UpdateBoundaryHook();
}

void CTrainerMachine::UpdateBoundaryHook()
{
    VEK_ASSERT_MAY_TOUCH_PROCESSOR(*this);
    SetBoundaryHook(m_pBoundaryUser && m_pBoundaryUser->NeedsBoundaryHook());
    SetBreakpointTest(m_pBoundaryUser ? m_pBoundaryUser->BreakpointsToTest() : nullptr);
}

void CTrainerMachine::StoreMemory(uint16_t address, const uint8_t* bytes, std::size_t count)
{
    VEK_ASSERT_MAY_TOUCH_PROCESSOR(*this);
    // The cast wraps the address: two bytes stored at 0xFFFF land at 0xFFFF and 0x0000.
    for (std::size_t i = 0; i < count; ++i)
        m_memory[static_cast<uint16_t>(address + i)] = bytes[i];
}

void CTrainerMachine::ResetMachine()
{
    VEK_ASSERT_MAY_TOUCH_PROCESSOR(*this);
    if (CTrainerPanel* panel = m_pPanel.load(std::memory_order_acquire))
        panel->ResetPanel();
    Reset();
    m_bHaltPassSeen = false;
    // Comes after Reset so that the baselines are the counters as Reset leaves them.
    RestartRunCounts();
}

void CRunCounts::Restart(uint32_t elapsed, uint32_t passes, uint32_t haltPasses)
{
    m_nTStates = 0;
    m_nInstructions = 0;
    m_nHaltPasses = 0;
    m_nLastElapsed = elapsed;
    m_nLastPasses = passes;
    m_nLastHaltPasses = haltPasses;
}

void CRunCounts::Count(uint32_t elapsed, uint32_t passes, uint32_t haltPasses)
{
    // Differences of the 32-bit counters are right across their wrap. Every pass that is no HALT wait's is
    // an instruction.
    const uint32_t halts = haltPasses - m_nLastHaltPasses;
    m_nTStates += elapsed - m_nLastElapsed;
    // With 10 new passes, 3 of them HALT passes, this adds 7.
    m_nInstructions += passes - m_nLastPasses - halts;
    m_nHaltPasses += halts;
    // Moving the baselines keeps an interval from being counted twice; a second call with
    // unchanged counters adds nothing.
    m_nLastElapsed = elapsed;
    m_nLastPasses = passes;
    m_nLastHaltPasses = haltPasses;
}

void CRunCounts::Restore(uint64_t tStates, uint64_t instructions, uint64_t haltPassCount, uint32_t elapsed,
                         uint32_t passes, uint32_t haltPasses)
{
    m_nTStates = tStates;
    m_nInstructions = instructions;
    m_nHaltPasses = haltPassCount;
    // Totals and baselines are independent: with 1000 T-states restored at elapsed 500, a Count at
    // 540 gives 1040.
    m_nLastElapsed = elapsed;
    m_nLastPasses = passes;
    m_nLastHaltPasses = haltPasses;
}
