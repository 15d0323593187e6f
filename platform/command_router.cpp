// The route a command travels: view, then its document, then the frame, then the application.
#include "platform/command_router.h"

#include <array>
#include <cstdio>
#include <exception>

#include "platform/document.h"
#include "platform/error_report.h"
#include "platform/view.h"

bool CCmdRouter::Route(int id, CmdMsg msg, CCmdUI* ui)
{
    // A set view decides this slot alone: if it has no document the slot is null and skipped, and
    // m_pDocument is not used instead.
    CCmdTarget* document = m_pView ? m_pView->GetDocument() : m_pDocument;
    const std::array<CCmdTarget*, 4> route = {m_pView, document, m_pFrame, m_pApp};
    for (CCmdTarget* target : route)
        if (target && target->OnCmdMsg(id, msg, ui))
            return true;
    return false;
}

CCmdUI CCmdRouter::UpdateCommand(int id)
{
    CCmdUI ui(id);
    // An update handler may set only the check mark or the text. The probe then decides whether
    // the item is enabled, and what the handler set stays in ui.
    if (!Route(id, CmdMsg::Update, &ui) || !ui.m_bEnableChanged)
        ui.m_bEnabled = Route(id, CmdMsg::Probe, nullptr);
    return ui;
}

bool CCmdRouter::ExecuteCommand(int id)
{
    // Runs the update handlers again, so the state at this moment counts.
    if (!UpdateCommand(id).m_bEnabled)
        return false;
    try
    {
        return Route(id, CmdMsg::Execute, nullptr);
    }
    catch (const std::exception& failure)
    {
        if (m_pReporter)
            m_pReporter->ReportError(failure.what());
        else
            std::fprintf(stderr, "%s\n", failure.what());
        return true;
    }
}
