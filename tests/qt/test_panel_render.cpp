// The whole front panel painted by the view host at two window sizes, checked at known places.
#include <gtest/gtest.h>
#include <string>

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include "panel/key.h"
#include "panel/trainer_view.h"
#include "platform/document.h"
#include "platform/qt/view_host.h"

namespace
{

QColor At(const QImage& image, CPoint p)
{
    return image.pixelColor(p.x, p.y);
}

// The part of the rectangle's pixels that have the colour.
double Share(const QImage& image, const CRect& rect, const QColor& color)
{
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            count += image.pixelColor(x, y) == color ? 1 : 0;
    return rect.IsRectEmpty() ? 0.0 : static_cast<double>(count) / (rect.Width() * rect.Height());
}

// The middle of a digit's top and middle strokes (see C7SegDisplay::Draw).
CPoint TopStroke(const CRect& digit)
{
    return {(digit.left + digit.right) / 2, digit.top + 2 * C7SegDisplay::StrokeUnit(digit)};
}
CPoint MiddleStroke(const CRect& digit)
{
    return {(digit.left + digit.right) / 2, digit.top + digit.Height() / 2};
}

} // namespace

class PanelRender : public ::testing::TestWithParam<QSize>
{
};

TEST_P(PanelRender, DigitsKeysLedsAndBackgroundsAtTheirPlaces)
{
    const QSize size = GetParam();
    CDocument document;
    CVekTrainerView view;
    document.AddView(&view);
    CViewHost host(&view);
    host.SetWindowPos(0, 0, size.width(), size.height());
    ASSERT_EQ(host.size(), size); // 3:2 needs no correction

    // Controller digit 0 shows only its top segment, digit 1 stays dark; the user display shows "8" in
    // digit 0; the leftmost LED is lit (bit 7).
    view.WriteCommand(0x90);
    view.WriteData(0x10, nullptr);
    view.WriteUserDisplay(0, 0x08);
    view.WriteBinIO(0x80, nullptr);

    const QImage image = host.grab().toImage();
    const std::string name =
        "panel_" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ".png";
    // Kept beside the test binary for a person to look at.
    image.save(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromStdString(name));
    ASSERT_EQ(image.size(), size);

    const QColor lit(255, 51, 51), unlit(106, 53, 45), keyFace(51, 51, 51), panel(0, 153, 204);
    const CRect digit0 = view.m_keyPad.m_digits[0], digit1 = view.m_keyPad.m_digits[1];
    EXPECT_EQ(At(image, TopStroke(digit0)), lit);
    EXPECT_EQ(At(image, MiddleStroke(digit0)), unlit);
    EXPECT_EQ(At(image, TopStroke(digit1)), unlit);
    EXPECT_EQ(At(image, MiddleStroke(view.m_userDisplay.m_digits[0])), lit);
    EXPECT_EQ(At(image, MiddleStroke(view.m_userDisplay.m_digits[1])), unlit);

    const CKey& key = g_keys[9];
    EXPECT_EQ(At(image, {key.left + 2, key.top + 2}), keyFace);

    // An LED's body fills most of its rectangle (rings and a radius are drawn over it): the lit colour in
    // the lit one, the dark colour in the other.
    const QColor ledLit(255, 0, 51), ledDark(153, 0, 0);
    EXPECT_GT(Share(image, view.m_binIO.m_leds[0], ledLit), 0.2);
    EXPECT_EQ(Share(image, view.m_binIO.m_leds[0], ledDark), 0.0);
    EXPECT_GT(Share(image, view.m_binIO.m_leds[1], ledDark), 0.2);
    EXPECT_EQ(Share(image, view.m_binIO.m_leds[1], ledLit), 0.0);

    // The keypad's background inside its frame, and the empty upper half in the document background.
    EXPECT_EQ(At(image, {view.m_keyPad.left + 1, view.m_keyPad.bottom - 2}), panel);
    EXPECT_EQ(At(image, {size.width() / 2, size.height() / 4}), host.BackgroundColor());
}

INSTANTIATE_TEST_SUITE_P(TwoSizes, PanelRender, ::testing::Values(QSize(600, 400), QSize(1200, 800)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return "Size" + std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });
