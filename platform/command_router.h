// The route a command travels: view, then its document, then the frame, then the application.
#pragma once

#include "platform/command.h"

class CDocument;
class CErrorReporter;
class CView;

// One route per main window, used in the window thread for menu choices, toolbar buttons and posted
// commands alike. Any slot may be empty.
class CCmdRouter
{
public:
    void SetView(CView* view) { m_pView = view; }
    // The document used while no view is set; with a view, the view's own document is on the route.
    void SetDocument(CDocument* document) { m_pDocument = document; }
    void SetFrame(CCmdTarget* frame) { m_pFrame = frame; }
    void SetApp(CCmdTarget* app) { m_pApp = app; }
    void SetErrorReporter(CErrorReporter* reporter) { m_pReporter = reporter; }

    // Offers the command to each target of the route in turn; true as soon as one takes it.
    bool Route(int id, CmdMsg msg, CCmdUI* ui);

    // The state a menu item shows: what the first update handler on the route sets; without one the
    // command is enabled exactly when some target has a handler for it.
    CCmdUI UpdateCommand(int id);

    // Runs a command the way a menu choice or a posted command message does: a command that UpdateCommand
    // reports disabled is dropped. A failure the handler raises ends the command and its text goes to the
    // error reporter. Returns true when a handler ran, whether or not it failed.
    bool ExecuteCommand(int id);

private:
    CView* m_pView = nullptr;
    CDocument* m_pDocument = nullptr;
    CCmdTarget* m_pFrame = nullptr;
    CCmdTarget* m_pApp = nullptr;
    CErrorReporter* m_pReporter = nullptr;
};
