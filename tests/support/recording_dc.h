// A device context that paints nothing and records every drawing call, for tests of what was drawn.
#pragma once

#include <string>
#include <vector>

#include "platform/dc.h"

// One call with the state it was drawn with. For a line `from` and `to` are its end points, for MoveTo
// `to` is the new position, for Pie and Arc they are the start and end points of the rays. The brush is
// the selected one, except for FrameRect, which records the brush it was given.
struct CDrawCall
{
    enum class Kind
    {
        MoveTo,
        LineTo,
        Rectangle,
        FrameRect,
        Pie,
        Arc,
        DrawText,
        DrawFocusRect,
        InvertRect,
    };

    Kind kind = Kind::MoveTo;
    CRect rect;
    CPoint from;
    CPoint to;
    int penStyle = PS_SOLID;
    int penWidth = 1;
    COLORREF penColor = 0;
    COLORREF brushColor = 0;
    std::string fontFace;
    int fontHeight = 0;
    int fontWeight = 0;
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
    std::string text;
    unsigned flags = 0;
};

class CRecordingDC : public CDC
{
public:
    // Every call in the order it was made.
    std::vector<CDrawCall> m_calls;

    // The calls of one kind, in order.
    std::vector<CDrawCall> Calls(CDrawCall::Kind kind) const;

protected:
    void PaintLine(CPoint from, CPoint to) override;
    void PaintRectangle(const CRect& rect) override;
    void PaintFrameRect(const CRect& rect, const CBrush& brush) override;
    void PaintPie(const CRect& rect, CPoint start, CPoint end) override;
    void PaintArc(const CRect& rect, CPoint start, CPoint end) override;
    void PaintText(const std::string& text, const CRect& rect, unsigned flags) override;
    void PaintFocusRect(const CRect& rect) override;
    void PaintInvertRect(const CRect& rect) override;
    void PositionMoved(CPoint point) override;

private:
    CDrawCall& Record(CDrawCall::Kind kind, const CRect& rect = CRect());
};
