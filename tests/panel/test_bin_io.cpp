// Tests of the binary I/O panel: LED bit order and repaints, switch toggling, layout and drawing.
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "panel/bin_io.h"
#include "panel_test_util.h"
#include "tests/support/fake_window.h"

namespace
{
// Checks the panel through two recorders: a fake window that keeps the repaint requests and a
// device context that keeps the drawing calls as data. The fixture lays the panel out in a 150 x
// 200 rectangle, and its tests write bytes or press points, then compare the on-flags and the
// invalidated rectangles. Reading those rectangles also forgets them, so an expectation covers
// what happened since the last look. The two draw tests at the end need no panel and paint a
// single LED or switch with given rectangles and states.
class BinIO : public ::testing::Test
{
protected:
    void SetUp() override { panel.Layout(CRect(150, 200, 300, 400)); }

    std::vector<CRect> Invalidated() { return TakeNonErasingInvalidations(wnd); }

    CBinIO panel;
    CFakeWindow wnd;
};
} // namespace

// Bit 7 belongs to m_leds[0] and bit 0 to m_leds[7], so the byte reads from left to right as it is
// written in binary: 0xA5 is 1010 0101.
TEST_F(BinIO, MostSignificantBitDrivesTheLeftmostLed)
{
    struct Case
    {
        std::uint8_t value;
        int lit[8];
    };
    // The cases share one panel, so their order matters: 0x01 after 0x80 must also switch LED 0
    // off, and 0x00 must clear what 0xA5 lit.
    const Case cases[] = {
        {0x80, {1, 0, 0, 0, 0, 0, 0, 0}},
        {0x01, {0, 0, 0, 0, 0, 0, 0, 1}},
        {0xA5, {1, 0, 1, 0, 0, 1, 0, 1}},
        {0x00, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.value));
        panel.Write(c.value, &wnd);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(panel.m_leds[i].m_bOn, c.lit[i]) << "LED " << i;
    }
}

TEST_F(BinIO, OnlyChangedLedsAreRepainted)
{
    // Copies the rectangle part of the LED, for comparison with what the window recorded.
    const auto led = [this](int i) { return static_cast<CRect>(panel.m_leds[i]); };
    panel.Write(0xA5, &wnd);
    // From a dark panel the four set bits change. The repaints come from bit 0 upwards, which is
    // from the rightmost LED to the left.
    EXPECT_EQ(Invalidated(), (std::vector<CRect>{led(7), led(5), led(2), led(0)}));
    panel.Write(0xA5, &wnd);
    EXPECT_TRUE(Invalidated().empty());
    // 0xA4 differs from 0xA5 in bit 0 alone, so LED 7 is the one to repaint.
    panel.Write(0xA4, &wnd);
    EXPECT_EQ(Invalidated(), std::vector<CRect>{led(7)});
    // Without a window the state must still follow the byte: bits 7, 5 and 2 go off and bit 0 goes
    // on.
    panel.Write(0x01, nullptr);
    EXPECT_EQ(panel.m_leds[7].m_bOn, 1);
    EXPECT_EQ(panel.m_leds[0].m_bOn, 0);
}

// In small panels the inner rings of an LED reach past its rectangle; a change repaints all of it.
TEST_F(BinIO, AChangedLedRepaintsEverythingItsDrawingTouches)
{
    // Integer division makes the geometry jump with the size, so every width is tried, from 9 x 12
    // up to 450 x 600 pixels, in the 3:4 shape of the fixture's panel.
    for (int width = 9; width <= 450; ++width)
    {
        SCOPED_TRACE(width);
        CBinIO small;
        small.Layout(CRect(0, 0, width, width * 4 / 3));
        CFakeWindow window;
        small.Write(0x80, &window);
        const std::vector<CRect> invalidated = TakeNonErasingInvalidations(window);
        // 0x80 on a dark panel changes one LED, so one rectangle has to cover its whole drawing.
        ASSERT_EQ(invalidated.size(), 1u);
        CRecordingDC dc;
        small.m_leds[0].Draw(dc);
        for (const CDrawCall& call : dc.m_calls)
        {
            if (call.kind != CDrawCall::Kind::Pie && call.kind != CDrawCall::Kind::Arc)
                continue;
            const CRect& r = call.rect;
            // A ring's rectangle can have its sides crossed, such as (162, 248, 158, 244). Sorting
            // them gives the area really touched, here (158, 244, 162, 248); UnionRect would take
            // the crossed form for an empty one.
            const CRect drawn(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                              std::max(r.top, r.bottom));
            if (drawn.IsRectEmpty())
                continue;
            // The union equals the invalidated rectangle exactly when the drawing lies inside it.
            EXPECT_EQ(invalidated[0].UnionRect(drawn), invalidated[0]);
        }
    }
}

TEST_F(BinIO, PressTogglesTheSwitchUnderIt)
{
    // A reference, so the checks below see each toggle.
    const CSwitch& first = panel.m_switches[0];
    panel.ToggleSwitches(&wnd, first.CenterPoint());
    EXPECT_EQ(first.m_bOn, 1);
    EXPECT_EQ(Invalidated(), std::vector<CRect>{first});
    // The left and top edges belong to the switch, so its corner pixel toggles it back.
    panel.ToggleSwitches(&wnd, first.TopLeft());
    EXPECT_EQ(first.m_bOn, 0);
    EXPECT_EQ(Invalidated().size(), 1u);

    // Between switches 0 and 1, on the right edge of switch 0, and on an LED: nothing toggles.
    for (CPoint p : {CPoint(168, 350), CPoint(first.right, 350), panel.m_leds[0].CenterPoint()})
        panel.ToggleSwitches(&wnd, p);
    // Switch 0 covers x from 154 to 165 and switch 1 starts at 170, so 168 falls into the gap, and
    // the right edge, 166, is already outside.
    EXPECT_TRUE(Invalidated().empty());
    for (const CSwitch& sw : panel.m_switches)
        EXPECT_EQ(sw.m_bOn, 0);
}

// Columns are u apart: LED 3 starts at 154 + 3 * 16 = 202. One more unit separates the two groups
// of four, so LED 4 starts at 154 + 5 * 16 = 234 and LED 7 at 154 + 8 * 16 = 282. The switches use
// the same columns as the LEDs.
TEST_F(BinIO, LayoutOfA150By200Rectangle)
{
    // u = 16, d = 2, e = 12.
    EXPECT_EQ(static_cast<const CRect&>(panel.m_leds[0]), CRect(154, 240, 166, 252));
    EXPECT_EQ(static_cast<const CRect&>(panel.m_leds[3]), CRect(202, 240, 214, 252));
    EXPECT_EQ(static_cast<const CRect&>(panel.m_leds[4]), CRect(234, 240, 246, 252));
    EXPECT_EQ(static_cast<const CRect&>(panel.m_leds[7]), CRect(282, 240, 294, 252));
    EXPECT_EQ(static_cast<const CRect&>(panel.m_switches[0]), CRect(154, 344, 166, 372));
    EXPECT_EQ(static_cast<const CRect&>(panel.m_switches[7]), CRect(282, 344, 294, 372));
}

TEST_F(BinIO, DrawsCaptionThenEachLedAndSwitchThenFrame)
{
    CRecordingDC dc;
    // Two colours that the panel itself does not use, so the end of the test can tell whether Draw
    // put the caller's colours back.
    dc.SetBkColor(RGB(1, 1, 1));
    dc.SetTextColor(RGB(2, 2, 2));
    panel.Draw(dc);

    using Kind = CDrawCall::Kind;
    // Stops the test before the first two calls are indexed if they were not recorded.
    ASSERT_GE(dc.m_calls.size(), 2u);
    EXPECT_EQ(dc.m_calls[0].kind, Kind::Rectangle);
    EXPECT_EQ(dc.m_calls[0].rect, CRect(150, 200, 300, 400));
    EXPECT_EQ(dc.m_calls[0].brushColor, RGB(0, 153, 204));

    const CDrawCall& caption = dc.m_calls[1];
    EXPECT_EQ(caption.kind, Kind::DrawText);
    EXPECT_EQ(caption.text, "Binary-\nIO");
    EXPECT_EQ(caption.rect, CRect(175, 267, 275, 329));
    EXPECT_EQ(caption.flags, DT_CENTER);
    EXPECT_EQ(caption.fontFace, "Arial");
    EXPECT_EQ(caption.fontHeight, 21);
    EXPECT_EQ(caption.fontWeight, 400);
    EXPECT_EQ(caption.textColor, RGB(255, 255, 0));
    EXPECT_EQ(caption.bkColor, RGB(0, 153, 204));

    // Per position: Pie and four rings of the LED, then body, frame and knob of the switch.
    const std::vector<Kind> perPosition{Kind::Pie, Kind::Arc,       Kind::Arc,       Kind::Arc,
                                        Kind::Arc, Kind::Rectangle, Kind::FrameRect, Kind::Rectangle};
    // Two calls for background and caption, 8 * 8 for the positions and one for the frame make 67.
    // Call k of position i is therefore at 2 + 8 * i + k.
    ASSERT_EQ(dc.m_calls.size(), 2 + 8 * perPosition.size() + 1);
    for (size_t i = 0; i < 8; ++i)
        for (size_t k = 0; k < perPosition.size(); ++k)
            EXPECT_EQ(dc.m_calls[2 + i * perPosition.size() + k].kind, perPosition[k]) << i << "/" << k;
    EXPECT_EQ(dc.m_calls[2].rect, static_cast<const CRect&>(panel.m_leds[0]));
    // Five LED calls come first, so offset 5 is the body of the switch.
    EXPECT_EQ(dc.m_calls[2 + 5].rect, static_cast<const CRect&>(panel.m_switches[0]));

    // The frame is drawn last, on top of whatever reaches the panel's edge.
    const CDrawCall& last = dc.m_calls.back();
    EXPECT_EQ(last.kind, Kind::FrameRect);
    EXPECT_EQ(last.rect, CRect(150, 200, 300, 400));
    EXPECT_EQ(last.brushColor, RGB(255, 255, 0));
    EXPECT_EQ(dc.GetBkColor(), RGB(1, 1, 1));
    EXPECT_EQ(dc.GetTextColor(), RGB(2, 2, 2));
    EXPECT_TRUE(dc.HasStockObjectsSelected());
}

TEST(LedDraw, FilledEllipseAndFourLighterRings)
{
    struct Case
    {
        const char* name;
        CRect rect;
        std::int32_t on;
        COLORREF fill;
        // The rectangles are compared as passed to Arc, without sorting their sides. In the
        // 12-pixel LED an inset of 6 leaves an empty rectangle at (160, 246), and an inset of 8
        // crosses the sides, so left is 162 and right is 158.
        CRect rings[4];
        COLORREF colors[4];
    };
    const Case cases[] = {
        {"lit 12-pixel LED, rings over shrunk and regrown rectangles",
         {154, 240, 166, 252},
         1,
         RGB(255, 0, 51),
         {{154, 240, 166, 252}, {160, 246, 160, 246}, {162, 248, 158, 244}, {162, 248, 158, 244}},
         {RGB(255, 0, 51), RGB(255, 170, 51), RGB(255, 170, 59), RGB(255, 170, 59)}},
        {"dark 40-pixel LED, rings shrunk by 8, 12 and 14",
         {0, 0, 40, 40},
         0,
         RGB(153, 0, 0),
         {{0, 0, 40, 40}, {8, 8, 32, 32}, {12, 12, 28, 28}, {14, 14, 26, 26}},
         {RGB(153, 0, 0), RGB(187, 170, 0), RGB(187, 170, 10), RGB(187, 170, 42)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLed led;
        // Assigns the rectangle base alone; the on-flag is set separately.
        led.CRect::operator=(c.rect);
        led.m_bOn = c.on;
        CRecordingDC dc;
        led.Draw(dc);

        ASSERT_EQ(dc.m_calls.size(), 5u);
        const CDrawCall& pie = dc.m_calls[0];
        EXPECT_EQ(pie.kind, CDrawCall::Kind::Pie);
        EXPECT_EQ(pie.rect, c.rect);
        // With equal start and end points Pie and Arc go all the way round, which gives a full
        // ellipse.
        EXPECT_EQ(pie.from, CPoint(0, 0));
        EXPECT_EQ(pie.to, CPoint(0, 0));
        EXPECT_EQ(pie.brushColor, c.fill);
        EXPECT_EQ(pie.penWidth, 1);
        EXPECT_EQ(pie.penColor, RGB(0, 0, 0));
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            const CDrawCall& ring = dc.m_calls[1 + i];
            EXPECT_EQ(ring.kind, CDrawCall::Kind::Arc);
            EXPECT_EQ(ring.rect, c.rings[i]);
            EXPECT_EQ(ring.from, CPoint(0, 0));
            EXPECT_EQ(ring.to, CPoint(0, 0));
            EXPECT_EQ(ring.penStyle, PS_SOLID);
            EXPECT_EQ(ring.penWidth, 1);
            EXPECT_EQ(ring.penColor, c.colors[i]);
        }
        // The LED's own pens and brush must be deselected by the end, because a GDI object cannot
        // be deleted properly while it is selected.
        EXPECT_TRUE(dc.HasStockObjectsSelected());
    }
}

TEST(SwitchDraw, KnobUpWhenOnDownWhenOff)
{
    struct Case
    {
        std::int32_t on;
        // The knob is 8 x 10 pixels in a 12 x 28 body. It starts 2 pixels below the top when on
        // and 12 pixels lower when off: 346 against 358.
        CRect knob;
    };
    const Case cases[] = {{1, {156, 346, 164, 356}}, {0, {156, 358, 164, 368}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.on);
        CSwitch sw;
        sw.SetRect(154, 344, 166, 372);
        sw.m_bOn = c.on;
        CRecordingDC dc;
        sw.Draw(dc);

        ASSERT_EQ(dc.m_calls.size(), 3u);
        EXPECT_EQ(dc.m_calls[0].kind, CDrawCall::Kind::Rectangle);
        EXPECT_EQ(dc.m_calls[0].rect, CRect(154, 344, 166, 372));
        EXPECT_EQ(dc.m_calls[0].brushColor, RGB(102, 102, 102));
        EXPECT_EQ(dc.m_calls[1].kind, CDrawCall::Kind::FrameRect);
        EXPECT_EQ(dc.m_calls[1].rect, CRect(154, 344, 166, 372));
        EXPECT_EQ(dc.m_calls[1].brushColor, RGB(255, 255, 0));
        // The knob comes after body and frame, so neither paints over it.
        EXPECT_EQ(dc.m_calls[2].kind, CDrawCall::Kind::Rectangle);
        EXPECT_EQ(dc.m_calls[2].rect, c.knob);
        EXPECT_EQ(dc.m_calls[2].brushColor, RGB(32, 170, 16));
        EXPECT_TRUE(dc.HasStockObjectsSelected());
    }
}
