// The bundled monitor on the real machine and panel: greeting, memory changes through the keys, the demo.
#include "tests/e2e/trainer_rig.h"

namespace
{

constexpr int KEY_MM = 4, KEY_EN = 30, KEY_PLUS = 20, KEY_RN = 5, KEY_RS = 7;
constexpr uint8_t GREETING[8] = {0x04, 0xE3, 0xB7, 0x57, 0x00, 0xF7, 0xF3, 0x04}; // "-Vek 80-"

TEST(KeypadMonitor, GreetsOnTheDigitsAfterPowerOn)
{
    CTrainerRig rig;
    rig.PowerOn();
    EXPECT_TRUE(rig.WaitFor([&] { return rig.DigitsShow(GREETING); }));
    EXPECT_TRUE(rig.reporter.messages.empty());
}

// A board without power shows nothing: Power off darkens every digit, the user display and the LEDs, and
// the switches keep their places; Power on starts dark until the firmware writes the displays again.
TEST(KeypadMonitor, PowerOffDarkensThePanelAndPowerOnStartsDark)
{
    CTrainerRig rig;
    rig.view.m_binIO.SetSwitches(0x81, nullptr);
    rig.PowerOn();
    ASSERT_TRUE(rig.WaitFor([&] { return rig.DigitsShow(GREETING); }));
    ASSERT_TRUE(rig.WaitFor([&] { return rig.view.m_userDisplay.m_digits[0].m_bOn.load() != 0; }));
    const auto anythingLit = [&] {
        for (const C7SegDisplay& digit : rig.view.m_keyPad.m_digits)
            if (digit.m_bOn.load())
                return true;
        for (const C7SegDisplay& digit : rig.view.m_userDisplay.m_digits)
            if (digit.m_bOn.load())
                return true;
        for (const CLed& led : rig.view.m_binIO.m_leds)
            if (led.m_bOn.load())
                return true;
        return false;
    };
    rig.view.m_binIO.m_leds[3].m_bOn.store(1); // as a program would leave it
    EXPECT_TRUE(anythingLit());

    rig.PowerOff();
    EXPECT_FALSE(anythingLit());
    EXPECT_EQ(rig.view.m_binIO.ReadSwitches(), 0x81);

    // Power on: dark before the processor has run (the posted Reset starts it), lit once the firmware ran.
    rig.router.ExecuteCommand(ID_CONTROL_POWER);
    ASSERT_TRUE(rig.doc.IsPowerOn());
    EXPECT_FALSE(anythingLit());
    EXPECT_TRUE(rig.WaitFor([&] { return rig.DigitsShow(GREETING); }));
}

TEST(KeypadMonitor, KeysChangeMemoryAsTheMonitorSays)
{
    CTrainerRig rig;
    rig.PowerOn();
    ASSERT_TRUE(rig.WaitFor([&] { return rig.DigitsShow(GREETING); }));

    rig.TypeHex("2000");
    EXPECT_TRUE(rig.WaitFor([&] { return rig.AddressShows(0x2000); }));
    rig.Press(KEY_MM);
    rig.TypeHex("42");
    rig.Press(KEY_EN); // stores 42 at 2000 and moves on
    EXPECT_TRUE(rig.WaitFor([&] { return rig.AddressShows(0x2001); }));
    rig.TypeHex("A5");
    rig.Press(KEY_EN);
    EXPECT_TRUE(rig.WaitFor([&] { return rig.AddressShows(0x2002); }));
    // The same key twice in a row, as a user types "00".
    rig.TypeHex("00");
    rig.Press(KEY_EN);
    EXPECT_TRUE(rig.WaitFor([&] { return rig.AddressShows(0x2003); }));

    // The user display mirrors the address.
    EXPECT_EQ(rig.view.m_userDisplay.m_digits[0].m_nSegments.load(), HEX_PATTERN[2]);

    rig.PowerOff();
    EXPECT_EQ(rig.doc.Memory()[0x2000], 0x42);
    EXPECT_EQ(rig.doc.Memory()[0x2001], 0xA5);
    EXPECT_EQ(rig.doc.Memory()[0x2002], 0x00);
}

TEST(KeypadMonitor, PlusStepsAndTheDataDigitsShowMemory)
{
    CTrainerRig rig;
    rig.PowerOn();
    ASSERT_TRUE(rig.WaitFor([&] { return rig.DigitsShow(GREETING); }));
    // The demo program starts at 1000: its first byte is what the data digits show there.
    rig.TypeHex("1000");
    rig.Press(KEY_MM);
    const uint8_t first = rig.doc.Memory()[0x1000]; // loaded before the processor ran; read-only since
    EXPECT_TRUE(rig.WaitFor([&] { return rig.AddressShows(0x1000) && rig.DataShows(first); }));
    rig.Press(KEY_PLUS);
    EXPECT_TRUE(rig.WaitFor([&] { return rig.AddressShows(0x1001); }));
}

TEST(KeypadMonitor, ResetKeyRestartsTheMonitor)
{
    CTrainerRig rig;
    rig.PowerOn();
    ASSERT_TRUE(rig.WaitFor([&] { return rig.DigitsShow(GREETING); }));
    rig.TypeHex("3");
    ASSERT_TRUE(rig.WaitFor([&] { return !rig.DigitsShow(GREETING); }));
    rig.Press(KEY_RS);
    EXPECT_TRUE(rig.WaitFor([&] { return rig.DigitsShow(GREETING); }));
}

TEST(KeypadMonitor, DemoCountsOnTheUserDisplayAndRunsTheLights)
{
    CTrainerRig rig;
    rig.PowerOn();
    ASSERT_TRUE(rig.WaitFor([&] { return rig.DigitsShow(GREETING); }));
    // The shortest pause between the demo's steps, set with the processor parked: a processor thread
    // that a loaded machine gives little time still shows several steps soon.
    rig.doc.WithProcessorParked([](auto& parked) { parked.Machine().StoreMemory(0x1003, 1); });
    rig.Press(KEY_RN); // the address after a reset is 1000, where the demo lies

    auto leds = [&] {
        int bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= (rig.view.m_binIO.m_leds[i].m_bOn.load() ? 1 : 0) << i;
        return bits;
    };
    auto counter = [&] {
        uint32_t digits = 0;
        for (int i = 0; i < 6; ++i)
            digits = digits * 31 + rig.view.m_userDisplay.m_digits[i].m_nSegments.load();
        return digits;
    };
    ASSERT_TRUE(rig.WaitFor([&] { return leds() != 0; }));
    const int firstLeds = leds();
    const uint32_t firstCount = counter();
    EXPECT_TRUE(rig.WaitFor([&] { return leds() != firstLeds; }));
    EXPECT_TRUE(rig.WaitFor([&] { return counter() != firstCount; }));
    EXPECT_TRUE(rig.WaitFor([&] { return !rig.DigitsShow(GREETING); }));
}

TEST(KeypadMonitor, PowerFailsWithTheMessageWhenAnImageIsMissing)
{
    CTrainerRig rig;
    rig.doc.SetRomDirectory("/nonexistent-vek-directory");
    rig.router.ExecuteCommand(ID_CONTROL_POWER);
    EXPECT_FALSE(rig.doc.IsPowerOn());
    ASSERT_EQ(rig.reporter.messages.size(), 1u);
    EXPECT_EQ(rig.reporter.messages[0], "Open ROM z80-trainer.rom\nGesucht in: /nonexistent-vek-directory");
}

} // namespace
