// Switching the trainer on and off, the Reset command and the panel's attachment.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "machine/trainer_commands.h"
#include "machine/trainer_doc.h"
#include "platform/error_report.h"
#include "platform/view.h"
#include "platform/window.h"

namespace
{

constexpr std::array<CCmdEntry<CVekTrainerDoc>, 8> COMMAND_TABLE = {{
    {ID_CONTROL_POWER, &CVekTrainerDoc::OnControlPower, &CVekTrainerDoc::OnUpdateControlPower},
    {ID_CONTROL_RESET, &CVekTrainerDoc::OnControlReset, &CVekTrainerDoc::OnUpdateControlReset},
    {ID_DEBUG_PAUSE, &CVekTrainerDoc::OnDebugPause, &CVekTrainerDoc::OnUpdateDebugPause},
    {ID_DEBUG_STEP, &CVekTrainerDoc::DebugStep, &CVekTrainerDoc::OnUpdateDebugStep},
    {ID_DEBUG_STEP_OVER, &CVekTrainerDoc::DebugStepOver, &CVekTrainerDoc::OnUpdateDebugStepLive},
    {ID_DEBUG_STEP_OUT, &CVekTrainerDoc::DebugStepOut, &CVekTrainerDoc::OnUpdateDebugStepLive},
    {ID_DEBUG_STEP_BACK, &CVekTrainerDoc::DebugStepBack, &CVekTrainerDoc::OnUpdateDebugStepBack},
    {ID_DEBUG_BACK_TO_BREAKPOINT, &CVekTrainerDoc::DebugBackToBreakpoint,
     &CVekTrainerDoc::OnUpdateDebugStepBack},
}};

} // namespace

CVekTrainerDoc::CVekTrainerDoc()
{
    SetSerialDevice(this);
    m_host.SetEvents(this);
}

CVekTrainerDoc::~CVekTrainerDoc()
{
    PowerOff();
}

bool CVekTrainerDoc::OnCmdMsg(int id, CmdMsg msg, CCmdUI* ui)
{
    return DispatchCmdTable<CVekTrainerDoc>(this, COMMAND_TABLE, id, msg, ui) ||
           CDocument::OnCmdMsg(id, msg, ui);
}

void CVekTrainerDoc::OnControlPower()
{
    if (IsPowerOn())
        PowerOff();
    else
        PowerOn();
}

void CVekTrainerDoc::OnUpdateControlPower(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
    pCmdUI->SetCheck(IsPowerOn() ? 1 : 0);
}

void CVekTrainerDoc::OnControlReset()
{
    // The update handler keeps this from running with the power off; a direct call does nothing either.
    if (!IsPowerOn())
        return;
    const bool first = std::exchange(m_bFirstResetPending, false);
    std::vector<ProgramBlock> program = std::move(m_pendingProgram);
    m_pendingProgram.clear();
    m_host.ResetProcessor();
    // A program loaded while power-on's Reset was on its way starts from its own first instruction.
    if (first && !program.empty())
        LoadProgramImage(program);
}

uint16_t CVekTrainerDoc::LoadProgramImage(const std::vector<ProgramBlock>& blocks)
{
    bool any = false;
    uint16_t start = 0xFFFF;
    for (const ProgramBlock& block : blocks)
    {
        if (block.bytes.empty())
            continue;
        const std::size_t last = block.address + block.bytes.size() - 1;
        if (block.address < RAM_START || last > RAM_END)
        {
            char range[32];
            std::snprintf(range, sizeof range, "%04X bis %04zX", block.address,
                          std::min<std::size_t>(last, 0xFFFF));
            throw CCommandFailure(std::string("Das Programm wird nicht geladen: Seine Bytes von ") + range +
                                  " liegen nicht ganz im RAM (1000 bis 9FFF). Nichts wurde geschrieben.");
        }
        any = true;
        start = std::min(start, block.address);
    }
    if (!any)
        throw CCommandFailure("Das Programm wird nicht geladen: Es enthält keine Bytes.");
    if (!IsPowerOn())
        PowerOn();
    if (m_bFirstResetPending)
    {
        m_pendingProgram = blocks;
        return start;
    }
    m_host.WithProcessorParked([&](CProcessorHost::CParked& parked) {
        for (const ProgramBlock& block : blocks)
            if (!block.bytes.empty())
                parked.Machine().StoreMemory(block.address, block.bytes.data(), block.bytes.size());
        parked.Machine().PC = start;
        parked.Debug().OnRegistersChanged();
        parked.History().NoteChange();
    });
    return start;
}

void CVekTrainerDoc::OnUpdateControlReset(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsPowerOn());
}

void CVekTrainerDoc::OnCloseDocument()
{
    PowerOff();
    CDocument::OnCloseDocument();
}

void CVekTrainerDoc::PowerOn()
{
    // A board coming on shows nothing until its firmware writes the displays.
    if (CTrainerPanel* panel = GetPanel())
        panel->DarkenPanel();
    // Memory is written here only because no processor thread exists yet.
    LoadRomImages(m_romSearchPath);
    LoadProgramFile(m_programFile);
    if (!StartProcessor())
        throw CCommandFailure(MESSAGE_THREAD_FAILED);
    m_bFirstResetPending = true;
    m_pendingProgram.clear();

    // The posted Reset starts the thread from the window thread's message loop.
    CWnd* wnd = m_pMainWnd;
    if (!wnd)
        if (CView* view = GetFirstView())
            wnd = view->GetWnd();
    if (wnd)
        wnd->PostCommand(ID_CONTROL_RESET);
}

void CVekTrainerDoc::PowerOff()
{
    m_bFirstResetPending = false;
    m_pendingProgram.clear();
    if (!IsPowerOn())
        return;
    m_host.Stop();
    // A board without power shows nothing; its switches keep their positions.
    if (CTrainerPanel* panel = GetPanel())
        panel->DarkenPanel();
}

void CVekTrainerDoc::OnChangedViewList()
{
    CView* view = GetFirstView();
    CTrainerPanel* panel = dynamic_cast<CTrainerPanel*>(view);
    // The processor thread may be inside a device operation of the old panel: change over only while
    // it is parked, so that once this returns it never touches a detached view again.
    m_host.WithProcessorParked([&](CProcessorHost::CParked& parked) { parked.Machine().SetPanel(panel); });
}

void CVekTrainerDoc::OnProcessorStopped()
{
    PostToMainWindow(ID_DEBUG_STOPPED);
}

void CVekTrainerDoc::OnTraceFailed()
{
    PostToMainWindow(ID_DEBUG_TRACE_FAILED);
}

void CVekTrainerDoc::PostToMainWindow(int command)
{
    CWnd* wnd = m_pMainWnd ? m_pMainWnd : PanelWnd();
    if (wnd)
        wnd->PostCommand(command);
}
