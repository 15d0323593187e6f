// A device context that paints with QPainter: on a window's backing image, a QImage or a printer.
#include "platform/qt/qt_dc.h"

#include <cmath>
#include <numbers>

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QString>

namespace
{

// The rectangle with left <= right and top <= bottom.
CRect Normalized(const CRect& r)
{
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

// The angle, in degrees counterclockwise from three o'clock, at which the ray from the ellipse's centre
// towards `point` meets the ellipse, as Qt's arc functions measure it (on the ellipse, not along the ray).
double RayAngle(const QRectF& ellipse, CPoint point)
{
    const double a = ellipse.width() / 2, b = ellipse.height() / 2;
    const double dx = point.x - ellipse.center().x(), dy = point.y - ellipse.center().y();
    if (dx == 0 && dy == 0)
        return 0;
    return std::atan2(-dy * a, dx * b) * 180 / std::numbers::pi;
}

} // namespace

CQtDC::CQtDC(QPainter& painter)
    : m_painter(painter),
      m_bRaster(painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster)
{
}

QColor CQtDC::ToQColor(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

QFont CQtDC::ToQFont(const CFont& font)
{
    QFont f(QString::fromStdString(font.GetFaceName()));
    f.setStyleHint(QFont::SansSerif);
    f.setWeight(font.GetWeight() >= FW_BOLD ? QFont::Bold : QFont::Normal);
    if (font.GetHeight() > 0)
    {
        // Qt sizes a font by its em; the panel gives the cell height. Scale by the face's own proportion.
        QFont probe = f;
        probe.setPixelSize(100);
        const double cell = QFontMetricsF(probe).height();
        const double em = cell > 0 ? font.GetHeight() * 100.0 / cell : font.GetHeight();
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(em))));
    }
    return f;
}

QPen CQtDC::OutlinePen() const
{
    const CPen& pen = GetCurrentPen();
    QPen q(ToQColor(pen.GetColor()));
    if (pen.GetWidth() > 1)
    {
        q.setWidth(pen.GetWidth());
        q.setCapStyle(Qt::RoundCap);
        q.setJoinStyle(Qt::RoundJoin);
    }
    else
        q.setWidth(0);
    return q;
}

void CQtDC::PaintLine(CPoint from, CPoint to)
{
    const QPen pen = OutlinePen();
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, pen.width() > 1);
    m_painter.setPen(pen);
    if (from == to)
    {
        // A zero-length stroke: Qt draws nothing for the line, so paint the dot its round ends make.
        if (pen.width() > 1)
        {
            m_painter.setPen(Qt::NoPen);
            m_painter.setBrush(pen.color());
            const double r = pen.width() / 2.0;
            m_painter.drawEllipse(QPointF(from.x, from.y), r, r);
        }
    }
    else if (pen.width() > 1)
        m_painter.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
    else
        m_painter.drawLine(from.x, from.y, to.x, to.y);
    m_painter.restore();
}

void CQtDC::PaintRectangle(const CRect& rect)
{
    const CRect r = Normalized(rect);
    if (r.IsRectEmpty())
        return;
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), ToQColor(GetCurrentBrush().GetColor()));
    const CPen& pen = GetCurrentPen();
    const QColor outline = ToQColor(pen.GetColor());
    const int w = std::max(1, pen.GetWidth());
    if (pen.GetStyle() == PS_INSIDEFRAME || w == 1)
    {
        // The outline lies inside the rectangle, w pixels wide.
        const int t = std::min({w, r.Width(), r.Height()});
        m_painter.fillRect(QRect(r.left, r.top, r.Width(), t), outline);
        m_painter.fillRect(QRect(r.left, r.bottom - t, r.Width(), t), outline);
        m_painter.fillRect(QRect(r.left, r.top, t, r.Height()), outline);
        m_painter.fillRect(QRect(r.right - t, r.top, t, r.Height()), outline);
    }
    else
    {
        // A wide outline is centred on the figure's edge, which runs one pixel inside right and bottom.
        QPen q(outline, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        m_painter.setPen(q);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRect(QRectF(r.left + 0.5, r.top + 0.5, r.Width() - 1, r.Height() - 1));
    }
    m_painter.restore();
}

void CQtDC::PaintFrameRect(const CRect& rect, const CBrush& brush)
{
    const CRect r = Normalized(rect);
    if (r.IsRectEmpty())
        return;
    const QColor c = ToQColor(brush.GetColor());
    m_painter.fillRect(QRect(r.left, r.top, r.Width(), 1), c);
    m_painter.fillRect(QRect(r.left, r.bottom - 1, r.Width(), 1), c);
    m_painter.fillRect(QRect(r.left, r.top, 1, r.Height()), c);
    m_painter.fillRect(QRect(r.right - 1, r.top, 1, r.Height()), c);
}

void CQtDC::PaintEllipticFigure(const CRect& rect, CPoint start, CPoint end, bool pie)
{
    const CRect r = Normalized(rect);
    if (r.IsRectEmpty())
        return;
    // The figure lies inside the rectangle like Rectangle's: its right and bottom edges are one pixel in.
    const QRectF ellipse(r.left + 0.5, r.top + 0.5, r.Width() - 1, r.Height() - 1);
    const double from = RayAngle(ellipse, start);
    double span = RayAngle(ellipse, end) - from;
    if (span <= 0)
        span += 360; // counterclockwise, and equal rays make the full turn
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.setPen(OutlinePen());
    const int a = static_cast<int>(std::lround(from * 16)), s = static_cast<int>(std::lround(span * 16));
    if (pie)
    {
        m_painter.setBrush(ToQColor(GetCurrentBrush().GetColor()));
        m_painter.drawPie(ellipse, a, s);
    }
    else
    {
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawArc(ellipse, a, s);
    }
    m_painter.restore();
}

void CQtDC::PaintPie(const CRect& rect, CPoint start, CPoint end)
{
    PaintEllipticFigure(rect, start, end, true);
}

void CQtDC::PaintArc(const CRect& rect, CPoint start, CPoint end)
{
    PaintEllipticFigure(rect, start, end, false);
}

void CQtDC::PaintText(const std::string& text, const CRect& rect, unsigned flags)
{
    const CRect r = Normalized(rect);
    if (r.IsRectEmpty())
        return;
    int align = (flags & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    if (flags & DT_SINGLELINE)
        align |= (flags & DT_BOTTOM)    ? Qt::AlignBottom
                 : (flags & DT_VCENTER) ? Qt::AlignVCenter
                                        : Qt::AlignTop;
    else
        align |= Qt::AlignTop; // several lines are drawn from the top, not centred
    QString s = QString::fromStdString(text);
    if (flags & DT_SINGLELINE)
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));

    m_painter.save();
    m_painter.setClipRect(QRect(r.left, r.top, r.Width(), r.Height()), Qt::IntersectClip);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_painter.setFont(ToQFont(GetCurrentFont()));
    m_painter.setPen(ToQColor(GetTextColor()));
    const QRect box(r.left, r.top, r.Width(), r.Height());
    // Text is opaque: its lines stand on the background colour.
    const QRect used = m_painter.boundingRect(box, align, s);
    m_painter.fillRect(used.intersected(box), ToQColor(GetBkColor()));
    m_painter.drawText(box, align, s);
    m_painter.restore();
}

void CQtDC::PaintFocusRect(const CRect& rect)
{
    const CRect r = Normalized(rect);
    if (r.IsRectEmpty())
        return;
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_bRaster)
    {
        // Every other pixel of the frame XORed with white: drawing it twice restores the picture.
        m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        m_painter.setPen(QPen(Qt::white, 0));
        for (int x = r.left; x < r.right; ++x)
        {
            if (((x - r.left) & 1) == 0)
                m_painter.drawPoint(x, r.top);
            if (r.Height() > 1 && ((x - r.left + r.Height() - 1) & 1) == 0)
                m_painter.drawPoint(x, r.bottom - 1);
        }
        for (int y = r.top + 1; y < r.bottom - 1; ++y)
        {
            if (((y - r.top) & 1) == 0)
                m_painter.drawPoint(r.left, y);
            if (r.Width() > 1 && ((y - r.top + r.Width() - 1) & 1) == 0)
                m_painter.drawPoint(r.right - 1, y);
        }
    }
    else
    {
        m_painter.setPen(QPen(Qt::gray, 0, Qt::DotLine));
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
    }
    m_painter.restore();
}

void CQtDC::PaintInvertRect(const CRect& rect)
{
    const CRect r = Normalized(rect);
    if (r.IsRectEmpty() || !m_bRaster)
        return;
    m_painter.save();
    m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    m_painter.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), Qt::black);
    m_painter.restore();
}
