// The keypad: the keyboard/display controller behind ports 0 to 3, its eight-digit display and the keys.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "machine/trainer_panel.h"
#include "panel/seven_seg_display.h"
#include "platform/dc.h"
#include "platform/rect.h"
#include "platform/window.h"

// Key code for "no key pressed".
constexpr std::int32_t KEY_CODE_NONE = 32;

// The controller is a subset of an 8279 keyboard/display interface: display RAM for eight digits, an
// eight-entry key FIFO and a command latch. Its port operations run in the processor thread; key input,
// the panel reset, layout and drawing run in the window thread. Every access to the controller's fields
// (digits included) holds the keypad's one lock; calls into the window are made after it is released.
// The window is the view's; while the view has none (nullptr) the state changes alike and nothing is
// invalidated or posted.
//
// The rectangle is the keypad's area in view client coordinates; the keys are those of g_keys.
class CKeyPad : public CRect
{
public:
    virtual ~CKeyPad() = default;

    // Data port read: the oldest queued key code, or 0xFF when the FIFO is empty.
    std::uint8_t ReadData();
    // Status port read: the FIFO count, its full and overrun bits, or 0x10 after an underrun.
    std::uint8_t ReadStatus();
    // Data port write: under a Write Display RAM command, stores the pattern into the addressed digit and
    // lights it.
    void WriteData(std::uint8_t value, CWnd* wnd);
    // Command port write: latches the command; a Clear command runs at once and repaints the digits whose
    // pattern it cleared.
    void WriteCommand(std::uint8_t value, CWnd* wnd = nullptr);
    // The code of the key that the mouse presses, or KEY_CODE_NONE: a key is queued once per press.
    void KeyInput(std::int32_t code, CWnd* wnd);
    // Empties the FIFO, darkens the display (its patterns stay) and repaints the whole view.
    void ResetPanel(CWnd* wnd);
    // The controller's part of a panel state: display RAM, lit states, FIFO, count, command latch, last key.
    // Restoring does not repaint; the caller repaints the view.
    void SaveState(CPanelState& state) const;
    void RestoreState(const CPanelState& state);
    // How often KeyInput has changed the controller (see CTrainerPanel::KeyInputs). Any thread.
    std::uint32_t KeyInputs() const { return m_nKeyInputs.load(std::memory_order_relaxed); }

    // Places the keypad, its eight digits and the 32 keys in the rectangle.
    void Layout(const CRect& rect);
    void Draw(CDC& dc) const;
    // Follows a mouse message (key flags and client point): key states, their repaint and key input.
    void TrackMouse(CWnd* wnd, unsigned flags, CPoint point);
    // A key of the computer's keyboard presses or releases the key with this code as the mouse would: the
    // key is drawn pressed and its code goes to KeyInput; the release draws it idle and ends the press.
    // Like the one mouse pointer, the keyboard holds one key at a time: pressing another releases the
    // first, whose own release then does nothing. ReleaseKeyboardKey without a code lets go of whatever
    // the keyboard holds (the window lost the keyboard).
    void PressKeyboardKey(CWnd* wnd, std::int32_t code);
    void ReleaseKeyboardKey(CWnd* wnd, std::int32_t code);
    void ReleaseKeyboardKey(CWnd* wnd);

    std::int32_t m_nLastKey = KEY_CODE_NONE; // last code passed to KeyInput
    C7SegDisplay m_digits[8];                // display RAM, digit 0 leftmost
    std::uint8_t m_fifo[8] = {};             // key FIFO, oldest entry first
    std::int32_t m_nFifoCount = 0;           // entries queued; negative after reads of an empty FIFO
    std::uint8_t m_nCommand = 0;             // command latch: the last byte written to the command port

private:
    // Runs a Clear command; the lock is held. Returns a bit for each digit whose pattern changed.
    unsigned Clear(std::uint8_t command);

    // The index in g_keys of the key the keyboard holds, or -1.
    int m_nKeyboardKey = -1;

    mutable std::mutex m_lock;
    std::atomic<std::uint32_t> m_nKeyInputs{0};
};
