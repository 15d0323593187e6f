// Tests of the device context's state rules, as the recording context shows them.
#include <gtest/gtest.h>

#include "tests/support/recording_dc.h"

// Checks the state a drawing context keeps: its defaults, the exchange of pens, brushes, fonts and
// colours, and the current position. Every recorded call carries a copy of the state it was drawn
// with, so the tests draw something and then read the entries of m_calls in order.
TEST(RecordingDC, DefaultsAreBlackOnePixelPenAndWhiteBrush)
{
    CRecordingDC dc;
    EXPECT_TRUE(dc.HasStockObjectsSelected());
    dc.Rectangle(1, 2, 3, 4);
    ASSERT_EQ(dc.m_calls.size(), 1u);
    const CDrawCall& call = dc.m_calls[0];
    EXPECT_EQ(call.kind, CDrawCall::Kind::Rectangle);
    EXPECT_TRUE(call.rect == CRect(1, 2, 3, 4));
    EXPECT_EQ(call.penStyle, PS_SOLID);
    EXPECT_EQ(call.penWidth, 1);
    EXPECT_EQ(call.penColor, RGB(0, 0, 0));
    EXPECT_EQ(call.brushColor, RGB(255, 255, 255));
    EXPECT_EQ(call.textColor, RGB(0, 0, 0));
    EXPECT_EQ(call.bkColor, RGB(255, 255, 255));
}

TEST(RecordingDC, SelectObjectHandsBackThePreviousSelection)
{
    CRecordingDC dc;
    CPen first(PS_SOLID, 3, RGB(1, 2, 3));
    CPen second(PS_INSIDEFRAME, 5, RGB(4, 5, 6));
    // Kept because selecting it again is how the context gets its original pen back.
    CPen* stock = dc.SelectObject(&first);
    EXPECT_EQ(dc.SelectObject(&second), &first);
    // Null selects nothing: it returns null and the second pen stays. The cast picks the pen
    // overload, since a bare nullptr would fit brush and font as well.
    EXPECT_EQ(dc.SelectObject(static_cast<CPen*>(nullptr)), nullptr);
    EXPECT_EQ(&dc.GetCurrentPen(), &second);
    EXPECT_EQ(dc.SelectObject(stock), &second);

    CBrush brush(RGB(7, 8, 9));
    CBrush* stockBrush = dc.SelectObject(&brush);
    CFont font(12, FW_BOLD);
    CFont* stockFont = dc.SelectObject(&font);
    // The pen is already back, but one foreign brush or font is enough to make this false.
    EXPECT_FALSE(dc.HasStockObjectsSelected());
    EXPECT_EQ(dc.SelectObject(stockBrush), &brush);
    EXPECT_EQ(dc.SelectObject(stockFont), &font);
    EXPECT_TRUE(dc.HasStockObjectsSelected());

    EXPECT_EQ(dc.SetTextColor(RGB(1, 1, 1)), RGB(0, 0, 0));
    EXPECT_EQ(dc.SetTextColor(RGB(2, 2, 2)), RGB(1, 1, 1));
    EXPECT_EQ(dc.SetBkColor(RGB(3, 3, 3)), RGB(255, 255, 255));
}

TEST(RecordingDC, CallsCarryTheStateTheyWereDrawnWith)
{
    CRecordingDC dc;
    CPen pen(PS_INSIDEFRAME, 4, RGB(10, 20, 30));
    CBrush brush(RGB(40, 50, 60));
    CBrush frame(RGB(70, 80, 90));
    CFont font(17, FW_NORMAL);
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    dc.SelectObject(&font);
    dc.SetTextColor(RGB(1, 0, 0));
    dc.SetBkColor(RGB(0, 1, 0));

    EXPECT_EQ(dc.MoveTo(5, 6), CPoint(0, 0));
    dc.LineTo(7, 8);
    dc.LineTo(CPoint(9, 10));
    // FrameRect takes its brush as an argument. The Pie after it must still show the selected
    // brush, so the selection is left alone.
    dc.FrameRect(CRect(0, 0, 4, 4), &frame);
    // Without a brush nothing is recorded, which is why the seven drawing calls leave six entries.
    dc.FrameRect(CRect(0, 0, 4, 4), nullptr);
    dc.Pie(CRect(0, 0, 10, 10), CPoint(1, 1), CPoint(2, 2));
    dc.DrawText("a\nb", CRect(0, 0, 20, 20), DT_CENTER);

    using Kind = CDrawCall::Kind;
    ASSERT_EQ(dc.m_calls.size(), 6u);
    EXPECT_EQ(dc.m_calls[0].kind, Kind::MoveTo);
    EXPECT_EQ(dc.m_calls[1].from, CPoint(5, 6));
    EXPECT_EQ(dc.m_calls[1].to, CPoint(7, 8));
    EXPECT_EQ(dc.m_calls[1].penStyle, PS_INSIDEFRAME);
    EXPECT_EQ(dc.m_calls[1].penWidth, 4);
    EXPECT_EQ(dc.m_calls[1].penColor, RGB(10, 20, 30));
    // The second line starts where the first ended; LineTo moves the position along.
    EXPECT_EQ(dc.m_calls[2].from, CPoint(7, 8));
    // FrameRect, Pie and DrawText came after the last line and must not have moved the position.
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(9, 10));
    EXPECT_EQ(dc.m_calls[3].kind, Kind::FrameRect);
    EXPECT_EQ(dc.m_calls[3].brushColor, RGB(70, 80, 90));
    EXPECT_EQ(dc.m_calls[4].kind, Kind::Pie);
    EXPECT_EQ(dc.m_calls[4].brushColor, RGB(40, 50, 60));
    EXPECT_EQ(dc.m_calls[4].from, CPoint(1, 1));
    EXPECT_EQ(dc.m_calls[4].to, CPoint(2, 2));
    const CDrawCall& text = dc.m_calls[5];
    EXPECT_EQ(text.text, "a\nb");
    EXPECT_EQ(text.flags, DT_CENTER);
    EXPECT_EQ(text.fontFace, "Arial");
    EXPECT_EQ(text.fontHeight, 17);
    EXPECT_EQ(text.fontWeight, FW_NORMAL);
    EXPECT_EQ(text.textColor, RGB(1, 0, 0));
    EXPECT_EQ(text.bkColor, RGB(0, 1, 0));
}

TEST(Colors, RgbPacksRedInTheLowByte)
{
    // 0x12 stays in the low byte, 0x34 moves up 8 bits and 0x56 moves up 16, giving 0x563412.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x563412u);
    EXPECT_EQ(GetRValue(RGB(1, 2, 3)), 1);
    EXPECT_EQ(GetGValue(RGB(1, 2, 3)), 2);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}
