// Switching the trainer on and off, the processor thread, the Reset command and the panel's attachment.
#include <array>

#include "machine/trainer_commands.h"
#include "machine/trainer_doc.h"
#include "platform/error_report.h"
#include "platform/view.h"
#include "platform/window.h"

namespace
{

// The ROM images, loaded in this order from the ROM directory. Each file must hold at least `size` bytes.
struct RomImage
{
    const char* name;
    uint16_t address;
    std::size_t size;
};
constexpr std::array<RomImage, 3> ROM_IMAGES = {{
    {"z80-trainer.rom", CVekTrainerDoc::MONITOR_ROM_START, 4096},
    {"term80-a000.bin", CVekTrainerDoc::TERMINAL_ROM_A000, 8192},
    {"term80-e000.bin", CVekTrainerDoc::TERMINAL_ROM_E000, 8192},
}};

constexpr std::array<CCmdEntry<CVekTrainerDoc>, 6> COMMAND_TABLE = {{
    {ID_CONTROL_POWER, &CVekTrainerDoc::OnControlPower, &CVekTrainerDoc::OnUpdateControlPower},
    {ID_CONTROL_RESET, &CVekTrainerDoc::OnControlReset, &CVekTrainerDoc::OnUpdateControlReset},
    {ID_DEBUG_PAUSE, &CVekTrainerDoc::OnDebugPause, &CVekTrainerDoc::OnUpdateDebugPause},
    {ID_DEBUG_STEP, &CVekTrainerDoc::DebugStep, &CVekTrainerDoc::OnUpdateDebugStep},
    {ID_DEBUG_STEP_OVER, &CVekTrainerDoc::DebugStepOver, &CVekTrainerDoc::OnUpdateDebugStep},
    {ID_DEBUG_STEP_OUT, &CVekTrainerDoc::DebugStepOut, &CVekTrainerDoc::OnUpdateDebugStep},
}};

} // namespace

CVekTrainerDoc::CVekTrainerDoc()
{
    // The processor leaves these open; the trainer starts them at zero.
    ClearRegisters();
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
    if (m_hThread)
        PowerOff();
    else
        PowerOn();
}

void CVekTrainerDoc::OnUpdateControlPower(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
    pCmdUI->SetCheck(m_hThread ? 1 : 0);
}

void CVekTrainerDoc::OnControlReset()
{
    // The update handler keeps this from running with the power off; a direct call does nothing either.
    if (!m_hThread)
        return;
    // Suspend returns with the processor parked between two instructions, never inside a device
    // operation, so the panel's lock is free and no instruction overwrites the new registers.
    m_hThread->Suspend();
    if (CTrainerPanel* panel = m_pPanel.load(std::memory_order_acquire))
        panel->ResetPanel();
    Reset();
    RestartRunCounts();
    m_debug.OnReset();
    while (m_hThread->Resume() > 0)
    {
    }
}

void CVekTrainerDoc::OnUpdateControlReset(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_hThread != nullptr);
}

void CVekTrainerDoc::OnCloseDocument()
{
    PowerOff();
    CDocument::OnCloseDocument();
}

void CVekTrainerDoc::PowerOn()
{
    // Memory is written here only because no processor thread exists yet.
    for (const RomImage& image : ROM_IMAGES)
        LoadRomImage(image.name, image.address, image.size);
    LoadProgram();

    std::unique_ptr<CThread> thread = CreateProcessorThread();
    if (!thread)
        throw CCommandFailure(MESSAGE_THREAD_FAILED);
    // A system that refuses the lower priority leaves the thread at normal priority, which only costs
    // the window some responsiveness.
    thread->SetPriority(CThread::Priority::BelowNormal);
    m_pacer.Start();
    UpdateBoundaryHook();
    RestartRunCounts();
    m_hThread = std::move(thread);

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
    if (!m_hThread)
        return;
    // Ends Run at the next instruction boundary (also out of a HALT wait, or before a thread that never
    // ran starts) and waits for the thread to be gone.
    m_hThread->RequestEnd();
    m_hThread->Wait();
    m_hThread.reset();
    ClearStop();
    m_debug.OnPowerOff();
    m_debug.StopTrace();
    UpdateBoundaryHook();
}

std::unique_ptr<CThread> CVekTrainerDoc::CreateProcessorThread()
{
    return CThread::CreateSuspended(&ProcessorThread, this, {&InterruptProcessor, &ProceedProcessor});
}

uint32_t CVekTrainerDoc::ProcessorThread(void* parameter)
{
    auto* doc = static_cast<CVekTrainerDoc*>(parameter);
    if (!doc)
        return 0;
    // Run returns after an invalid opcode, whenever the thread is asked to stop and whenever a user of the
    // boundary hook ends it; the checkpoint parks a suspended thread and ends the loop at power off.
    while (CThread::Checkpoint())
        if (doc->WaitToRun())
            doc->Run();
    return 0;
}

bool CVekTrainerDoc::WaitToRun()
{
    return WaitWhileDebugPaused() && m_pacer.WaitForSlice(m_processorWait);
}

bool CVekTrainerDoc::OnBoundary(bool halted)
{
    // The pacer counts every T-state since the last boundary, HALT wait passes included.
    const uint32_t elapsed = ElapsedTStates();
    const uint32_t spent = elapsed - m_nBoundaryTStates;
    m_nBoundaryTStates = elapsed;
    // A boundary that the pacer ends is asked again, of both, when the next slice begins.
    return m_pacer.Spend(spent) && m_debug.OnBoundary(halted);
}

void CVekTrainerDoc::UpdateBoundaryHook()
{
    m_nBoundaryTStates = ElapsedTStates();
    SetBoundaryHook(m_pacer.IsPaced() || m_debug.NeedsBoundaryHook());
}

// Both hooks run under the thread facility's lock: they only touch atomics.
void CVekTrainerDoc::InterruptProcessor(void* parameter)
{
    auto* doc = static_cast<CVekTrainerDoc*>(parameter);
    doc->RequestStop();
    doc->m_processorWait.Interrupt();
}

void CVekTrainerDoc::ProceedProcessor(void* parameter)
{
    auto* doc = static_cast<CVekTrainerDoc*>(parameter);
    doc->m_processorWait.Proceed();
    doc->ClearStop();
}

void CVekTrainerDoc::OnChangedViewList()
{
    CView* view = GetFirstView();
    CTrainerPanel* panel = dynamic_cast<CTrainerPanel*>(view);
    // The processor thread may be inside a device operation of the old panel: change over only while
    // it is parked, so that once this returns it never touches a detached view again.
    if (m_hThread)
        m_hThread->Suspend();
    m_pPanel.store(panel, std::memory_order_release);
    m_pPanelView.store(panel ? view : nullptr, std::memory_order_release);
    if (m_hThread)
        m_hThread->Resume();
}
