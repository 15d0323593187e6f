// One key of the trainer's keypad and the table of all 32 keys.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dc.h"
#include "platform/rect.h"

// Key states.
constexpr std::int32_t KEY_IDLE = 0;
constexpr std::int32_t KEY_HOVER = 1;   // the mouse is over the key, button up
constexpr std::int32_t KEY_PRESSED = 2; // the mouse is over the key, left button down

constexpr COLORREF KEY_FACE = RGB(51, 51, 51);
constexpr COLORREF KEY_LEGEND = RGB(255, 255, 204);
constexpr COLORREF KEY_FRAME = RGB(204, 204, 204);

// The rectangle is the key's place in view client coordinates, set by the keypad's layout.
class CKey : public CRect
{
public:
    CKey(std::int32_t code, const char* upper, const char* main)
        : m_nCode(code), m_strUpper(upper), m_strMain(main)
    {
    }
    virtual ~CKey() = default;

    // Paints the key face with its legends and frame; a key under the mouse gets a focus frame, a pressed
    // key is inverted as well.
    void Draw(CDC& dc) const;

    std::int32_t m_nState = KEY_IDLE;
    std::int32_t m_nCode;
    std::string m_strUpper; // small upper legend, empty for keys with one legend
    std::string m_strMain;
};

constexpr int KEY_COUNT = 32;

// The keypad's keys row by row, top row first, left to right: index 8 * row + column. The key at row r,
// column c sends code 8 * r + (7 - c). Touched only by the window thread.
extern CKey g_keys[KEY_COUNT];
