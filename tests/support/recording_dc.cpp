// A device context that records its drawing calls together with the state each one used.
#include "tests/support/recording_dc.h"

// Keeps a log of drawing calls in place of painting. The Paint overrides and PositionMoved all go
// through Record, which snapshots the pen, brush, font and colours selected at that moment and
// appends the entry to m_calls; the override then fills in what only its own call knows. Tests
// read the log directly or filtered by Calls, which returns copies, so later drawing does not
// alter a result already taken.
std::vector<CDrawCall> CRecordingDC::Calls(CDrawCall::Kind kind) const
{
    std::vector<CDrawCall> calls;
    for (const CDrawCall& call : m_calls)
        if (call.kind == kind)
            calls.push_back(call);
    return calls;
}

// Returns a reference into m_calls so the caller can complete the entry. The next push_back may
// move the vector's storage, so the reference must be used up before anything else is recorded.
CDrawCall& CRecordingDC::Record(CDrawCall::Kind kind, const CRect& rect)
{
    CDrawCall call;
    call.kind = kind;
    call.rect = rect;
    call.penStyle = GetCurrentPen().GetStyle();
    call.penWidth = GetCurrentPen().GetWidth();
    call.penColor = GetCurrentPen().GetColor();
    call.brushColor = GetCurrentBrush().GetColor();
    call.fontFace = GetCurrentFont().GetFaceName();
    call.fontHeight = GetCurrentFont().GetHeight();
    call.fontWeight = GetCurrentFont().GetWeight();
    call.textColor = GetTextColor();
    call.bkColor = GetBkColor();
    m_calls.push_back(call);
    return m_calls.back();
}

void CRecordingDC::PaintLine(CPoint from, CPoint to)
{
    CDrawCall& call = Record(CDrawCall::Kind::LineTo);
    call.from = from;
    call.to = to;
}

void CRecordingDC::PaintRectangle(const CRect& rect)
{
    Record(CDrawCall::Kind::Rectangle, rect);
}

void CRecordingDC::PaintFrameRect(const CRect& rect, const CBrush& brush)
{
    // Record has stored the selected brush; the one passed in replaces it here, because it is the
    // one the frame is drawn with.
    Record(CDrawCall::Kind::FrameRect, rect).brushColor = brush.GetColor();
}

void CRecordingDC::PaintPie(const CRect& rect, CPoint start, CPoint end)
{
    CDrawCall& call = Record(CDrawCall::Kind::Pie, rect);
    call.from = start;
    call.to = end;
}

void CRecordingDC::PaintArc(const CRect& rect, CPoint start, CPoint end)
{
    CDrawCall& call = Record(CDrawCall::Kind::Arc, rect);
    call.from = start;
    call.to = end;
}

void CRecordingDC::PaintText(const std::string& text, const CRect& rect, unsigned flags)
{
    CDrawCall& call = Record(CDrawCall::Kind::DrawText, rect);
    call.text = text;
    call.flags = flags;
}

void CRecordingDC::PaintFocusRect(const CRect& rect)
{
    Record(CDrawCall::Kind::DrawFocusRect, rect);
}

void CRecordingDC::PaintInvertRect(const CRect& rect)
{
    Record(CDrawCall::Kind::InvertRect, rect);
}

void CRecordingDC::PositionMoved(CPoint point)
{
    Record(CDrawCall::Kind::MoveTo).to = point;
}
