// Printing a view: its OnDraw on the printer, scaled so that the window's client area fills the page.
#include "platform/qt/view_print.h"

#include <algorithm>

#include <QPainter>
#include <QPrinter>

#include "platform/qt/qt_dc.h"
#include "platform/view.h"

// Both overloads end in one QPainter session on the printer, where the transform maps the source
// rectangle to the page before the view draws in its own client coordinates.
bool PrintView(CView* view, QPrinter& printer, const QSize& clientSize)
{
    return PrintView(view, printer, QRect(QPoint(0, 0), clientSize));
}

bool PrintView(CView* view, QPrinter& printer, const QRect& source)
{
    const QSize clientSize = source.size();
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect page = painter.viewport();
    // An empty source would divide by zero below; it skips the drawing, but the print job is still
    // ended.
    if (view && clientSize.width() > 0 && clientSize.height() > 0 && !page.isEmpty())
    {
        // A 400 x 300 source on a 2000 x 1200 page: min(5, 4) = 4, so it prints 1600 wide with a
        // left margin of 200.
        const double scale = std::min(static_cast<double>(page.width()) / clientSize.width(),
                                      static_cast<double>(page.height()) / clientSize.height());
        painter.translate((page.width() - clientSize.width() * scale) / 2, 0);
        painter.scale(scale, scale);
        // Painter transforms apply last to first: the source corner moves to the origin, then
        // scales, then shifts by the unscaled margin.
        painter.translate(-source.topLeft());
        painter.setClipRect(source);
        CQtDC dc(painter);
        view->OnDraw(&dc);
    }
    return painter.end();
}
