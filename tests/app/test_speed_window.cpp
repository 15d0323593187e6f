// The processor's clock in the main window: the Extras submenu, its dialog, the setting, --speed and the
// status bar pane that shows the measured clock.
#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>

#include "app/debugger_dock.h"
#include "app/resource.h"
#include "app/speed_dlg.h"
#include "app_fixture.h"
#include "machine/trainer_commands.h"

namespace
{

QSettings Settings()
{
    return QSettings(QString::fromLatin1(CVekTrainerApp::REGISTRY_KEY), QStringLiteral("VekTrainer"));
}

class SpeedWindow : public AppFixture
{
protected:
    QMenu* SpeedMenu() const
    {
        const auto menus = Frame().GetMenus();
        const auto extras = std::find_if(menus.begin(), menus.end(), [](QMenu* menu) {
            return menu->title() == QStringLiteral("E&xtras");
        });
        if (extras == menus.end() || (*extras)->actions().isEmpty())
            return nullptr;
        return (*extras)->actions().first()->menu();
    }
    // The command whose item shows the check mark, or 0.
    int Checked() const
    {
        int checked = 0;
        for (int id : {ID_EXTRAS_SPEED_UNLIMITED, ID_EXTRAS_SPEED_1MHZ, ID_EXTRAS_SPEED_2MHZ,
                       ID_EXTRAS_SPEED_4MHZ, ID_EXTRAS_SPEED_OTHER})
            if (State(id).m_nCheck)
                checked = checked ? -1 : id;
        return checked;
    }
    // Chooses "Andere..." with this text typed into its dialog.
    void ChooseOther(const QString& text)
    {
        m_dialogs.m_modal = [text](QDialog& dialog) {
            auto* speed = dynamic_cast<CSpeedDlg*>(&dialog);
            ASSERT_NE(speed, nullptr);
            speed->GetEdit().setText(text);
            speed->accept();
        };
        Command(ID_EXTRAS_SPEED_OTHER);
        m_dialogs.m_modal = nullptr;
    }
};

} // namespace

// The submenu comes first in Extras and holds radio items; Unlimited is the choice at first.
TEST_F(SpeedWindow, SubmenuOfRadioItemsFirstInExtras)
{
    ASSERT_TRUE(Start());
    const auto menus = Frame().GetMenus();
    const auto control = std::find_if(menus.begin(), menus.end(),
                                      [](QMenu* menu) { return menu->title() == QStringLiteral("Control"); });
    ASSERT_NE(control, menus.end());
    QMenu* submenu = SpeedMenu();
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->menuAction()->text(), QStringLiteral("&Geschwindigkeit"));
    EXPECT_GT(std::find(menus.begin(), menus.end(), submenu->menuAction()->parent()) - control, 0);
    QStringList texts;
    for (QAction* action : submenu->actions())
    {
        texts << action->text();
        ASSERT_NE(action->actionGroup(), nullptr);
        EXPECT_TRUE(action->actionGroup()->isExclusive());
    }
    EXPECT_EQ(texts, (QStringList{"&Unbegrenzt", "&1 MHz", "&2 MHz", "&4 MHz", "&Andere..."}));
    EXPECT_EQ(Checked(), ID_EXTRAS_SPEED_UNLIMITED);
    EXPECT_EQ(Doc().GetClockFrequency(), 0u);
    Frame().UpdateCommandUI();
    EXPECT_TRUE(Frame().GetAction(ID_EXTRAS_SPEED_UNLIMITED)->isChecked());
    EXPECT_FALSE(Frame().GetAction(ID_EXTRAS_SPEED_4MHZ)->isChecked());
}

// A choice takes effect at once, also while the power is on, and is there again at the next start.
TEST_F(SpeedWindow, ChoiceTakesEffectAtOnceAndIsRemembered)
{
    WriteRoms();
    Write(QStringLiteral("CAMEL80A.HEX"), EMPTY_PROGRAM);
    ASSERT_TRUE(Start({QStringLiteral("--program"), Path(QStringLiteral("CAMEL80A.HEX"))}));
    Command(ID_CONTROL_POWER);
    ASSERT_TRUE(Doc().IsPowerOn());
    Command(ID_EXTRAS_SPEED_4MHZ);
    EXPECT_EQ(Doc().GetClockFrequency(), 4'000'000u);
    EXPECT_EQ(Checked(), ID_EXTRAS_SPEED_4MHZ);
    Frame().UpdateCommandUI();
    EXPECT_TRUE(Frame().GetAction(ID_EXTRAS_SPEED_4MHZ)->isChecked());
    EXPECT_FALSE(Frame().GetAction(ID_EXTRAS_SPEED_UNLIMITED)->isChecked());

    m_app.reset();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Doc().GetClockFrequency(), 4'000'000u);
    Command(ID_EXTRAS_SPEED_UNLIMITED);
    m_app.reset();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Doc().GetClockFrequency(), 0u);

    // A setting that holds no clock in range counts as unlimited.
    for (const char* stored : {"60000000", "-1", "schnell", "99"})
    {
        SCOPED_TRACE(stored);
        m_app.reset();
        Settings().setValue(QStringLiteral("extras/clockHz"), QString::fromLatin1(stored));
        ASSERT_TRUE(Start());
        EXPECT_EQ(Doc().GetClockFrequency(), 0u);
    }
}

// "Andere..." takes any clock in range with either decimal sign; a wrong entry keeps the dialog open with
// the text and a hint, and changes nothing.
TEST_F(SpeedWindow, OtherAsksForAnyClockInRange)
{
    ASSERT_TRUE(Start());
    ChooseOther(QStringLiteral("3,5"));
    EXPECT_EQ(Doc().GetClockFrequency(), 3'500'000u);
    EXPECT_EQ(Checked(), ID_EXTRAS_SPEED_OTHER);
    ChooseOther(QStringLiteral("0.1"));
    EXPECT_EQ(Doc().GetClockFrequency(), 100'000u);
    ChooseOther(QStringLiteral("2"));
    EXPECT_EQ(Checked(), ID_EXTRAS_SPEED_2MHZ);

    for (const char* wrong : {"", "0", "50,5", "abc", "1,2,3"})
    {
        SCOPED_TRACE(wrong);
        ChooseOther(QString::fromLatin1(wrong));
        EXPECT_EQ(Doc().GetClockFrequency(), 2'000'000u);
    }
    EXPECT_EQ(Settings().value(QStringLiteral("extras/clockHz")).toUInt(), 2'000'000u);

    CSpeedDlg dialog(3'500'000);
    EXPECT_EQ(dialog.GetEdit().text(), QStringLiteral("3,5"));
    dialog.GetEdit().setText(QStringLiteral("60"));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.GetErrorLabel().isHidden());
    EXPECT_EQ(dialog.GetEdit().text(), QStringLiteral("60"));
    dialog.GetEdit().setText(QStringLiteral("12,25"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetFrequency(), 12'250'000u);
}

// --speed sets the clock for this run only; a wrong value ends the start with status 2 before any window.
TEST_F(SpeedWindow, SpeedOptionForThisRunOnly)
{
    Settings().setValue(QStringLiteral("extras/clockHz"), 1'000'000);
    const struct
    {
        QStringList arguments;
        uint32_t hz;
    } good[] = {{{"--speed", "2,5"}, 2'500'000},
                {{"--speed=4.0"}, 4'000'000},
                {{"--speed", "0"}, 0},
                {{"--speed", "9", "--speed", "50"}, 50'000'000}};
    for (const auto& c : good)
    {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        ASSERT_TRUE(Start(c.arguments));
        EXPECT_EQ(Doc().GetClockFrequency(), c.hz);
        m_app.reset();
    }
    EXPECT_EQ(Settings().value(QStringLiteral("extras/clockHz")).toUInt(), 1'000'000u);

    for (const QStringList& arguments :
         {QStringList{"--speed"}, QStringList{"--speed", "schnell"}, QStringList{"--speed=51"},
          QStringList{"--speed", "0,05"}, QStringList{"--speed=", "x.vek"}, QStringList{"--speed", "-4"}})
    {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_FALSE(Start(arguments));
        EXPECT_EQ(m_app->GetExitCode(), 2);
        EXPECT_EQ(m_app->GetMainFrame(), nullptr);
        EXPECT_TRUE(m_dialogs.m_messages.empty());
        const CCommandLineInfo info = CCommandLineInfo::Parse(arguments);
        EXPECT_TRUE(info.m_strUsageError.contains(QStringLiteral("--speed braucht eine Taktfrequenz")));
        m_app.reset();
    }
}

// The pane left of CAP is empty while the power is off and shows the measured clock while it is on.
TEST_F(SpeedWindow, ClockPaneShowsTheMeasuredClockWhileThePowerIsOn)
{
    WriteRoms();
    Write(QStringLiteral("CAMEL80A.HEX"), EMPTY_PROGRAM);
    ASSERT_TRUE(Start({QStringLiteral("--program"), Path(QStringLiteral("CAMEL80A.HEX")),
                       QStringLiteral("--speed"), QStringLiteral("1")}));
    Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    QLabel& pane = Frame().GetClockPane();
    EXPECT_LT(pane.x(), Frame().GetIndicatorPane(ID_INDICATOR_CAPS)->x());
    EXPECT_GT(pane.x(), Frame().GetPromptPane().x());
    EXPECT_TRUE(WaitFor([&] { return pane.text() == QStringLiteral("Aus"); }, 5000))
        << pane.text().toStdString();

    Command(ID_CONTROL_POWER);
    ASSERT_TRUE(Doc().IsPowerOn());
    const QRegularExpression clock(QStringLiteral("^[0-9]+(,[0-9]{1,2})? MHz$"));
    EXPECT_TRUE(WaitFor([&] { return clock.match(pane.text()).hasMatch(); }, 5000))
        << pane.text().toStdString();
    Command(ID_CONTROL_POWER);
    EXPECT_TRUE(WaitFor([&] { return pane.text() == QStringLiteral("Aus"); }, 5000));
}

// The clock pane's four states: off, the clock, paused, and in a HALT wait (paced or not); the debugger dock
// says HALT as well.
TEST_F(SpeedWindow, ClockPaneTellsOffPausedAndHalt)
{
    WriteRoms(QByteArray("\x06\x00\x10\xFE\x76", 5)); // LD B,0 / DJNZ $ / HALT
    Write(QStringLiteral("CAMEL80A.HEX"), EMPTY_PROGRAM);
    ASSERT_TRUE(Start({QStringLiteral("--program"), Path(QStringLiteral("CAMEL80A.HEX"))}));
    Frame().show();
    QLabel& pane = Frame().GetClockPane();
    EXPECT_TRUE(WaitFor([&] { return pane.text() == QStringLiteral("Aus"); }, 5000));
    Command(ID_CONTROL_POWER);
    EXPECT_TRUE(WaitFor([&] { return pane.text() == QStringLiteral("HALT"); }, 5000))
        << pane.text().toStdString();
    Command(ID_EXTRAS_SPEED_1MHZ);
    Command(ID_CONTROL_RESET);
    EXPECT_TRUE(WaitFor([&] { return pane.text() == QStringLiteral("HALT"); }, 5000))
        << pane.text().toStdString();
    Command(ID_DEBUG_WINDOW);
    EXPECT_TRUE(WaitFor(
        [&] { return Frame().GetDebuggerDock().StateLabel()->text() == QStringLiteral("HALT"); }, 5000));
    Command(ID_DEBUG_PAUSE);
    EXPECT_TRUE(WaitFor([&] { return pane.text() == QStringLiteral("Angehalten"); }, 5000));
    Command(ID_CONTROL_POWER);
    EXPECT_TRUE(WaitFor([&] { return pane.text() == QStringLiteral("Aus"); }, 5000));
}
