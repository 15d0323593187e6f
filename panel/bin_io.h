// The binary I/O panel: eight LEDs driven by port 0x0C and eight toggle switches.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/dc.h"
#include "platform/rect.h"
#include "platform/window.h"

constexpr COLORREF LED_LIT = RGB(255, 0, 51);
constexpr COLORREF LED_DARK = RGB(153, 0, 0);
constexpr COLORREF SWITCH_BODY = RGB(102, 102, 102);
constexpr COLORREF SWITCH_KNOB = RGB(32, 170, 16);

// The lit flag is written by the processor thread and read by the painting.
class CLed : public CRect
{
public:
    virtual ~CLed() = default;

    // A filled ellipse with four lighter highlight rings inside it.
    void Draw(CDC& dc) const;
    // Everything Draw paints for an LED in `rect`: in a small LED the inner rings reach past the rectangle.
    static CRect PaintedRect(const CRect& rect);

    std::atomic<std::int32_t> m_bOn{0};
};

// Toggled by the window thread; the processor thread reads the positions at port 0x0C.
class CSwitch : public CRect
{
public:
    virtual ~CSwitch() = default;

    // The body with its knob in the upper half when on, in the lower half when off.
    void Draw(CDC& dc) const;

    std::atomic<std::int32_t> m_bOn{0}; // non-zero: up (on)
};

// Position 0 is the leftmost LED and switch. Bit b of the LED byte drives LED 7 - b, so the LEDs read as a
// binary number with its most significant bit on the left. Without a window (nullptr) the states change
// alike and nothing is invalidated.
class CBinIO : public CRect
{
public:
    virtual ~CBinIO() = default;

    // The byte written to the LED port; repaints the painted areas of only the LEDs that change.
    void Write(std::uint8_t value, CWnd* wnd);
    // A left button press at the point toggles the switch under it.
    void ToggleSwitches(CWnd* wnd, CPoint point);
    // The switches as a byte, in the LEDs' order: bit 7 is switch 0 (the leftmost), 1 is up. Any thread.
    std::uint8_t ReadSwitches() const;
    // Sets every switch from such a byte; repaints those that move.
    void SetSwitches(std::uint8_t positions, CWnd* wnd);
    // All LEDs dark, as on a board without power.
    void Darken(CWnd* wnd);
    // Places the panel, its LEDs and its switches in the rectangle.
    void Layout(const CRect& rect);
    void Draw(CDC& dc) const;

    CLed m_leds[8];
    CSwitch m_switches[8];
};
