// Command states and the machine's commands in the main window: Power, Reset, Terminal, bars, shutdown.
#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>

#include "app/resource.h"
#include "app_fixture.h"
#include "panel/trainer_view.h"
#include "platform/dialog.h"
#include "platform/qt/view_host.h"
#include "platform/thread.h"

namespace
{
// What a menu item shows: enabled and checked.
struct ItemState
{
    bool enabled;
    bool checked;
    bool operator==(const ItemState&) const = default;
};
// GoogleTest finds this operator through the type's namespace and prints, say, "enabled checked"
// for a failed comparison instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const ItemState& s)
{
    return out << (s.enabled ? "enabled" : "disabled") << (s.checked ? " checked" : "");
}
ItemState Shown(const QAction* action)
{
    return {action->isEnabled(), action->isChecked()};
}
} // namespace

using CommandStates = AppFixture;

// The same table is checked three times: before Power, with the power on, and after it is off
// again, so a state that fails to return is noticed.
TEST_F(CommandStates, ItemsFollowTheUpdateHandlersBeforeAndAfterPower)
{
    WriteRoms();
    const QString hex = Write(QStringLiteral("empty.hex"), EMPTY_PROGRAM);
    ASSERT_TRUE(Start({hex}));
    auto shown = [&](int id) {
        // An action keeps the state of its last update, so refresh before reading it.
        Frame().UpdateCommandUI();
        return Shown(Frame().GetAction(id));
    };

    struct Case
    {
        int id;
        ItemState off;
        ItemState on;
    };
    // Only the first two rows differ between off and on: Power gains its check mark and Reset
    // becomes enabled. The others guard against a power change that touches unrelated items.
    const Case cases[] = {
        {ID_CONTROL_POWER, {true, false}, {true, true}},
        {ID_CONTROL_RESET, {false, false}, {true, false}},
        {ID_EDIT_UNDO, {false, false}, {false, false}},
        {ID_EDIT_CUT, {false, false}, {false, false}},
        {ID_EDIT_COPY, {false, false}, {false, false}},
        {ID_EDIT_PASTE, {false, false}, {false, false}},
        {ID_FILE_NEW, {true, false}, {true, false}},
        {ID_FILE_OPEN, {true, false}, {true, false}},
        {ID_FILE_SAVE, {true, false}, {true, false}},
        {ID_FILE_SAVE_AS, {true, false}, {true, false}},
        {ID_FILE_PRINT, {true, false}, {true, false}},
        {ID_FILE_PRINT_PREVIEW, {true, false}, {true, false}},
        {ID_FILE_PRINT_SETUP, {true, false}, {true, false}},
        {ID_APP_ABOUT, {true, false}, {true, false}},
        {ID_APP_EXIT, {true, false}, {true, false}},
        {ID_VIEW_TOOLBAR, {true, true}, {true, true}},
        {ID_VIEW_STATUS_BAR, {true, true}, {true, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(c.id), c.off) << c.id;
    // No terminal is connected: the Terminal item is never checked here.
    EXPECT_FALSE(shown(ID_CONTROL_TERMINAL).checked);

    Command(ID_CONTROL_POWER);
    ASSERT_TRUE(Doc().IsPowerOn());
    for (const Case& c : cases)
        EXPECT_EQ(shown(c.id), c.on) << c.id;
    EXPECT_TRUE(m_dialogs.m_messages.empty());

    // The toolbar shares the menu's actions, so its Power button shows the same check state.
    EXPECT_TRUE(Frame().GetToolBar().actions().contains(Frame().GetAction(ID_CONTROL_POWER)));

    Command(ID_CONTROL_POWER);
    EXPECT_FALSE(Doc().IsPowerOn());
    for (const Case& c : cases)
        EXPECT_EQ(shown(c.id), c.off) << c.id;
}

TEST_F(CommandStates, PowerOnRunsTheProgramAfterThePostedReset)
{
    WriteRoms();
    const QString hex = Write(QStringLiteral("leds.hex"), LED_PROGRAM);
    ASSERT_TRUE(Start({hex}));
    CVekTrainerView& view = Frame().GetView();
    // Packs the eight LEDs into a byte with m_leds[0] as the highest bit: 0x5A is 01011010, so
    // LEDs 1, 3, 4 and 6 are lit.
    auto leds = [&] {
        int value = 0;
        for (int i = 0; i < 8; ++i)
            value = value << 1 | (view.m_binIO.m_leds[i].m_bOn.load() ? 1 : 0);
        return value;
    };
    Frame().ExecuteCommand(ID_CONTROL_POWER);
    EXPECT_TRUE(WaitFor([&] { return leds() == 0x5A; }));

    // Reset from the menu restarts it; a Reset posted while the power is off is dropped.
    Command(ID_CONTROL_RESET);
    EXPECT_TRUE(Doc().IsPowerOn());
    Command(ID_CONTROL_POWER);
    Frame().GetViewHost().PostCommand(ID_CONTROL_RESET);
    // The posted Reset is handled here, when the power is already off. The checks below show that
    // it neither switched the machine on nor left a thread running.
    QCoreApplication::processEvents();
    EXPECT_FALSE(Doc().IsPowerOn());
    EXPECT_EQ(CThread::GetRunningCount(), 0);
}

// Start succeeds without ROM images; they are first needed at Power, so the failure belongs to
// that command and can be cured by repeating it.
TEST_F(CommandStates, PowerFailureIsShownInAMessageBoxAndTheProgramGoesOn)
{
    const QString hex = Write(QStringLiteral("empty.hex"), EMPTY_PROGRAM);
    ASSERT_TRUE(Start({hex}));
    Command(ID_CONTROL_POWER); // no ROM images at all
    ASSERT_EQ(m_dialogs.m_messages.size(), 1u);
    EXPECT_EQ(m_dialogs.m_messages[0],
              QStringLiteral("Open ROM z80-trainer.rom\nGesucht in: ") + m_dir.path());
    EXPECT_EQ(m_dialogs.m_messageTitles[0], QStringLiteral("VekTrainer"));
    EXPECT_FALSE(Doc().IsPowerOn());
    Frame().UpdateCommandUI();
    EXPECT_FALSE(Frame().GetAction(ID_CONTROL_POWER)->isChecked());

    // Once the images are there, the same command works.
    WriteRoms();
    Command(ID_CONTROL_POWER);
    EXPECT_TRUE(Doc().IsPowerOn());
    // The count is still one: the second attempt added no message.
    EXPECT_EQ(m_dialogs.m_messages.size(), 1u);
}

TEST_F(CommandStates, ClosingTheWindowPowersOffBeforeTheViewGoes)
{
    WriteRoms();
    const QString hex = Write(QStringLiteral("leds.hex"), LED_PROGRAM);
    ASSERT_TRUE(Start({hex}));
    Frame().show();
    Command(ID_CONTROL_POWER);
    ASSERT_TRUE(Doc().IsPowerOn());

    Command(ID_APP_EXIT);
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_FALSE(Doc().IsPowerOn());
    EXPECT_EQ(CThread::GetRunningCount(), 0);
    // The closed window still exists, but its view has let go of the document, so the machine's
    // thread has to be finished by then.
    EXPECT_EQ(Frame().GetView().GetDocument(), nullptr);
    // Destroying the application inside the test makes its teardown after a closed window part of
    // what is tested.
    m_app.reset();
}

// The window is never shown here, so isVisible() would be false for the bars in either state.
// isHidden() tells whether a bar itself was hidden.
TEST_F(CommandStates, BarTogglesHideAndShowTheBars)
{
    ASSERT_TRUE(Start());
    Command(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(Frame().GetToolBar().isHidden());
    EXPECT_EQ(State(ID_VIEW_TOOLBAR).m_nCheck, 0);
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(Frame().statusBar()->isHidden());
    EXPECT_EQ(State(ID_VIEW_STATUS_BAR).m_nCheck, 0);
    Command(ID_VIEW_TOOLBAR);
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(Frame().GetToolBar().isHidden());
    EXPECT_FALSE(Frame().statusBar()->isHidden());
}

namespace
{
// A dialog host whose user cancels every dialog.
class CCancellingDialogHost : public CDialogHost
{
public:
    int DoModal(CDialog& dialog) override
    {
        // A template may have no caption, and a std::string must not be built from a null pointer.
        m_captions.push_back(dialog.GetTemplate().caption ? dialog.GetTemplate().caption : "");
        return IDCANCEL;
    }
    // Cancels as well, so a command that got past the dialog could not hang in the wait.
    WaitResult WaitReadable(SOCKET, const std::string&, const std::string&) override
    {
        return WaitResult::Cancelled;
    }
    std::vector<std::string> m_captions;
};
} // namespace

TEST_F(CommandStates, TerminalGoesThroughTheViewToTheDocumentsDialogHost)
{
    CCancellingDialogHost host;
    // Built by hand instead of through Start, so that both dialog substitutes are in place before
    // InitInstance runs.
    m_app = std::make_unique<CVekTrainerApp>();
    m_app->SetDialogs(&m_dialogs);
    m_app->SetDialogHost(&host);
    ASSERT_TRUE(m_app->InitInstance({}));
    EXPECT_TRUE(State(ID_CONTROL_TERMINAL).m_bEnabled);
    Command(ID_CONTROL_TERMINAL);
    // One caption means that the command opened exactly one dialog on this host. Cancelling it
    // leaves the item unchecked and brings up no message box.
    EXPECT_EQ(host.m_captions.size(), 1u);
    EXPECT_EQ(State(ID_CONTROL_TERMINAL).m_nCheck, 0);
    EXPECT_TRUE(m_dialogs.m_messages.empty());
}
