// Tests of the user display: decoding of port writes, lit state, repaint requests, layout and drawing.
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "panel/user_display.h"
#include "panel_test_util.h"
#include "tests/support/fake_window.h"

namespace
{
// Checks how a byte written to one of six digits becomes a segment pattern, a shared lit state,
// repaint requests and drawing calls. The fixture lays the display out in a fixed rectangle before
// each test, so the digit rectangles are known numbers. A test passes a byte, a digit index and a
// window to Write, then reads the digits directly or takes the invalidations the fake window
// collected. Taking them also empties the list, so each check sees only what happened since the
// previous one.
class UserDisplay : public ::testing::Test
{
protected:
    void SetUp() override { display.Layout(CRect(0, 200, 150, 400)); }

    std::vector<CRect> Invalidated() { return TakeNonErasingInvalidations(wnd); }
    // The painted area of digit i: its rectangle grown by the stroke unit (2 for 30 x 45 digits).
    CRect Painted(int i) const
    {
        // Works on a copy, so the digit keeps its size. Digit 0 at (6, 206, 36, 251) gives (4,
        // 204, 38, 253).
        CRect r = display.m_digits[i];
        r.InflateRect(2, 2);
        return r;
    }

    CUserDisplay display;
    CFakeWindow wnd;
};
} // namespace

TEST_F(UserDisplay, DecodesTheLowNibbleAndAddsTopAndBottomWithBit4)
{
    struct Case
    {
        std::uint8_t value;
        std::uint32_t pattern;
    };
    // Bit 4 ORs 0x90 into the pattern: 0x01 gives 0x60 and 0x11 gives 0xF0. F already has the 0x10
    // segment, so 0x1F only gains 0x80, from 0x17 to 0x97.
    const Case cases[] = {
        {0x00, 0xF3}, {0x01, 0x60}, {0x02, 0xB5}, {0x03, 0xF4}, {0x04, 0x66}, {0x05, 0xD6},
        {0x06, 0xD7}, {0x07, 0x70}, {0x08, 0xF7}, {0x09, 0xF6}, {0x0A, 0x77}, {0x0B, 0xC7},
        {0x0C, 0x93}, {0x0D, 0xE5}, {0x0E, 0x97}, {0x0F, 0x17}, {0x1F, 0x97}, // F plus top and bottom looks like an E
        {0x11, 0xF0},                                                         // 1 plus top and bottom
        {0x65, 0xD6},                                                         // bits 5 and 6 change nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.value));
        // The same digit takes every case, so a pattern must replace the one before it: going from
        // 8 to 9 has to drop bit 0x01 (0xF7 to 0xF6).
        display.Write(c.value, 4, &wnd);
        EXPECT_EQ(display.m_digits[4].m_nSegments, c.pattern);
    }
}

TEST_F(UserDisplay, Bit7BlanksOrLightsAllSixKeepingPatterns)
{
    display.Write(0x05, 2, &wnd);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(display.m_digits[i].m_bOn, 1);
        EXPECT_EQ(display.m_digits[i].m_nSegments, i == 2 ? 0xD6u : 0u);
    }

    // Bit 7 is set, so all six go dark, but the low nibble A is still decoded and stored as 0x77.
    display.Write(0x8A, 0, &wnd);
    EXPECT_EQ(display.m_digits[0].m_nSegments, 0x77u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(display.m_digits[i].m_bOn, 0);

    // Bit 7 is clear again. Digits 0 and 2 must come back with their old patterns without being
    // written.
    display.Write(0x00, 5, &wnd);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(display.m_digits[i].m_bOn, 1);
    EXPECT_EQ(display.m_digits[0].m_nSegments, 0x77u);
    EXPECT_EQ(display.m_digits[2].m_nSegments, 0xD6u);
    EXPECT_EQ(display.m_digits[5].m_nSegments, 0xF3u);
    // Positions 6 to 15 are never touched.
    for (int i = 6; i < 16; ++i)
        EXPECT_EQ(display.m_digits[i].m_bOn, 0);
}

TEST_F(UserDisplay, IndexWrapsModuloSixAndNeedsNoWindow)
{
    display.Write(0x01, 6, nullptr);
    EXPECT_EQ(display.m_digits[0].m_nSegments, 0x60u);
    EXPECT_EQ(display.m_digits[0].m_bOn, 1);
    EXPECT_EQ(display.m_digits[6].m_nSegments, 0u);
    // A negative index must not reach the positions past the sixth digit; the test leaves open
    // which digit takes the byte.
    display.Write(0x02, -1, nullptr);
    for (int i = 6; i < 16; ++i)
        EXPECT_EQ(display.m_digits[i].m_nSegments, 0u);
}

TEST_F(UserDisplay, RepaintsWhatChanges)
{
    // Only digit 2 gets a pattern, but the display goes from dark to lit, so every digit needs
    // repainting.
    display.Write(0x05, 2, &wnd);
    EXPECT_EQ(Invalidated(),
              (std::vector<CRect>{Painted(0), Painted(1), Painted(2), Painted(3), Painted(4), Painted(5)}));

    display.Write(0x05, 2, &wnd);
    EXPECT_TRUE(Invalidated().empty()) << "same byte again";

    // 5 becomes 6 (0xD6 to 0xD7) and the lit state stays, so one rectangle is enough.
    display.Write(0x16, 2, &wnd);
    EXPECT_EQ(Invalidated(), std::vector<CRect>{Painted(2)});

    display.Write(0x86, 3, &wnd);
    EXPECT_EQ(Invalidated().size(), 6u) << "blanking repaints all six";

    display.Write(0x87, 3, &wnd);
    EXPECT_TRUE(Invalidated().empty()) << "a new pattern on a blank display shows nothing";

    // The pattern 0x70 was already stored by the blank write; the six requests come from the lit
    // state alone.
    display.Write(0x07, 3, &wnd);
    EXPECT_EQ(Invalidated().size(), 6u);
}

TEST_F(UserDisplay, LayoutOfA150By200Rectangle)
{
    // s = 6, dw = 30, dh = 45.
    const CRect expected[6] = {{6, 206, 36, 251},    {42, 206, 72, 251},  {78, 206, 108, 251},
                               {114, 206, 144, 251}, {78, 257, 108, 302}, {114, 257, 144, 302}};
    // The display and its digits are themselves rectangles; the cast selects that part for the
    // comparison.
    EXPECT_EQ(static_cast<const CRect&>(display), CRect(0, 200, 150, 400));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(static_cast<const CRect&>(display.m_digits[i]), expected[i]) << "digit " << i;
    for (int i = 6; i < 16; ++i)
        EXPECT_TRUE(display.m_digits[i].IsRectEmpty()) << "digit " << i;
}

TEST_F(UserDisplay, DrawsBackgroundDigitsCaptionAndFrame)
{
    display.Write(0x05, 2, &wnd);
    CRecordingDC dc;
    // Colours unlike the context's defaults, so the checks at the end can tell restoring from
    // resetting.
    dc.SetBkColor(RGB(1, 1, 1));
    dc.SetTextColor(RGB(2, 2, 2));
    display.Draw(dc);

    const auto rects = dc.Calls(CDrawCall::Kind::Rectangle);
    ASSERT_EQ(rects.size(), 1u + 6u);
    EXPECT_EQ(rects[0].rect, CRect(0, 200, 150, 400));
    EXPECT_EQ(rects[0].brushColor, RGB(0, 153, 204));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rects[1 + i].rect, Painted(i));
    // Eight lines for each digit whatever its pattern: only digit 2 has segments set here.
    EXPECT_EQ(Lines(dc).size(), 6u * 8u);

    const auto texts = dc.Calls(CDrawCall::Kind::DrawText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "User-\nDisplay");
    EXPECT_EQ(texts[0].rect, CRect(5, 262, 61, 297));
    EXPECT_EQ(texts[0].flags, DT_CENTER);
    EXPECT_EQ(texts[0].fontFace, "Arial");
    EXPECT_EQ(texts[0].fontHeight, 17);
    EXPECT_EQ(texts[0].fontWeight, 400);
    EXPECT_EQ(texts[0].textColor, RGB(255, 255, 0));
    EXPECT_EQ(texts[0].bkColor, RGB(0, 153, 204));

    // The frame has to come last, so that nothing is painted over it.
    const CDrawCall& last = dc.m_calls.back();
    EXPECT_EQ(last.kind, CDrawCall::Kind::FrameRect);
    EXPECT_EQ(last.rect, CRect(0, 200, 150, 400));
    EXPECT_EQ(last.brushColor, RGB(255, 255, 0));

    EXPECT_EQ(dc.GetBkColor(), RGB(1, 1, 1));
    EXPECT_EQ(dc.GetTextColor(), RGB(2, 2, 2));
    EXPECT_TRUE(dc.HasStockObjectsSelected());
}
