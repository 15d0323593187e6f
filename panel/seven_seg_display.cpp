// Drawing of a seven-segment digit as thick round-ended strokes, lit segments bright and the rest dim.
#include "panel/seven_seg_display.h"

#include <algorithm>

// The atomic members delete the default copy, so it is written out. Each field is loaded
// separately: pattern and lit flag belong together only if the caller holds off writers, as
// CKeyPad::Draw does with its lock.
C7SegDisplay::C7SegDisplay(const C7SegDisplay& other)
    : CRect(other), m_nSegments(other.m_nSegments.load(std::memory_order_relaxed)),
      m_bOn(other.m_bOn.load(std::memory_order_relaxed))
{
}

C7SegDisplay& C7SegDisplay::operator=(const C7SegDisplay& other)
{
    CRect::operator=(other);
    m_nSegments.store(other.m_nSegments.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_bOn.store(other.m_bOn.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

// A fifteenth of the shorter side: 60 by 90 pixels gives 4. Below 15 pixels the division yields 0,
// raised to 1 so that strokes and margin keep a width.
int C7SegDisplay::StrokeUnit(const CRect& rect)
{
    int t = std::min(rect.Width(), rect.Height()) / 15;
    return t == 0 ? 1 : t;
}

// Must cover what Draw paints, since the keypad invalidates just this area when a pattern changes:
// keep the margin equal to the one in Draw.
CRect C7SegDisplay::PaintedRect(const CRect& rect)
{
    CRect painted = rect;
    int t = StrokeUnit(rect);
    painted.InflateRect(t, t);
    return painted;
}

void C7SegDisplay::Draw(CDC& dc) const
{
    // One look at the shared fields; the strokes are painted from these copies.
    const std::uint32_t segments = m_nSegments.load(std::memory_order_relaxed) & 0xFF;
    const bool on = m_bOn.load(std::memory_order_relaxed) != 0;

    const int t = StrokeUnit(*this);
    const int mid = Height() / 2;
    const int l = left, tp = top, r = right, b = bottom;

    struct Stroke
    {
        std::uint32_t mask;
        CPoint from;
        CPoint to;
    };
    // Pens are 2t wide, so round ends add t. With t = 4 the top stroke's end reaches l + 12, just
    // where the upper left stroke's edge lies.
    const Stroke strokes[] = {
        {SEGMENT_TOP, {l + 4 * t, tp + 2 * t}, {r - 4 * t, tp + 2 * t}},
        {SEGMENT_MIDDLE, {l + 4 * t, tp + mid}, {r - 4 * t, tp + mid}},
        {SEGMENT_BOTTOM, {l + 4 * t, b - 2 * t}, {r - 4 * t, b - 2 * t}},
        {SEGMENT_UPPER_LEFT, {l + 2 * t, tp + 2 * t}, {l + 2 * t, tp + mid - t}},
        {SEGMENT_UPPER_RIGHT, {r - 2 * t, tp + 2 * t}, {r - 2 * t, tp + mid - t}},
        {SEGMENT_LOWER_LEFT, {l + 2 * t, tp + mid + t}, {l + 2 * t, b - 2 * t}},
        {SEGMENT_LOWER_RIGHT, {r - 2 * t, tp + mid + t}, {r - 2 * t, b - 2 * t}},
        // A zero-length stroke: the round pen ends make it a dot on the bottom-right corner.
        {SEGMENT_POINT, {r, b}, {r, b}},
    };

    CBrush background(DIGIT_BACKGROUND);
    CBrush* oldBrush = dc.SelectObject(&background);
    dc.Rectangle(l - t, tp - t, r + t, b + t);

    CPen litPen(PS_SOLID, 2 * t, DIGIT_SEGMENT_LIT);
    CPen unlitPen(PS_INSIDEFRAME, 2 * t, DIGIT_SEGMENT_UNLIT);
    // An unlit digit shows every stroke dim, whatever its stored pattern.
    const std::uint32_t lit = on ? segments : 0;

    CPen* oldPen = dc.SelectObject(&litPen);
    for (const Stroke& stroke : strokes)
        if (lit & stroke.mask)
        {
            dc.MoveTo(stroke.from);
            dc.LineTo(stroke.to);
        }
    dc.SelectObject(&unlitPen);
    for (const Stroke& stroke : strokes)
        if (!(lit & stroke.mask))
        {
            dc.MoveTo(stroke.from);
            dc.LineTo(stroke.to);
        }

    // Restored before the local pens and brush go out of scope, so the DC keeps none of them.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}
