// One seven-segment LED digit with a decimal point: its segment pattern, lit state and drawing.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/dc.h"
#include "platform/rect.h"

// Segment bits of a pattern byte; a set bit lights the segment.
constexpr std::uint32_t SEGMENT_LOWER_LEFT = 0x01;  // e
constexpr std::uint32_t SEGMENT_UPPER_LEFT = 0x02;  // f
constexpr std::uint32_t SEGMENT_MIDDLE = 0x04;      // g
constexpr std::uint32_t SEGMENT_POINT = 0x08;       // decimal point
constexpr std::uint32_t SEGMENT_TOP = 0x10;         // a
constexpr std::uint32_t SEGMENT_UPPER_RIGHT = 0x20; // b
constexpr std::uint32_t SEGMENT_LOWER_RIGHT = 0x40; // c
constexpr std::uint32_t SEGMENT_BOTTOM = 0x80;      // d

constexpr COLORREF DIGIT_BACKGROUND = RGB(74, 37, 29);
constexpr COLORREF DIGIT_SEGMENT_LIT = RGB(255, 51, 51);
constexpr COLORREF DIGIT_SEGMENT_UNLIT = RGB(106, 53, 45);

// The rectangle is the digit's place in view client coordinates, set by the widget that owns the digit. The
// pattern and the lit flag are written by the processor thread and read by the painting, one relaxed atomic
// value each; the owner decides what else guards them.
class C7SegDisplay : public CRect
{
public:
    C7SegDisplay() = default;
    C7SegDisplay(const C7SegDisplay& other);
    C7SegDisplay& operator=(const C7SegDisplay& other);
    virtual ~C7SegDisplay() = default;

    // Paints the digit: its rectangle grown by one stroke unit on every side, every segment in the lit or the
    // dim colour, and the decimal point as a dot centred on the bottom-right corner.
    void Draw(CDC& dc) const;

    // The stroke unit of a digit in this rectangle: strokes are twice as wide.
    static int StrokeUnit(const CRect& rect);
    // The area that Draw paints for a digit in this rectangle: the rectangle grown by the stroke unit, which
    // also holds the decimal point.
    static CRect PaintedRect(const CRect& rect);

    // Segment pattern; only the low byte is used.
    std::atomic<std::uint32_t> m_nSegments{0};
    // Non-zero when the digit is lit; a dark digit shows every segment dim whatever its pattern.
    std::atomic<std::int32_t> m_bOn{0};
};
