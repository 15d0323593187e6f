// Switching the trainer on and off, the Reset command and the panel's attachment.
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
    m_host.ResetProcessor();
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
