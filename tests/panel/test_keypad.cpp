// Tests of the key table, the keypad's layout and drawing, and the mouse tracking of the keys.
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/trainer_commands.h"
#include "panel/key.h"
#include "panel/keypad.h"
#include "panel_test_util.h"
#include "platform/input.h"
#include "tests/support/fake_window.h"

namespace
{
// Checks the key table, the geometry and painting of keypad and keys, and how mouse events move a
// key between idle, hover and pressed. The tracking tests send a position and the button state to
// TrackMouse, then look at four results: the key states in the global g_keys, the queued codes,
// the code of the held key (32 when none is held) and what the fake window recorded. Since g_keys
// is shared, laying out a keypad moves the same keys for every other one. The draw tests compare
// recorded calls with worked-out rectangles, fonts and colours.
CKey& KeyByLegend(const std::string& main)
{
    for (CKey& key : g_keys)
        if (key.m_strMain == main)
            return key;
    throw std::logic_error("no key " + main);
}

CPoint Centre(const CRect& r)
{
    return r.CenterPoint();
}

// The key table is one global: every test starts from idle keys laid out by its own keypad.
class KeyPadTracking : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (CKey& key : g_keys)
            key.m_nState = KEY_IDLE;
        pad.Layout(CRect(100, 100, 400, 250));
    }

    // TrackMouse gets no separate press event: a press is a position with the button down. Whether
    // it starts a press or continues one depends on what the keypad remembers from the event
    // before.
    void Down(CPoint p) { pad.TrackMouse(&wnd, MK_LBUTTON, p); }
    void Move(CPoint p, bool button) { pad.TrackMouse(&wnd, button ? MK_LBUTTON : 0, p); }
    // A release is the same event as moving without a button, which is why a key released under
    // the mouse ends up hovered.
    void Up(CPoint p) { pad.TrackMouse(&wnd, 0, p); }
    void Click(const std::string& legend)
    {
        const CPoint p = Centre(KeyByLegend(legend));
        Down(p);
        Up(p);
    }
    std::vector<int> Queued() const { return std::vector<int>(pad.m_fifo, pad.m_fifo + pad.m_nFifoCount); }
    // Unlike the helper for repaints without erasing, this expects the background to be erased and
    // leaves the record in place; tests call Forget where they need a fresh start.
    std::vector<CRect> InvalidatedRects() const
    {
        std::vector<CRect> rects;
        for (const auto& inv : wnd.Invalidations())
        {
            EXPECT_TRUE(inv.erase);
            rects.push_back(inv.rect.value_or(CRect(-1, -1, -1, -1)));
        }
        return rects;
    }

    CKeyPad pad;
    CFakeWindow wnd;
};
} // namespace

TEST(KeyTable, LegendsAndCodesRowByRow)
{
    struct Legend
    {
        const char* upper;
        const char* main;
    };
    // clang-format off
    const Legend legends[32] = {
        {"", "RS"}, {"", "SS"}, {"", "RN"}, {"", "MM"}, {"IS", "C"},  {"FL", "D"},  {"FL'", "E"}, {"  ", "F"},
        {"", "EX"}, {"", "BP"}, {"", "TW"}, {"", "TR"}, {"IX", "8"},  {"IY", "9"},  {"PC", "A"},  {"SP", "B"},
        {"", "RL"}, {"", "IN"}, {"", "-"},  {"", "+"},  {"AF'", "4"}, {"BC'", "5"}, {"DE'", "6"}, {"HL'", "7"},
        {"", "RG"}, {"", "EN"}, {"", "SA"}, {"", "SD"}, {"AF", "0"},  {"BC", "1"},  {"DE", "2"},  {"HL", "3"},
    };
    // clang-format on
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
        {
            const CKey& key = g_keys[8 * r + c];
            SCOPED_TRACE(key.m_strMain);
            // The table runs from left to right but the codes from right to left: "RS" at index 0
            // has code 7, "F" at index 7 has code 0, and "5" at index 21 (row 2, column 5) has
            // code 16 + 2 = 18.
            EXPECT_EQ(key.m_nCode, 8 * r + (7 - c));
            EXPECT_EQ(key.m_strUpper, legends[8 * r + c].upper);
            EXPECT_EQ(key.m_strMain, legends[8 * r + c].main);
        }
}

// In 300 x 150 pixels the gap is 150 / 30 = 5 and a column is 30 wide, so columns are 35 apart:
// column 3 starts at 105 + 3 * 35 = 210. Two more gaps precede column 4, at 105 + 4 * 35 + 10 =
// 255. Key rows are 20 high and 25 apart, from 145 to 220.
TEST(KeyPadLayout, WorkedExample)
{
    CKeyPad pad;
    pad.Layout(CRect(100, 100, 400, 250));
    EXPECT_EQ(static_cast<const CRect&>(pad), CRect(100, 100, 400, 250));
    EXPECT_EQ(static_cast<const CRect&>(pad.m_digits[0]), CRect(105, 105, 135, 140));
    EXPECT_EQ(static_cast<const CRect&>(pad.m_digits[3]), CRect(210, 105, 240, 140));
    EXPECT_EQ(static_cast<const CRect&>(pad.m_digits[4]), CRect(255, 105, 285, 140));
    EXPECT_EQ(static_cast<const CRect&>(pad.m_digits[7]), CRect(360, 105, 390, 140));
    EXPECT_EQ(static_cast<const CRect&>(g_keys[0]), CRect(105, 145, 135, 165));
    EXPECT_EQ(static_cast<const CRect&>(g_keys[12]), CRect(255, 170, 285, 190));
    EXPECT_EQ(static_cast<const CRect&>(g_keys[31]), CRect(360, 220, 390, 240));
}

TEST(KeyPadLayout, UnitZeroBelowThirtyPixelsLetsEverythingTouch)
{
    // a = 29 / 30 = 0, kw = 30, kh = 4.
    CKeyPad pad;
    pad.Layout(CRect(0, 0, 240, 29));
    EXPECT_EQ(static_cast<const CRect&>(pad.m_digits[0]), CRect(0, 0, 30, 8));
    EXPECT_EQ(static_cast<const CRect&>(g_keys[0]), CRect(0, 8, 30, 12));
    // With no gap a key's right edge is its neighbour's left edge. The right and bottom edges lie
    // outside a rectangle, so no pixel belongs to two keys.
    EXPECT_EQ(g_keys[0].right, g_keys[1].left);
    // The wide gap before the hex keys is made of the same unit and vanishes too.
    EXPECT_EQ(g_keys[3].right, g_keys[4].left);
    EXPECT_EQ(g_keys[0].bottom, g_keys[8].top);
    EXPECT_EQ(static_cast<const CRect&>(g_keys[31]), CRect(210, 20, 240, 24));
}

TEST_F(KeyPadTracking, ClickQueuesTheKeysCode)
{
    struct Case
    {
        const char* legend;
        int code;
    };
    const Case cases[] = {{"5", 18}, {"0", 27}, {"F", 0}, {"RS", 7}, {"RG", 31}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.legend);
        // Starts each case with an empty queue; the commands and repaints left from the case
        // before are dropped next.
        pad.ResetPanel(&wnd);
        Forget(wnd);
        Click(c.legend);
        EXPECT_EQ(Queued(), std::vector<int>{c.code});
        // Released over the key: hovering, no key pressed.
        EXPECT_EQ(KeyByLegend(c.legend).m_nState, KEY_HOVER);
        // Key codes run from 0 to 31, so 32 cannot be mistaken for a key.
        EXPECT_EQ(pad.m_nLastKey, 32);
        // RS, with code 7, is the one key here that also posts a command to the window.
        EXPECT_EQ(wnd.Posted(), c.code == 7 ? std::vector<int>{ID_CONTROL_RESET} : std::vector<int>{});
    }
}

TEST_F(KeyPadTracking, DragFromOneOntoTwoQueuesBoth)
{
    CKey& one = KeyByLegend("1");
    CKey& two = KeyByLegend("2");
    Down(Centre(one));
    // Moving onto another key with the button down counts as a new press, so "2" is queued without
    // a release in between.
    Move(Centre(two), true);
    Up(Centre(two));
    EXPECT_EQ(Queued(), (std::vector<int>{26, 25}));
    EXPECT_EQ(one.m_nState, KEY_IDLE);
    EXPECT_EQ(two.m_nState, KEY_HOVER);
    // Press "1"; leave it and press "2" (table order); release "2".
    EXPECT_EQ(InvalidatedRects(), (std::vector<CRect>{one, one, two, two}));
}

TEST_F(KeyPadTracking, HoverShowsFocusAndQueuesNothingPressInverts)
{
    CKey& five = KeyByLegend("5");
    Move(Centre(five), false);
    EXPECT_EQ(five.m_nState, KEY_HOVER);
    EXPECT_EQ(pad.m_nFifoCount, 0);
    {
        CRecordingDC dc;
        five.Draw(dc);
        EXPECT_EQ(dc.Calls(CDrawCall::Kind::DrawFocusRect).size(), 1u);
        EXPECT_TRUE(dc.Calls(CDrawCall::Kind::InvertRect).empty());
    }
    // Moving within the key changes nothing and repaints nothing.
    Move(CPoint(five.left, five.top), false);
    // Still the one repaint from entering the key: a move that leaves the state as it was must not
    // ask for another.
    EXPECT_EQ(wnd.Invalidations().size(), 1u);

    Down(Centre(five));
    // A pressed key keeps the focus rectangle of a hovered one and is inverted in addition.
    EXPECT_EQ(five.m_nState, KEY_PRESSED);
    CRecordingDC dc;
    five.Draw(dc);
    EXPECT_EQ(dc.Calls(CDrawCall::Kind::DrawFocusRect).size(), 1u);
    EXPECT_EQ(dc.Calls(CDrawCall::Kind::InvertRect).size(), 1u);
}

// Dragged out of the keypad with the button held, a key stays pressed; released out there, it is drawn
// released at once, while the controller still counts it held until the mouse comes back.
TEST_F(KeyPadTracking, ReleaseOutsideTheKeypadDrawsTheKeyReleasedAndKeepsItsCode)
{
    CKey& one = KeyByLegend("1");
    Down(Centre(one));
    Forget(wnd);
    // Leaving with the button down is not a release, so nothing changes and nothing is repainted.
    Move(CPoint(50, 50), true);
    EXPECT_EQ(one.m_nState, KEY_PRESSED);
    EXPECT_TRUE(wnd.Invalidations().empty());
    // The right edge is outside the keypad as well.
    Up(CPoint(pad.right, Centre(one).y));
    EXPECT_EQ(one.m_nState, KEY_IDLE);
    EXPECT_EQ(InvalidatedRects(), std::vector<CRect>{one});
    // The drawing and the held code part here: the key looks idle, but 26 remains until an event
    // arrives inside the keypad.
    EXPECT_EQ(pad.m_nLastKey, 26);
    Forget(wnd);
    // A second event out there finds the key idle already and repaints nothing.
    Up(CPoint(50, 50));
    EXPECT_TRUE(wnd.Invalidations().empty());

    // Coming back without the button ends the press, so the held code becomes 32, and the key
    // under the mouse is hovered.
    Move(Centre(one), false);
    EXPECT_EQ(one.m_nState, KEY_HOVER);
    EXPECT_EQ(pad.m_nLastKey, 32);
    // The whole detour is one press, so the code is queued once.
    EXPECT_EQ(Queued(), std::vector<int>{26});
}

TEST_F(KeyPadTracking, PressBetweenKeysOrOnDigitsQueuesNothing)
{
    // The key at index 0, not the one with the legend "0". It is hovered first to show that a
    // press beside the keys takes the hover away.
    CKey& zero = g_keys[0];
    Move(Centre(zero), false);
    Forget(wnd);

    struct Case
    {
        const char* name;
        CPoint point;
    };
    // Column 3 ends at 240 and column 4 begins at 255, so x = 245 lies in the wide gap. The point
    // (110, 110) is inside the first digit, which takes no presses.
    const Case cases[] = {
        {"gap between columns", {135, 150}}, // key 0's right edge belongs to the gap
        {"gap between rows", {110, 165}},    // key 0's bottom edge
        {"wide gap before the hex keys", {245, 150}},
        {"on a digit", {110, 110}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Down(c.point);
        Up(c.point);
    }
    EXPECT_EQ(pad.m_nFifoCount, 0);
    EXPECT_EQ(pad.m_nLastKey, 32);
    for (const CKey& key : g_keys)
        EXPECT_EQ(key.m_nState, KEY_IDLE);
    // Only the hovered key went idle.
    EXPECT_EQ(InvalidatedRects(), std::vector<CRect>{zero});
}

TEST_F(KeyPadTracking, HeldResetKeyPostsResetOnEveryEventQueuesOnce)
{
    const CKey& rs = KeyByLegend("RS");
    Down(Centre(rs));
    // Both corner pixels still belong to the key; right and bottom themselves would be outside.
    Move(CPoint(rs.left, rs.top), true);
    Move(CPoint(rs.right - 1, rs.bottom - 1), true);
    // One press and two moves give three commands, because the held reset key posts again with
    // each event.
    EXPECT_EQ(wnd.Posted(), (std::vector<int>{ID_CONTROL_RESET, ID_CONTROL_RESET, ID_CONTROL_RESET}));
    // The queue takes the code when the key goes down, not while it stays down.
    EXPECT_EQ(Queued(), std::vector<int>{7});
    Up(Centre(rs));
    // The release posts nothing more.
    EXPECT_EQ(wnd.Posted().size(), 3u);
}

TEST(KeyDraw, LegendsFontsAndColours)
{
    struct Case
    {
        const char* name;
        const char* upper;
        const char* main;
        std::int32_t state;
    };
    const Case cases[] = {
        {"two legends, idle", "BC'", "5", KEY_IDLE},
        {"one legend, hover", "", "RS", KEY_HOVER},
        {"F with a blank upper legend, pressed", "  ", "F", KEY_PRESSED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CKey key(0, c.upper, c.main);
        key.SetRect(10, 20, 40, 40); // s = 10
        key.m_nState = c.state;
        CRecordingDC dc;
        // A colour that the key does not use, so the last checks can tell whether it was put back.
        dc.SetTextColor(RGB(1, 2, 3));
        key.Draw(dc);

        using Kind = CDrawCall::Kind;
        std::vector<Kind> kinds;
        for (const CDrawCall& call : dc.m_calls)
            kinds.push_back(call.kind);
        // The expected order is face, legends, frame, focus rectangle, inversion. The inversion
        // has to come last, because it flips the pixels that are already there.
        std::vector<Kind> expected{Kind::Rectangle, Kind::DrawText};
        // This tests for an empty string, not a blank one: the two spaces of "F" count as an upper
        // legend, so its main legend gets the same size and place as on the other hex keys.
        if (*c.upper)
            expected.push_back(Kind::DrawText);
        expected.push_back(Kind::FrameRect);
        if (c.state != KEY_IDLE)
            expected.push_back(Kind::DrawFocusRect);
        if (c.state == KEY_PRESSED)
            expected.push_back(Kind::InvertRect);
        EXPECT_EQ(kinds, expected);

        const CDrawCall& face = dc.m_calls[0];
        EXPECT_EQ(face.rect, CRect(10, 20, 40, 40));
        EXPECT_EQ(face.brushColor, RGB(51, 51, 51));

        const auto texts = dc.Calls(Kind::DrawText);
        for (const CDrawCall& text : texts)
        {
            EXPECT_EQ(text.textColor, RGB(255, 255, 204));
            EXPECT_EQ(text.bkColor, RGB(51, 51, 51));
            EXPECT_EQ(text.fontFace, "Arial");
        }
        if (*c.upper)
        {
            EXPECT_EQ(texts[0].text, c.upper);
            // With two legends both use the key's rectangle shrunk by 2 on each side, the upper
            // one at its top and the main one at its bottom.
            EXPECT_EQ(texts[0].rect, CRect(12, 22, 38, 38));
            EXPECT_EQ(texts[0].flags, DT_CENTER | DT_SINGLELINE);
            EXPECT_EQ(texts[0].fontHeight, 6);
            EXPECT_EQ(texts[0].fontWeight, 400);
            EXPECT_EQ(texts[1].text, c.main);
            EXPECT_EQ(texts[1].rect, CRect(12, 22, 38, 38));
            EXPECT_EQ(texts[1].flags, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
            EXPECT_EQ(texts[1].fontHeight, 12);
            EXPECT_EQ(texts[1].fontWeight, 700);
        }
        else
        {
            EXPECT_EQ(texts[0].text, c.main);
            // A legend on its own is centred both ways in the full rectangle and is slightly
            // taller, 13 against 12.
            EXPECT_EQ(texts[0].rect, CRect(10, 20, 40, 40));
            EXPECT_EQ(texts[0].flags, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            EXPECT_EQ(texts[0].fontHeight, 13);
            EXPECT_EQ(texts[0].fontWeight, 700);
        }

        const auto frames = dc.Calls(Kind::FrameRect);
        EXPECT_EQ(frames[0].rect, CRect(10, 20, 40, 40));
        EXPECT_EQ(frames[0].brushColor, RGB(204, 204, 204));

        EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3));
        EXPECT_TRUE(dc.HasStockObjectsSelected());
    }
}

TEST_F(KeyPadTracking, KeyPadDrawsBackgroundKeysDigitsThenFrame)
{
    // The command selects digit 2 and the data byte then goes to it, so the two calls must stay in
    // this order.
    pad.WriteCommand(0x82);
    pad.WriteData(0x60, &wnd);
    CRecordingDC dc;
    pad.Draw(dc);

    const auto rects = dc.Calls(CDrawCall::Kind::Rectangle);
    // The keypad, 32 key faces, 8 digit backgrounds.
    ASSERT_EQ(rects.size(), 1u + 32u + 8u);
    EXPECT_EQ(rects[0].rect, CRect(100, 100, 400, 250));
    EXPECT_EQ(rects[0].brushColor, RGB(0, 153, 204));
    EXPECT_EQ(rects[1].rect, static_cast<const CRect&>(g_keys[0]));
    // Digit 0 is (105, 105, 135, 140), and its background reaches one stroke unit, 30 / 15 = 2
    // pixels, past each side.
    EXPECT_EQ(rects[33].rect, CRect(103, 103, 137, 142));

    const CDrawCall& last = dc.m_calls.back();
    EXPECT_EQ(last.kind, CDrawCall::Kind::FrameRect);
    EXPECT_EQ(last.rect, CRect(100, 100, 400, 250));
    EXPECT_EQ(last.brushColor, RGB(255, 255, 0));

    // Digit 2 shows a lit 1, the others are dark.
    int litStrokes = 0;
    // Counts the strokes in the lit colour; a true comparison adds 1. The two bits set in 0x60
    // light the two strokes of the 1.
    for (const CDrawCall& line : Lines(dc))
        litStrokes += line.penColor == RGB(255, 51, 51);
    EXPECT_EQ(litStrokes, 2);
    EXPECT_TRUE(dc.HasStockObjectsSelected());
}
