// Helpers shared by the panel tests: readable rectangles and points, the strokes of a recording, a fresh window.
#pragma once

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

#include "platform/dc.h"
#include "platform/rect.h"
#include "tests/support/fake_window.h"
#include "tests/support/recording_dc.h"

inline void PrintTo(const CRect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

inline void PrintTo(const CPoint& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}

// The LineTo calls of a recording, which is how every stroke is drawn.
inline std::vector<CDrawCall> Lines(const CRecordingDC& dc)
{
    return dc.Calls(CDrawCall::Kind::LineTo);
}

// Drops what the window has recorded so far.
// The area a digit of the keypad in its construction rectangle (100, 100, 400, 250) paints: each digit is
// 30 x 35 pixels, its stroke unit 30 / 15 = 2, and the painted area reaches one unit past every side.
inline CRect KeypadDigitPaintedArea(const CRect& digit)
{
    EXPECT_EQ(digit.Width(), 30);
    EXPECT_EQ(digit.Height(), 35);
    return {digit.left - 2, digit.top - 2, digit.right + 2, digit.bottom + 2};
}

inline void Forget(CFakeWindow& wnd)
{
    wnd.ClearInvalidations();
    wnd.TakePosted();
}

// The rectangles the window was asked to repaint since the last look, each without erasing (the whole
// client area reads as (-1, -1, -1, -1)); the window forgets them.
inline std::vector<CRect> TakeNonErasingInvalidations(CFakeWindow& wnd)
{
    std::vector<CRect> rects;
    for (const auto& inv : wnd.Invalidations())
    {
        EXPECT_FALSE(inv.erase);
        rects.push_back(inv.rect.value_or(CRect(-1, -1, -1, -1)));
    }
    Forget(wnd);
    return rects;
}
