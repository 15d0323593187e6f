// The user display's decoding of port writes, its layout and its drawing.
#include "panel/user_display.h"

#include <algorithm>

#include "panel/panel_colors.h"
#include "panel/shared_rect.h"

void CUserDisplay::Write(std::uint8_t value, int index, CWnd* wnd)
{
    std::uint32_t pattern = HEX_PATTERNS[value & 0x0F];
    if (value & 0x10)
        pattern |= SEGMENT_TOP | SEGMENT_BOTTOM;
    const std::int32_t on = (value & 0x80) ? 0 : 1;
    const unsigned written = static_cast<unsigned>(index) % USER_DISPLAY_DIGITS;

    // This thread is the only writer of these fields, so the old values it reads are exact.
    const bool patternChanged =
        m_digits[written].m_nSegments.exchange(pattern, std::memory_order_relaxed) != pattern;
    for (unsigned i = 0; i < USER_DISPLAY_DIGITS; ++i)
    {
        C7SegDisplay& digit = m_digits[i];
        const bool wasOn = digit.m_bOn.exchange(on, std::memory_order_relaxed) != 0;
        const bool changed = wasOn != (on != 0) || (i == written && patternChanged && on);
        if (!changed || wnd == nullptr)
            continue;
        // The painted area reaches beyond the digit's rectangle: the decimal point sits on its corner.
        CRect painted = C7SegDisplay::PaintedRect(LoadSharedRect(digit));
        wnd->InvalidateRect(&painted, false);
    }
}

void CUserDisplay::Darken(CWnd* wnd)
{
    for (C7SegDisplay& digit : m_digits)
        if (digit.m_bOn.exchange(0, std::memory_order_relaxed) != 0 && wnd != nullptr)
        {
            const CRect painted = C7SegDisplay::PaintedRect(LoadSharedRect(digit));
            wnd->InvalidateRect(&painted, false);
        }
}

void CUserDisplay::Layout(const CRect& rect)
{
    CRect::operator=(rect);
    const int s = rect.Height() / 30;
    const int dw = (rect.Width() - 5 * s) / 4;
    const int dh = (3 * dw) / 2;
    // The margin follows the height, the digit size the width alone, so digits keep their 2:3 shape.
    for (int i = 0; i < USER_DISPLAY_DIGITS; ++i)
    {
        const int c = i <= 3 ? i : i - 2;
        const int r = i / 4;
        const int l = rect.left + s + c * (dw + s);
        const int t = rect.top + s + r * (s + dh);
        StoreSharedRect(m_digits[i], CRect(l, t, l + dw, t + dh));
    }
}

void CUserDisplay::Draw(CDC& dc) const
{
    CBrush background(PANEL_BACKGROUND);
    CBrush* oldBrush = dc.SelectObject(&background);
    dc.Rectangle(*this);

    // The caption fills the lower row left of digits 4 and 5: their union moved to the widget's left edge.
    CRect caption = m_digits[4].UnionRect(m_digits[5]);
    caption.OffsetRect(left - caption.left, 0);
    caption.DeflateRect(5, 5);

    for (int i = 0; i < USER_DISPLAY_DIGITS; ++i)
        m_digits[i].Draw(dc);

    CFont font(std::min(caption.Width(), caption.Height()) / 2, FW_NORMAL);
    COLORREF oldBkColor = dc.SetBkColor(PANEL_BACKGROUND);
    COLORREF oldTextColor = dc.SetTextColor(PANEL_FRAME);
    CFont* oldFont = dc.SelectObject(&font);
    dc.DrawText("User-\nDisplay", caption, DT_CENTER);
    dc.SelectObject(oldFont);

    CBrush frame(PANEL_FRAME);
    dc.FrameRect(*this, &frame);

    dc.SelectObject(oldBrush);
    dc.SetBkColor(oldBkColor);
    dc.SetTextColor(oldTextColor);
}
