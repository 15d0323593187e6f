// Command routing: the order of the route, update handlers, dropped commands and reported failures.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/command_router.h"
#include "platform/document.h"
#include "platform/error_report.h"
#include "platform/view.h"
#include "tests/support/recording_reporter.h"

namespace
{

// Checks how a command id travels along view, document, frame and application until one of them
// takes it, and how an update step decides beforehand whether it may run. Each test target looks
// the id up in its own table of handler and optional update handler. The handlers append a word to
// one shared log, so the log shows who ran and in which order. The fixture empties the log and
// wires a fresh set of targets to a router for each test.
constexpr int ID_SHARED = 100;   // every target handles it
constexpr int ID_DISABLED = 101; // the document disables it
constexpr int ID_APP_ONLY = 102; // only the application handles it, without an update handler
constexpr int ID_NOBODY = 103;   // no handler anywhere
constexpr int ID_FAILING = 104;  // the frame's handler raises a failure
constexpr int ID_CHECKED = 105;  // the view checks it and leaves it enabled implicitly

// Lives as long as the program, so entries would leak from one test into the next if the fixture
// did not clear it.
std::vector<std::string> g_log;

class CTestView : public CView
{
public:
    void OnDraw(CDC*) override {}
    bool OnCmdMsg(int id, CmdMsg msg, CCmdUI* ui) override
    {
        // The base class is asked only when the table does not take the id, so an own entry wins
        // over inherited handling.
        return DispatchCmdTable<CTestView>(this, s_table, id, msg, ui) || CView::OnCmdMsg(id, msg, ui);
    }
    // Read by OnUpdateShared at each update, so a test can switch ID_SHARED off at the view while
    // its handler stays in the table.
    bool m_bHandleShared = true;

private:
    void OnShared() { g_log.push_back("view"); }
    void OnUpdateShared(CCmdUI* ui) { ui->Enable(m_bHandleShared); }
    void OnChecked() { g_log.push_back("view checked"); }
    // Deliberately makes no Enable call: the ID_CHECKED case expects the command to be enabled all
    // the same.
    void OnUpdateChecked(CCmdUI* ui) { ui->SetCheck(1); }
    static constexpr CCmdEntry<CTestView> s_table[] = {
        {ID_SHARED, &CTestView::OnShared, &CTestView::OnUpdateShared},
        {ID_CHECKED, &CTestView::OnChecked, &CTestView::OnUpdateChecked},
    };
};

class CTestDoc : public CDocument
{
public:
    bool OnCmdMsg(int id, CmdMsg msg, CCmdUI* ui) override
    {
        return DispatchCmdTable<CTestDoc>(this, s_table, id, msg, ui) || CDocument::OnCmdMsg(id, msg, ui);
    }

private:
    void OnShared() { g_log.push_back("document"); }
    void OnDisabled() { g_log.push_back("document disabled"); }
    void OnUpdateDisabled(CCmdUI* ui) { ui->Enable(false); }
    static constexpr CCmdEntry<CTestDoc> s_table[] = {
        {ID_SHARED, &CTestDoc::OnShared, nullptr},
        {ID_DISABLED, &CTestDoc::OnDisabled, &CTestDoc::OnUpdateDisabled},
    };
};

class CTestFrame : public CCmdTarget
{
public:
    bool OnCmdMsg(int id, CmdMsg msg, CCmdUI* ui) override
    {
        // False for an id that is not in the table; that is what lets the route go on to the
        // application.
        return DispatchCmdTable<CTestFrame>(this, s_table, id, msg, ui);
    }

private:
    void OnShared() { g_log.push_back("frame"); }
    // Leaves through OnCmdMsg as an exception; ExecuteCommand has to catch it and hand the text to
    // the reporter.
    void OnFailing() { throw CCommandFailure("Fehler bei listen"); }
    static constexpr CCmdEntry<CTestFrame> s_table[] = {
        {ID_SHARED, &CTestFrame::OnShared, nullptr},
        {ID_FAILING, &CTestFrame::OnFailing, nullptr},
    };
};

class CTestApp : public CCmdTarget
{
public:
    bool OnCmdMsg(int id, CmdMsg msg, CCmdUI* ui) override
    {
        return DispatchCmdTable<CTestApp>(this, s_table, id, msg, ui);
    }

private:
    void OnShared() { g_log.push_back("application"); }
    void OnAppOnly() { g_log.push_back("application only"); }
    static constexpr CCmdEntry<CTestApp> s_table[] = {
        {ID_SHARED, &CTestApp::OnShared, nullptr},
        {ID_APP_ONLY, &CTestApp::OnAppOnly, nullptr},
    };
};

} // namespace

class CommandRouting : public ::testing::Test
{
protected:
    CommandRouting()
    {
        g_log.clear();
        // Attaching the view gives it its document. The router is never told about the document
        // here, yet ID_DISABLED still has to reach it by way of the view.
        doc.AddView(&view);
        router.SetView(&view);
        router.SetFrame(&frame);
        router.SetApp(&app);
        router.SetErrorReporter(&reporter);
    }

    CTestDoc doc;
    CTestView view;
    CTestFrame frame;
    CTestApp app;
    CRecordingReporter reporter;
    // Declared last and so destroyed first, before the targets and the reporter it was given.
    CCmdRouter router;
};

TEST_F(CommandRouting, StatesAndWhoRunsEachCommand)
{
    struct Case
    {
        const char* name;
        int id;
        bool enabled;
        int check;
        bool ran;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"the view comes first", ID_SHARED, true, 0, true, {"view"}},
        {"disabled by its update handler", ID_DISABLED, false, 0, false, {}},
        {"a handler without an update handler enables", ID_APP_ONLY, true, 0, true, {"application only"}},
        {"no handler disables", ID_NOBODY, false, 0, false, {}},
        {"an update handler that only checks leaves it enabled", ID_CHECKED, true, 1, true, {"view checked"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_log.clear();
        // The log is cleared before this and compared after the execution, so a handler run by the
        // update step would show up as an extra entry.
        const CCmdUI ui = router.UpdateCommand(c.id);
        EXPECT_EQ(ui.m_nID, c.id);
        EXPECT_EQ(ui.m_bEnabled, c.enabled);
        EXPECT_EQ(ui.m_nCheck, c.check);
        EXPECT_EQ(router.ExecuteCommand(c.id), c.ran);
        EXPECT_EQ(g_log, c.log);
    }
    // A disabled or unknown command is refused quietly; it is not a failure to report.
    EXPECT_TRUE(reporter.messages.empty());
}

TEST_F(CommandRouting, ViewThenDocumentThenFrameThenApplication)
{
    // The route itself, without the update step: each target in turn takes what the earlier ones leave.
    EXPECT_TRUE(router.Route(ID_SHARED, CmdMsg::Execute, nullptr));
    router.SetView(nullptr);
    EXPECT_TRUE(router.Route(ID_SHARED, CmdMsg::Execute, nullptr)); // no view, no document either
    // The frame is still set, but the document now answers, so a document set directly also comes
    // before the frame.
    router.SetDocument(&doc);
    EXPECT_TRUE(router.Route(ID_SHARED, CmdMsg::Execute, nullptr));
    EXPECT_EQ(g_log, (std::vector<std::string>{"view", "frame", "document"}));
    // With document and frame gone as well, only the application is left to take the id.
    router.SetDocument(nullptr);
    router.SetFrame(nullptr);
    g_log.clear();
    EXPECT_TRUE(router.Route(ID_SHARED, CmdMsg::Execute, nullptr));
    EXPECT_EQ(g_log, std::vector<std::string>{"application"});
}

TEST_F(CommandRouting, DisabledViewHandlerStillDisablesTheCommand)
{
    // The first update handler on the route decides, even where later targets have handlers.
    view.m_bHandleShared = false;
    // Document, frame and application also handle ID_SHARED, without update handlers. Asking them
    // would enable it, so the route must stop at the view's answer.
    EXPECT_FALSE(router.UpdateCommand(ID_SHARED).m_bEnabled);
    // Execution consults the update state first: the view's handler must not run, nor may a later
    // target step in.
    EXPECT_FALSE(router.ExecuteCommand(ID_SHARED));
    EXPECT_TRUE(g_log.empty());
}

TEST_F(CommandRouting, FailureIsReportedAndEndsOnlyThatCommand)
{
    // True means that a handler took the command, even though it ended by throwing.
    EXPECT_TRUE(router.ExecuteCommand(ID_FAILING));
    EXPECT_EQ(reporter.messages, std::vector<std::string>{"Fehler bei listen"});
    EXPECT_TRUE(router.ExecuteCommand(ID_SHARED));
    EXPECT_EQ(g_log, std::vector<std::string>{"view"});
}
