// Printing a view: its OnDraw on the printer, scaled so that the window's client area fills the page.
#pragma once

#include <QRect>
#include <QSize>

class CView;
class QPrinter;

// Prints one page: the client area of the given size, scaled by the same factor in both directions to the
// largest size that fits the printable area, centred across the page and starting at its top. Nothing of
// the window's background is printed, and the drawing's raster operations are left out (the device context
// does so on every engine but the raster one). False when printing could not start, for example because
// the printer or its output file is not available.
bool PrintView(CView* view, QPrinter& printer, const QSize& clientSize);
// Prints only `source`, a part of the view's client area, at the top of the page.
bool PrintView(CView* view, QPrinter& printer, const QRect& source);
