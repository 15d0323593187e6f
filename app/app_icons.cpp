// The program's icons, painted in code: the application (a small trainer board) and its document type.
#include "app/app_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace
{

// Paints the icons with QPainter instead of loading image files: each size gets its own
// transparent pixmap, and a QIcon collects them. PaintBoard works in fractions of the area's
// width, so BoardPixmap can use it for a full square and DocumentPixmap for a smaller board on a
// page.
const QColor BOARD(0, 153, 204);
const QColor FRAME(255, 255, 0);
const QColor DISPLAY(74, 37, 29);
const QColor SEGMENT(255, 51, 51);
const QColor KEY(51, 51, 51);

// The board in the square `area`: a display row of digits above two rows of keys.
void PaintBoard(QPainter& painter, const QRectF& area)
{
    const double s = area.width();
    painter.setPen(Qt::NoPen);
    painter.setBrush(BOARD);
    painter.drawRect(area);
    // Below 24 pixels the frame is left out: in the 16-pixel icon and on both document pages,
    // whose boards are 9.6 and 19.2 wide.
    if (s >= 24)
    {
        painter.setPen(QPen(FRAME, s / 32));
        painter.setBrush(Qt::NoBrush);
        // Insetting by half the pen width keeps the whole stroke inside the area: at 32 pixels the
        // pen is 1 wide and the inset 0.5.
        painter.drawRect(area.adjusted(s / 64, s / 64, -s / 64, -s / 64));
        painter.setPen(Qt::NoPen);
    }

    const QRectF display(area.left() + s * 0.12, area.top() + s * 0.12, s * 0.76, s * 0.34);
    painter.setBrush(DISPLAY);
    painter.drawRect(display);
    // Each digit shows an "8": two stacked boxes of segments.
    const int digits = s >= 32 ? 4 : 2;
    const double dw = display.width() / digits;
    QPen segment(SEGMENT, std::max(1.0, s / 24), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(segment);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < digits; ++i)
    {
        const QRectF d(display.left() + i * dw + dw * 0.25, display.top() + display.height() * 0.2, dw * 0.5,
                       display.height() * 0.6);
        painter.drawRect(QRectF(d.left(), d.top(), d.width(), d.height() / 2));
        painter.drawRect(QRectF(d.left(), d.center().y(), d.width(), d.height() / 2));
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(KEY);
    const int columns = 4;
    const double kw = s * 0.76 / columns;
    // The rows start at 0.54 and 0.74 of the width and are 0.14 high, so the last one ends at 0.88
    // and leaves the same 0.12 margin as the sides.
    for (int row = 0; row < 2; ++row)
        for (int c = 0; c < columns; ++c)
            painter.drawRect(QRectF(area.left() + s * 0.12 + c * kw + kw * 0.12,
                                    area.top() + s * (0.54 + row * 0.2), kw * 0.76, s * 0.14));
}

QPixmap BoardPixmap(int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined content, so the unpainted pixels need this fill.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    PaintBoard(painter, QRectF(0, 0, size, size));
    return pixmap;
}

QPixmap DocumentPixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double s = size;
    const double fold = s * 0.25;
    QPainterPath page;
    page.moveTo(s * 0.12, 0.5);
    page.lineTo(s * 0.88 - fold, 0.5);
    page.lineTo(s * 0.88 - 0.5, fold);
    page.lineTo(s * 0.88 - 0.5, s - 0.5);
    page.lineTo(s * 0.12, s - 0.5);
    page.closeSubpath();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawPath(page);
    // The area is lower than it is wide, but PaintBoard scales by width: its keys end at 0.88 *
    // 0.6 = 0.528 of the size, within the height of 0.54.
    PaintBoard(painter, QRectF(s * 0.2, s * 0.38, s * 0.6, s * 0.6 * 0.9));
    return pixmap;
}

} // namespace

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addPixmap(BoardPixmap(size));
    return icon;
}

QIcon DocumentIcon()
{
    QIcon icon;
    for (int size : {16, 32})
        icon.addPixmap(DocumentPixmap(size));
    return icon;
}
