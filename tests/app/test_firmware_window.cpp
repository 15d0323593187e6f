// The bundled firmware in the real main window: mouse clicks on the keys change what the digits show.
#include "app_fixture.h"
#include "machine/trainer_commands.h"
#include "panel/key.h"
#include "panel/trainer_view.h"
#include "platform/qt/view_host.h"

#ifdef VEK_FIRMWARE_DIR

namespace
{

constexpr uint8_t GREETING[8] = {0x04, 0xE3, 0xB7, 0x57, 0x00, 0xF7, 0xF3, 0x04}; // "-Vek 80-"
constexpr uint8_t HEX_PATTERN[16] = {0xF3, 0x60, 0xB5, 0xF4, 0x66, 0xD6, 0xD7, 0x70,
                                     0xF7, 0xF6, 0x77, 0xC7, 0x93, 0xE5, 0x97, 0x17};

using FirmwareWindow = AppFixture;

TEST_F(FirmwareWindow, ClickedKeysAppearOnTheDigits)
{
    const QString firmware = QStringLiteral(VEK_FIRMWARE_DIR);
    ASSERT_TRUE(Start({firmware + QStringLiteral("/demo.hex")}));
    Doc().SetRomDirectory(firmware.toStdString());
    Frame().resize(900, 700);
    Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    CVekTrainerView& view = Frame().GetView();
    CViewHost& host = Frame().GetViewHost();

    auto digit = [&](int i) {
        return static_cast<uint8_t>(view.m_keyPad.m_digits[i].m_nSegments.load() & ~0x08u);
    };
    auto greeting = [&] {
        for (int i = 0; i < 8; ++i)
            if (digit(i) != GREETING[i])
                return false;
        return true;
    };

    Command(ID_CONTROL_POWER);
    ASSERT_TRUE(Doc().IsPowerOn()) << (m_dialogs.m_messages.empty()
                                           ? ""
                                           : m_dialogs.m_messages.back().toStdString());
    ASSERT_TRUE(WaitFor(greeting));

    // Type the address A5C3 with the mouse; the keys are found by their main legends.
    auto click = [&](const char* legend) {
        for (const CKey& key : g_keys)
            if (key.m_strMain == legend)
            {
                const QPoint centre(key.CenterPoint().x, key.CenterPoint().y);
                QTest::mouseMove(&host, centre);
                QTest::mouseClick(&host, Qt::LeftButton, {}, centre);
                return;
            }
        FAIL() << "no key " << legend;
    };
    for (const char* legend : {"A", "5", "C", "3"})
        click(legend);
    EXPECT_TRUE(WaitFor([&] {
        return digit(0) == HEX_PATTERN[0xA] && digit(1) == HEX_PATTERN[5] && digit(2) == HEX_PATTERN[0xC] &&
               digit(3) == HEX_PATTERN[3];
    }));

    // The digits were repainted: the window shows a lit segment colour where digit 0 stands.
    const QImage shown = host.grab().toImage();
    const CRect first = view.m_keyPad.m_digits[0];
    bool lit = false;
    for (int y = first.top; y < first.bottom && !lit; ++y)
        for (int x = first.left; x < first.right && !lit; ++x)
            lit = shown.pixelColor(x, y) == QColor(255, 51, 51);
    EXPECT_TRUE(lit);

    Command(ID_CONTROL_POWER);
    EXPECT_FALSE(Doc().IsPowerOn());
}

// Installed under a prefix and started from an empty home folder: Power finds the ROM images and the demo
// program in the prefix, and the monitor greets.
TEST_F(FirmwareWindow, AnInstalledProgramStartedFromHomeSwitchesOn)
{
    for (const char* name : {"z80-trainer.rom", "term80-a000.bin", "term80-e000.bin", "demo.hex"})
    {
        QDir().mkpath(Path(QStringLiteral("share/vektrainer/firmware")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VEK_FIRMWARE_DIR "/") + QLatin1String(name),
                                Path(QStringLiteral("share/vektrainer/firmware/")) + QLatin1String(name)));
    }
    QDir().mkpath(Path(QStringLiteral("home")));
    const CCurrentDir home(Path(QStringLiteral("home")));
    m_bRomsInScratchDir = false;
    ASSERT_TRUE(Start());
    EXPECT_EQ(Doc().GetProgramFile(),
              Path(QStringLiteral("share/vektrainer/firmware/demo.hex")).toStdString());

    Command(ID_CONTROL_POWER);
    ASSERT_TRUE(Doc().IsPowerOn()) << (m_dialogs.m_messages.empty()
                                           ? ""
                                           : m_dialogs.m_messages.back().toStdString());
    CVekTrainerView& view = Frame().GetView();
    EXPECT_TRUE(WaitFor([&] {
        for (int i = 0; i < 8; ++i)
            if ((view.m_keyPad.m_digits[i].m_nSegments.load() & ~0x08u) != GREETING[i])
                return false;
        return true;
    }));
    // The demo lies at 1000 in RAM.
    EXPECT_NE(Doc().Memory()[0x1000], 0x00);
    Command(ID_CONTROL_POWER);
}

} // namespace

#endif
