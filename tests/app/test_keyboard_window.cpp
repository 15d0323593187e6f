// The keyboard as the keypad in the real main window: the Extras option, typed keys, shortcuts, focus.
#include <QAction>
#include <QLineEdit>
#include <QSettings>

#include "app_fixture.h"
#include "machine/trainer_commands.h"
#include "panel/key.h"
#include "panel/trainer_view.h"
#include "platform/qt/view_host.h"

namespace
{

// Sends synthetic key events to the panel's host widget and reads the result from the keypad's
// queue, its last key and the states of the panel keys. The window must be shown and the host
// focused before keys are typed, which Show waits for. Queued copies the filled part of the queue,
// so a whole typing sequence can be compared in order. Tests that need the option switch it on by
// command.
class KeyboardWindow : public AppFixture
{
protected:
    void Show()
    {
        Frame().resize(900, 700);
        Frame().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
        Frame().activateWindow();
        Frame().GetViewHost().setFocus();
        ASSERT_TRUE(WaitFor([&] { return Frame().GetViewHost().hasFocus(); }));
    }
    // A count below zero gives an empty vector; without the clamp the end pointer would lie before
    // the start.
    std::vector<int> Queued() const
    {
        const CKeyPad& pad = Frame().GetView().m_keyPad;
        return std::vector<int>(pad.m_fifo, pad.m_fifo + std::max(pad.m_nFifoCount, 0));
    }
};

TEST_F(KeyboardWindow, TheOptionIsOffAtFirstAndRemembered)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(State(ID_EXTRAS_KEYBOARD_KEYPAD).m_nCheck, 0);
    EXPECT_TRUE(State(ID_EXTRAS_KEYBOARD_KEYPAD).m_bEnabled);
    Command(ID_EXTRAS_KEYBOARD_KEYPAD);
    EXPECT_EQ(State(ID_EXTRAS_KEYBOARD_KEYPAD).m_nCheck, 1);
    EXPECT_TRUE(Frame().GetAction(ID_EXTRAS_KEYBOARD_KEYPAD)->isChecked());

    // Ending the application and starting another shows that the setting outlives the instance.
    // The second round does the same for off.
    m_app.reset();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Frame().GetView().GetKeyboardDrivesKeypad());
    Command(ID_EXTRAS_KEYBOARD_KEYPAD);
    m_app.reset();
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Frame().GetView().GetKeyboardDrivesKeypad());
}

TEST_F(KeyboardWindow, TypedKeysReachTheControllerOnlyWhileTheOptionIsOn)
{
    ASSERT_TRUE(Start());
    Show();
    CViewHost& host = Frame().GetViewHost();

    QTest::keyClicks(&host, "1a");
    EXPECT_EQ(Queued(), std::vector<int>{});

    Command(ID_EXTRAS_KEYBOARD_KEYPAD);
    host.setFocus();
    QTest::keyClicks(&host, "1a");
    QTest::keyClick(&host, Qt::Key_Return);
    QTest::keyClick(&host, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(&host, Qt::Key_7, Qt::KeypadModifier);
    QTest::keyClick(&host, Qt::Key_Minus, Qt::KeypadModifier);
    QTest::keyClick(&host, Qt::Key_G);
    // Shortcuts with Ctrl or Alt and keys without a keypad key leave the keypad alone.
    QTest::keyClick(&host, Qt::Key_G, Qt::ControlModifier);
    QTest::keyClick(&host, Qt::Key_1, Qt::AltModifier);
    QTest::keyClick(&host, Qt::Key_Q);
    // 26 and 9 are 1 and A, 30 comes from Return and again from Enter, then 16, 21 and 5 from 7,
    // minus and G.
    EXPECT_EQ(Queued(), (std::vector<int>{26, 9, 30, 30, 16, 21, 5}));
    for (const CKey& key : g_keys)
        EXPECT_NE(key.m_nState, KEY_PRESSED);
}

TEST_F(KeyboardWindow, AKeyHeldWhenTheKeyboardMovesToAnotherWidgetIsReleased)
{
    ASSERT_TRUE(Start());
    Command(ID_EXTRAS_KEYBOARD_KEYPAD);
    Show();
    CViewHost& host = Frame().GetViewHost();
    auto* other = new QLineEdit(&Frame());
    other->show();

    // Pressed without a release, so the loss of focus alone has to let the key go.
    QTest::keyPress(&host, Qt::Key_M);
    const CKeyPad& pad = Frame().GetView().m_keyPad;
    EXPECT_EQ(pad.m_nLastKey, 4);
    other->setFocus();
    ASSERT_TRUE(WaitFor([&] { return other->hasFocus(); }));
    EXPECT_EQ(pad.m_nLastKey, KEY_CODE_NONE);
    for (const CKey& key : g_keys)
        EXPECT_NE(key.m_nState, KEY_PRESSED);
    // Typing into the other widget presses nothing.
    QTest::keyClicks(other, "12");
    // Letting go clears the held key but leaves its code 4 in the queue.
    EXPECT_EQ(Queued(), (std::vector<int>{4}));
}

} // namespace
