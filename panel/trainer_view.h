// The front panel view: draws the trainer, lays it out with the window size and turns the mouse into keys.
#pragma once

#include "machine/trainer_panel.h"
#include "panel/bin_io.h"
#include "panel/keypad.h"
#include "panel/user_display.h"
#include "platform/view.h"
#include "platform/window.h"

// The single view of the program. It holds the devices behind the panel's ports, which the document
// reaches through CTrainerPanel, and the widgets that paint them. The panel is a strip of 3:1: user display
// and binary I/O panel side by side in its left half, the keypad in its right half. By itself the view
// keeps to 3:2 and the strip fills its lower half; with the panel at the bottom (the terminal above it)
// the view takes any size and the strip lies at its bottom edge.
class CVekTrainerView : public CView, public CTrainerPanel
{
public:
    CVekTrainerView();
    ~CVekTrainerView() override;

    void OnDraw(CDC* pDC) override;

    // Mouse messages with the key flags (MK_LBUTTON) and the point in client coordinates. The second
    // press of a double-click is a press like the first, so quick repeated clicks all count.
    void OnLButtonDown(unsigned flags, CPoint point) override;
    void OnLButtonDblClk(unsigned flags, CPoint point) override;
    void OnMouseMove(unsigned flags, CPoint point) override;
    void OnLButtonUp(unsigned flags, CPoint point) override;
    // The window has moved or changed size: correct its proportions and lay the panel out.
    void OnWindowPosChanged(const WINDOWPOS& pos) override;
    // With the panel at the bottom the view keeps the size it is given, and the panel strip is
    // BottomPanelRect of it; the window above the strip is someone else's (the terminal). Takes effect at
    // the next size report.
    void SetPanelAtBottom(bool on) { m_bPanelAtBottom = on; }
    bool IsPanelAtBottom() const { return m_bPanelAtBottom; }
    // The rectangle the panel's three parts fill together.
    CRect PanelRect() const;
    // The largest 3:1 strip no higher than half a view of this size, centred across it, at its bottom.
    static CRect BottomPanelRect(int width, int height);
    // The strip the panel is laid out in now.
    CRect GetPanelRect() const { return m_panel; }
    // While the keyboard drives the keypad, the keys of KeypadCodeForKey press the keypad's keys as the
    // mouse does; a key the keyboard repeats by itself presses nothing again. Keys held with Ctrl or Alt
    // are left to the window (its shortcuts and menus). While the option is off no key is used.
    bool OnKeyDown(const KeyStroke& key) override;
    bool OnKeyUp(const KeyStroke& key) override;
    void OnKillFocus() override;
    // Over a key: its legend and the keyboard key that presses it.
    std::string GetToolTipText(CPoint point) const override;
    // Turning the option off releases a key the keyboard holds.
    void SetKeyboardDrivesKeypad(bool on);
    bool GetKeyboardDrivesKeypad() const { return m_bKeyboardKeypad; }

    // The panel's devices as the trainer's bus reaches them.
    uint8_t ReadData() override;
    uint8_t ReadStatus() override;
    void WriteData(uint8_t value, CWnd* wnd) override;
    void WriteCommand(uint8_t value) override;
    void WriteBinIO(uint8_t value, CWnd* wnd) override;
    void WriteUserDisplay(int digit, uint8_t value) override;
    uint8_t ReadBinIO() override;
    void ResetPanel() override;
    void DarkenPanel() override;
    void SavePanelState(CPanelState& state) const override;
    void RestorePanelState(const CPanelState& state) override;
    uint32_t KeyInputs() const override { return m_keyPad.KeyInputs(); }
    CWnd* PanelWnd() const override { return GetWnd(); }

    // The Terminal command goes to the document; its item is checked while a client is connected.
    void OnControlTerminal();
    void OnUpdateControlTerminal(CCmdUI* pCmdUI);
    // Ends a connected client's connection; greyed while none is connected.
    void OnExtrasTerminalDisconnect();
    void OnUpdateExtrasTerminalDisconnect(CCmdUI* pCmdUI);
    bool OnCmdMsg(int id, CmdMsg msg, CCmdUI* ui) override;

    CKeyPad m_keyPad;
    CUserDisplay m_userDisplay;
    CBinIO m_binIO;

    // The tooltip's hint while the keyboard does not drive the keypad.
    static constexpr const char* KEYBOARD_OFF_HINT = "(Extras > Tastatur bedient das Tastenfeld)";

    // How far the proportions may be off before the view corrects them (|3 * (cy / 2) - cx|).
    static constexpr int ASPECT_TOLERANCE = 10;

private:
    // Lays the three widgets out side by side in a 3:1 strip.
    void LayOutPanel(const CRect& strip);

    bool m_bKeyboardKeypad = false;
    bool m_bPanelAtBottom = false;
    CRect m_panel;
};
