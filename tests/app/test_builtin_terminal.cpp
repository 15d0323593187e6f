// The terminal inside the window: the Extras option, its place, the serial port shared with a telnet
// client, and the bundled serial monitor driven through it.
#include <cmath>
#include <cstdio>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QWheelEvent>

#include "app/terminal_widget.h"
#include "app_fixture.h"
#include "machine/trainer_commands.h"
#include "panel/trainer_view.h"
#include "platform/qt/view_host.h"
#include "tests/machine/terminal_fixture.h"

namespace
{

class BuiltinTerminal : public AppFixture
{
protected:
    // Each test switches the terminal on itself, as after a run that had left it off.
    void SetUp() override
    {
        AppFixture::SetUp();
        QSettings(QString::fromLatin1(CVekTrainerApp::REGISTRY_KEY), QStringLiteral("VekTrainer"))
            .setValue(QStringLiteral("extras/builtInTerminal"), false);
    }
    void Show()
    {
        Frame().resize(960, 800);
        Frame().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
        Frame().activateWindow();
    }
    CTerminalWidget& Terminal() const { return *Frame().GetTerminalWidget(); }
    // Whether any line of the screen or its scrollback holds the text.
    bool ScreenShows(const std::string& text) const
    {
        const CTerminalScreen& screen = Terminal().GetScreen();
        for (int line = -screen.ScrollbackSize(); line < screen.Rows(); ++line)
            if (screen.LineText(line).find(text) != std::string::npos)
                return true;
        return false;
    }
    // The serial monitor's prompt at the cursor.
    bool PromptShown() const
    {
        const CTerminalScreen& screen = Terminal().GetScreen();
        return screen.LineText(screen.CursorRow()) == ">" && screen.CursorColumn() == 2;
    }
    std::string ScreenText() const
    {
        const CTerminalScreen& screen = Terminal().GetScreen();
        std::string text;
        for (int line = -screen.ScrollbackSize(); line < screen.Rows(); ++line)
            text += screen.LineText(line) + "\n";
        return text;
    }
    void TypeLine(const QString& line)
    {
        QTest::keyClicks(&Terminal(), line);
        QTest::keyClick(&Terminal(), Qt::Key_Return);
    }
};

TEST_F(BuiltinTerminal, ATelnetClientTakesThePortUntilItEndsOrIsDisconnected)
{
    ASSERT_TRUE(Start());
    Show();
    Command(ID_EXTRAS_BUILTIN_TERMINAL);
    CScriptedDialogHost dialogs;
    Doc().SetDialogHost(&dialogs);
    const uint16_t port = FreeLoopbackPort();
    CTestClient client;
    // The command runs on this thread and does not return before the wait is over, so the client
    // has to connect from inside the wait callback. The ASSERT leaves just this lambda.
    auto connect = [&] {
        dialogs.AnswerOk(LOOPBACK, std::to_string(port));
        dialogs.onWait = [&](SOCKET) {
            EXPECT_TRUE(client.Connect(port));
            return CDialogHost::WaitResult::Ready;
        };
        Command(ID_CONTROL_TERMINAL);
        ASSERT_TRUE(Doc().IsTerminalConnected());
    };
    EXPECT_FALSE(State(ID_EXTRAS_TERMINAL_DISCONNECT).m_bEnabled);
    EXPECT_TRUE(Doc().SerialLineOwnsPorts());

    connect();
    EXPECT_TRUE(State(ID_EXTRAS_TERMINAL_DISCONNECT).m_bEnabled);
    EXPECT_TRUE(WaitFor([&] { return Terminal().GetStatusText() == CTerminalWidget::CLIENT_OWNS_PORT; }));
    // Typing and pasting into the built-in terminal reach nobody while the client has the port.
    Terminal().setFocus();
    QTest::keyClicks(&Terminal(), "x");
    EXPECT_FALSE(Terminal().PasteText(QStringLiteral("y")));
    // Nothing is held back either, so the paste cannot turn up once the client has gone.
    EXPECT_EQ(Terminal().GetPendingBytes(), 0u);
    EXPECT_EQ(Doc().InPort(CVekTrainerDoc::PORT_SERIAL_STATUS), 0x01);

    // The client ends: the port and the status line return to the built-in terminal.
    client.Close();
    // The power is off and no program polls the port, so the condition reads the status port
    // itself on each try before it asks whether the client is still there. The value read does not
    // matter.
    EXPECT_TRUE(WaitFor(
        [&] {
            Doc().InPort(CVekTrainerDoc::PORT_SERIAL_STATUS);
            return !Doc().IsTerminalConnected();
        },
        5000));
    EXPECT_TRUE(WaitFor([&] { return Terminal().GetStatusText() != CTerminalWidget::CLIENT_OWNS_PORT; }));
    QTest::keyClicks(&Terminal(), "z");
    EXPECT_TRUE(WaitFor([&] { return Doc().InPort(CVekTrainerDoc::PORT_SERIAL_STATUS) == 0x03; }));
    // The first byte out is z: an x or y queued while the client had the port would have come
    // before it.
    EXPECT_EQ(Doc().InPort(CVekTrainerDoc::PORT_SERIAL_DATA), 'z');

    // Terminal trennen ends the next client at once.
    connect();
    Command(ID_EXTRAS_TERMINAL_DISCONNECT);
    EXPECT_FALSE(Doc().IsTerminalConnected());
    EXPECT_FALSE(State(ID_EXTRAS_TERMINAL_DISCONNECT).m_bEnabled);
    EXPECT_EQ(client.Receive(1), "") << "the client sees the end";
    EXPECT_TRUE(Doc().SerialLineOwnsPorts());
    // The document holds a pointer to the local dialogs, while the application lives on in the
    // fixture after the test returns.
    Doc().SetDialogHost(nullptr);
}

// Shift+PageUp and the wheel turned away from the user go back into the scrollback, to older lines;
// Shift+PageDown and the wheel turned towards the user come forward again. What the top row shows is what a
// drag over it selects.
TEST_F(BuiltinTerminal, TheScrollbackGoesBackAndForwardInTheRightDirection)
{
    ASSERT_TRUE(Start());
    Show();
    Command(ID_EXTRAS_BUILTIN_TERMINAL);
    Terminal().setFocus();
    ASSERT_TRUE(WaitFor([&] { return Terminal().hasFocus(); }));
    // Power is off: the lines come as the firmware would send them.
    constexpr int LINES = 200;
    for (int i = 1; i <= LINES; ++i)
    {
        char line[16];
        std::snprintf(line, sizeof line, "Zeile %03d\r\n", i);
        for (const char* c = line; *c; ++c)
            ASSERT_TRUE(Doc().GetSerialLine().Transmit(static_cast<uint8_t>(*c)));
    }
    ASSERT_TRUE(WaitFor([&] { return ScreenShows("Zeile 200"); })) << ScreenText();
    const int rows = Terminal().GetScreen().Rows();
    ASSERT_LT(3 * rows, LINES);
    // The number of the line on the top row, as a drag over that row selects it.
    const auto topLine = [&] {
        const QPoint from(1, 1);
        const QPoint to(Terminal().width() - 2, 1);
        QTest::mousePress(&Terminal(), Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), Terminal().mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Terminal(), &move);
        QTest::mouseRelease(&Terminal(), Qt::LeftButton, Qt::NoModifier, to);
        const QString text = Terminal().GetSelectedText().trimmed();
        return text.startsWith(QStringLiteral("Zeile ")) ? text.mid(6).toInt() : -1;
    };
    // The last line ended with a line end: the cursor's empty row is the bottom one.
    const int bottom = topLine();
    EXPECT_EQ(bottom, LINES - rows + 2);
    EXPECT_EQ(Terminal().GetScrollOffset(), 0);

    QTest::keyClick(&Terminal(), Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(topLine(), bottom - (rows - 1)) << "a page back, less one line";
    EXPECT_EQ(Terminal().GetStatusText(),
              QStringLiteral("%1 Zeilen zurück (Umschalt+Bild ab blättert vor)").arg(rows - 1));
    QTest::keyClick(&Terminal(), Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(topLine(), bottom - 2 * (rows - 1));
    QTest::keyClick(&Terminal(), Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(topLine(), bottom - (rows - 1));
    QTest::keyClick(&Terminal(), Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(topLine(), bottom);
    QTest::keyClick(&Terminal(), Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(topLine(), bottom) << "no further than the newest line";

    const auto wheel = [&](int degrees) {
        const QPointF at(Terminal().width() / 2.0, Terminal().height() / 2.0);
        QWheelEvent event(at, Terminal().mapToGlobal(at), QPoint(), QPoint(0, degrees * 8), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&Terminal(), &event);
    };
    wheel(15);
    EXPECT_EQ(topLine(), bottom - 3) << "turned away: three lines back";
    wheel(30);
    EXPECT_EQ(topLine(), bottom - 9);
    wheel(-15);
    EXPECT_EQ(topLine(), bottom - 6) << "turned towards: three lines forward";
    wheel(-60);
    EXPECT_EQ(topLine(), bottom);
    EXPECT_FALSE(Terminal().GetStatusText().contains(QStringLiteral("zurück")));
}

TEST_F(BuiltinTerminal, CtrlLettersAreControlCharactersButTheFileCommandsKeepTheirKeys)
{
    ASSERT_TRUE(Start());
    Show();
    Command(ID_EXTRAS_BUILTIN_TERMINAL);
    Terminal().setFocus();
    ASSERT_TRUE(WaitFor([&] { return Terminal().hasFocus(); }));
    // Power is off: what is typed waits on the line.
    QTest::keyClick(&Terminal(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&Terminal(), Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(&Terminal(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(&Terminal(), Qt::Key_Tab);
    std::string queued;
    uint8_t byte = 0;
    // Receive takes a byte off the line and returns false once it is empty, which ends the loop.
    while (Doc().GetSerialLine().Receive(&byte))
        queued += static_cast<char>(byte);
    // A control character is the letter's place in the alphabet: C gives 3, X gives 24 (0x18).
    // Ctrl+S would be 0x13 and must be missing, since that key belongs to the Save command.
    EXPECT_EQ(queued, "\x03\x18\t");
    EXPECT_EQ(m_dialogs.m_saveRequests.size(), 1u) << "Ctrl+S still saves";
    EXPECT_TRUE(Terminal().hasFocus()) << "Tab stays in the terminal";
}

TEST_F(BuiltinTerminal, APasteTooLargeIsRefusedWithAMessageAndLosesNothingQueued)
{
    ASSERT_TRUE(Start());
    Show();
    Command(ID_EXTRAS_BUILTIN_TERMINAL);
    // Power is off: nothing reads the line, so what is typed waits.
    EXPECT_TRUE(Terminal().PasteText(QStringLiteral("a\r\nb\nc")));
    std::string queued;
    uint8_t byte = 0;
    while (Doc().GetSerialLine().Receive(&byte))
        queued += static_cast<char>(byte);
    // CR LF becomes one CR, and so does a lone LF: six characters pasted, five bytes queued.
    EXPECT_EQ(queued, "a\rb\rc") << "line ends are sent as Enter sends them";

    // One character over the limit, the smallest paste that must be refused.
    const QString huge(static_cast<qsizetype>(CTerminalWidget::PASTE_LIMIT) + 1, QLatin1Char('x'));
    EXPECT_FALSE(Terminal().PasteText(huge));
    EXPECT_TRUE(Terminal().GetStatusText().startsWith(QStringLiteral("Nicht eingefügt")));
    EXPECT_EQ(Terminal().GetPendingBytes(), 0u);
    // The refusal stays in the status line until the next key is typed.
    QTest::keyClicks(&Terminal(), "q");
    EXPECT_FALSE(Terminal().GetStatusText().startsWith(QStringLiteral("Nicht eingefügt")));
}

#ifdef VEK_FIRMWARE_DIR

// An Intel HEX file of `count` bytes from `address`, 16 to a record: byte i is (i * 7 + 3) & 0xFF.
QString HexFile(uint16_t address, int count)
{
    QString text;
    for (int offset = 0; offset < count; offset += 16)
    {
        // The last record may be shorter: a count of 20 gives records of 16 and 4 bytes.
        const int length = std::min(16, count - offset);
        const uint16_t at = static_cast<uint16_t>(address + offset);
        // The checksum covers the length, both address bytes, the type and the data. Type 00 adds
        // nothing, so it is left out of the sum.
        unsigned sum = static_cast<unsigned>(length) + (at >> 8) + (at & 0xFF);
        QString line =
            QStringLiteral(":%1%2").arg(length, 2, 16, QLatin1Char('0')).arg(at, 4, 16, QLatin1Char('0'));
        line += QStringLiteral("00");
        for (int i = 0; i < length; ++i)
        {
            // The index runs on across records, so byte 16, the first of the second record, is 115
            // (0x73).
            const int value = ((offset + i) * 7 + 3) & 0xFF;
            sum += static_cast<unsigned>(value);
            line += QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
        }
        // Two's complement of the sum's low byte. The first record at 3000 sums to 0x40 + 0x378 =
        // 0x3B8, so its checksum is 0x48. The outer mask turns 0x100 into 00 when the low byte is
        // zero.
        line += QStringLiteral("%1\n").arg((0x100 - (sum & 0xFF)) & 0xFF, 2, 16, QLatin1Char('0'));
        text += line.toUpper();
    }
    return text + QStringLiteral(":00000001FF\n");
}

TEST_F(BuiltinTerminal, TheBundledSerialMonitorAnswersHelpDumpsAndLoadsAPastedHexFile)
{
    const QString firmware = QStringLiteral(VEK_FIRMWARE_DIR);
    ASSERT_TRUE(Start({firmware + QStringLiteral("/demo.hex")}));
    Doc().SetRomDirectory(firmware.toStdString());
    Show();
    Command(ID_EXTRAS_BUILTIN_TERMINAL);
    Command(ID_CONTROL_POWER);
    ASSERT_TRUE(Doc().IsPowerOn());
    // The keypad monitor has started once the greeting shows.
    const CKeyPad& pad = Frame().GetView().m_keyPad;
    ASSERT_TRUE(WaitFor([&] { return (pad.m_digits[1].m_nSegments.load() & ~0x08u) == 0xE3; }, 10000));
    QTest::mouseClick(&Terminal(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Terminal().hasFocus(); }));

    // Any key opens the serial monitor.
    QTest::keyClick(&Terminal(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return PromptShown(); }, 10000)) << ScreenText();

    TypeLine(QStringLiteral("?"));
    EXPECT_TRUE(WaitFor([&] { return ScreenShows("L                 Intel-HEX-Datei laden"); }, 10000))
        << ScreenText();

    TypeLine(QStringLiteral("D 1000 10"));
    char dumpStart[16];
    std::snprintf(dumpStart, sizeof dumpStart, "1000  %02X", Doc().Memory()[0x1000]);
    EXPECT_TRUE(WaitFor([&] { return ScreenShows(dumpStart); }, 10000)) << ScreenText();

    // L, then the file pasted as a user would, through the clipboard: 4 KiB, more than the line holds.
    TypeLine(QStringLiteral("L"));
    ASSERT_TRUE(WaitFor([&] { return ScreenShows("Intel-HEX-Datei jetzt senden"); }, 10000)) << ScreenText();
    QApplication::clipboard()->setText(HexFile(0x3000, 4096));
    QTest::keyClick(&Terminal(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(WaitFor([&] { return ScreenShows("Geladen: 4096 Bytes; Fehler: 0"); }, 30000))
        << ScreenText();
    EXPECT_EQ(Terminal().GetPendingBytes(), 0u);

    Command(ID_CONTROL_POWER);
    ASSERT_FALSE(Doc().IsPowerOn());
    int wrong = 0;
    for (int i = 0; i < 4096; ++i)
        wrong += Doc().Memory()[0x3000 + i] != ((i * 7 + 3) & 0xFF) ? 1 : 0;
    EXPECT_EQ(wrong, 0);
}

#endif

} // namespace
