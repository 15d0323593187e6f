// The user display: six seven-segment digits with hexadecimal decoding behind ports 0x10 to 0x15.
#pragma once

#include <cstdint>

#include "panel/seven_seg_display.h"
#include "platform/dc.h"
#include "platform/rect.h"
#include "platform/window.h"

constexpr int USER_DISPLAY_DIGITS = 6;

// Digits 0 to 3 form the upper row, left to right; digits 4 and 5 the lower row under digits 2 and 3, beside
// the caption. The processor thread writes the patterns and lit flags, one relaxed atomic value at a time;
// the window thread lays the widget out and paints it.
class CUserDisplay : public CRect
{
public:
    // Segment patterns of the hexadecimal digits 0 to F.
    static constexpr std::uint8_t HEX_PATTERNS[16] = {0xF3, 0x60, 0xB5, 0xF4, 0x66, 0xD6, 0xD7, 0x70,
                                                      0xF7, 0xF6, 0x77, 0xC7, 0x93, 0xE5, 0x97, 0x17};

    // A byte written to the port of digit `index` (0 to 5): bits 3 to 0 the hexadecimal value, bit 4 adds
    // the top and bottom segments, bit 7 blanks all six digits (0 lights them). Requests the repaint of
    // every digit whose appearance changes from the window, if there is one.
    void Write(std::uint8_t value, int index, CWnd* wnd);
    // Every digit dark, as on a board without power.
    void Darken(CWnd* wnd);
    // Places the widget and its six digits in the rectangle.
    void Layout(const CRect& rect);
    void Draw(CDC& dc) const;

    // Only digits 0 to 5 are laid out, written and drawn.
    C7SegDisplay m_digits[16];
};
