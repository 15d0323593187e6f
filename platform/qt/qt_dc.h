// A device context that paints with QPainter: on a window's backing image, a QImage or a printer.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>

#include "platform/dc.h"

// Paints the primitives the way the original display showed them: rectangles and frames pixel-exact,
// thick strokes with round ends, a zero-length thick stroke as a dot, opaque text in its rectangle, and
// the focus rectangle and inverted rectangles as raster operations where the paint engine has them
// (raster images and windows; a printer or PDF engine gets a dotted frame and no inversion instead).
class CQtDC : public CDC
{
public:
    explicit CQtDC(QPainter& painter);

    static QColor ToQColor(COLORREF color);
    // The Qt font for a panel font: the height is the cell height (ascent plus descent) in pixels.
    static QFont ToQFont(const CFont& font);

protected:
    void PaintLine(CPoint from, CPoint to) override;
    void PaintRectangle(const CRect& rect) override;
    void PaintFrameRect(const CRect& rect, const CBrush& brush) override;
    void PaintPie(const CRect& rect, CPoint start, CPoint end) override;
    void PaintArc(const CRect& rect, CPoint start, CPoint end) override;
    void PaintText(const std::string& text, const CRect& rect, unsigned flags) override;
    void PaintFocusRect(const CRect& rect) override;
    void PaintInvertRect(const CRect& rect) override;

private:
    // The pen for outlines: Qt's one-pixel cosmetic pen or a wide pen with round ends.
    QPen OutlinePen() const;
    void PaintEllipticFigure(const CRect& rect, CPoint start, CPoint end, bool pie);

    QPainter& m_painter;
    bool m_bRaster;
};
