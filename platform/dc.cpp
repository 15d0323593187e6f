// The state half of the device context: selected objects, colours and the current position.
#include "platform/dc.h"

CDC::CDC() = default;

CPen* CDC::SelectObject(CPen* pen)
{
    return Select(m_pPen, pen);
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    return Select(m_pBrush, brush);
}

CFont* CDC::SelectObject(CFont* font)
{
    return Select(m_pFont, font);
}

COLORREF CDC::SetBkColor(COLORREF color)
{
    COLORREF previous = m_bkColor;
    m_bkColor = color;
    return previous;
}

COLORREF CDC::SetTextColor(COLORREF color)
{
    COLORREF previous = m_textColor;
    m_textColor = color;
    return previous;
}

bool CDC::HasStockObjectsSelected() const
{
    // Compares addresses, not attributes: a caller's own one-pixel black solid pen still makes
    // this false.
    return m_pPen == &m_stockPen && m_pBrush == &m_stockBrush && m_pFont == &m_stockFont;
}

CPoint CDC::MoveTo(int x, int y)
{
    CPoint previous = m_position;
    m_position = CPoint(x, y);
    // Called after m_position is stored, so an override that asks GetCurrentPosition already gets
    // the new point.
    PositionMoved(m_position);
    return previous;
}

void CDC::LineTo(int x, int y)
{
    CPoint to(x, y);
    // The line is painted before the position advances, so m_position is still its start.
    // MoveTo(0, 0), LineTo(10, 0), LineTo(10, 5) paints (0, 0) to (10, 0), then (10, 0) to (10,
    // 5). PositionMoved is not called here; a backend learns the new position from the end point.
    PaintLine(m_position, to);
    m_position = to;
}

void CDC::Rectangle(const CRect& rect)
{
    PaintRectangle(rect);
}

void CDC::FrameRect(const CRect& rect, const CBrush* brush)
{
    // PaintFrameRect takes a reference, so null must stop here.
    if (brush != nullptr)
        PaintFrameRect(rect, *brush);
}

void CDC::Pie(const CRect& rect, CPoint start, CPoint end)
{
    PaintPie(rect, start, end);
}

void CDC::Arc(const CRect& rect, CPoint start, CPoint end)
{
    PaintArc(rect, start, end);
}

void CDC::DrawText(const std::string& text, const CRect& rect, unsigned flags)
{
    PaintText(text, rect, flags);
}

void CDC::DrawFocusRect(const CRect& rect)
{
    PaintFocusRect(rect);
}

void CDC::InvertRect(const CRect& rect)
{
    PaintInvertRect(rect);
}
