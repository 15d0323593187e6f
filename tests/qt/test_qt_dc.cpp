// The QPainter device context against what the panel's drawing relies on, checked pixel by pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/qt/qt_dc.h"

namespace
{

const QColor WHITE(255, 255, 255);
const QColor BLACK(0, 0, 0);

// A white image with a device context on it.
struct Canvas
{
    QImage image{60, 40, QImage::Format_RGB32};
    Canvas() { image.fill(WHITE); }

    template <class Paint> void Draw(Paint paint)
    {
        QPainter painter(&image);
        CQtDC dc(painter);
        paint(dc);
    }
    QColor At(int x, int y) const { return image.pixelColor(x, y); }
};

TEST(QtDC, RectangleCoversLeftToRightMinusOneWithOutlineAndFill)
{
    Canvas c;
    CBrush red(RGB(200, 0, 0));
    c.Draw([&](CDC& dc) {
        dc.SelectObject(&red);
        dc.Rectangle(10, 10, 20, 15);
    });
    EXPECT_EQ(c.At(10, 10), BLACK);             // outline, top left
    EXPECT_EQ(c.At(19, 14), BLACK);             // outline, bottom right pixel is inside
    EXPECT_EQ(c.At(20, 14), WHITE);             // right edge excluded
    EXPECT_EQ(c.At(19, 15), WHITE);             // bottom edge excluded
    EXPECT_EQ(c.At(15, 12), QColor(200, 0, 0)); // fill
}

TEST(QtDC, EmptyAndInvertedRectanglesAreLegal)
{
    Canvas c;
    c.Draw([&](CDC& dc) {
        dc.Rectangle(30, 10, 10, 20);
        dc.Rectangle(5, 5, 5, 30);
        dc.FrameRect(CRect(40, 30, 40, 35), nullptr);
        dc.InvertRect(CRect(50, 5, 45, 1));
    });
    EXPECT_EQ(c.At(20, 15), WHITE); // the inverted rectangle is drawn normalised: fill is white
    EXPECT_EQ(c.At(10, 10), BLACK);
    EXPECT_EQ(c.At(5, 10), WHITE);
}

TEST(QtDC, FrameRectIsOnePixelInsideTheRectangle)
{
    Canvas c;
    CBrush yellow(RGB(255, 255, 0));
    c.Draw([&](CDC& dc) { dc.FrameRect(CRect(10, 10, 30, 20), &yellow); });
    EXPECT_EQ(c.At(10, 15), QColor(255, 255, 0));
    EXPECT_EQ(c.At(29, 15), QColor(255, 255, 0));
    EXPECT_EQ(c.At(20, 19), QColor(255, 255, 0));
    EXPECT_EQ(c.At(20, 15), WHITE);
    EXPECT_EQ(c.At(30, 15), WHITE);
}

TEST(QtDC, WideStrokeHasRoundEndsAndAZeroLengthStrokeIsADot)
{
    Canvas c;
    CPen pen(PS_SOLID, 8, RGB(255, 51, 51));
    c.Draw([&](CDC& dc) {
        dc.SelectObject(&pen);
        dc.MoveTo(10, 10);
        dc.LineTo(30, 10);
        dc.MoveTo(45, 30);
        dc.LineTo(45, 30);
    });
    const QColor red(255, 51, 51);
    EXPECT_EQ(c.At(20, 10), red);
    EXPECT_EQ(c.At(8, 10), red);    // the round end reaches past the start point
    EXPECT_EQ(c.At(20, 16), WHITE); // half the width is 4 pixels
    EXPECT_EQ(c.At(45, 30), red);   // the dot
    EXPECT_EQ(c.At(48, 33), WHITE); // round, not square
}

TEST(QtDC, InvertRectAndFocusRectAreUndoneByDrawingThemTwice)
{
    Canvas c;
    CBrush grey(RGB(51, 51, 51));
    c.Draw([&](CDC& dc) {
        dc.SelectObject(&grey);
        dc.Rectangle(0, 0, 60, 40);
    });
    const QImage before = c.image;
    c.Draw([&](CDC& dc) {
        dc.InvertRect(CRect(5, 5, 25, 25));
        dc.DrawFocusRect(CRect(30, 5, 50, 25));
    });
    EXPECT_EQ(c.At(10, 10), QColor(255 - 51, 255 - 51, 255 - 51));
    EXPECT_NE(c.image, before);
    EXPECT_NE(c.At(30, 5), before.pixelColor(30, 5)); // the first dot of the frame
    EXPECT_EQ(c.At(31, 5), before.pixelColor(31, 5)); // dotted: every other pixel
    c.Draw([&](CDC& dc) {
        dc.InvertRect(CRect(5, 5, 25, 25));
        dc.DrawFocusRect(CRect(30, 5, 50, 25));
    });
    EXPECT_EQ(c.image, before);
}

TEST(QtDC, FullPieFillsTheEllipse)
{
    Canvas c;
    CBrush red(RGB(255, 0, 51));
    c.Draw([&](CDC& dc) {
        dc.SelectObject(&red);
        dc.Pie(CRect(10, 10, 30, 30), CPoint(0, 0), CPoint(0, 0));
    });
    EXPECT_EQ(c.At(25, 20), QColor(255, 0, 51)); // filled on the side away from the radius
    EXPECT_EQ(c.At(11, 11), WHITE);              // the corner lies outside the ellipse
}

TEST(QtDC, TextIsDrawnInTheTextColourOnTheBackground)
{
    Canvas c;
    CFont font(20, FW_BOLD);
    c.Draw([&](CDC& dc) {
        dc.SelectObject(&font);
        dc.SetTextColor(RGB(255, 255, 204));
        dc.SetBkColor(RGB(51, 51, 51));
        dc.DrawText("88", CRect(0, 0, 60, 40), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    });
    int legend = 0, background = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
        {
            legend += c.At(x, y) == QColor(255, 255, 204);
            background += c.At(x, y) == QColor(51, 51, 51);
        }
    EXPECT_GT(legend, 20);
    EXPECT_GT(background, 100);
    EXPECT_EQ(c.At(0, 0), WHITE); // the text box only, not the whole rectangle
}

TEST(QtDC, PanelFontHeightIsTheCellHeight)
{
    const QFont f = CQtDC::ToQFont(CFont(23, FW_NORMAL));
    const QFontMetrics metrics(f);
    EXPECT_NEAR(metrics.height(), 23, 1);
    EXPECT_EQ(CQtDC::ToQFont(CFont(10, FW_BOLD)).weight(), QFont::Bold);
}

} // namespace
