// The front panel view: layout with its aspect correction, mouse messages, drawing order and the bus.
#include <gtest/gtest.h>

#include "machine/trainer_commands.h"
#include "machine/trainer_doc.h"
#include "panel/key.h"
#include "panel/trainer_view.h"
#include "platform/input.h"
#include "tests/panel/panel_test_util.h"

namespace
{

// A child window whose geometry the program sets: SetWindowPos reports the change to the view before
// it returns, as the window system does, and the client area follows the size.
class CChildWindow : public CFakeWindow
{
public:
    explicit CChildWindow(CView& view) : m_view(view) {}

    CRect GetClientRect() const override { return {0, 0, m_cx, m_cy}; }
    void SetWindowPos(int x, int y, int cx, int cy) override
    {
        ++m_nResizes;
        Resize(x, y, cx, cy);
    }
    // A size change from outside, e.g. the frame laying out its view.
    void Resize(int x, int y, int cx, int cy)
    {
        m_x = x, m_cy = cy, m_cx = cx;
        m_view.OnWindowPosChanged({x, y, cx, cy, 0});
    }

    int m_nResizes = 0;
    int m_x = 0, m_cx = 0, m_cy = 0;

private:
    CView& m_view;
};

struct ViewFixture : ::testing::Test
{
    CVekTrainerView view;
    CChildWindow wnd{view};

    ViewFixture() { view.SetWnd(&wnd); }
    ~ViewFixture() override { view.SetWnd(nullptr); }

    static CPoint Centre(const CRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    void Click(CPoint p)
    {
        view.OnMouseMove(0, p);
        view.OnLButtonDown(MK_LBUTTON, p);
        view.OnLButtonUp(0, p);
    }
    void DoubleClick(CPoint p)
    {
        view.OnLButtonDown(MK_LBUTTON, p);
        view.OnLButtonUp(0, p);
        view.OnLButtonDblClk(MK_LBUTTON, p);
        view.OnLButtonUp(0, p);
    }
    std::vector<uint8_t> DrainKeys()
    {
        std::vector<uint8_t> codes;
        for (uint8_t code; (code = view.m_keyPad.ReadData()) != 0xFF;)
            codes.push_back(code);
        return codes;
    }
};

TEST_F(ViewFixture, StartsWithTheKeypadInItsConstructionRectangle)
{
    EXPECT_EQ(static_cast<const CRect&>(view.m_keyPad), CRect(100, 100, 400, 250));
    EXPECT_TRUE(view.m_userDisplay.IsRectEmpty());
    EXPECT_TRUE(view.m_binIO.IsRectEmpty());
}

TEST_F(ViewFixture, LaysThePanelOutInTheLowerHalf)
{
    struct Case
    {
        const char* name;
        int cx, cy;         // the size given to the view
        int wantCx, wantCy; // the size it ends with, centred across the width given
        CRect user, binIO, keyPad;
        int resizes;
    };
    const Case cases[] = {
        {"proportions right",
         600,
         400,
         600,
         400,
         {0, 200, 150, 400},
         {150, 200, 300, 400},
         {300, 200, 600, 400},
         0},
        {"too wide", 800, 400, 600, 400, {0, 200, 150, 400}, {150, 200, 300, 400}, {300, 200, 600, 400}, 1},
        {"too tall", 700, 900, 699, 466, {0, 233, 174, 466}, {174, 233, 348, 466}, {349, 233, 698, 466}, 1},
        {"within tolerance",
         600,
         395,
         600,
         395,
         {0, 197, 150, 394},
         {150, 197, 300, 394},
         {300, 197, 600, 394},
         0},
        {"odd width", 601, 400, 601, 400, {0, 200, 150, 400}, {150, 200, 300, 400}, {300, 200, 600, 400}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        wnd.m_nResizes = 0;
        wnd.Resize(10, 20, c.cx, c.cy);
        EXPECT_EQ(wnd.m_cx, c.wantCx);
        EXPECT_EQ(wnd.m_cy, c.wantCy);
        EXPECT_EQ(wnd.m_x, 10 + (c.cx - c.wantCx) / 2);
        EXPECT_EQ(wnd.m_nResizes, c.resizes);
        EXPECT_EQ(static_cast<const CRect&>(view.m_userDisplay), c.user);
        EXPECT_EQ(static_cast<const CRect&>(view.m_binIO), c.binIO);
        EXPECT_EQ(static_cast<const CRect&>(view.m_keyPad), c.keyPad);
    }
}

TEST_F(ViewFixture, TheProportionsMayBeOffByTenPixelsBeforeTheyAreCorrected)
{
    // The deviation is |3 * (cy / 2) - cx|; a corrected window is exactly 3:2.
    struct Case
    {
        int cx, cy;
        bool corrected;
    };
    const Case cases[] = {
        {610, 400, false}, {611, 400, true},  {590, 400, false},
        {589, 400, true},  {610, 401, false}, {589, 401, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.cx << " x " << c.cy);
        wnd.m_nResizes = 0;
        wnd.Resize(0, 0, c.cx, c.cy);
        EXPECT_EQ(wnd.m_nResizes, c.corrected ? 1 : 0);
        if (c.corrected)
        {
            EXPECT_EQ(2 * wnd.m_cx, 3 * wnd.m_cy);
        }
        else
        {
            EXPECT_EQ(wnd.m_cx, c.cx);
            EXPECT_EQ(wnd.m_cy, c.cy);
        }
    }
}

TEST_F(ViewFixture, AMoveWithoutResizeKeepsTheLayout)
{
    wnd.Resize(0, 0, 600, 400);
    // The client area reports another size, but a move report alone must not lay the panel out again.
    wnd.m_cx = 900, wnd.m_cy = 600;
    view.OnWindowPosChanged({50, 50, 900, 600, SWP_NOSIZE});
    EXPECT_EQ(static_cast<const CRect&>(view.m_keyPad), CRect(300, 200, 600, 400));
}

TEST_F(ViewFixture, QuickRepeatedClicksOnAKeyQueueEveryPress)
{
    wnd.Resize(0, 0, 600, 400);
    const CKey& zero = g_keys[3 * 8 + 4]; // "0", code 27
    ASSERT_EQ(zero.m_nCode, 27);
    DoubleClick(Centre(zero));
    EXPECT_EQ(DrainKeys(), (std::vector<uint8_t>{27, 27}));
}

TEST_F(ViewFixture, QuickRepeatedClicksOnASwitchToggleItEachTime)
{
    wnd.Resize(0, 0, 600, 400);
    const CSwitch& sw = view.m_binIO.m_switches[3];
    const int32_t before = sw.m_bOn;
    view.OnLButtonDown(MK_LBUTTON, Centre(sw));
    EXPECT_NE(sw.m_bOn, before);
    view.OnLButtonUp(0, Centre(sw));
    view.OnLButtonDblClk(MK_LBUTTON, Centre(sw));
    EXPECT_EQ(sw.m_bOn, before);
}

TEST_F(ViewFixture, DraggingOverTheSwitchesTogglesNothing)
{
    wnd.Resize(0, 0, 600, 400);
    view.OnMouseMove(MK_LBUTTON, Centre(view.m_binIO.m_switches[0]));
    for (const CSwitch& sw : view.m_binIO.m_switches)
        EXPECT_EQ(sw.m_bOn, 0);
}

TEST(TrainerView, DrawsNothingWithoutADocument)
{
    CVekTrainerView view;
    CRecordingDC dc;
    view.OnDraw(&dc);
    EXPECT_TRUE(dc.m_calls.empty());
}

TEST(TrainerView, DrawsUserDisplayThenBinaryIOThenKeypad)
{
    CVekTrainerDoc doc;
    CVekTrainerView view;
    doc.AddView(&view);
    view.m_userDisplay.Layout(CRect(0, 200, 150, 400));
    view.m_binIO.Layout(CRect(150, 200, 300, 400));
    view.m_keyPad.Layout(CRect(300, 200, 600, 400));
    CRecordingDC dc;
    view.OnDraw(&dc);
    const auto rectangles = dc.Calls(CDrawCall::Kind::Rectangle);
    ASSERT_FALSE(rectangles.empty());
    EXPECT_EQ(rectangles.front().rect, CRect(0, 200, 150, 400));
    const auto frames = dc.Calls(CDrawCall::Kind::FrameRect);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().rect, CRect(300, 200, 600, 400)); // the keypad frame comes last
    EXPECT_TRUE(dc.HasStockObjectsSelected());
}

// The document reaches the view's devices through its ports.
TEST(TrainerView, CarriesThePortsOfTheDocument)
{
    CVekTrainerDoc doc;
    CVekTrainerView view;
    CFakeWindow wnd;
    view.SetWnd(&wnd);
    doc.AddView(&view);

    doc.OutPort(0x01, 0x90); // Write Display RAM from digit 0, auto-increment
    doc.OutPort(0x00, 0x60);
    EXPECT_EQ(view.m_keyPad.m_digits[0].m_nSegments.load(), 0x60u);
    // Clear display and FIFO: the cleared digit is repainted in the view's window.
    wnd.ClearInvalidations();
    doc.OutPort(0x01, 0xD1);
    EXPECT_EQ(view.m_keyPad.m_digits[0].m_nSegments.load(), 0u);
    EXPECT_EQ(TakeNonErasingInvalidations(wnd),
              std::vector<CRect>{KeypadDigitPaintedArea(view.m_keyPad.m_digits[0])});
    doc.OutPort(0x0C, 0x81);
    EXPECT_NE(view.m_binIO.m_leds[0].m_bOn.load(), 0);
    EXPECT_NE(view.m_binIO.m_leds[7].m_bOn.load(), 0);
    doc.OutPort(0x12, 0x05);
    EXPECT_EQ(view.m_userDisplay.m_digits[2].m_nSegments.load(), 0xD6u); // "5"
    EXPECT_EQ(doc.InPort(0x01), 0x00);                                   // FIFO empty
    view.m_keyPad.KeyInput(18, &wnd);
    EXPECT_EQ(doc.InPort(0x03), 0x01);
    EXPECT_EQ(doc.InPort(0x02), 18);

    // The reset key is never handed to the firmware; reading it posts a Reset instead.
    wnd.TakePosted();
    view.m_keyPad.KeyInput(KEY_CODE_NONE, &wnd);
    view.m_keyPad.KeyInput(KEY_CODE_RESET, &wnd);
    wnd.TakePosted();
    EXPECT_EQ(doc.InPort(0x00), 0xFF);
    EXPECT_EQ(wnd.TakePosted(), std::vector<int>{ID_CONTROL_RESET});
    view.SetWnd(nullptr);
}

} // namespace
