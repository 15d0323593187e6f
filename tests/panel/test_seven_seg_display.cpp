// Tests of the seven-segment digit's strokes, pens and colours.
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "panel/seven_seg_display.h"
#include "panel_test_util.h"

namespace
{
// Draws single digits into a recording device context and compares the recorded calls with fixed
// tables of strokes. A digit produces one background rectangle and then eight strokes, each a
// MoveTo followed by a LineTo, with the lit segments before the unlit ones and table order within
// both groups. Index i stands for the same segment in ORDER and in both stroke tables, so the
// three must be kept in step.
struct Stroke
{
    CPoint from;
    CPoint to;
};

// Segment masks in drawing order: top, middle, bottom, upper left, upper right, lower left, lower right, point.
constexpr std::uint32_t ORDER[8] = {0x10, 0x04, 0x80, 0x02, 0x20, 0x01, 0x40, 0x08};

// The strokes of a 20 x 30 digit at (10, 20): t = 1, mid = 15, in drawing order.
const Stroke SMALL_STROKES[8] = {
    {{14, 22}, {26, 22}}, {{14, 35}, {26, 35}}, {{14, 48}, {26, 48}}, {{12, 22}, {12, 34}},
    {{28, 22}, {28, 34}}, {{12, 36}, {12, 48}}, {{28, 36}, {28, 48}}, {{30, 50}, {30, 50}},
};

// The strokes of a 90 x 135 digit at (0, 0): t = 6, mid = 67.
const Stroke LARGE_STROKES[8] = {
    {{24, 12}, {66, 12}}, {{24, 67}, {66, 67}},  {{24, 123}, {66, 123}}, {{12, 12}, {12, 61}},
    {{78, 12}, {78, 61}}, {{12, 73}, {12, 123}}, {{78, 73}, {78, 123}},  {{90, 135}, {90, 135}},
};

C7SegDisplay MakeDigit(const CRect& rect, std::uint32_t segments, std::int32_t on)
{
    C7SegDisplay digit;
    // The qualified call assigns only the rectangle part of the digit and leaves its other fields
    // alone.
    digit.CRect::operator=(rect);
    digit.m_nSegments = segments;
    digit.m_bOn = on;
    return digit;
}
} // namespace

TEST(SevenSegDisplay, GeometryFollowsStrokeUnit)
{
    struct Case
    {
        const char* name;
        CRect rect;
        int t;
        CRect background;
        const Stroke* strokes; // null: only the unit is checked
    };
    // The background is the rectangle moved outwards by t on each side: with t = 1, {10, 20, 30,
    // 50} becomes {9, 19, 31, 51}. With t = -3 the same sums give {33, 53, -3, -3}.
    const Case cases[] = {
        {"20x30 gives t = 1", {10, 20, 30, 50}, 1, {9, 19, 31, 51}, SMALL_STROKES},
        {"90x135 gives t = 6", {0, 0, 90, 135}, 6, {-6, -6, 96, 141}, LARGE_STROKES},
        {"10x10 raises t from 0 to 1", {0, 0, 10, 10}, 1, {-1, -1, 11, 11}, nullptr},
        {"inverted rectangle keeps the formulas, t = -3", {30, 50, 0, 0}, -3, {33, 53, -3, -3}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRecordingDC dc;
        // A dark digit has no lit segments to bring forward, so its strokes come in plain table
        // order and can be compared index by index.
        MakeDigit(c.rect, 0, 0).Draw(dc);

        const auto rects = dc.Calls(CDrawCall::Kind::Rectangle);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].rect, c.background);
        EXPECT_EQ(rects[0].brushColor, RGB(74, 37, 29));
        // The background is outlined with whatever pen the caller had selected: here the default one.
        EXPECT_EQ(rects[0].penWidth, 1);
        EXPECT_EQ(rects[0].penColor, RGB(0, 0, 0));

        const auto lines = Lines(dc);
        ASSERT_EQ(lines.size(), 8u);
        for (int i = 0; i < 8; ++i)
        {
            // The pen is two units wide: 2 for t = 1, 12 for t = 6, and -6 for the inverted
            // rectangle, where the negative unit is passed on unchanged.
            EXPECT_EQ(lines[i].penWidth, 2 * c.t);
            if (c.strokes == nullptr)
                continue;
            // With t = 6, for example, the top stroke runs from 4t = 24 to 90 - 4t = 66 at height
            // 2t = 12.
            EXPECT_EQ(lines[i].from, c.strokes[i].from) << "stroke " << i;
            EXPECT_EQ(lines[i].to, c.strokes[i].to) << "stroke " << i;
        }
        // Draw has to put the caller's pen and brush back, or its own would stay selected in the
        // device context after it returns.
        EXPECT_TRUE(dc.HasStockObjectsSelected());
    }
}

TEST(SevenSegDisplay, LitSegmentsFirstThenUnlitInTableOrder)
{
    struct Case
    {
        const char* name;
        std::uint32_t segments;
        std::int32_t on;
        std::uint32_t lit; // segments expected in the lit colour
    };
    // The patterns are sums of the masks in ORDER: "1" is upper right 0x20 plus lower right 0x40,
    // and "0" is 0xFF without middle 0x04 and point 0x08.
    const Case cases[] = {
        {"dark digit shows every segment dim", 0xFF, 0, 0x00},
        {"lit with pattern 0 looks dark", 0x00, 1, 0x00},
        {"8 without point", 0xF7, 1, 0xF7},
        {"8 with point", 0xFF, 1, 0xFF},
        {"point alone", 0x08, 1, 0x08},
        {"1", 0x60, 1, 0x60},
        {"0", 0xF3, 1, 0xF3},
        {"bits above the low byte do nothing", 0xFFFFFF60u, 1, 0x60},
        {"any non-zero lit flag lights", 0x60, -5, 0x60},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRecordingDC dc;
        MakeDigit({10, 20, 30, 50}, c.segments, c.on).Draw(dc);

        // Holds table indices in the expected drawing order. For 0x60 that is 4, 6 and then 0, 1,
        // 2, 3, 5, 7.
        std::vector<int> expected;
        for (int i = 0; i < 8; ++i)
            if (c.lit & ORDER[i])
                expected.push_back(i);
        // Taken before the unlit segments are appended, so it marks where the lit group ends.
        const size_t litCount = expected.size();
        for (int i = 0; i < 8; ++i)
            if (!(c.lit & ORDER[i]))
                expected.push_back(i);

        const auto lines = Lines(dc);
        ASSERT_EQ(lines.size(), 8u);
        for (size_t k = 0; k < 8; ++k)
        {
            const Stroke& stroke = SMALL_STROKES[expected[k]];
            EXPECT_EQ(lines[k].from, stroke.from) << "stroke " << k;
            EXPECT_EQ(lines[k].to, stroke.to) << "stroke " << k;
            const bool lit = k < litCount;
            EXPECT_EQ(lines[k].penColor, lit ? RGB(255, 51, 51) : RGB(106, 53, 45)) << "stroke " << k;
            // The two groups differ in pen style as well as in colour.
            EXPECT_EQ(lines[k].penStyle, lit ? PS_SOLID : PS_INSIDEFRAME) << "stroke " << k;
        }
        EXPECT_TRUE(dc.HasStockObjectsSelected());
    }
}

TEST(SevenSegDisplay, EachStrokeStartsWithMoveTo)
{
    CRecordingDC dc;
    MakeDigit({10, 20, 30, 50}, 0x08, 1).Draw(dc);
    // One background rectangle plus eight pairs of MoveTo and LineTo; the pairs therefore start at
    // the odd indices.
    ASSERT_EQ(dc.m_calls.size(), 1u + 16u);
    for (size_t i = 1; i < dc.m_calls.size(); i += 2)
    {
        EXPECT_EQ(dc.m_calls[i].kind, CDrawCall::Kind::MoveTo);
        EXPECT_EQ(dc.m_calls[i + 1].kind, CDrawCall::Kind::LineTo);
        EXPECT_EQ(dc.m_calls[i].to, dc.m_calls[i + 1].from);
    }
    // The decimal point, lit and drawn first, is a zero-length stroke on the bottom-right corner.
    EXPECT_EQ(dc.m_calls[2].from, CPoint(30, 50));
    // Index 2 is the LineTo of the first pair, so equal ends here mean that the point is a dot
    // made by the pen's width alone.
    EXPECT_EQ(dc.m_calls[2].to, CPoint(30, 50));
}
