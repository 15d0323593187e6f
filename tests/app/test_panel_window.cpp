// The front panel in the main window: size correction under resizes, and clicks on keys and switches.
#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>

#include "app/resource.h"
#include "app_fixture.h"
#include "panel/key.h"
#include "panel/trainer_view.h"
#include "platform/qt/view_host.h"

namespace
{
class CResizeCounter : public QObject
{
public:
    explicit CResizeCounter(QObject* watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            ++m_nResizes;
        return false;
    }
    int m_nResizes = 0;
};

std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

QPoint Centre(const CRect& rect)
{
    return {rect.CenterPoint().x, rect.CenterPoint().y};
}
} // namespace

using PanelWindow = AppFixture;

TEST_F(PanelWindow, AtEverySizeAndWithEveryBarTheWholePanelStaysReachable)
{
    // The view by itself, without the terminal above the panel.
    QSettings(QString::fromLatin1(CVekTrainerApp::REGISTRY_KEY), QStringLiteral("VekTrainer"))
        .setValue(QStringLiteral("extras/builtInTerminal"), false);
    ASSERT_TRUE(Start());
    Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    CVekTrainerView& view = Frame().GetView();
    CViewHost& host = Frame().GetViewHost();
    CViewContainer& container = Frame().GetViewContainer();
    CResizeCounter counter(&host);

    // The view's place in the area is right when it fills an area near enough to 3:2, or else is the
    // largest 3:2 rectangle that fits, at the top and centred across.
    auto placed = [&](const QSize& area) {
        const QRect g = host.geometry();
        if (g.size() == area && g.topLeft() == QPoint(0, 0))
            return std::abs(2 * area.width() - 3 * area.height()) <= 30;
        const int b = g.width() / 3;
        return g.width() == 3 * b && g.height() == 2 * b && g.top() == 0 && g.right() < area.width() &&
               g.bottom() < area.height() && (3 * (b + 1) > area.width() || 2 * (b + 1) > area.height()) &&
               std::abs(g.left() - (area.width() - g.right() - 1)) <= 1;
    };
    auto check = [&](const char* name, const QRect& expected = QRect()) {
        SCOPED_TRACE(name);
        if (expected.isValid())
            EXPECT_TRUE(WaitFor([&] { return host.geometry() == expected; }))
                << "placed at " << Text(host.geometry());
        else
            EXPECT_TRUE(WaitFor([&] { return placed(container.size()); }))
                << "placed at " << Text(host.geometry());
        QCoreApplication::processEvents();
        // The container's size and, where needed, the corrected one: nothing more.
        EXPECT_LE(counter.m_nResizes, 2);
        counter.m_nResizes = 0;
        // The window finds the panel under the middle of every key, switch and LED: nothing is cut off or
        // covered by the bars.
        std::vector<CRect> targets(std::begin(g_keys), std::end(g_keys));
        for (int i = 0; i < 8; ++i)
        {
            targets.push_back(view.m_binIO.m_switches[i]);
            targets.push_back(view.m_binIO.m_leds[i]);
        }
        int unreachable = 0;
        for (const CRect& target : targets)
            if (Frame().childAt(host.mapTo(&Frame(), Centre(target))) != &host)
                ++unreachable;
        EXPECT_EQ(unreachable, 0);
    };

    check("start size");
    const QSize chrome = Frame().size() - container.size();
    // The client area and where the view goes in it: within ten pixels of 3:2 the whole area, else the
    // largest 3:2 rectangle, centred across.
    const std::pair<QSize, QRect> sizes[] = {
        {{800, 400}, {100, 0, 600, 400}}, {{600, 395}, {0, 0, 600, 395}}, {{1000, 1000}, {0, 0, 999, 666}},
        {{601, 400}, {0, 0, 601, 400}},   {{900, 600}, {0, 0, 900, 600}}, {{320, 700}, {1, 0, 318, 212}},
        {{700, 900}, {0, 0, 699, 466}},
    };
    for (const auto& [client, expected] : sizes)
    {
        Frame().resize(client + chrome);
        check("resized", expected);
        // The frame keeps the size it was given: the view's correction resizes only the view.
        EXPECT_EQ(container.size(), client);
    }
    Frame().resize(QSize(600, 400) + chrome);
    check("back at 600 x 400", QRect(0, 0, 600, 400));
    for (const int id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR})
    {
        Frame().GetRouter().ExecuteCommand(id);
        check("a bar hidden");
        Frame().GetRouter().ExecuteCommand(id);
        check("the bar shown again");
    }
    Frame().showMaximized();
    check("maximised");
    Frame().showNormal();
    check("restored");
}

// The keyboard stays with the panel: at the start, and after a menu was closed with Esc, whether the panel
// was clicked then or not. Plain letters open no menu and Enter runs no command.
TEST_F(PanelWindow, TypingAfterAMenuWasClosedWithEscOpensNoMenu)
{
    ASSERT_TRUE(Start());
    Frame().show();
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    CViewHost& host = Frame().GetViewHost();
    EXPECT_TRUE(WaitFor([&] { return host.hasFocus(); }));
    QMenuBar* bar = Frame().menuBar();
    const auto type = [&](int key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &Frame(), static_cast<Qt::Key>(key), modifiers);
        QCoreApplication::processEvents();
    };
    for (const bool clickPanel : {false, true})
        for (QMenu* menu : Frame().GetMenus())
        {
            SCOPED_TRACE(menu->title().toStdString() + (clickPanel ? ", then a click on the panel" : ""));
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
            ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == menu; }));
            QTest::keyClick(menu, Qt::Key_Escape);
            ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
            // What the window has queued runs before the user's next key arrives.
            QCoreApplication::processEvents();
            if (clickPanel)
                QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(5, 5));
            for (const int key : {Qt::Key_A, Qt::Key_B, Qt::Key_D, Qt::Key_H, Qt::Key_Return})
            {
                type(key);
                EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << key;
            }
            EXPECT_TRUE(Frame().GetToolBar().isVisible());
            EXPECT_EQ(Frame().focusWidget(), &host);
        }
}

TEST_F(PanelWindow, ClicksOnAKeyQueueItsCodeOncePerPress)
{
    ASSERT_TRUE(Start());
    Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    CVekTrainerView& view = Frame().GetView();
    CViewHost& host = Frame().GetViewHost();
    // Row 1, column 0: the "EX" key, code 15 (the "RS" key, code 7, would reset).
    const CKey& key = g_keys[8];
    ASSERT_EQ(key.m_nCode, 15);
    ASSERT_FALSE(key.IsRectEmpty());

    QTest::mouseMove(&host, Centre(key));
    QTest::mouseClick(&host, Qt::LeftButton, {}, Centre(key));
    EXPECT_EQ(view.m_keyPad.m_nFifoCount, 1);
    EXPECT_EQ(view.m_keyPad.m_fifo[0], 15);

    // A double-click as the window system sends it: press, release, double-click, release.
    QTest::mousePress(&host, Qt::LeftButton, {}, Centre(key));
    QTest::mouseRelease(&host, Qt::LeftButton, {}, Centre(key));
    QTest::mouseDClick(&host, Qt::LeftButton, {}, Centre(key));
    QTest::mouseRelease(&host, Qt::LeftButton, {}, Centre(key));
    EXPECT_EQ(view.m_keyPad.m_nFifoCount, 3);
    EXPECT_EQ(view.m_keyPad.m_fifo[1], 15);
    EXPECT_EQ(view.m_keyPad.m_fifo[2], 15);
    EXPECT_EQ(key.m_nState, KEY_HOVER);
}

TEST_F(PanelWindow, ASwitchTogglesOnEveryPressAlsoTheDoubleClick)
{
    ASSERT_TRUE(Start());
    Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    CVekTrainerView& view = Frame().GetView();
    CViewHost& host = Frame().GetViewHost();
    const CSwitch& sw = view.m_binIO.m_switches[3];
    const QPoint at = Centre(sw);
    const int before = sw.m_bOn;

    QTest::mouseClick(&host, Qt::LeftButton, {}, at);
    EXPECT_NE(sw.m_bOn, before);
    QTest::mouseClick(&host, Qt::LeftButton, {}, at);
    QTest::mouseDClick(&host, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&host, Qt::LeftButton, {}, at);
    EXPECT_NE(sw.m_bOn, before); // three presses
    EXPECT_EQ(view.m_binIO.m_switches[2].m_bOn, before);

    // The toggled switch is repainted: its knob moved between the halves.
    const QImage image = host.grab().toImage();
    const QColor knob(32, 170, 16);
    const QPoint upper(at.x(), sw.top + sw.Height() / 4), lower(at.x(), sw.top + 3 * sw.Height() / 4);
    EXPECT_EQ(image.pixelColor(sw.m_bOn ? upper : lower), knob);
    EXPECT_NE(image.pixelColor(sw.m_bOn ? lower : upper), knob);
}
