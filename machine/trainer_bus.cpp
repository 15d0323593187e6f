// The trainer's bus: the memory map with its read-only ranges and the routing of every I/O port.
#include "core/z80_run.h"
#include "machine/trainer_commands.h"
#include "machine/trainer_doc.h"
#include "platform/view.h"
#include "platform/window.h"

void CVekTrainerDoc::Run()
{
    RunAs<CVekTrainerDoc>();
}

uint8_t CVekTrainerDoc::InPort(uint8_t port)
{
    switch (port)
    {
    case PORT_KEYPAD_DATA:
    case PORT_KEYPAD_DATA | 2: return ReadKeypadData();
    case PORT_KEYPAD_CONTROL:
    case PORT_KEYPAD_CONTROL | 2: {
        CTrainerPanel* panel = m_pPanel.load(std::memory_order_acquire);
        return panel ? panel->ReadStatus() : PORT_IDLE;
    }
    case PORT_SERIAL_DATA: {
        uint8_t byte = SERIAL_NO_DATA;
        if (!SerialLineOwnsPorts())
            return SerialReceive();
        m_serialLine.Receive(&byte);
        return byte;
    }
    case PORT_SERIAL_STATUS:
        if (!SerialLineOwnsPorts())
            return SerialStatus();
        return (m_serialLine.IsTransmitReady() ? SERIAL_TX_READY : 0) |
               (m_serialLine.IsReceiveWaiting() ? SERIAL_RX_READY : 0);
    default: return PORT_IDLE;
    }
}

void CVekTrainerDoc::OutPort(uint8_t port, uint8_t value)
{
    if (port == PORT_SERIAL_DATA)
    {
        // A byte written while the line's queue is full is lost, as with a client that takes no more.
        if (SerialLineOwnsPorts())
            m_serialLine.Transmit(value);
        else
            SerialTransmit(value);
        return;
    }
    CTrainerPanel* panel = m_pPanel.load(std::memory_order_acquire);
    if (!panel)
        return;
    switch (port)
    {
    case PORT_KEYPAD_DATA:
    case PORT_KEYPAD_DATA | 2: panel->WriteData(value, PanelWnd()); break;
    case PORT_KEYPAD_CONTROL:
    case PORT_KEYPAD_CONTROL | 2: panel->WriteCommand(value); break;
    case PORT_BINIO: panel->WriteBinIO(value, PanelWnd()); break;
    case PORT_USER_DISPLAY + 0:
    case PORT_USER_DISPLAY + 1:
    case PORT_USER_DISPLAY + 2:
    case PORT_USER_DISPLAY + 3:
    case PORT_USER_DISPLAY + 4:
    case PORT_USER_DISPLAY + 5: panel->WriteUserDisplay(port - PORT_USER_DISPLAY, value); break;
    default: break;
    }
}

void CVekTrainerDoc::OnHalt(uint16_t)
{
    ++m_nHaltPasses;
}

uint8_t CVekTrainerDoc::ReadKeypadData()
{
    CTrainerPanel* panel = m_pPanel.load(std::memory_order_acquire);
    if (!panel)
        return KEYPAD_NO_KEY;
    const uint8_t code = panel->ReadData();
    if (code != KEY_CODE_RESET)
        return code;
    // The firmware never sees the reset key: the read asks the window thread for a Reset instead.
    if (CWnd* wnd = PanelWnd())
        wnd->PostCommand(ID_CONTROL_RESET);
    return KEYPAD_NO_KEY;
}

CWnd* CVekTrainerDoc::PanelWnd() const
{
    CView* view = m_pPanelView.load(std::memory_order_acquire);
    return view ? view->GetWnd() : nullptr;
}
