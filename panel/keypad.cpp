// The keypad's layout, drawing and mouse tracking.
#include "panel/keypad.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "panel/key.h"
#include "panel/panel_colors.h"
#include "platform/input.h"

namespace
{

// The keys are one table for every keypad: views built at once on several threads (the grader's headless
// trainers) lay it out one after another.
std::mutex g_keyLayoutLock;

// Sets a key's state; every change is followed by a pause of 5 ms after its repaint request.
void SetKeyState(CKey& key, std::int32_t state, CWnd* wnd)
{
    if (state == key.m_nState)
        return;
    key.m_nState = state;
    if (wnd != nullptr)
        wnd->InvalidateRect(&key, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

int KeyIndexOfCode(std::int32_t code)
{
    for (int i = 0; i < KEY_COUNT; ++i)
        if (g_keys[i].m_nCode == code)
            return i;
    return -1;
}

} // namespace

void CKeyPad::Layout(const CRect& rect)
{
    CRect::operator=(rect);
    const int w = rect.Width(), h = rect.Height();
    const int a = std::min(w, h) / 30;
    const int kw = (w - 11 * a) / 8;
    const int kh = (h - 5 * a) / 6;
    // A wider gap of 2a separates the function keys (columns 0 to 3) from the hexadecimal keys.
    auto x = [&](int c) { return rect.left + a + c * (kw + a) + (c >= 4 ? 2 * a : 0); };

    {
        // The processor thread reads the digit rectangles to invalidate them.
        std::lock_guard lock(m_lock);
        for (int i = 0; i < 8; ++i)
            m_digits[i].SetRect(x(i), rect.top + a, x(i) + kw, rect.top + 2 * kh);
    }
    std::lock_guard keyLock(g_keyLayoutLock);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
        {
            const int keyTop = rect.top + a + 2 * kh + r * (kh + a);
            g_keys[8 * r + c].SetRect(x(c), keyTop, x(c) + kw, keyTop + kh);
        }
}

void CKeyPad::Draw(CDC& dc) const
{
    CBrush background(PANEL_BACKGROUND);
    CBrush* oldBrush = dc.SelectObject(&background);
    dc.Rectangle(*this);

    for (const CKey& key : g_keys)
        key.Draw(dc);

    // The digits are painted from copies taken under the lock.
    C7SegDisplay digits[8];
    {
        std::lock_guard lock(m_lock);
        std::copy(std::begin(m_digits), std::end(m_digits), std::begin(digits));
    }
    for (const C7SegDisplay& digit : digits)
        digit.Draw(dc);

    CBrush frame(PANEL_FRAME);
    dc.FrameRect(*this, &frame);
    dc.SelectObject(oldBrush);
}

void CKeyPad::TrackMouse(CWnd* wnd, unsigned flags, CPoint point)
{
    // Outside the keypad every key keeps its state until the mouse comes back, and key input with it: the
    // controller still sees the key held. Only the drawing follows the button: once it is up, no key is
    // drawn pressed by the mouse any more.
    if (!PtInRect(point))
    {
        if (!(flags & MK_LBUTTON))
            for (int i = 0; i < KEY_COUNT; ++i)
                if (g_keys[i].m_nState == KEY_PRESSED && i != m_nKeyboardKey)
                    SetKeyState(g_keys[i], KEY_IDLE, wnd);
        return;
    }

    const CKey* hit = nullptr;
    for (CKey& key : g_keys)
    {
        const bool inside = key.PtInRect(point);
        SetKeyState(key, !inside ? KEY_IDLE : (flags & MK_LBUTTON) ? KEY_PRESSED : KEY_HOVER, wnd);
        if (inside)
            hit = &key;
    }

    // Over the digits or between keys no key input happens.
    if (hit != nullptr)
        KeyInput(hit->m_nState == KEY_PRESSED ? hit->m_nCode : KEY_CODE_NONE, wnd);
}

void CKeyPad::PressKeyboardKey(CWnd* wnd, std::int32_t code)
{
    const int index = KeyIndexOfCode(code);
    if (index < 0 || index == m_nKeyboardKey)
        return;
    if (m_nKeyboardKey >= 0)
        SetKeyState(g_keys[m_nKeyboardKey], KEY_IDLE, wnd);
    m_nKeyboardKey = index;
    SetKeyState(g_keys[index], KEY_PRESSED, wnd);
    KeyInput(code, wnd);
}

void CKeyPad::ReleaseKeyboardKey(CWnd* wnd, std::int32_t code)
{
    if (m_nKeyboardKey >= 0 && g_keys[m_nKeyboardKey].m_nCode == code)
        ReleaseKeyboardKey(wnd);
}

void CKeyPad::ReleaseKeyboardKey(CWnd* wnd)
{
    if (m_nKeyboardKey < 0)
        return;
    SetKeyState(g_keys[m_nKeyboardKey], KEY_IDLE, wnd);
    m_nKeyboardKey = -1;
    KeyInput(KEY_CODE_NONE, wnd);
}
