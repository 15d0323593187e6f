// The view host: size reports, coalesced invalidations, posted commands, mouse messages, its container.
#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>

#include "panel/trainer_view.h"
#include "platform/command_router.h"
#include "platform/document.h"
#include "platform/error_report.h"
#include "platform/input.h"
#include "platform/qt/view_host.h"
#include "tests/support/qt_poll.h"
#include "tests/support/recording_reporter.h"

namespace
{

// A view that records the messages it receives and counts its paints.
class CRecordingView : public CView
{
public:
    // One received message. The defaulted comparison lets a test match a whole vector against the
    // expected one, so order and count are checked as well as content.
    struct Mouse
    {
        std::string kind;
        unsigned flags;
        CPoint point;
        bool operator==(const Mouse&) const = default;
    };

    void OnDraw(CDC*) override { ++m_nDraws; }
    void OnLButtonDown(unsigned flags, CPoint point) override { m_mouse.push_back({"down", flags, point}); }
    void OnLButtonDblClk(unsigned flags, CPoint point) override
    {
        m_mouse.push_back({"dblclk", flags, point});
    }
    void OnMouseMove(unsigned flags, CPoint point) override { m_mouse.push_back({"move", flags, point}); }
    void OnLButtonUp(unsigned flags, CPoint point) override { m_mouse.push_back({"up", flags, point}); }
    void OnWindowPosChanged(const WINDOWPOS& pos) override { m_positions.push_back(pos); }

    int m_nDraws = 0;
    std::vector<Mouse> m_mouse;
    std::vector<WINDOWPOS> m_positions;
};

// Counts the resize events a widget receives.
class CResizeCounter : public QObject
{
public:
    explicit CResizeCounter(QObject* watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            ++m_nResizes;
        // False lets the event go on to the widget; true would swallow the resize and change the
        // behaviour under test.
        return false;
    }
    int m_nResizes = 0;
};

void ExpectPos(const WINDOWPOS& pos, int x, int y, int cx, int cy, unsigned flags)
{
    EXPECT_EQ(pos.x, x);
    EXPECT_EQ(pos.y, y);
    EXPECT_EQ(pos.cx, cx);
    EXPECT_EQ(pos.cy, cy);
    EXPECT_EQ(pos.flags, flags);
}

} // namespace

TEST(ViewHost, SetWindowPosReportsEachChangeOnceBeforeReturning)
{
    CRecordingView view;
    QWidget parent;
    parent.resize(400, 300);
    auto* host = new CViewHost(&view, &parent);
    view.m_positions.clear();

    host->SetWindowPos(10, 20, 300, 200);
    // ASSERT, because the next line indexes the vector. No event loop runs in between, so the
    // report has to come from within the call itself.
    ASSERT_EQ(view.m_positions.size(), 1u);
    ExpectPos(view.m_positions[0], 10, 20, 300, 200, 0);
    EXPECT_EQ(host->GetClientRect(), CRect(0, 0, 300, 200));

    host->SetWindowPos(10, 20, 300, 200); // no change, no report
    host->SetWindowPos(5, 6, 300, 200);
    host->SetWindowPos(5, 6, 320, 210);
    host->SetWindowPos(0, 0, -5, -5); // a negative size is an empty window
    // One report from the first call and three from the four after it. The flags name what stayed
    // the same: a pure move carries SWP_NOSIZE, a pure resize SWP_NOMOVE, and the last call
    // changes both position and size and carries 0.
    ASSERT_EQ(view.m_positions.size(), 4u);
    ExpectPos(view.m_positions[1], 5, 6, 300, 200, SWP_NOSIZE);
    ExpectPos(view.m_positions[2], 5, 6, 320, 210, SWP_NOMOVE);
    ExpectPos(view.m_positions[3], 0, 0, 0, 0, 0);

    // Shown, the widget's own resize and move events bring no second report.
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    host->SetWindowPos(1, 2, 100, 50);
    // Events that Qt queued for the change are delivered here, so a second report would be in the
    // count. Five is the four from before plus one, which also means that showing the parent
    // reported nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.m_positions.size(), 5u);
}

TEST(ViewHost, PanelViewCorrectsItsProportionsThroughTheHost)
{
    CDocument document;
    CVekTrainerView view;
    document.AddView(&view);
    CViewHost host(&view);

    host.SetWindowPos(7, 9, 800, 400); // |3 * 200 - 800| > 10: b = 200, centred across the 800
    // The corrected panel is 3b by 2b, here 600 by 400, and x is 7 + (800 - 600) / 2 = 107. The
    // keypad rectangle is in client coordinates, so the shift does not appear in it.
    EXPECT_EQ(host.geometry(), QRect(107, 9, 600, 400));
    EXPECT_EQ(view.m_keyPad.Rect(), CRect(300, 200, 600, 400));

    // b = 395 / 2 = 197 and |3 * 197 - 600| = 9, so the size stays. The keypad starts at half the
    // real width, 300, and ends at 2 * 197 = 394, one row short of the bottom edge.
    host.SetWindowPos(0, 0, 600, 395); // within the tolerance: kept
    EXPECT_EQ(host.geometry(), QRect(0, 0, 600, 395));
    EXPECT_EQ(view.m_keyPad.Rect(), CRect(300, 197, 600, 394));
}

namespace
{
// Collects the regions of the paint events a widget receives.
class CPaintRecorder : public QObject
{
public:
    explicit CPaintRecorder(QObject* watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion m_painted;
};
} // namespace

TEST(ViewHost, InvalidationsFromAnotherThreadBecomeOneFlush)
{
    CRecordingView view;
    CViewHost host(&view);
    host.SetWindowPos(0, 0, 400, 300);
    host.show();
    // The first paint has to be over before the counters are read, or it would be counted with
    // those of the burst.
    ASSERT_TRUE(WaitForEvents([&] { return view.m_nDraws > 0; }));
    const int flushes = host.GetFlushCount();
    const int draws = view.m_nDraws;

    // While the window thread is busy elsewhere, any number of requests leave one queued flush.
    std::thread processor([&] {
        // The tiles stay inside the window: the largest right edge is 39 * 10 + 10 = 400 and the
        // largest bottom edge 29 * 10 + 10 = 300. The null rectangle after the loop asks for the
        // whole client area.
        for (int i = 0; i < 100000; ++i)
        {
            const CRect rect(i % 40 * 10, i % 30 * 10, i % 40 * 10 + 10, i % 30 * 10 + 10);
            host.InvalidateRect(&rect, false);
        }
        host.InvalidateRect(nullptr, true);
    });
    // Joining blocks the window thread without running its event loop, so no flush can run until
    // the 100001 requests are in. The exact counts below depend on this.
    processor.join();

    ASSERT_TRUE(WaitForEvents([&] { return view.m_nDraws > draws; }));
    EXPECT_EQ(host.GetFlushCount(), flushes + 1);
    EXPECT_EQ(view.m_nDraws, draws + 1);
    // A marker asked for afterwards is drawn by the very next flush: no other was queued before it.
    const CRect marker(0, 0, 10, 10);
    // Asks from another thread, waits for a flush and requires the count to have risen by exactly
    // one. The thread is joined within the statement, so its captured references stay valid.
    const auto markerDrawn = [&](int flushesBefore) {
        std::thread([&] { host.InvalidateRect(&marker, false); }).join();
        return WaitForEvents([&] { return host.GetFlushCount() > flushesBefore; }) &&
               host.GetFlushCount() == flushesBefore + 1;
    };
    EXPECT_TRUE(markerDrawn(flushes + 1));

    // Empty and inverted rectangles ask for nothing: the flush after them paints the marker alone.
    const CRect empty(50, 50, 50, 80), inverted(90, 90, 10, 10);
    // The first has no width, the second has its right and bottom edges before its left and top. A
    // paint still due for the earlier marker would cover the same 10 by 10 pixels, so it cannot
    // upset the comparison.
    CPaintRecorder recorder(&host);
    std::thread([&] {
        host.InvalidateRect(&empty, false);
        host.InvalidateRect(&inverted, false);
    }).join();
    EXPECT_TRUE(markerDrawn(flushes + 2));
    EXPECT_TRUE(WaitForEvents([&] { return !recorder.m_painted.isEmpty(); }));
    EXPECT_EQ(recorder.m_painted, QRegion(0, 0, 10, 10)) << recorder.m_painted.boundingRect().width();
}

TEST(ViewHost, AFlushRepaintsEveryRectangleInvalidatedFromAnotherThread)
{
    CRecordingView view;
    CViewHost host(&view);
    host.SetWindowPos(0, 0, 200, 100);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_TRUE(WaitForEvents([&] { return view.m_nDraws > 0; }));
    CPaintRecorder recorder(&host);

    // Neighbouring digits whose painted areas overlap by a few pixels, and one far away.
    const CRect rects[] = {{10, 10, 40, 60}, {36, 10, 66, 60}, {62, 5, 92, 55}, {150, 70, 160, 80}};
    std::thread([&] {
        for (const CRect& r : rects)
            host.InvalidateRect(&r, false);
    }).join();
    QRegion wanted;
    // CRect leaves out its right and bottom edges while a QRect built from two points includes
    // them, hence the - 1: {10, 10, 40, 60} covers the pixels from (10, 10) to (39, 59).
    for (const CRect& r : rects)
        wanted += QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    // Subtracting this way round lets the host paint more than was asked, such as a bounding
    // rectangle, but not less.
    EXPECT_TRUE(WaitForEvents([&] { return (wanted - recorder.m_painted).isEmpty(); }));
}

namespace
{
// A frame with one command that runs, one whose update handler disables it, and one that fails.
class CCommandFrame : public CCmdTarget
{
public:
    void OnRun() { ++m_nRuns; }
    void OnDisabled() { ++m_nDisabledRuns; }
    void OnUpdateDisabled(CCmdUI* ui) { ui->Enable(false); }
    void OnFail() { throw CCommandFailure("Open ROM"); }
    bool OnCmdMsg(int id, CmdMsg msg, CCmdUI* ui) override
    {
        // Command 1 has no update handler and counts as enabled, 2 is refused by its update
        // handler, and 3 is enabled but throws.
        static constexpr std::array<CCmdEntry<CCommandFrame>, 3> table = {{
            {1, &CCommandFrame::OnRun, nullptr},
            {2, &CCommandFrame::OnDisabled, &CCommandFrame::OnUpdateDisabled},
            {3, &CCommandFrame::OnFail, nullptr},
        }};
        return DispatchCmdTable<CCommandFrame>(this, table, id, msg, ui);
    }
    int m_nRuns = 0;
    int m_nDisabledRuns = 0;
};

} // namespace

TEST(ViewHost, PostedCommandsRunLaterInTheWindowThreadAndDisabledOnesAreDropped)
{
    CRecordingView view;
    CViewHost host(&view);
    CCommandFrame frame;
    CRecordingReporter reporter;
    CCmdRouter router;
    router.SetView(&view);
    router.SetFrame(&frame);
    router.SetErrorReporter(&reporter);
    host.SetCommandRouter(&router);
    std::vector<int> observed;
    host.SetCommandObserver([&](int id) { observed.push_back(id); });

    std::thread([&] {
        host.PostCommand(1);
        host.PostCommand(2);
        host.PostCommand(3);
        host.PostCommand(1);
    }).join();
    EXPECT_EQ(frame.m_nRuns, 0); // nothing runs inside PostCommand
    // The observer is told of a command whether it ran, was disabled or failed, so four ids mean
    // that the posted commands are dealt with.
    ASSERT_TRUE(WaitForEvents([&] { return observed.size() == 4; }));
    // Two runs, because command 1 is posted again after the failing 3: an exception from one
    // handler must not stop the commands behind it.
    EXPECT_EQ(frame.m_nRuns, 2);
    EXPECT_EQ(frame.m_nDisabledRuns, 0);
    EXPECT_EQ(reporter.messages, std::vector<std::string>{"Open ROM"});
    EXPECT_EQ(observed, (std::vector<int>{1, 2, 3, 1}));
}

TEST(ViewHost, MouseEventsBecomeTheViewsMessagesWithKeyFlagsAndClientPoints)
{
    CRecordingView view;
    CViewHost host(&view);
    host.SetWindowPos(0, 0, 200, 100);

    using M = CRecordingView::Mouse;
    struct Case
    {
        const char* name;
        QEvent::Type type;
        Qt::MouseButton button;
        Qt::MouseButtons held; // the buttons down after the event
        QPoint point;
        std::vector<M> messages;
    };
    // MK_LBUTTON follows the held buttons, not the button that caused the event: a left release
    // has none held and gives 0, while a drag has no causing button and still gives MK_LBUTTON. A
    // held right button adds no flag.
    const Case cases[] = {
        {"move without a button",
         QEvent::MouseMove,
         Qt::NoButton,
         Qt::NoButton,
         {10, 20},
         {{"move", 0, {10, 20}}}},
        {"left press",
         QEvent::MouseButtonPress,
         Qt::LeftButton,
         Qt::LeftButton,
         {10, 20},
         {{"down", MK_LBUTTON, {10, 20}}}},
        {"drag", QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {15, 25}, {{"move", MK_LBUTTON, {15, 25}}}},
        {"left release",
         QEvent::MouseButtonRelease,
         Qt::LeftButton,
         Qt::NoButton,
         {15, 25},
         {{"up", 0, {15, 25}}}},
        {"double-click",
         QEvent::MouseButtonDblClick,
         Qt::LeftButton,
         Qt::LeftButton,
         {40, 41},
         {{"dblclk", MK_LBUTTON, {40, 41}}}},
        {"right press", QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {30, 30}, {}},
        {"move with the right button",
         QEvent::MouseMove,
         Qt::NoButton,
         Qt::RightButton,
         {31, 30},
         {{"move", 0, {31, 30}}}},
        {"right release", QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {31, 30}, {}},
        {"right double-click", QEvent::MouseButtonDblClick, Qt::RightButton, Qt::RightButton, {31, 30}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        view.m_mouse.clear();
        QMouseEvent event(c.type, QPointF(c.point), QPointF(host.mapToGlobal(c.point)), c.button, c.held,
                          Qt::NoModifier);
        // sendEvent delivers before it returns, so the record can be checked at once, without an
        // event loop.
        QApplication::sendEvent(&host, &event);
        EXPECT_EQ(view.m_mouse, c.messages);
    }
}

TEST(ViewContainer, GivesTheHostItsSizeAndTheCorrectionResizesOnlyTheHost)
{
    CDocument document;
    CVekTrainerView view;
    document.AddView(&view);
    CViewContainer container;
    auto* host = new CViewHost(&view);
    container.SetViewHost(host);
    container.resize(600, 400);
    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    CResizeCounter counter(host);

    struct Case
    {
        const char* name;
        QSize container;
        QSize view;
    };
    // Expected sizes are 3b by 2b once corrected. For 500 x 900, b = 450 would need a width of
    // 1350, so b = 500 / 3 = 166 and the view is 498 x 332 at x = 1. For 3 x 2, b = 1 fits exactly
    // and nothing changes.
    const Case cases[] = {
        {"needs no correction", {600, 400}, {600, 400}},
        {"too wide", {800, 400}, {600, 400}},
        {"within the tolerance", {600, 395}, {600, 395}},
        {"too tall", {500, 900}, {498, 332}},
        {"square", {1000, 1000}, {999, 666}},
        {"tiny", {3, 2}, {3, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        counter.m_nResizes = 0;
        container.resize(c.container);
        EXPECT_TRUE(WaitForEvents([&] {
            return host->size() == c.view &&
                   host->pos() == QPoint((c.container.width() - c.view.width()) / 2, 0);
        }));
        // A further correction still in the queue would run now and fail the checks below, so a
        // view that keeps resizing is noticed.
        QCoreApplication::processEvents();
        EXPECT_EQ(container.size(), c.container);
        EXPECT_EQ(host->size(), c.view);
        // Centring is horizontal: y stays 0 even where the view is much shorter than its
        // container, as with 332 of 900. An odd remainder rounds down, (1000 - 999) / 2 = 0.
        EXPECT_EQ(host->pos(), QPoint((c.container.width() - c.view.width()) / 2, 0));
        // The container's size and, where needed, the corrected one: nothing more.
        EXPECT_LE(counter.m_nResizes, 2);
    }
}
