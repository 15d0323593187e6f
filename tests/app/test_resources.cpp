// The main window built from the resources: menus, accelerators, toolbar, status bar, prompts, title, About.
#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolTip>

#include "app/about_dlg.h"
#include "app/resource.h"
#include "app_fixture.h"
#include "platform/qt/dialog_host.h"

namespace
{

// One expected entry of a menu. A separator is written as {nullptr, 0}; its id is not compared,
// because the menu test reads the number only when there is a text.
struct ExpectedItem
{
    // UTF-8, with the & mnemonic and the tab before the key name, since the test compares the
    // action's whole text. The literals hold umlauts, so they go through QString::fromUtf8.
    const char* text; // nullptr for a separator
    // Expected in the action's data(), which is where the menu and toolbar tests read the command
    // number.
    int id;
};
// One menu of the menu bar with its entries from top to bottom. Position counts: the test pairs
// entry i here with action i of the real menu.
struct ExpectedMenu
{
    const char* title;
    std::vector<ExpectedItem> items;
};

// Builds the table that the menu test walks by index, so moving, adding or dropping a menu item
// means the same edit at the same place here. The key names after the tab are plain text; whether
// the keys really reach the commands is checked by the accelerator test. "&Geschwindigkeit" opens
// a submenu but is listed like any other item, so its action must carry a number as well.
std::vector<ExpectedMenu> ExpectedMenus()
{
    return {
        {"&Datei",
         {{"&Neu\tStrg+N", 57600},
          {"Ö&ffnen...\tStrg+O", 57601},
          {"&Speichern\tStrg+S", 57603},
          {"Speichern &unter...", 57604},
          {nullptr, 0},
          {"&Drucken...\tStrg+P", 57607},
          {"&Seitenansicht", 57609},
          {"Dru&ckeinrichtung...", 57606},
          {nullptr, 0},
          {"Letzte Datei", 57616},
          {nullptr, 0},
          {"&Beenden", 57665}}},
        {"&Bearbeiten",
         {{"&Rückgängig\tStrg+Z", 57643},
          {nullptr, 0},
          {"&Ausschneiden\tStrg+X", 57635},
          {"&Kopieren\tStrg+C", 57634},
          {"&Einfügen\tStrg+V", 57637}}},
        {"&Ansicht", {{"&Symbolleiste", 59392}, {"Status&leiste", 59393}}},
        {"&Hilfe", {{"&Info über VekTrainer...", 57664}}},
        {"Control", {{"Power", 32771}, {"Reset", 32773}, {"Terminal", 32775}}},
        {"Deb&ug",
         {{"&Anhalten\tF5", 33000},
          {"&Einzelschritt\tF11", 33001},
          {"&Prozedurschritt\tF10", 33002},
          {"&Bis Rücksprung\tUmschalt+F11", 33003},
          {nullptr, 0},
          {"&Haltepunkt ein/aus\tF9", 33004},
          {nullptr, 0},
          {"&Debugger-Fenster", 33005},
          {"Bei &ungültigem Befehl anhalten", 33006},
          {"&Trace aufzeichnen...", 33007},
          {nullptr, 0},
          {"Programm &laden...\tStrg+L", 33020},
          {"Programm &neu laden\tStrg+R", 33021},
          {"Bei Änderung neu laden", 33022},
          {"Sy&mbole laden...", 33023},
          {nullptr, 0},
          {"Zustand &speichern...\tUmschalt+F7", 33010},
          {"Zustand &laden...\tUmschalt+F8", 33011},
          {nullptr, 0},
          {"Schritt &zurück\tStrg+F11", 33012},
          {"Zurück bis Haltepunkt\tStrg+F5", 33013}}},
        {"E&xtras",
         {{"&Geschwindigkeit", 33040},
          {"&Tastatur bedient das Tastenfeld", 33060},
          {"&Eingebautes Terminal", 33061},
          {"Terminal &trennen", 33062},
          {"&Assembler...", 33063}}},
    };
}

} // namespace

using MainFrameResources = AppFixture;

TEST_F(MainFrameResources, MenusHoldEveryItemWithItsTextAndCommandNumber)
{
    ASSERT_TRUE(Start());
    const std::vector<ExpectedMenu> expected = ExpectedMenus();
    // A fatal check, because the loop indexes both lists with the same m and would run past the
    // end of the shorter one.
    ASSERT_EQ(Frame().GetMenus().size(), expected.size());
    for (std::size_t m = 0; m < expected.size(); ++m)
    {
        QMenu* menu = Frame().GetMenus()[m];
        SCOPED_TRACE(expected[m].title);
        EXPECT_EQ(menu->title(), QString::fromUtf8(expected[m].title));
        const QList<QAction*> actions = menu->actions();
        // Separators are actions too and count here. A difference ends the test before actions[i]
        // can go out of range.
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected[m].items.size()));
        for (std::size_t i = 0; i < expected[m].items.size(); ++i)
        {
            const ExpectedItem& item = expected[m].items[i];
            SCOPED_TRACE(i);
            // Works both ways: a separator where a text is expected fails, and so does an item
            // where a separator is expected.
            EXPECT_EQ(actions[i]->isSeparator(), item.text == nullptr);
            if (item.text)
            {
                EXPECT_EQ(actions[i]->text(), QString::fromUtf8(item.text));
                EXPECT_EQ(actions[i]->data().toInt(), item.id);
            }
        }
    }
    // The recent file list's place holder is greyed.
    Frame().UpdateCommandUI();
    // Index 9 counts separators: four file commands are 0 to 3, a separator is 4, the three print
    // items are 5 to 7, a separator is 8, and "Letzte Datei" is 9. The enabled state is read after
    // UpdateCommandUI().
    EXPECT_FALSE(Frame().GetMenus()[0]->actions()[9]->isEnabled());
}

// Looks up each command's action and asks whether the key is among its shortcuts. A command may
// own several keys, such as Ctrl+Z and Alt+Backspace for 57643, so the table names some ids twice.
// No key press is simulated.
TEST_F(MainFrameResources, AcceleratorsReachTheirCommands)
{
    ASSERT_TRUE(Start());
    struct Case
    {
        QKeyCombination key;
        int id;
    };
    const Case cases[] = {
        {Qt::CTRL | Qt::Key_N, 57600},         {Qt::CTRL | Qt::Key_O, 57601},
        {Qt::CTRL | Qt::Key_S, 57603},         {Qt::CTRL | Qt::Key_P, 57607},
        {Qt::CTRL | Qt::Key_Z, 57643},         {Qt::CTRL | Qt::Key_X, 57635},
        {Qt::CTRL | Qt::Key_C, 57634},         {Qt::CTRL | Qt::Key_V, 57637},
        {Qt::ALT | Qt::Key_Backspace, 57643},  {Qt::SHIFT | Qt::Key_Delete, 57635},
        {Qt::CTRL | Qt::Key_Insert, 57634},    {Qt::SHIFT | Qt::Key_Insert, 57637},
        {QKeyCombination(Qt::Key_F6), 57680},  {Qt::SHIFT | Qt::Key_F6, 57681},
        {QKeyCombination(Qt::Key_F5), 33000},  {QKeyCombination(Qt::Key_F11), 33001},
        {QKeyCombination(Qt::Key_F10), 33002}, {Qt::SHIFT | Qt::Key_F11, 33003},
        {QKeyCombination(Qt::Key_F9), 33004},  {Qt::CTRL | Qt::Key_L, 33020},
        {Qt::CTRL | Qt::Key_R, 33021},         {Qt::SHIFT | Qt::Key_F7, 33010},
        {Qt::SHIFT | Qt::Key_F8, 33011},       {Qt::CTRL | Qt::Key_F11, 33012},
        {Qt::CTRL | Qt::Key_F5, 33013},
    };
    int total = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        QAction* action = Frame().GetAction(c.id);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->shortcuts().contains(QKeySequence(c.key)));
    }
    // The loop above would not notice a surplus key, so the shortcuts are counted here as well.
    // New, Open, Save and Print give 4, the four edit commands with two keys each give 8, and
    // 57680 and 57681 give 2, which makes 14.
    for (int id :
         {57600, 57601, 57603, 57607, 57643, 57635, 57634, 57637, 57680, 57681, 32771, 32773, 32775, 57604})
        total += static_cast<int>(Frame().GetAction(id)->shortcuts().size());
    EXPECT_EQ(total, 14); // Power, Reset, Terminal and Save as have none

    // The pane switches have no handler anywhere: the keys do nothing.
    EXPECT_FALSE(State(ID_NEXT_PANE).m_bEnabled);
    EXPECT_FALSE(State(ID_PREV_PANE).m_bEnabled);
}

TEST_F(MainFrameResources, ToolbarButtonsInOrderWithPicturesAndTooltipsOnlyWhereThePromptHasOne)
{
    ASSERT_TRUE(Start());
    QToolBar& toolbar = Frame().GetToolBar();
    // A 0 stands for a separator, matching what the loop below stores for one.
    const std::vector<int> expected = {57600, 57601, 57603, 0,     57635, 57634, 57637,
                                       0,     57607, 57664, 32771, 0,     32773, 32775};
    std::vector<int> ids;
    std::vector<QImage> pictures;
    for (QAction* action : toolbar.actions())
    {
        ids.push_back(action->isSeparator() ? 0 : action->data().toInt());
        if (!action->isSeparator())
        {
            // The icon must hold the picture at exactly 16 x 15, so that the images collected for
            // the comparison below are not scaled ones.
            EXPECT_TRUE(action->icon().availableSizes().contains(QSize(16, 15)));
            pictures.push_back(action->icon().pixmap(QSize(16, 15)).toImage());
        }
    }
    EXPECT_EQ(ids, expected);
    // Compares every pair once: 11 buttons make 55 pairs. Two buttons that were given the same
    // picture fail here, with both positions printed.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;
    EXPECT_TRUE(toolbar.isMovable());
    EXPECT_EQ(toolbar.allowedAreas(), Qt::AllToolBarAreas);

    EXPECT_EQ(Frame().GetAction(ID_FILE_NEW)->toolTip(), QStringLiteral("Neu"));
    EXPECT_EQ(Frame().GetAction(ID_EDIT_PASTE)->toolTip(), QStringLiteral("Einfügen"));

    // Power, Reset and Terminal have prompts without a second line: their buttons show no tooltip.
    Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    // The buttons are asked, not the actions, because QAction::toolTip() falls back to the item's
    // text when no tip is set. ID_FILE_NEW shows that the event does open a tip where there is
    // one. It comes last, so its tip cannot still be visible while the others are expected to show
    // none.
    for (int id : {ID_CONTROL_POWER, ID_CONTROL_RESET, ID_CONTROL_TERMINAL, ID_FILE_NEW})
    {
        SCOPED_TRACE(id);
        QWidget* button = toolbar.widgetForAction(Frame().GetAction(id));
        ASSERT_NE(button, nullptr);
        QToolTip::hideText();
        // Takes the position twice, relative to the button and on the screen. Sending the event
        // directly avoids waiting for the hover delay.
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(button, &help);
        EXPECT_EQ(QToolTip::isVisible(), id == ID_FILE_NEW);
    }
    QToolTip::hideText();
}

TEST_F(MainFrameResources, StatusBarShowsPromptsAndBereitWhenIdle)
{
    ASSERT_TRUE(Start());
    QStatusBar* bar = Frame().statusBar();
    EXPECT_EQ(Frame().GetPromptPane().text(), QStringLiteral("Bereit"));
    for (int id : {ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL})
        ASSERT_NE(Frame().GetIndicatorPane(id), nullptr);
    // The offscreen platform cannot tell the lock states: the panes show their names greyed.
    EXPECT_EQ(Frame().GetIndicatorPane(ID_INDICATOR_CAPS)->text(), QStringLiteral("CAP"));
    EXPECT_EQ(Frame().GetIndicatorPane(ID_INDICATOR_NUM)->text(), QStringLiteral("NUM"));
    EXPECT_EQ(Frame().GetIndicatorPane(ID_INDICATOR_SCRL)->text(), QStringLiteral("SCRL"));
    EXPECT_FALSE(Frame().GetIndicatorPane(ID_INDICATOR_CAPS)->isEnabled());
    Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    // Positions mean something only after the layout has run, hence the show and the wait before
    // these comparisons.
    EXPECT_LT(Frame().GetPromptPane().x(), Frame().GetIndicatorPane(ID_INDICATOR_CAPS)->x());
    EXPECT_LT(Frame().GetIndicatorPane(ID_INDICATOR_CAPS)->x(),
              Frame().GetIndicatorPane(ID_INDICATOR_NUM)->x());
    EXPECT_LT(Frame().GetIndicatorPane(ID_INDICATOR_NUM)->x(),
              Frame().GetIndicatorPane(ID_INDICATOR_SCRL)->x());

    struct Case
    {
        int id;
        const char* prompt;
    };
    const Case cases[] = {
        {ID_CONTROL_POWER, "Switch power line."},
        {ID_CONTROL_RESET, "Reset CPU."},
        {ID_CONTROL_TERMINAL, "Display / Undisplay Terminal"},
        {ID_FILE_NEW, "Legt ein neues, leeres Dokument an."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.prompt);
        // Under the pointer in the toolbar, and highlighted in its menu.
        QWidget* button = Frame().GetToolBar().widgetForAction(Frame().GetAction(c.id));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(button, &enter);
        // The prompt arrives as the status bar's temporary message, not as the text of the prompt
        // pane.
        EXPECT_EQ(bar->currentMessage(), QString::fromUtf8(c.prompt));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        EXPECT_TRUE(bar->currentMessage().isEmpty());
        // QStatusBar hides its normal widgets while a temporary message is up, so the pane must be
        // back once the message is cleared.
        EXPECT_TRUE(Frame().GetPromptPane().isVisible());
        // Covers the menu side without opening a menu: Qt shows an action's status tip when its
        // item is highlighted.
        EXPECT_EQ(Frame().GetAction(c.id)->statusTip(), QString::fromUtf8(c.prompt));
    }
}

TEST_F(MainFrameResources, AboutBoxShowsItsTextsModally)
{
    ASSERT_TRUE(Start());
    QStringList texts;
    bool defaultOk = false;
    QSize size;
    // Runs while Command() below has the dialog open and copies what the checks need into the
    // locals. A missing label leaves texts short, which the size check catches before texts is
    // indexed; a missing button leaves defaultOk false.
    m_dialogs.m_modal = [&](QDialog& dialog) {
        for (const char* name : {"versionLine", "secondLine", "thirdLine"})
            if (auto* label = dialog.findChild<QLabel*>(QLatin1String(name)))
                texts << label->text();
        if (auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("okButton")))
            defaultOk = ok->isDefault() && ok->text() == QStringLiteral("OK");
        size = dialog.size();
    };
    Command(ID_APP_ABOUT);
    ASSERT_EQ(m_dialogs.m_modalTitles.size(), 1u);
    EXPECT_EQ(m_dialogs.m_modalTitles[0], QStringLiteral("Info über VekTrainer"));
    ASSERT_EQ(texts.size(), 3);
    // Fixes the version at 1.0, while the check further down derives it from the application's
    // version. A project version with other first two parts needs this literal changed.
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("VekTrainer Version 1.0  (")));
    // The application's version is the project's, which --version prints; the line names its first two
    // parts.
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral(VEK_VERSION));
    EXPECT_EQ(CCommandLineInfo::VersionText(), QStringLiteral("vektrainer " VEK_VERSION "\n"));
    // section() with 0 and 1 keeps the first two parts, so 1.0.3 would give 1.0. The space at the
    // end keeps 1.0 from matching a line that says 1.05.
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("VekTrainer Version ") +
                                    QCoreApplication::applicationVersion().section(QLatin1Char('.'), 0, 1) +
                                    QStringLiteral(" ")));
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral(")")));
    EXPECT_FALSE(texts[1].isEmpty());
    EXPECT_FALSE(texts[2].isEmpty());
    EXPECT_TRUE(defaultOk);
    // 246 x 61 dialog units in the dialog's font: 61.5 base widths by 7.625 base heights, cut to whole pixels.
    const QSize base = CQtDialog::BaseUnits(CAboutDlg::DialogFont());
    // A dialog unit is a quarter of the base width and an eighth of the base height, so 246 / 4 =
    // 61.5 and 61 / 8 = 7.625. With a base of 7 x 13, 430.5 and 99.125 are cut to 430 x 99.
    EXPECT_EQ(size, QSize(static_cast<int>(61.5 * base.width()), static_cast<int>(7.625 * base.height())));
}

TEST_F(MainFrameResources, TitleNamesTheDocument)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(Title(), QStringLiteral("Unbenannt - VekTrainer"));
    // The first application is destroyed before the second Start(), which opens the file from the
    // command line. The title then shows the file's name without its folder.
    m_app.reset();
    const QString hex = Write(QStringLiteral("demo.hex"), EMPTY_PROGRAM);
    ASSERT_TRUE(Start({hex}));
    EXPECT_EQ(Title(), QStringLiteral("demo.hex - VekTrainer"));
}
