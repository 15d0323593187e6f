// Tests of the keyboard/display controller: commands, display RAM, key FIFO, status and the panel reset.
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "machine/trainer_commands.h"
#include "panel/keypad.h"
#include "panel_test_util.h"
#include "tests/support/fake_window.h"

namespace
{
// Drives the keypad and display controller from outside: the tests send command bytes, data bytes
// and key codes, then compare the public fields, the status byte and what the fake window
// recorded. A data write goes to the digit that the latched command addresses, so a Write Display
// RAM command has to come first, and with auto-increment the write itself moves the latch on. Keys
// take a separate path through a FIFO, which ReadData pops and whose count ReadStatus encodes. The
// layout is set before each test because the expected repaint areas are computed from the
// positions of the digits.
class KeyPadController : public ::testing::Test
{
protected:
    void SetUp() override { pad.Layout(CRect(100, 100, 400, 250)); }

    // Fills the display RAM with patterns 0x11, 0x22, ... and queues `keys` distinct key codes 1, 2, ...
    void Fill(int keys)
    {
        // 0x90 is Write Display RAM (0x80) with auto-increment (0x10) from address 0; after the
        // eight writes the latch stands at 0x98.
        pad.WriteCommand(0x90);
        for (int i = 0; i < 8; ++i)
            pad.WriteData(static_cast<std::uint8_t>(0x11 * (i + 1)), &wnd);
        // The codes must differ from one call to the next, since a repeated code counts as a key
        // still held and is not queued.
        for (int k = 1; k <= keys; ++k)
            pad.KeyInput(k, &wnd);
        // Drops the repaints made here, so that a test sees only those it causes itself.
        Forget(wnd);
    }

    CKeyPad pad;
    CFakeWindow wnd;
};
} // namespace

TEST_F(KeyPadController, StartsDarkEmptyAndWithoutKey)
{
    // 32 stands for "no key held"; passing it to KeyInput reports a release.
    EXPECT_EQ(pad.m_nLastKey, 32);
    EXPECT_EQ(pad.m_nFifoCount, 0);
    EXPECT_EQ(pad.m_nCommand, 0);
    for (const C7SegDisplay& digit : pad.m_digits)
    {
        EXPECT_EQ(digit.m_nSegments, 0u);
        EXPECT_EQ(digit.m_bOn, 0);
    }
    EXPECT_EQ(pad.ReadStatus(), 0x00);
}

TEST_F(KeyPadController, AutoIncrementFillsDigitsInOrderAndAddress8AliasesDigit0)
{
    pad.WriteCommand(0x90);
    for (int i = 0; i < 8; ++i)
        pad.WriteData(static_cast<std::uint8_t>(0x10 + i), &wnd);

    // One repaint per write is expected, in the order of the writes, so entry i belongs to digit
    // i.
    const auto invalidations = wnd.Invalidations();
    ASSERT_EQ(invalidations.size(), 8u);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(pad.m_digits[i].m_nSegments, 0x10u + i);
        EXPECT_EQ(pad.m_digits[i].m_bOn, 1);
        ASSERT_TRUE(invalidations[i].rect.has_value());
        EXPECT_EQ(*invalidations[i].rect, KeypadDigitPaintedArea(pad.m_digits[i]));
        EXPECT_FALSE(invalidations[i].erase);
    }

    // The eight writes moved the address from 0 to 8. The digit is picked by the low three bits, 8
    // & 7 = 0, so this ninth write replaces the pattern of digit 0.
    pad.WriteData(0xAB, &wnd);
    EXPECT_EQ(pad.m_digits[0].m_nSegments, 0xABu);
    EXPECT_EQ(pad.m_digits[1].m_nSegments, 0x11u);
    EXPECT_EQ(pad.m_nCommand, 0x99);
}

TEST_F(KeyPadController, AddressWrapsFrom15To0KeepingCommandAndFlag)
{
    // Address 15 selects digit 15 & 7 = 7. The increment must wrap inside the low four bits: a
    // carry would turn 0x9F into 0xA0, a different command under which data writes are ignored.
    pad.WriteCommand(0x9F);
    pad.WriteData(0x01, &wnd);
    EXPECT_EQ(pad.m_digits[7].m_nSegments, 0x01u);
    EXPECT_EQ(pad.m_nCommand, 0x90);
}

TEST_F(KeyPadController, WithoutAutoIncrementWritesStayOnOneDigit)
{
    // Bit 4 is clear here, so the address stays at 5 and the second write overwrites the first.
    pad.WriteCommand(0x85);
    pad.WriteData(0x01, &wnd);
    pad.WriteData(0x02, &wnd);
    EXPECT_EQ(pad.m_digits[5].m_nSegments, 0x02u);
    EXPECT_EQ(pad.m_digits[6].m_nSegments, 0x00u);
    EXPECT_EQ(pad.m_digits[6].m_bOn, 0);
    EXPECT_EQ(pad.m_nCommand, 0x85);
    EXPECT_EQ(wnd.Invalidations().size(), 2u);
}

TEST_F(KeyPadController, ClearCommands)
{
    struct Case
    {
        const char* name;
        std::uint8_t command;
        bool clearsPatterns;
        bool clearsFifo;
    };
    // Bit 4 of the command clears the patterns, bit 1 the FIFO and bit 0 both. That is why 0xC1
    // wipes the patterns although its bit 4 is clear.
    const Case cases[] = {
        {"0xC2 empties the FIFO", 0xC2, false, true},
        {"0xD0 clears the patterns", 0xD0, true, false},
        {"0xC1 clears all", 0xC1, true, true},
        {"0xC0 clears nothing", 0xC0, false, false},
        {"blanking bits 3 and 2 are ignored", 0xCC, false, false},
        {"0xDF clears all", 0xDF, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh pad and window hide those of the fixture, so no latch, count or held key carries
        // over from the case before.
        CKeyPad pad;
        pad.Layout(CRect(100, 100, 400, 250));
        CFakeWindow wnd;
        // Digit 3 is lit but blank already.
        pad.WriteCommand(0x90);
        for (int i = 0; i < 8; ++i)
            pad.WriteData(i == 3 ? 0x00 : 0x11, &wnd);
        pad.KeyInput(3, &wnd);
        pad.KeyInput(4, &wnd);
        Forget(wnd);

        pad.WriteCommand(c.command, &wnd);
        EXPECT_EQ(pad.m_nCommand, c.command);
        for (int i = 0; i < 8; ++i)
        {
            // The condition groups as (clearsPatterns || i == 3), so digit 3 is expected to be
            // blank in each case.
            EXPECT_EQ(pad.m_digits[i].m_nSegments, c.clearsPatterns || i == 3 ? 0u : 0x11u);
            // Clearing sets patterns to 0 but leaves the lit flags on, unlike ResetPanel, which
            // does the reverse.
            EXPECT_EQ(pad.m_digits[i].m_bOn, 1);
        }
        // The digits whose pattern went are repainted, each over its whole painted area.
        std::vector<CRect> repainted;
        if (c.clearsPatterns)
            for (int i = 0; i < 8; ++i)
                if (i != 3)
                    repainted.push_back(KeypadDigitPaintedArea(pad.m_digits[i]));
        EXPECT_EQ(TakeNonErasingInvalidations(wnd), repainted);
        EXPECT_EQ(pad.m_nFifoCount, c.clearsFifo ? 0 : 2);
        // The FIFO bytes themselves stay.
        EXPECT_EQ(pad.m_fifo[0], 3);
        EXPECT_EQ(pad.m_fifo[1], 4);

        // The latch no longer holds a Write Display RAM command: data writes are ignored until a new one.
        pad.WriteData(0x77, &wnd);
        // Only inequality is checked, because digit 0 holds 0x11 or 0 depending on the case.
        EXPECT_NE(pad.m_digits[0].m_nSegments, 0x77u);
        EXPECT_TRUE(wnd.Invalidations().empty());
        pad.WriteCommand(0x80);
        pad.WriteData(0x77, &wnd);
        EXPECT_EQ(pad.m_digits[0].m_nSegments, 0x77u);
    }
}

TEST_F(KeyPadController, OtherCommandsAreOnlyLatched)
{
    Fill(2);
    // The top three bits select the command. These samples cover each group except 100, Write
    // Display RAM, and 110, the clear command.
    for (std::uint8_t command : {0x00, 0x3F, 0x40, 0x60, 0xA0, 0xE0, 0xFF})
    {
        SCOPED_TRACE(static_cast<int>(command));
        pad.WriteCommand(command);
        EXPECT_EQ(pad.m_nCommand, command);
        pad.WriteData(0x00, &wnd);
        // Fill gave digit n the pattern 0x11 * (n + 1), so for 0x3F digit 7 must still show 0x88
        // and not the 0x00 just written.
        EXPECT_EQ(pad.m_digits[command & 7].m_nSegments, 0x11u * ((command & 7) + 1));
        EXPECT_EQ(pad.m_nFifoCount, 2);
    }
    EXPECT_TRUE(wnd.Invalidations().empty());
    // A data read pops the FIFO whatever the latch holds.
    EXPECT_EQ(pad.ReadData(), 1);
}

TEST_F(KeyPadController, StatusByteForEachCount)
{
    struct Case
    {
        std::int32_t count;
        std::uint8_t status;
    };
    // Counts 1 to 6 appear as they are, 7 comes with bit 3 added (0x07 | 0x08 = 0x0F), 8 reads as
    // 0x20, and a negative count, left by reading an empty FIFO, reads as 0x10.
    const Case cases[] = {
        {std::numeric_limits<std::int32_t>::min(), 0x10},
        {-1, 0x10},
        {0, 0x00},
        {1, 0x01},
        {6, 0x06},
        {7, 0x0F},
        {8, 0x20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        // The count is set directly, since the lowest value could otherwise be reached only by
        // some two billion reads.
        pad.m_nFifoCount = c.count;
        EXPECT_EQ(pad.ReadStatus(), c.status);
    }
}

TEST_F(KeyPadController, KeysComeOutInOrderAndANinthIsDropped)
{
    for (int k = 1; k <= 7; ++k)
        pad.KeyInput(k, &wnd);
    EXPECT_EQ(pad.ReadStatus(), 0x0F);
    pad.KeyInput(8, &wnd);
    EXPECT_EQ(pad.ReadStatus(), 0x20);
    pad.KeyInput(9, &wnd);
    EXPECT_EQ(pad.m_nFifoCount, 8);

    // Code 7 is the reset key, which also posted one Reset.
    EXPECT_EQ(wnd.Posted(), std::vector<int>{ID_CONTROL_RESET});
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(pad.ReadData(), k);
    // The ninth key left no trace, so this read finds the FIFO empty and takes the count from 0 to
    // -1, which the status shows as 0x10.
    EXPECT_EQ(pad.ReadData(), 0xFF);
    EXPECT_EQ(pad.ReadStatus(), 0x10);
}

TEST_F(KeyPadController, ReadShiftsEntriesDownAndKeepsTheLast)
{
    Fill(8);
    pad.ReadData();
    // Codes 2 to 8 move down to positions 0 to 6. Nothing is shifted into position 7, so 8 then
    // stands there twice.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pad.m_fifo[i], i + 2);
    EXPECT_EQ(pad.m_fifo[6], 8);
    EXPECT_EQ(pad.m_fifo[7], 8);
}

TEST_F(KeyPadController, UnderrunThenNextKeyStartsAtPositionZero)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pad.ReadData(), 0xFF);
    // A read from an empty FIFO still lowers the count, which is how the underrun is remembered.
    EXPECT_EQ(pad.m_nFifoCount, -3);
    EXPECT_EQ(pad.ReadStatus(), 0x10);

    pad.KeyInput(18, &wnd);
    // The next key must treat the negative count as 0; used as an index, -3 would lie outside the
    // array.
    EXPECT_EQ(pad.m_fifo[0], 18);
    EXPECT_EQ(pad.ReadStatus(), 0x01);
    EXPECT_EQ(pad.ReadData(), 18);
}

TEST_F(KeyPadController, EndlessPollingStopsTheCountAtItsLowestValue)
{
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    // The first read reaches the lowest value and the other two must stay there, as one more
    // decrement would overflow a signed integer.
    pad.m_nFifoCount = lowest + 1;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(pad.ReadData(), 0xFF);
        EXPECT_EQ(pad.ReadStatus(), 0x10);
    }
    EXPECT_EQ(pad.m_nFifoCount, lowest);

    pad.KeyInput(25, &wnd);
    EXPECT_EQ(pad.ReadStatus(), 0x01);
    EXPECT_EQ(pad.ReadData(), 25);
    EXPECT_EQ(pad.ReadData(), 0xFF);
}

TEST_F(KeyPadController, KeyIsQueuedOncePerPress)
{
    pad.KeyInput(5, &wnd);
    pad.KeyInput(5, &wnd);
    pad.KeyInput(5, &wnd);
    EXPECT_EQ(pad.m_nFifoCount, 1);
    EXPECT_EQ(pad.m_nLastKey, 5);

    // The release is remembered but not queued; it makes the next 5 count as a new press.
    pad.KeyInput(32, &wnd);
    EXPECT_EQ(pad.m_nLastKey, 32);
    EXPECT_EQ(pad.m_nFifoCount, 1);
    pad.KeyInput(5, &wnd);
    EXPECT_EQ(pad.m_nFifoCount, 2);
    EXPECT_TRUE(wnd.Posted().empty());
}

TEST_F(KeyPadController, HeldResetKeyPostsResetEveryTimeButQueuesOnce)
{
    for (int i = 0; i < 3; ++i)
        pad.KeyInput(7, &wnd);
    // The number is written out, so a changed value of ID_CONTROL_RESET is noticed here too.
    EXPECT_EQ(wnd.Posted(), (std::vector<int>{32773, 32773, 32773}));
    EXPECT_EQ(pad.m_nFifoCount, 1);
    EXPECT_EQ(pad.ReadData(), 7);
}

TEST_F(KeyPadController, ResetPanelDarkensDisplayAndEmptiesFifo)
{
    Fill(8);
    pad.WriteCommand(0x93);
    // The FIFO is full, so code 20 is dropped, yet it still becomes the last key.
    pad.KeyInput(20, &wnd);
    Forget(wnd);

    pad.ResetPanel(&wnd);
    EXPECT_EQ(pad.m_nFifoCount, 0);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(pad.m_digits[i].m_bOn, 0);
        // The reset only switches the lit flags off; the patterns stay in the display RAM.
        EXPECT_EQ(pad.m_digits[i].m_nSegments, 0x11u * (i + 1));
    }
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(pad.m_fifo[i], 0);
    // The reset zeroes the first seven bytes only, so the eighth still holds the 8 that Fill
    // queued.
    EXPECT_EQ(pad.m_fifo[7], 8);
    EXPECT_EQ(pad.m_nCommand, 0x93);
    EXPECT_EQ(pad.m_nLastKey, 20);

    const auto invalidations = wnd.Invalidations();
    ASSERT_EQ(invalidations.size(), 1u);
    // No rectangle means the whole window, repainted once with its background erased.
    EXPECT_FALSE(invalidations[0].rect.has_value());
    EXPECT_TRUE(invalidations[0].erase);

    // The latch survived: a data write lights digit 3 without a new command.
    pad.WriteData(0x60, &wnd);
    EXPECT_EQ(pad.m_digits[3].m_nSegments, 0x60u);
    EXPECT_EQ(pad.m_digits[3].m_bOn, 1);
    EXPECT_EQ(pad.m_digits[4].m_bOn, 0);
}

TEST_F(KeyPadController, WithoutAWindowTheStateChangesAlike)
{
    pad.WriteCommand(0x80);
    pad.WriteData(0x60, nullptr);
    // Code 7 would post a Reset; without a window there is nowhere to post it, but the key must
    // still be queued.
    pad.KeyInput(7, nullptr);
    EXPECT_EQ(pad.m_digits[0].m_nSegments, 0x60u);
    EXPECT_EQ(pad.m_nFifoCount, 1);
    pad.ResetPanel(nullptr);
    EXPECT_EQ(pad.m_digits[0].m_bOn, 0);
    EXPECT_EQ(pad.m_nFifoCount, 0);
}
