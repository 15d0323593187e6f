// The computer's keyboard as the keypad: which typed key queues which code, repeats, held keys, modifiers.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "machine/trainer_commands.h"
#include "panel/key.h"
#include "panel/keyboard_map.h"
#include "panel/trainer_view.h"
#include "platform/input.h"
#include "tests/panel/panel_test_util.h"

namespace
{

// Feeds key strokes to the trainer view and checks what comes out: the codes queued in the keypad,
// the state of the keys and the repaints and commands recorded by a fake window. Strokes are built
// with their modifiers and a repeat mark, and a typed key is a press followed by its release. The
// keys live in the global table g_keys, which outlives a test, so the fixture sets them idle
// before it attaches the window and switches the keyboard option on. Where points or rectangles
// matter, the keypad must be laid out first.
KeyStroke Stroke(int key, unsigned modifiers = 0, bool repeat = false)
{
    KeyStroke stroke;
    stroke.nKey = key;
    stroke.nModifiers = modifiers;
    stroke.bAutoRepeat = repeat;
    return stroke;
}

// Searches the global table by code. An unknown code throws, which fails the test, as there is no
// key to return a reference to.
const CKey& KeyOfCode(int code)
{
    for (const CKey& key : g_keys)
        if (key.m_nCode == code)
            return key;
    throw std::logic_error("no key with code " + std::to_string(code));
}

struct KeyboardKeypad : ::testing::Test
{
    CVekTrainerView view;
    CFakeWindow wnd;

    KeyboardKeypad()
    {
        for (CKey& key : g_keys)
            key.m_nState = KEY_IDLE;
        view.SetWnd(&wnd);
        view.SetKeyboardDrivesKeypad(true);
    }
    // Members are destroyed in reverse order, so wnd goes before view. Detaching it here keeps the
    // view from holding a pointer to a dead window.
    ~KeyboardKeypad() override { view.SetWnd(nullptr); }

    // Press and release, as one typed key.
    bool Type(const KeyStroke& stroke)
    {
        // The result tells whether the press was used. The release is sent in either case, as a
        // real keyboard would do.
        const bool used = view.OnKeyDown(stroke);
        view.OnKeyUp(stroke);
        return used;
    }
    std::vector<int> Queued() const
    {
        // Copies the filled part of the queue, oldest code first; the entries stay in the keypad.
        return std::vector<int>(view.m_keyPad.m_fifo, view.m_keyPad.m_fifo + view.m_keyPad.m_nFifoCount);
    }
};

TEST_F(KeyboardKeypad, EveryMappedKeyQueuesItsCodeAndOnlyWhileTheOptionIsOn)
{
    struct Case
    {
        const char* name;
        int key;
        unsigned modifiers;
        int code; // -1: nothing reaches the controller
    };
    // Codes count from right to left within a row of eight: "5" is in row 2, column 5, so 8 * 2 +
    // (7 - 5) = 18. Function keys follow KEYBOARD_F1 in order, so F2 is KEYBOARD_F1 + 1. Shift
    // leaves a key's meaning alone, while Ctrl and Alt take it away from the keypad.
    const Case cases[] = {
        {"0", '0', 0, 27},
        {"5 (also the number block's)", '5', 0, 18},
        {"9", '9', 0, 10},
        {"A", 'A', 0, 9},
        {"Shift+F is the hex key F too", 'F', KEYMOD_SHIFT, 0},
        {"Enter", KEYBOARD_ENTER, 0, 30},
        {"+", KEYBOARD_PLUS, 0, 20},
        {"Shift + (a US keyboard's +)", KEYBOARD_PLUS, KEYMOD_SHIFT, 20},
        {"-", KEYBOARD_MINUS, 0, 21},
        {"Z resets", 'Z', 0, 7},
        {"S single step", 'S', 0, 6},
        {"G run", 'G', 0, 5},
        {"M memory mode", 'M', 0, 4},
        {"W continue", 'W', 0, 15},
        {"P breakpoint", 'P', 0, 14},
        {"F2 TW", KEYBOARD_F1 + 1, 0, 13},
        {"T terminal", 'T', 0, 12},
        {"L RL", 'L', 0, 23},
        {"I IN", 'I', 0, 22},
        {"R registers", 'R', 0, 31},
        {"F3 SA", KEYBOARD_F1 + 2, 0, 29},
        {"F4 SD", KEYBOARD_F1 + 3, 0, 28},
        {"Ctrl+5", '5', KEYMOD_CTRL, -1},
        {"Alt+G", 'G', KEYMOD_ALT, -1},
        {"Ctrl+Shift+A", 'A', KEYMOD_CTRL | KEYMOD_SHIFT, -1},
        {"F5 (the debugger's)", KEYBOARD_F1 + 4, 0, -1},
        {"F9", KEYBOARD_F1 + 8, 0, -1},
        {"F10", KEYBOARD_F1 + 9, 0, -1},
        {"F11", KEYBOARD_F1 + 10, 0, -1},
        {"F6 (next pane)", KEYBOARD_F1 + 5, 0, -1},
        {"H (a menu's letter)", 'H', 0, -1},
        {"X (a menu's letter)", 'X', 0, -1},
        {"U (a menu's letter)", 'U', 0, -1},
        {"another key", KEYBOARD_OTHER, 0, -1},
    };
    for (bool on : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (on ? " on" : " off"));
            view.SetKeyboardDrivesKeypad(on);
            // Empties the queue, so a case sees its own code alone. No window is needed for that.
            view.m_keyPad.ResetPanel(nullptr);
            const KeyStroke stroke = Stroke(c.key, c.modifiers);
            const bool used = Type(stroke);
            // With the option off even a mapped key must be reported as unused, so that others can
            // handle it.
            const bool reaches = on && c.code >= 0;
            EXPECT_EQ(used, reaches);
            EXPECT_EQ(Queued(), reaches ? std::vector<int>{c.code} : std::vector<int>{});
            // After press and release no key may be left looking pressed or hovered.
            for (const CKey& key : g_keys)
                EXPECT_EQ(key.m_nState, KEY_IDLE);
        }
}

TEST_F(KeyboardKeypad, TheMappingIsOneToOneAndEachKeysNameIsShownInItsTooltip)
{
    std::set<std::string> names;
    for (int code = 0; code < KEY_COUNT; ++code)
    {
        const char* name = KeyboardKeyName(code);
        ASSERT_NE(name, nullptr);
        // insert reports false for a name already in the set, which would mean two codes on one
        // keyboard key.
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    // The values just outside the range at either end have no name and give null.
    EXPECT_EQ(KeyboardKeyName(-1), nullptr);
    EXPECT_EQ(KeyboardKeyName(KEY_COUNT), nullptr);

    // Tooltips are looked up by position, so the keys need their rectangles first.
    view.m_keyPad.Layout(CRect(300, 200, 600, 400));
    const CKey& run = KeyOfCode(5);
    EXPECT_EQ(view.GetToolTipText(run.CenterPoint()), "RN: Taste G");
    view.SetKeyboardDrivesKeypad(false);
    // With the option off the tooltip still names the key, followed by a hint that the keyboard is
    // not in use.
    EXPECT_EQ(view.GetToolTipText(KeyOfCode(27).CenterPoint()),
              std::string("0: Taste 0 ") + CVekTrainerView::KEYBOARD_OFF_HINT);
    EXPECT_EQ(view.GetToolTipText(view.m_keyPad.m_digits[0].CenterPoint()), "");
}

TEST_F(KeyboardKeypad, AHeldKeyIsDrawnPressedAndItsRepeatsQueueNothing)
{
    view.m_keyPad.Layout(CRect(300, 200, 600, 400));
    // Drops what was recorded during setup, so the press is the one repaint counted below.
    Forget(wnd);
    const CKey& one = KeyOfCode(26);
    ASSERT_TRUE(view.OnKeyDown(Stroke('1')));
    EXPECT_EQ(one.m_nState, KEY_PRESSED);
    ASSERT_EQ(wnd.Invalidations().size(), 1u);
    EXPECT_EQ(wnd.Invalidations()[0].rect, std::optional<CRect>(one));
    for (int i = 0; i < 5; ++i)
    {
        // The keyboard's own repeat: a release and a press, both marked as repeats.
        view.OnKeyUp(Stroke('1', 0, true));
        // A repeat is still reported as used although it queues nothing; otherwise a held key
        // would fall through to another handler.
        EXPECT_TRUE(view.OnKeyDown(Stroke('1', 0, true)));
        EXPECT_EQ(one.m_nState, KEY_PRESSED);
    }
    view.OnKeyUp(Stroke('1'));
    EXPECT_EQ(one.m_nState, KEY_IDLE);
    // One press and five repeats leave a single code.
    EXPECT_EQ(Queued(), (std::vector<int>{26}));
    // Typed again, it counts again.
    Type(Stroke('1'));
    EXPECT_EQ(Queued(), (std::vector<int>{26, 26}));
}

TEST_F(KeyboardKeypad, AKeyPressedWhileAnotherIsHeldIsOnePressEachAsWithTheMouse)
{
    const CKey& one = KeyOfCode(26);
    const CKey& two = KeyOfCode(25);
    view.OnKeyDown(Stroke('1'));
    view.OnKeyDown(Stroke('2'));
    // The second press takes over: key 1 is let go although its keyboard key is still down, since
    // one key is held at a time.
    EXPECT_EQ(one.m_nState, KEY_IDLE);
    EXPECT_EQ(two.m_nState, KEY_PRESSED);
    // The first key's release comes late and changes nothing; the second's ends the press.
    view.OnKeyUp(Stroke('1'));
    EXPECT_EQ(two.m_nState, KEY_PRESSED);
    // The held code is still 25, so a release is matched against the key it belongs to.
    EXPECT_EQ(view.m_keyPad.m_nLastKey, 25);
    view.OnKeyUp(Stroke('2'));
    EXPECT_EQ(two.m_nState, KEY_IDLE);
    EXPECT_EQ(view.m_keyPad.m_nLastKey, KEY_CODE_NONE);
    EXPECT_EQ(Queued(), (std::vector<int>{26, 25}));
}

TEST_F(KeyboardKeypad, AHeldKeyIsLetGoWhenTheKeyboardGoesElsewhereOrTheOptionIsTurnedOff)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*leave)(CVekTrainerView&);
    };
    // Three ways to lose the key's normal release. In the last one G comes up with Ctrl down:
    // Ctrl+G is not a keypad key when pressed, but its release must still end the press.
    const Case cases[] = {
        {"focus lost", [](CVekTrainerView& v) { v.OnKillFocus(); }},
        {"option off", [](CVekTrainerView& v) { v.SetKeyboardDrivesKeypad(false); }},
        {"released with Ctrl held", [](CVekTrainerView& v) { v.OnKeyUp(Stroke('G', KEYMOD_CTRL)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The "option off" case leaves the option off, so it is switched on for each case.
        view.SetKeyboardDrivesKeypad(true);
        view.m_keyPad.ResetPanel(nullptr);
        view.OnKeyDown(Stroke('G'));
        c.leave(view);
        EXPECT_EQ(KeyOfCode(5).m_nState, KEY_IDLE);
        EXPECT_EQ(view.m_keyPad.m_nLastKey, KEY_CODE_NONE);
        // The next press counts.
        view.SetKeyboardDrivesKeypad(true);
        Type(Stroke('G'));
        // One code from the held press and one from the new one: leaving neither takes back the
        // first nor blocks the second.
        EXPECT_EQ(Queued(), (std::vector<int>{5, 5}));
    }
}

TEST_F(KeyboardKeypad, TheResetKeyAsksForAResetAsAClickDoes)
{
    // Clears earlier commands, so the list below comes from this key alone.
    Forget(wnd);
    Type(Stroke('Z'));
    // The press posts the command once and the release adds none.
    EXPECT_EQ(wnd.TakePosted(), (std::vector<int>{ID_CONTROL_RESET}));
}

} // namespace
