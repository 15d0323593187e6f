// The Terminal command on the view: forwarded to the document, always enabled, checked while connected.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "machine/trainer_commands.h"
#include "machine/trainer_doc.h"
#include "panel/trainer_view.h"
#include "platform/command_router.h"
#include "platform/error_report.h"
#include "tests/machine/terminal_fixture.h"
#include "tests/support/recording_reporter.h"

namespace
{

// Sends the Terminal command through the router to a real view and document, while the dialog and
// the error output are scripted and recorded. The host's wait callback connects the test client,
// so a successful connection is complete when ExecuteCommand returns. The menu state is then
// queried again, as each query yields a separate result.
struct TerminalCommand : ::testing::Test
{
    CVekTrainerDoc doc;
    CVekTrainerView view;
    CScriptedDialogHost host;
    CRecordingReporter reporter;
    CCmdRouter router;
    uint16_t port = FreeLoopbackPort();
    CTestClient client;

    TerminalCommand()
    {
        doc.SetDialogHost(&host);
        doc.AddView(&view);
        router.SetView(&view);
        router.SetErrorReporter(&reporter);
        // Connecting from inside the wait lets one thread play both ends.
        host.onWait = [this](SOCKET) {
            EXPECT_TRUE(client.Connect(port));
            return CDialogHost::WaitResult::Ready;
        };
    }
    // `view` is declared after `doc` and so destroyed before it; it must be detached first, or the
    // document would keep a dangling pointer.
    ~TerminalCommand() override { doc.RemoveView(&view); }
};

TEST_F(TerminalCommand, IsEnabledAndCheckedExactlyWhileAClientIsConnected)
{
    CCmdUI ui = router.UpdateCommand(ID_CONTROL_TERMINAL);
    EXPECT_TRUE(ui.m_bEnabled);
    EXPECT_EQ(ui.m_nCheck, 0);

    host.AnswerOk(LOOPBACK, std::to_string(port));
    EXPECT_TRUE(router.ExecuteCommand(ID_CONTROL_TERMINAL));
    EXPECT_EQ(host.shown.size(), 1U);
    ui = router.UpdateCommand(ID_CONTROL_TERMINAL);
    EXPECT_TRUE(ui.m_bEnabled);
    EXPECT_EQ(ui.m_nCheck, 1);

    client.Close();
    // The document learns of the closed connection only after a delay, so the check mark may be
    // tested only after this wait.
    EXPECT_TRUE(WaitForTerminalEnd(doc));
    ui = router.UpdateCommand(ID_CONTROL_TERMINAL);
    EXPECT_TRUE(ui.m_bEnabled);
    EXPECT_EQ(ui.m_nCheck, 0);
}

TEST_F(TerminalCommand, AFailureReachesTheUserAndEndsTheCommand)
{
    // Holding the port with a listening socket makes the document's own bind fail.
    CSocketHandle occupant(SocketCreateTcp());
    ASSERT_TRUE(SocketBind(occupant.Get(), LOOPBACK, port));
    ASSERT_TRUE(SocketListen(occupant.Get()));
    host.AnswerOk(LOOPBACK, std::to_string(port));
    // The command counts as handled even when it fails; the error goes to the reporter instead.
    EXPECT_TRUE(router.ExecuteCommand(ID_CONTROL_TERMINAL));
    EXPECT_EQ(reporter.messages, std::vector<std::string>{"Kann das Socket nicht \"binden\""});
    EXPECT_EQ(router.UpdateCommand(ID_CONTROL_TERMINAL).m_nCheck, 0);
}

TEST(TerminalCommandWithoutDocument, IsEnabledUncheckedAndDoesNothing)
{
    CVekTrainerView view;
    CCmdRouter router;
    router.SetView(&view);
    const CCmdUI ui = router.UpdateCommand(ID_CONTROL_TERMINAL);
    EXPECT_TRUE(ui.m_bEnabled);
    EXPECT_EQ(ui.m_nCheck, 0);
    // True only says that the view took the command; with no document there is nothing to connect.
    EXPECT_TRUE(router.ExecuteCommand(ID_CONTROL_TERMINAL));
}

} // namespace
