// The front panel view: draws the trainer, lays it out with the window size and turns the mouse into keys.
#include "panel/trainer_view.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "machine/trainer_commands.h"
#include "machine/trainer_panel.h"
#include "panel/key.h"
#include "panel/keyboard_map.h"
#include "platform/document.h"

namespace
{

// Connects the panel's three widgets to the window, to the trainer's bus and to the document.
// Mouse and key events change the keypad and switches, bus calls read and write the same widget
// objects, and OnDraw paints whatever state they then hold. A size report first settles the view's
// proportions and then places the widgets, so hit tests and painting use the same rectangles.
// Terminal commands pass through the table below to the document, provided it implements
// CTerminalControl.
constexpr std::array<CCmdEntry<CVekTrainerView>, 2> COMMAND_TABLE = {{
    {ID_CONTROL_TERMINAL, &CVekTrainerView::OnControlTerminal, &CVekTrainerView::OnUpdateControlTerminal},
    {ID_EXTRAS_TERMINAL_DISCONNECT, &CVekTrainerView::OnExtrasTerminalDisconnect,
     &CVekTrainerView::OnUpdateExtrasTerminalDisconnect},
}};

} // namespace

CVekTrainerView::CVekTrainerView()
{
    // Gives the keypad a 300 by 150 rectangle until the first size report replaces it through
    // LayOutPanel.
    m_keyPad.Layout(CRect(100, 100, 400, 250));
}

// The document may still reach the devices from the processor thread: leave it before they go away.
CVekTrainerView::~CVekTrainerView()
{
    RemoveFromDocument();
}

CRect CVekTrainerView::PanelRect() const
{
    return m_userDisplay.Rect().UnionRect(m_binIO).UnionRect(m_keyPad);
}

void CVekTrainerView::OnDraw(CDC* pDC)
{
    if (GetDocument() == nullptr || pDC == nullptr)
        return;
    m_userDisplay.Draw(*pDC);
    m_binIO.Draw(*pDC);
    m_keyPad.Draw(*pDC);
}

void CVekTrainerView::OnLButtonDown(unsigned flags, CPoint point)
{
    // The keypad sees presses, moves and releases alike, but the switches see only presses, so
    // dragging across a switch does not toggle it.
    m_keyPad.TrackMouse(GetWnd(), flags, point);
    m_binIO.ToggleSwitches(GetWnd(), point);
}

void CVekTrainerView::OnLButtonDblClk(unsigned flags, CPoint point)
{
    OnLButtonDown(flags, point);
}

void CVekTrainerView::OnMouseMove(unsigned flags, CPoint point)
{
    m_keyPad.TrackMouse(GetWnd(), flags, point);
}

void CVekTrainerView::OnLButtonUp(unsigned flags, CPoint point)
{
    m_keyPad.TrackMouse(GetWnd(), flags, point);
}

bool CVekTrainerView::OnKeyDown(const KeyStroke& key)
{
    // Returning false leaves the stroke to others; this test comes before the key lookup, so Ctrl
    // or Alt shortcuts on mapped keys still get through.
    if (!m_bKeyboardKeypad || (key.nModifiers & (KEYMOD_CTRL | KEYMOD_ALT)))
        return false;
    const std::int32_t code = KeypadCodeForKey(key.nKey);
    if (code < 0)
        return false;
    if (!key.bAutoRepeat)
        m_keyPad.PressKeyboardKey(GetWnd(), code);
    // A repeated stroke is still reported as used, although it pressed nothing.
    return true;
}

bool CVekTrainerView::OnKeyUp(const KeyStroke& key)
{
    // A release counts whatever modifiers are held by then, so that a pressed key never stays down.
    const std::int32_t code = KeypadCodeForKey(key.nKey);
    if (code < 0 || key.bAutoRepeat)
        return false;
    m_keyPad.ReleaseKeyboardKey(GetWnd(), code);
    // The release has been passed on even with the option off; the option decides only whether the
    // stroke counts as used.
    return m_bKeyboardKeypad;
}

void CVekTrainerView::OnKillFocus()
{
    // The key-up may go to another window once the focus is lost, so a held key is let go here.
    m_keyPad.ReleaseKeyboardKey(GetWnd());
}

void CVekTrainerView::SetKeyboardDrivesKeypad(bool on)
{
    m_bKeyboardKeypad = on;
    if (!on)
        m_keyPad.ReleaseKeyboardKey(GetWnd());
}

std::string CVekTrainerView::GetToolTipText(CPoint point) const
{
    // The first key whose rectangle holds the point supplies the text; elsewhere the result is
    // empty.
    for (const CKey& key : g_keys)
        if (key.PtInRect(point))
        {
            std::string text = key.m_strMain + ": Taste " + KeyboardKeyName(key.m_nCode);
            if (!m_bKeyboardKeypad)
                text += std::string(" ") + KEYBOARD_OFF_HINT;
            return text;
        }
    return {};
}

void CVekTrainerView::OnWindowPosChanged(const WINDOWPOS& pos)
{
    CWnd* wnd = GetWnd();
    if (wnd == nullptr)
        return;
    // Keep the proportions at 3:2: the largest such rectangle that fits the area given, centred across it,
    // so that every key and switch stays inside the area. The resize reports itself again before
    // SetWindowPos returns, with a size that passes this test, and that nested report lays the panel out.
    // With the panel at the bottom the view keeps whatever size it is given.
    if (!m_bPanelAtBottom && std::abs(3 * (pos.cy / 2) - pos.cx) > ASPECT_TOLERANCE)
    {
        // For 1000 by 600 the test gives |900 - 1000| = 100, b is min(333, 300) = 300, and the
        // window becomes 900 by 600, moved right by 50. The top edge stays where it was, and max
        // keeps a negative size from reaching SetWindowPos.
        const int b = std::max(0, std::min(pos.cx / 3, pos.cy / 2));
        wnd->SetWindowPos(pos.x + (pos.cx - 3 * b) / 2, pos.y, 3 * b, 2 * b);
    }
    // Read after the correction, so it holds the final size, whereas pos still carries the one
    // first reported.
    const CRect client = wnd->GetClientRect();
    if (pos.flags & SWP_NOSIZE)
        return;
    const int w = client.Width(), h = client.Height();
    // Halving before doubling keeps the strip's height at exactly h / 2; with an odd h the last
    // pixel row stays outside it.
    LayOutPanel(m_bPanelAtBottom ? BottomPanelRect(w, h) : CRect(0, h / 2, w, 2 * (h / 2)));
}

CRect CVekTrainerView::BottomPanelRect(int width, int height)
{
    // A view of 1000 by 500 gives b = min(333, 250) = 250 and left = 125, hence the strip (125,
    // 250, 875, 500).
    const int b = std::max(0, std::min(width / 3, height / 2));
    const int left = (width - 3 * b) / 2;
    return {left, height - b, left + 3 * b, height};
}

void CVekTrainerView::LayOutPanel(const CRect& strip)
{
    m_panel = strip;
    const int x = strip.left, w = strip.Width();
    // A strip 900 wide splits into 225, 225 and 450. The keypad starts at w / 2 rather than 2 * (w
    // / 4), so a width of 902 leaves one free column between it and the binary I/O panel.
    m_userDisplay.Layout(CRect(x, strip.top, x + w / 4, strip.bottom));
    m_binIO.Layout(CRect(x + w / 4, strip.top, x + 2 * (w / 4), strip.bottom));
    m_keyPad.Layout(CRect(x + w / 2, strip.top, x + 2 * (w / 2), strip.bottom));
}

uint8_t CVekTrainerView::ReadData()
{
    return m_keyPad.ReadData();
}

uint8_t CVekTrainerView::ReadStatus()
{
    return m_keyPad.ReadStatus();
}

void CVekTrainerView::WriteData(uint8_t value, CWnd* wnd)
{
    m_keyPad.WriteData(value, wnd);
}

void CVekTrainerView::WriteCommand(uint8_t value)
{
    m_keyPad.WriteCommand(value, GetWnd());
}

void CVekTrainerView::WriteBinIO(uint8_t value, CWnd* wnd)
{
    m_binIO.Write(value, wnd);
}

void CVekTrainerView::WriteUserDisplay(int digit, uint8_t value)
{
    // Write takes the value before the digit, the reverse of this method; both are integers, so a
    // swap would compile unnoticed.
    m_userDisplay.Write(value, digit, GetWnd());
}

uint8_t CVekTrainerView::ReadBinIO()
{
    return m_binIO.ReadSwitches();
}

void CVekTrainerView::ResetPanel()
{
    // Only the keypad is reset; the user display and the LEDs keep what they show, unlike in
    // DarkenPanel.
    m_keyPad.ResetPanel(GetWnd());
}

void CVekTrainerView::DarkenPanel()
{
    CWnd* wnd = GetWnd();
    // The controller's Reset leaves every digit dark, and what was queued is gone with the power.
    m_keyPad.ResetPanel(wnd);
    m_userDisplay.Darken(wnd);
    m_binIO.Darken(wnd);
}

void CVekTrainerView::SavePanelState(CPanelState& state) const
{
    m_keyPad.SaveState(state);
    for (int i = 0; i < USER_DISPLAY_DIGITS; ++i)
    {
        const C7SegDisplay& digit = m_userDisplay.m_digits[i];
        // Saves the decoded segment pattern, not the byte once written to the port, so
        // RestorePanelState must store it back directly.
        state.userPatterns[i] = static_cast<uint8_t>(digit.m_nSegments.load(std::memory_order_relaxed));
        state.userLit[i] = digit.m_bOn.load(std::memory_order_relaxed) != 0 ? 1 : 0;
    }
    // LED 7 - b shows bit b.
    state.leds = 0;
    for (int b = 0; b < 8; ++b)
        if (m_binIO.m_leds[7 - b].m_bOn.load(std::memory_order_relaxed))
            state.leds = static_cast<uint8_t>(state.leds | 1 << b);
    state.switches = m_binIO.ReadSwitches();
}

void CVekTrainerView::RestorePanelState(const CPanelState& state)
{
    m_keyPad.RestoreState(state);
    for (int i = 0; i < USER_DISPLAY_DIGITS; ++i)
    {
        C7SegDisplay& digit = m_userDisplay.m_digits[i];
        // Going through CUserDisplay::Write would decode the pattern as a hexadecimal digit and
        // set the lit flag of all six digits at once.
        digit.m_nSegments.store(state.userPatterns[i], std::memory_order_relaxed);
        digit.m_bOn.store(state.userLit[i] != 0 ? 1 : 0, std::memory_order_relaxed);
    }
    for (int b = 0; b < 8; ++b)
        m_binIO.m_leds[7 - b].m_bOn.store((state.leds >> b) & 1, std::memory_order_relaxed);
    // The plain stores above request no repaint, so the whole view is invalidated once everything
    // is in place.
    CWnd* wnd = GetWnd();
    m_binIO.SetSwitches(state.switches, wnd);
    if (wnd != nullptr)
        wnd->InvalidateRect(nullptr, true);
}

void CVekTrainerView::OnControlTerminal()
{
    // The cast yields null both without a document and for one that lacks the terminal interface;
    // the command then does nothing.
    if (auto* doc = dynamic_cast<CTerminalControl*>(GetDocument()))
        doc->OpenTerminal();
}

void CVekTrainerView::OnUpdateControlTerminal(CCmdUI* pCmdUI)
{
    const auto* doc = dynamic_cast<const CTerminalControl*>(GetDocument());
    // A CCmdUI starts out disabled, so this call is what keeps the item available, even with no
    // client connected.
    pCmdUI->Enable(true);
    pCmdUI->SetCheck(doc && doc->IsTerminalConnected() ? 1 : 0);
}

void CVekTrainerView::OnExtrasTerminalDisconnect()
{
    if (auto* doc = dynamic_cast<CTerminalControl*>(GetDocument()))
        doc->CloseTerminal();
}

void CVekTrainerView::OnUpdateExtrasTerminalDisconnect(CCmdUI* pCmdUI)
{
    const auto* doc = dynamic_cast<const CTerminalControl*>(GetDocument());
    pCmdUI->Enable(doc && doc->IsTerminalConnected());
}

bool CVekTrainerView::OnCmdMsg(int id, CmdMsg msg, CCmdUI* ui)
{
    // The base class is asked only when the view's own table has no answer.
    return DispatchCmdTable<CVekTrainerView>(this, COMMAND_TABLE, id, msg, ui) ||
           CView::OnCmdMsg(id, msg, ui);
}
