// The keypad's key table and the drawing of one key.
#include "panel/key.h"

#include <algorithm>

// The F key's upper legend is two spaces, so that its main legend sits at the bottom like those of the other
// hexadecimal keys.
// clang-format off
CKey g_keys[KEY_COUNT] = {
    { 7, "",    "RS"}, { 6, "",    "SS"}, { 5, "",  "RN"}, { 4, "",  "MM"},
    { 3, "IS",  "C" }, { 2, "FL",  "D" }, { 1, "FL'", "E"}, { 0, "  ",  "F"},
    {15, "",    "EX"}, {14, "",    "BP"}, {13, "",  "TW"}, {12, "",  "TR"},
    {11, "IX",  "8" }, {10, "IY",  "9" }, { 9, "PC",  "A"}, { 8, "SP",  "B"},
    {23, "",    "RL"}, {22, "",    "IN"}, {21, "",  "-" }, {20, "",  "+" },
    {19, "AF'", "4" }, {18, "BC'", "5" }, {17, "DE'", "6"}, {16, "HL'", "7"},
    {31, "",    "RG"}, {30, "",    "EN"}, {29, "",  "SA"}, {28, "",  "SD"},
    {27, "AF",  "0" }, {26, "BC",  "1" }, {25, "DE",  "2"}, {24, "HL",  "3"},
};
// clang-format on

void CKey::Draw(CDC& dc) const
{
    CBrush face(KEY_FACE);
    CBrush* oldBrush = dc.SelectObject(&face);
    dc.SetBkColor(KEY_FACE);
    COLORREF oldTextColor = dc.SetTextColor(KEY_LEGEND);

    dc.Rectangle(*this);

    const int s = std::min(Width(), Height()) / 2;
    if (!m_strUpper.empty())
    {
        CRect inner = *this;
        inner.DeflateRect(2, 2);
        {
            CFont upperFont(s - 4, FW_NORMAL);
            CFont* oldFont = dc.SelectObject(&upperFont);
            dc.DrawText(m_strUpper, inner, DT_CENTER | DT_SINGLELINE);
            dc.SelectObject(oldFont);
        }
        CFont mainFont(s + 2, FW_BOLD);
        CFont* oldFont = dc.SelectObject(&mainFont);
        dc.DrawText(m_strMain, inner, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
        dc.SelectObject(oldFont);
    }
    else
    {
        CFont mainFont(s + 3, FW_BOLD);
        CFont* oldFont = dc.SelectObject(&mainFont);
        dc.DrawText(m_strMain, *this, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc.SelectObject(oldFont);
    }

    CBrush frame(KEY_FRAME);
    dc.FrameRect(*this, &frame);
    if (m_nState != KEY_IDLE)
        dc.DrawFocusRect(*this);
    if (m_nState == KEY_PRESSED)
        dc.InvertRect(*this);

    // The background colour stays the key face's: whoever draws text next sets its own.
    dc.SetTextColor(oldTextColor);
    dc.SelectObject(oldBrush);
}
