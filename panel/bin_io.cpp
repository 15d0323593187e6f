// The binary I/O panel: the LED latch, the switches, their layout and drawing.
#include "panel/bin_io.h"

#include <algorithm>

#include "panel/panel_colors.h"
#include "panel/shared_rect.h"

namespace
{

constexpr int RING_COUNT = 4;

// The rectangles of the rings, outermost first: the LED's own, then shrunk by 8, 12 and 14. A rectangle
// shrunk below 2 pixels is grown again by 2 before it is drawn, so in a small LED the inner rings, inverted
// rectangles drawn as their normal form, reach past the LED's own.
void RingRects(const CRect& rect, CRect (&rings)[RING_COUNT])
{
    CRect r = rect;
    int i = 0;
    for (int b : {8, 4, 2, 1})
    {
        if (std::max(r.Width(), r.Height()) < 2)
            r.InflateRect(2, 2);
        rings[i++] = r;
        r.DeflateRect(b, b);
    }
}

CRect Normalized(const CRect& r)
{
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

} // namespace

void CLed::Draw(CDC& dc) const
{
    COLORREF c = m_bOn.load(std::memory_order_relaxed) ? LED_LIT : LED_DARK;

    // Both radial points at the client origin: the whole ellipse, with one radius towards the origin.
    {
        CBrush body(c);
        CBrush* oldBrush = dc.SelectObject(&body);
        dc.Pie(*this, CPoint(0, 0), CPoint(0, 0));
        dc.SelectObject(oldBrush);
    }

    // Each ring is lighter than the one before: every step ORs in a further-shifted 0xAAAAAA, which works
    // on the whole 0x00BBGGRR value.
    CRect rings[RING_COUNT];
    RingRects(*this, rings);
    int shift = 8;
    for (const CRect& ring : rings)
    {
        CPen pen(PS_SOLID, 1, c);
        CPen* oldPen = dc.SelectObject(&pen);
        dc.Arc(ring, CPoint(0, 0), CPoint(0, 0));
        dc.SelectObject(oldPen);
        c |= 0xAAAAAAu >> shift;
        shift /= 2;
    }
}

CRect CLed::PaintedRect(const CRect& rect)
{
    CRect rings[RING_COUNT];
    RingRects(rect, rings);
    CRect painted = Normalized(rect);
    for (const CRect& ring : rings)
        painted = painted.UnionRect(Normalized(ring));
    return painted;
}

void CSwitch::Draw(CDC& dc) const
{
    CBrush body(SWITCH_BODY);
    CBrush* oldBrush = dc.SelectObject(&body);
    dc.Rectangle(*this);
    CBrush frame(PANEL_FRAME);
    dc.FrameRect(*this, &frame);

    // The knob fills the upper half when on; off, it keeps its height and starts at the middle line.
    const int half = Height() / 2;
    CRect knob(left, top, right, top + half);
    knob.DeflateRect(2, 2);
    if (!m_bOn)
        knob.OffsetRect(0, top + half - knob.top);

    CBrush knobBrush(SWITCH_KNOB);
    dc.SelectObject(&knobBrush);
    dc.Rectangle(knob);
    dc.SelectObject(oldBrush);
}

void CBinIO::Write(std::uint8_t value, CWnd* wnd)
{
    for (int b = 0; b < 8; ++b)
    {
        CLed& led = m_leds[7 - b];
        const std::int32_t on = (value >> b) & 1;
        // This thread is the only writer of the flags, so the old value it reads is exact.
        if ((led.m_bOn.exchange(on, std::memory_order_relaxed) != 0) != (on != 0) && wnd != nullptr)
        {
            const CRect painted = CLed::PaintedRect(LoadSharedRect(led));
            wnd->InvalidateRect(&painted, false);
        }
    }
}

void CBinIO::ToggleSwitches(CWnd* wnd, CPoint point)
{
    for (CSwitch& sw : m_switches)
        if (sw.PtInRect(point))
        {
            sw.m_bOn.store(sw.m_bOn.load(std::memory_order_relaxed) ? 0 : 1, std::memory_order_relaxed);
            if (wnd != nullptr)
                wnd->InvalidateRect(&sw, false);
        }
}

std::uint8_t CBinIO::ReadSwitches() const
{
    std::uint8_t positions = 0;
    for (int i = 0; i < 8; ++i)
        if (m_switches[i].m_bOn.load(std::memory_order_relaxed))
            positions = static_cast<std::uint8_t>(positions | (0x80 >> i));
    return positions;
}

void CBinIO::SetSwitches(std::uint8_t positions, CWnd* wnd)
{
    for (int i = 0; i < 8; ++i)
    {
        const std::int32_t on = (positions & (0x80 >> i)) ? 1 : 0;
        if (m_switches[i].m_bOn.exchange(on, std::memory_order_relaxed) != on && wnd != nullptr)
            wnd->InvalidateRect(&m_switches[i], false);
    }
}

void CBinIO::Darken(CWnd* wnd)
{
    for (CLed& led : m_leds)
        if (led.m_bOn.exchange(0, std::memory_order_relaxed) != 0 && wnd != nullptr)
        {
            const CRect painted = CLed::PaintedRect(led);
            wnd->InvalidateRect(&painted, false);
        }
}

void CBinIO::Layout(const CRect& rect)
{
    CRect::operator=(rect);
    const int w = rect.Width(), h = rect.Height();
    const int u = w / 9;
    const int d = u / 6;
    const int e = u - 2 * d;
    for (int i = 0; i < 8; ++i)
    {
        // Positions 4 to 7 start one unit further right: a gap between the groups of four.
        const int x = rect.left + e / 3 + u * (i + i / 4);
        const int ledTop = rect.top + h / 5;
        StoreSharedRect(m_leds[i], CRect(x, ledTop, x + e, ledTop + e));
        const int switchTop = rect.bottom - h / 5 - u;
        m_switches[i].SetRect(x, switchTop, x + e, switchTop + 2 * u - 2 * d);
    }
}

void CBinIO::Draw(CDC& dc) const
{
    CBrush background(PANEL_BACKGROUND);
    CBrush* oldBrush = dc.SelectObject(&background);
    dc.Rectangle(*this);

    // The caption sits between the LED row and the switch row, inset by a sixth on every side.
    CRect caption(left, m_leds[0].bottom, right, m_switches[0].top);
    caption.DeflateRect(caption.Width() / 6, caption.Height() / 6);

    CFont font(std::min(Width(), Height()) / 7, FW_NORMAL);
    COLORREF oldBkColor = dc.SetBkColor(PANEL_BACKGROUND);
    COLORREF oldTextColor = dc.SetTextColor(PANEL_FRAME);
    CFont* oldFont = dc.SelectObject(&font);
    dc.DrawText("Binary-\nIO", caption, DT_CENTER);
    dc.SelectObject(oldFont);

    for (int i = 0; i < 8; ++i)
    {
        m_leds[i].Draw(dc);
        m_switches[i].Draw(dc);
    }

    CBrush frame(PANEL_FRAME);
    dc.FrameRect(*this, &frame);

    dc.SelectObject(oldBrush);
    dc.SetBkColor(oldBkColor);
    dc.SetTextColor(oldTextColor);
}
