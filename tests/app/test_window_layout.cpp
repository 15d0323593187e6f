// The main window as a new user sees it: the built-in terminal above the panel strip at every size, the
// keyboard's way between them, the debug toolbar, and the window's size, place and bars remembered.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <QAction>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMenu>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include "app/debugger_dock.h"
#include "app/resource.h"
#include "app/terminal_screen.h"
#include "app/terminal_widget.h"
#include "app/toolbar_bitmap.h"
#include "app_fixture.h"
#include "panel/key.h"
#include "panel/panel_colors.h"
#include "panel/trainer_view.h"
#include "platform/qt/view_host.h"

namespace
{

QSettings Settings()
{
    return QSettings(QString::fromLatin1(CVekTrainerApp::REGISTRY_KEY), QStringLiteral("VekTrainer"));
}

std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

std::string Text(const CRect& r)
{
    return Text(QRect(r.left, r.top, r.Width(), r.Height()));
}

QRect ToQRect(const CRect& r)
{
    return {r.left, r.top, r.Width(), r.Height()};
}

// An action's toolbar picture, in one pixel format for comparisons.
QImage Picture(const QAction* action)
{
    return action->icon()
        .pixmap(QSize(TOOLBAR_BUTTON_WIDTH, TOOLBAR_BUTTON_HEIGHT))
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

const QColor PANEL_COLOR(GetRValue(PANEL_BACKGROUND), GetGValue(PANEL_BACKGROUND),
                         GetBValue(PANEL_BACKGROUND));

class WindowLayout : public AppFixture
{
protected:
    void Show()
    {
        Frame().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    }
    CTerminalWidget* Terminal() const { return Frame().GetTerminalWidget(); }
    CViewHost& Host() const { return Frame().GetViewHost(); }
    CVekTrainerView& View() const { return Frame().GetView(); }

    // Whether the view fills the window's client area, the panel strip lies where it belongs and the
    // terminal covers everything above it.
    bool Settled() const
    {
        const QWidget& container = Frame().GetViewContainer();
        const CRect panel = View().GetPanelRect();
        return Terminal() && Host().geometry() == container.rect() &&
               panel == CVekTrainerView::BottomPanelRect(Host().width(), Host().height()) &&
               Terminal()->geometry() == QRect(0, 0, Host().width(), panel.top);
    }

    // The layout of a client area: the strip is the largest 3:1 one no higher than half the view, centred
    // at the bottom, the widgets inside it; the terminal above it readable, in full rows and columns; and
    // no pixel outside the terminal and the widgets shows anything but the panel's colour.
    void CheckLayout()
    {
        ASSERT_TRUE(WaitFor([&] { return Settled(); }))
            << "view " << Text(Host().geometry()) << ", panel " << Text(View().GetPanelRect());
        const int w = Host().width(), h = Host().height();
        const CRect panel = View().GetPanelRect();
        const int b = panel.Height();
        EXPECT_EQ(panel.Width(), 3 * b);
        EXPECT_LE(b, h / 2);
        EXPECT_TRUE(3 * (b + 1) > w || b + 1 > h / 2) << "not the largest strip";
        EXPECT_EQ(panel.bottom, h);
        EXPECT_LE(std::abs(panel.left - (w - panel.right)), 1);
        const CRect* widgets[] = {&View().m_userDisplay, &View().m_binIO, &View().m_keyPad};
        for (const CRect* widget : widgets)
        {
            EXPECT_TRUE(panel.left <= widget->left && widget->right <= panel.right &&
                        widget->top == panel.top && widget->bottom == panel.bottom)
                << Text(*widget);
        }
        EXPECT_EQ(View().m_userDisplay.left, panel.left);
        // Nothing covers a key, switch or LED.
        std::vector<CRect> targets(std::begin(g_keys), std::end(g_keys));
        for (int i = 0; i < 8; ++i)
        {
            targets.push_back(View().m_binIO.m_switches[i]);
            targets.push_back(View().m_binIO.m_leds[i]);
        }
        for (const CRect& target : targets)
        {
            const QPoint centre(target.CenterPoint().x, target.CenterPoint().y);
            EXPECT_EQ(Frame().childAt(Host().mapTo(&Frame(), centre)), &Host()) << Text(target);
        }

        const CTerminalWidget& terminal = *Terminal();
        EXPECT_GE(terminal.GetCellHeight(), CTerminalWidget::MIN_CELL_HEIGHT);
        const CTerminalScreen& screen = terminal.GetScreen();
        const double cellWidth = QFontMetricsF(terminal.GetCellFont()).horizontalAdvance(QLatin1Char('M'));
        EXPECT_LE(terminal.GetGridLeft() + screen.Columns() * cellWidth, terminal.width() + 0.01);
        EXPECT_TRUE(screen.Columns() == CTerminalScreen::COLUMNS ||
                    (screen.Columns() + 1) * cellWidth > terminal.width())
            << "fewer than 80 columns only where no more fit";
        EXPECT_LE((screen.Rows() + 1) * terminal.GetCellHeight(), terminal.height());
        EXPECT_EQ(screen.Rows(), terminal.height() / terminal.GetCellHeight() - 1);
        // A font larger than the readable one only where it still leaves 24 rows.
        EXPECT_TRUE(screen.Rows() >= CTerminalWidget::FITTED_ROWS ||
                    terminal.GetCellHeight() <= CTerminalWidget::READABLE_CELL_HEIGHT)
            << terminal.GetCellHeight();

        const QImage image =
            Frame().GetViewContainer().grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.size(), QSize(w, h));
        QRegion drawn(terminal.geometry());
        for (const CRect* widget : widgets)
            drawn += ToQRect(*widget);
        int blank = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!drawn.contains(QPoint(x, y)) && image.pixelColor(x, y) != PANEL_COLOR)
                    ++blank;
        EXPECT_EQ(blank, 0);
    }
};

TEST_F(WindowLayout, TheTerminalIsOnAtFirstAndRemembered)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(State(ID_EXTRAS_BUILTIN_TERMINAL).m_nCheck, 1);
    ASSERT_NE(Terminal(), nullptr);
    EXPECT_TRUE(Doc().IsSerialLineAttached());
    EXPECT_TRUE(View().IsPanelAtBottom());

    Command(ID_EXTRAS_BUILTIN_TERMINAL);
    EXPECT_EQ(Terminal(), nullptr);
    EXPECT_FALSE(Doc().IsSerialLineAttached());
    EXPECT_FALSE(View().IsPanelAtBottom());
    m_app.reset();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Terminal(), nullptr);
    EXPECT_EQ(State(ID_EXTRAS_BUILTIN_TERMINAL).m_nCheck, 0);
    Command(ID_EXTRAS_BUILTIN_TERMINAL);
    m_app.reset();
    ASSERT_TRUE(Start());
    EXPECT_NE(Terminal(), nullptr);
}

TEST_F(WindowLayout, AtEverySizeThePanelStripSitsAtTheBottomAndTheTerminalFillsTheRest)
{
    ASSERT_TRUE(Start());
    Show();
    CheckLayout();
    // Wide, tall and narrow, low, and one too narrow for 80 columns of the smallest font.
    for (const QSize size : {QSize(1200, 850), QSize(480, 940), QSize(1600, 500), QSize(340, 700)})
    {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        Frame().resize(size);
        ASSERT_TRUE(WaitFor([&] { return Frame().size() == size; }));
        CheckLayout();
        EXPECT_EQ(Terminal()->GetScreen().Columns() < CTerminalScreen::COLUMNS, size.width() < 400);
    }
    Frame().showMaximized();
    const QRect available = Frame().screen()->availableGeometry();
    ASSERT_EQ(available.size(), QSize(1920, 1080));
    ASSERT_TRUE(WaitFor([&] { return Frame().frameGeometry().width() >= available.width() - 10; }));
    SCOPED_TRACE("maximised");
    CheckLayout();
    Frame().showNormal();

    // Without the terminal the view is the largest 3:2 rectangle, centred across, the panel its lower half.
    Command(ID_EXTRAS_BUILTIN_TERMINAL);
    Frame().resize(1200, 850);
    const QWidget& container = Frame().GetViewContainer();
    ASSERT_TRUE(WaitFor([&] {
        const QRect g = Host().geometry();
        return g.top() == 0 && g.height() == 2 * (g.width() / 3) &&
               (g.width() + 3 > container.width() || g.height() + 2 > container.height());
    })) << Text(Host().geometry());
    EXPECT_LE(std::abs(Host().x() - (container.width() - Host().geometry().right() - 1)), 1);
    EXPECT_EQ(View().GetPanelRect(),
              CRect(0, Host().height() / 2, Host().width(), 2 * (Host().height() / 2)));
    // And back: the terminal returns above the strip.
    Command(ID_EXTRAS_BUILTIN_TERMINAL);
    CheckLayout();
}

TEST_F(WindowLayout, ALineLongerThanANarrowScreenWraps)
{
    CTerminalScreen screen(4);
    screen.Feed("ab");
    screen.SetSize(4, 30);
    EXPECT_EQ(screen.Columns(), 30);
    screen.Feed(std::string(40, 'x'));
    EXPECT_EQ(screen.LineText(0), "ab" + std::string(28, 'x'));
    EXPECT_EQ(screen.LineText(1), std::string(12, 'x'));
    EXPECT_EQ(screen.CursorRow(), 1);
    EXPECT_EQ(screen.CursorColumn(), 12);
    EXPECT_EQ(screen.CellAt(0, 30).ch, U' ') << "nothing beyond the edge";
    // From 1 to 80 columns, whatever is asked for.
    screen.SetSize(4, 0);
    EXPECT_EQ(screen.Columns(), 1);
    screen.SetSize(4, 200);
    EXPECT_EQ(screen.Columns(), CTerminalScreen::COLUMNS);
}

// The panel has the keyboard from the start; a click or the terminal's key gives it to the terminal, the
// key again gives it back. The terminal's tooltip names the key.
TEST_F(WindowLayout, TheTerminalTakesTheKeyboardOnlyWhenClickedOrByItsKey)
{
    WriteRoms();
    Write(QStringLiteral("program.hex"), EMPTY_PROGRAM);
    ASSERT_TRUE(Start({Path(QStringLiteral("program.hex"))}));
    Frame().resize(1200, 850);
    Show();
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    EXPECT_TRUE(WaitFor([&] { return Host().hasFocus(); }));
    EXPECT_FALSE(Terminal()->hasFocus());
    const QString key = QString::fromUtf8(CMainFrame::TERMINAL_FOCUS_KEY_NAME);
    EXPECT_TRUE(Terminal()->toolTip().contains(key));
    // Once the trainer is on, the status line tells how to type on the terminal, until it has the keyboard.
    Command(ID_CONTROL_POWER);
    ASSERT_TRUE(Doc().IsPowerOn());
    EXPECT_TRUE(WaitFor([&] { return Terminal()->GetStatusText().contains(key); }))
        << Terminal()->GetStatusText().toStdString();

    QTest::mouseClick(Terminal(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_TRUE(WaitFor([&] { return Terminal()->hasFocus(); }));
    EXPECT_TRUE(WaitFor([&] { return Terminal()->GetStatusText().isEmpty(); }));
    QTest::keyClick(Terminal(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(WaitFor([&] { return Host().hasFocus(); }));
    QTest::keyClick(&Host(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(WaitFor([&] { return Terminal()->hasFocus(); }));
    // Nothing of the key reached the serial line.
    EXPECT_EQ(Terminal()->GetPendingBytes(), 0u);

    // Without the terminal the key does nothing.
    Command(ID_EXTRAS_BUILTIN_TERMINAL);
    EXPECT_TRUE(WaitFor([&] { return Host().hasFocus(); }));
    EXPECT_FALSE(Frame().GetTerminalFocusAction().isEnabled());
}

// The dock takes its width from the screen, not from the panel strip.
TEST_F(WindowLayout, OpeningTheDebuggerKeepsThePanelStripItsSize)
{
    ASSERT_TRUE(Start());
    Frame().resize(1200, 850);
    Frame().move(20, 20);
    Show();
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    const CRect before = View().GetPanelRect();
    Command(ID_DEBUG_WINDOW);
    ASSERT_TRUE(WaitFor([&] { return Frame().GetDebuggerDock().isVisible() && Frame().width() > 1200; }));
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    EXPECT_GE(View().GetPanelRect().Width(), before.Width());
    EXPECT_GE(View().GetPanelRect().Height(), before.Height());
    EXPECT_TRUE(Frame().screen()->availableGeometry().contains(Frame().frameGeometry()));
}

TEST_F(WindowLayout, TheDebugToolbarFollowsTheMainOneWithTheDebugMenusCommands)
{
    ASSERT_TRUE(Start());
    QToolBar& main = Frame().GetToolBar();
    QToolBar& debug = Frame().GetDebugToolBar();
    EXPECT_EQ(Frame().toolBarArea(&debug), Qt::TopToolBarArea);
    const QList<QToolBar*> bars = Frame().findChildren<QToolBar*>();
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0], &main) << "created first, so it comes first in its row";
    EXPECT_TRUE(debug.isMovable());
    EXPECT_EQ(debug.allowedAreas(), Qt::AllToolBarAreas);

    std::vector<int> ids;
    std::vector<QImage> pictures;
    for (QAction* action : debug.actions())
    {
        ids.push_back(action->isSeparator() ? 0 : action->data().toInt());
        if (action->isSeparator())
            continue;
        // The very actions of the menus, so the buttons are greyed as the items are.
        EXPECT_EQ(action, Frame().GetAction(action->data().toInt()));
        EXPECT_TRUE(
            action->icon().availableSizes().contains(QSize(TOOLBAR_BUTTON_WIDTH, TOOLBAR_BUTTON_HEIGHT)));
        pictures.push_back(Picture(action));
    }
    EXPECT_EQ(ids, (std::vector<int>{ID_DEBUG_PAUSE, 0, ID_DEBUG_STEP_BACK, ID_DEBUG_STEP, ID_DEBUG_STEP_OVER,
                                     ID_DEBUG_STEP_OUT, 0, ID_DEBUG_BREAKPOINT, 0, ID_CONTROL_RESET}));
    // Each its own picture, none of the main toolbar's but Reset's own.
    std::vector<QImage> mainPictures;
    for (QAction* action : main.actions())
        if (!action->isSeparator() && action->data().toInt() != ID_CONTROL_RESET)
            mainPictures.push_back(Picture(action));
    for (std::size_t i = 0; i < pictures.size(); ++i)
    {
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;
        EXPECT_EQ(std::count(mainPictures.begin(), mainPictures.end(), pictures[i]), 0) << i;
    }

    // Each tooltip names the command and its key, as the button shows it.
    Show();
    auto tooltipOf = [&](QToolBar& bar, int id) {
        QWidget* button = bar.widgetForAction(Frame().GetAction(id));
        QToolTip::hideText();
        EXPECT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }));
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(button, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltipOf(debug, ID_DEBUG_PAUSE), QStringLiteral("Anhalten (F5)"));
    EXPECT_EQ(tooltipOf(debug, ID_DEBUG_STEP), QStringLiteral("Einzelschritt (F11)"));
    EXPECT_EQ(tooltipOf(debug, ID_DEBUG_STEP_OVER), QStringLiteral("Prozedurschritt (F10)"));
    EXPECT_EQ(tooltipOf(debug, ID_DEBUG_STEP_OUT), QStringLiteral("Bis Rücksprung (Umschalt+F11)"));
    EXPECT_EQ(tooltipOf(debug, ID_DEBUG_BREAKPOINT), QStringLiteral("Haltepunkt ein/aus (F9)"));
    EXPECT_EQ(tooltipOf(debug, ID_CONTROL_RESET), QStringLiteral("Reset (ohne Tastenkürzel)"));
    // The main toolbar's Reset still shows none.
    EXPECT_EQ(tooltipOf(main, ID_CONTROL_RESET), QString());
    QToolTip::hideText();

    // The toolbar context menu hides it and shows it again.
    std::unique_ptr<QMenu> popup(Frame().createPopupMenu());
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->actions().contains(debug.toggleViewAction()));
    debug.toggleViewAction()->trigger();
    EXPECT_TRUE(debug.isHidden());
}

// In every state of the machine each button is greyed exactly when its item in the Debug or Control menu
// is, and Pause shows what it does next.
TEST_F(WindowLayout, TheDebugToolbarsGreyingFollowsTheMenu)
{
    WriteRoms();
    Write(QStringLiteral("program.hex"), EMPTY_PROGRAM);
    ASSERT_TRUE(Start({Path(QStringLiteral("program.hex"))}));
    Show();
    QToolBar& debug = Frame().GetDebugToolBar();
    QMenu* debugMenu = nullptr;
    QMenu* controlMenu = nullptr;
    for (QMenu* menu : Frame().GetMenus())
    {
        if (menu->title() == QStringLiteral("Deb&ug"))
            debugMenu = menu;
        if (menu->title() == QStringLiteral("Control"))
            controlMenu = menu;
    }
    ASSERT_NE(debugMenu, nullptr);
    ASSERT_NE(controlMenu, nullptr);
    const QImage pausePicture =
        DebugToolbarPicture(DebugToolbarBitmap(), DebugPicture::Pause).convertToFormat(QImage::Format_ARGB32);
    const QImage continuePicture = DebugToolbarPicture(DebugToolbarBitmap(), DebugPicture::Continue)
                                       .convertToFormat(QImage::Format_ARGB32);

    auto check = [&](const char* state, bool paused) {
        SCOPED_TRACE(state);
        // As a menu shows its items: their update handlers run when it opens.
        for (QMenu* menu : {debugMenu, controlMenu})
        {
            QMetaObject::invokeMethod(menu, "aboutToShow");
            for (QAction* item : menu->actions())
            {
                if (item->isSeparator() || !debug.actions().contains(item))
                    continue;
                auto* button = qobject_cast<QToolButton*>(debug.widgetForAction(item));
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->isEnabled(), item->isEnabled()) << item->text().toStdString();
            }
        }
        const QImage shown = Picture(Frame().GetAction(ID_DEBUG_PAUSE));
        EXPECT_EQ(shown, paused ? continuePicture : pausePicture);
    };
    check("power off", false);
    EXPECT_FALSE(debug.widgetForAction(Frame().GetAction(ID_DEBUG_STEP))->isEnabled());
    EXPECT_FALSE(debug.widgetForAction(Frame().GetAction(ID_CONTROL_RESET))->isEnabled());
    Command(ID_CONTROL_POWER);
    ASSERT_TRUE(Doc().IsPowerOn());
    check("running", false);
    EXPECT_TRUE(debug.widgetForAction(Frame().GetAction(ID_DEBUG_PAUSE))->isEnabled());
    EXPECT_FALSE(debug.widgetForAction(Frame().GetAction(ID_DEBUG_STEP))->isEnabled());
    QTest::mouseClick(debug.widgetForAction(Frame().GetAction(ID_DEBUG_PAUSE)), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Doc().IsDebugPaused(); }));
    check("paused", true);
    EXPECT_TRUE(debug.widgetForAction(Frame().GetAction(ID_DEBUG_STEP))->isEnabled());
    EXPECT_EQ(Frame().GetAction(ID_DEBUG_PAUSE)->toolTip(), QStringLiteral("Fortsetzen (F5)"));
    Command(ID_CONTROL_POWER);
    check("power off again", false);
}

// Size, place, maximised state, bars and dock come back at the next start; a place that no screen shows
// any more is moved onto the screen.
TEST_F(WindowLayout, TheWindowComesBackAsItWasLeft)
{
    ASSERT_TRUE(Start());
    Frame().setGeometry(QRect(130, 90, 1000, 700));
    Show();
    Command(ID_DEBUG_WINDOW);
    ASSERT_TRUE(WaitFor([&] { return Frame().GetDebuggerDock().isVisible(); }));
    Frame().setGeometry(QRect(130, 90, 1300, 760));
    ASSERT_TRUE(WaitFor([&] { return Frame().geometry() == QRect(130, 90, 1300, 760); }));
    Frame().GetDebugToolBar().toggleViewAction()->trigger();
    const int dockWidth = Frame().GetDebuggerDock().width();
    Frame().close();
    m_app.reset();

    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame().geometry(), QRect(130, 90, 1300, 760));
    Show();
    EXPECT_TRUE(WaitFor([&] { return Frame().geometry() == QRect(130, 90, 1300, 760); }))
        << Text(Frame().geometry());
    EXPECT_TRUE(Frame().GetDebuggerDock().isVisible());
    EXPECT_EQ(Frame().dockWidgetArea(&Frame().GetDebuggerDock()), Qt::RightDockWidgetArea);
    EXPECT_EQ(Frame().GetDebuggerDock().width(), dockWidth);
    EXPECT_TRUE(Frame().GetDebugToolBar().isHidden());
    EXPECT_FALSE(Frame().GetToolBar().isHidden());

    // Maximised.
    Frame().showMaximized();
    ASSERT_TRUE(WaitFor([&] { return Frame().isMaximized(); }));
    Frame().close();
    m_app.reset();
    ASSERT_TRUE(Start());
    Show();
    EXPECT_TRUE(WaitFor([&] { return Frame().isMaximized(); }));
    Frame().showNormal();
    EXPECT_TRUE(WaitFor([&] { return Frame().geometry() == QRect(130, 90, 1300, 760); }))
        << Text(Frame().geometry());

    // Left far off the screen (a second monitor that is gone).
    Frame().move(4000, 3000);
    ASSERT_TRUE(WaitFor([&] { return Frame().x() >= 4000; }));
    Frame().close();
    m_app.reset();
    ASSERT_TRUE(Start());
    Show();
    const QRect available = Frame().screen()->availableGeometry();
    EXPECT_TRUE(WaitFor([&] { return available.contains(Frame().geometry()); })) << Text(Frame().geometry());
    EXPECT_EQ(Frame().size(), QSize(1300, 760));

    // Broken settings are no layout: the window opens as at first.
    Frame().close();
    m_app.reset();
    Settings().setValue(QStringLiteral("window/geometry"), QByteArray("no geometry"));
    Settings().setValue(QStringLiteral("window/state"), QByteArray("\x01\x02", 2));
    ASSERT_TRUE(Start());
    Show();
    EXPECT_TRUE(available.contains(Frame().frameGeometry()));
    EXPECT_FALSE(Frame().GetToolBar().isHidden());
    EXPECT_FALSE(Frame().GetDebugToolBar().isHidden());
}

} // namespace
