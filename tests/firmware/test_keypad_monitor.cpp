// The keypad monitor: greeting, address entry, memory changes, registers, running programs, breakpoints.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "tests/firmware/firmware_machine.h"

using namespace firmware_test;

namespace
{

// Starts each test with a fresh machine whose monitor has greeted and waits for a key, its address
// at 1000. Keys and Send return true only once the firmware waits for input again, so displays and
// memory can be checked right after them.
class KeypadMonitor : public ::testing::Test
{
protected:
    CFirmwareMachine m;

    void SetUp() override
    {
        ASSERT_TRUE(m.LoadImages());
        m.Reset();
        ASSERT_TRUE(m.RunUntilIdle());
    }
    void TearDown() override { EXPECT_FALSE(m.invalidOpcode); }

    // Writes straight into the memory array, past the monitor's checks on writable addresses. The
    // firmware draws the displays, so they can keep showing an old byte until a key or a reset.
    void Load(uint16_t address, const std::vector<uint8_t>& bytes)
    {
        for (uint8_t b : bytes)
            m.memory[address++] = b;
    }
};

TEST_F(KeypadMonitor, GreetsOnTheEightDigitsAndShowsTheStartAddressElsewhere)
{
    m.memory[0x1000] = 0x3C;
    m.Reset();
    ASSERT_TRUE(m.RunUntilIdle());
    EXPECT_EQ(m.Digits(), "-Uek 80-");
    EXPECT_EQ(m.UserDisplay(), "10003C");
    EXPECT_TRUE(m.UserDisplayLit());
    EXPECT_EQ(m.Leds(), 0x3C);
    // The first key replaces the greeting.
    ASSERT_TRUE(m.Keys("+"));
    EXPECT_EQ(m.Digits(), "1001.  00");
}

TEST_F(KeypadMonitor, KeySequencesChangeMemoryAsShown)
{
    struct Case
    {
        const char* name;
        const char* keys;
        // The decimal points show the mode: after the fourth digit while an address is entered,
        // after the last while bytes are, and after both byte digits while a typed byte is not
        // stored. So 2000 MM 7 gives "2000  0.7.".
        const char* digits; // afterwards; '.' marks a lit decimal point, "??" the ROM byte shown
        std::vector<std::pair<uint16_t, uint8_t>> memory;
    };
    const Case cases[] = {
        {"address entry", "2345", "2345.  00", {}},
        {"a fifth digit shifts the first out", "12345", "2345.  00", {}},
        {"plus and minus step the address", "2000 + + + -", "2002.  00", {}},
        {"minus wraps below zero", "0000 -", "FFFF.  FF", {}},
        {"MM then a byte and EN stores it", "2000 MM A5 EN", "2001  00.", {{0x2000, 0xA5}}},
        {"EN advances for the next byte",
         "2000 MM 12 EN 34 EN - -",
         "2000  12.",
         {{0x2000, 0x12}, {0x2001, 0x34}}},
        {"typed but not stored", "2000 MM 7", "2000  0.7.", {{0x2000, 0x00}}},
        {"plus drops a typed byte", "2000 MM 7 + -", "2000  00.", {{0x2000, 0x00}}},
        {"the last two digits typed count", "2000 MM 123 EN", "2001  00.", {{0x2000, 0x23}}},
        {"EN without typing steps", "2000 MM EN EN", "2002  00.", {{0x2000, 0x00}}},
        {"MM twice returns to address entry", "2000 MM MM 3", "0003.  ??", {}},
        {"ROM is not writable", "0100 MM 12 EN", "0100Er1.2.", {}},
        {"the monitor's own RAM is not writable", "9F00 MM 12 EN", "9F00Er1.2.", {}},
        {"the error goes with the next key", "0100 MM 12 EN +", "0101  ??.", {}},
        {"last byte of program RAM", "9BFF MM 5A EN", "9C00  00.", {{0x9BFF, 0x5A}}},
        {"unused keys do nothing", "2000 SS TW RL IN SA SD", "2000.  00", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A machine for each case keeps bytes stored by one from showing in the next. The
        // fixture's TearDown watches only m, so the invalid opcode check is repeated below.
        CFirmwareMachine machine;
        ASSERT_TRUE(machine.LoadImages());
        const uint8_t romByte = machine.memory[0x0100];
        machine.Reset();
        ASSERT_TRUE(machine.RunUntilIdle());
        ASSERT_TRUE(machine.Keys(c.keys));
        std::string expected = c.digits;
        if (expected.find("??") != std::string::npos)
        {
            static const char* hex = "0123456789ABCDEF";
            const uint8_t rom = machine.memory[std::stoul(expected.substr(0, 4), nullptr, 16)];
            expected.replace(expected.find("??"), 2, {hex[rom >> 4], hex[rom & 15]});
        }
        EXPECT_EQ(machine.Digits(), expected);
        for (const auto& [address, value] : c.memory)
            EXPECT_EQ(machine.memory[address], value) << std::hex << address;
        EXPECT_EQ(machine.memory[0x0100], romByte);
        EXPECT_FALSE(machine.invalidOpcode);
    }
}

TEST_F(KeypadMonitor, UserDisplayAndLedsShowAddressAndByte)
{
    Load(0x2000, {0xA5, 0x0F});
    ASSERT_TRUE(m.Keys("2000"));
    EXPECT_EQ(m.UserDisplay(), "2000A5");
    EXPECT_EQ(m.Leds(), 0xA5);
    ASSERT_TRUE(m.Keys("+"));
    EXPECT_EQ(m.UserDisplay(), "20010F");
    EXPECT_EQ(m.Leds(), 0x0F);
    // A byte being typed is not in memory yet: the user display and the LEDs keep showing memory.
    ASSERT_TRUE(m.Keys("MM 7"));
    EXPECT_EQ(m.UserDisplay(), "20010F");
    // The second 7 completes 77, EN stores it at 2001 and moves on to 2002, and minus goes back to
    // show it.
    ASSERT_TRUE(m.Keys("7 EN -"));
    EXPECT_EQ(m.UserDisplay(), "200177");
    EXPECT_EQ(m.Leds(), 0x77);
}

TEST_F(KeypadMonitor, RegisterModeShowsWhatTheProgramLeftAtReset)
{
    // Execution restarts at 0x0000 with every register but PC as the program left it.
    m.A = 0x5A, m.F = 0xC5, m.B = 0x12, m.C = 0x34, m.D = 0x56, m.E = 0x78, m.H = 0x9A, m.L = 0xBC;
    m.A_ = 0x11, m.F_ = 0x22, m.B_ = 0x33, m.C_ = 0x44, m.D_ = 0x55, m.E_ = 0x66, m.H_ = 0x77, m.L_ = 0x88;
    m.IX = 0x1111, m.IY = 0x2222, m.SP = 0x8000;
    m.Reset();
    ASSERT_TRUE(m.RunUntilIdle());
    // The steps depend on their order, as + and - move from the register shown before. The user
    // display holds the value and then the selection, 00 to 0E: F ends up on 0E, + from there
    // wraps to 00, and - from 00 wraps to 0E. D and E spell out the flag bytes bit by bit, so C5
    // reads 11000101.
    const struct
    {
        const char* keys;
        const char* digits;
        const char* userDisplay;
    } steps[] = {
        {"RG", "5AC5  AF", "5AC500"},  {"+", "1234  bC", "123401"}, {"3", "9AbC  HL", "9ABC03"},
        {"4", "1122 AF'", "112204"},   {"7", "7788 HL'", "778807"}, {"8", "1111  IH", "111108"},
        {"9", "2222  IY", "222209"},   {"A", "0000  PC", "00000A"}, {"B", "8000  5P", "80000B"},
        {"C", "0000  I5", "00000C"},   {"D", "11000101", "00C50D"}, {"E", "00100010", "00220E"},
        {"F", "00100010", "00220E"},   {"+", "5AC5  AF", "5AC500"}, {"-", "00100010", "00220E"},
        {"EN", "1000.  00", "100000"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.keys);
        ASSERT_TRUE(m.Keys(step.keys));
        EXPECT_EQ(m.Digits(), step.digits);
        EXPECT_EQ(m.UserDisplay(), step.userDisplay);
    }
}

TEST_F(KeypadMonitor, RunStartsAProgramThatReturnsWithItsRegistersSaved)
{
    // ld a,5Ah; ld (3000h),a; ld bc,1234h; ret
    Load(0x2000, {0x3E, 0x5A, 0x32, 0x00, 0x30, 0x01, 0x34, 0x12, 0xC9});
    ASSERT_TRUE(m.Keys("2000 RN"));
    EXPECT_EQ(m.memory[0x3000], 0x5A);
    EXPECT_EQ(m.Digits(), "2000.  3E");
    ASSERT_TRUE(m.Keys("RG"));
    EXPECT_EQ(m.Digits().substr(0, 2), "5A");
    ASSERT_TRUE(m.Keys("1"));
    EXPECT_EQ(m.Digits(), "1234  bC");
    ASSERT_TRUE(m.Keys("B"));
    EXPECT_EQ(m.Digits(), "9C00  5P"); // the fresh stack, after RET took the return address
}

TEST_F(KeypadMonitor, BreakpointStopsTheProgramAndExContinuesIt)
{
    // 2000: ld b,22h   2002: inc b   2003: ld a,b   2004: ld (3000h),a   2007: ret
    Load(0x2000, {0x06, 0x22, 0x04, 0x78, 0x32, 0x00, 0x30, 0xC9});
    ASSERT_TRUE(m.Keys("2002 BP"));
    EXPECT_EQ(m.Digits(), "2.002.  04");
    ASSERT_TRUE(m.Keys("2000 RN"));
    // The stop comes before INC B at 2002 runs, so B is still 22 and 3000 still 0. The display
    // shows the program's own byte 04, not the planted RST.
    EXPECT_EQ(m.Digits(), "2.002.br04");
    EXPECT_EQ(m.memory[0x2002], 0x04); // the breakpoint's RST 38h is gone again
    EXPECT_EQ(m.memory[0x3000], 0x00);
    ASSERT_TRUE(m.Keys("RG 1"));
    EXPECT_EQ(m.Digits(), "2200  bC");
    ASSERT_TRUE(m.Keys("A"));
    EXPECT_EQ(m.Digits(), "2002  PC");
    // EN leaves the registers for address 2002, and EX goes on from there with the saved ones. It
    // has to run INC B although the breakpoint is set on it: B becomes 23, which is stored at
    // 3000.
    ASSERT_TRUE(m.Keys("EN EX"));
    EXPECT_EQ(m.memory[0x3000], 0x23);
    EXPECT_EQ(m.Digits(), "2.002.  04");
    // The breakpoint stays set for the next run until BP at its address clears it.
    m.memory[0x3000] = 0;
    ASSERT_TRUE(m.Keys("2000 RN"));
    EXPECT_EQ(m.Digits(), "2.002.br04");
    ASSERT_TRUE(m.Keys("2002 BP 2000 RN"));
    EXPECT_EQ(m.memory[0x3000], 0x23);
    EXPECT_EQ(m.Digits(), "2000.  06");
}

TEST_F(KeypadMonitor, ExWithASavedStackOutsideRamUsesAFreshOne)
{
    Load(0x2000, {0xED, 0x73, 0x00, 0x30, 0xC9}); // ld (3000h),sp; ret
    m.SP = 0x0000;                                // as saved at reset: pushes would go to ROM
    m.Reset();
    ASSERT_TRUE(m.RunUntilIdle());
    ASSERT_TRUE(m.Keys("2000 EX"));
    // The fresh stack starts at 9C00 and the return address takes two bytes, so the program finds
    // SP at 9BFE, stored low byte first.
    EXPECT_EQ(m.memory[0x3000] | m.memory[0x3001] << 8, 0x9BFE);
    EXPECT_EQ(m.Digits(), "2000.  Ed");
}

TEST_F(KeypadMonitor, ResetWhileABreakpointIsPlantedRestoresTheProgram)
{
    Load(0x2000, {0x18, 0xFE, 0x00, 0x00, 0x00, 0x3C}); // jr $, never reaching 2005
    ASSERT_TRUE(m.Keys("2005 BP 2000"));
    // The program loops for ever, so Keys would run to its limit and fail. The key is only queued,
    // and a fixed number of steps lets the monitor take it, plant the breakpoint and enter the
    // loop.
    m.QueueKey(key::RN);
    ASSERT_TRUE(m.RunSteps(10'000));
    EXPECT_EQ(m.memory[0x2005], 0xFF);
    m.ResetCommand(); // what the RS key asks of the emulator, whatever the program does
    ASSERT_TRUE(m.RunUntilIdle());
    EXPECT_EQ(m.memory[0x2005], 0x3C);
    EXPECT_EQ(m.Digits(), "-Uek 80-");
}

TEST_F(KeypadMonitor, RstInAProgramStopsItLikeABreakpoint)
{
    Load(0x2000, {0x3E, 0x01, 0xFF}); // ld a,1; rst 38h
    ASSERT_TRUE(m.Keys("2000 RN"));
    // RST 38h at 2002 pushes 2003, and with no breakpoint planted that address is shown as it is.
    // A planted one shows the address of the replaced instruction instead.
    EXPECT_EQ(m.Digits(), "2003.br00");
    ASSERT_TRUE(m.Keys("RG"));
    EXPECT_EQ(m.Digits().substr(0, 2), "01");
}

TEST_F(KeypadMonitor, BadRequestsShowAnError)
{
    const struct
    {
        const char* name;
        const char* keys;
        const char* digits;
    } cases[] = {
        {"breakpoint in ROM", "0100 BP", "0100.Er"},
        {"breakpoint in the monitor's RAM", "9C00 BP", "9C00.Er"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m.Keys(c.keys));
        // The last two digits show the byte at the address, which depends on the ROM or the
        // monitor's RAM, so the comparison ends after Er.
        EXPECT_EQ(m.Digits().substr(0, 7), c.digits);
    }
}

TEST_F(KeypadMonitor, TerminalKeyWithoutTerminalRomShowsAnError)
{
    // A003 holds the first letter of the VT80 signature, three bytes into the ROM at A000, so
    // changing this one byte is enough.
    m.memory[0xA003] = 0x00; // no signature: someone else's ROM, or none
    ASSERT_TRUE(m.Keys("TR"));
    EXPECT_EQ(m.Digits(), "1000.Er00");
    ASSERT_TRUE(m.Send("x"));
    EXPECT_EQ(m.Digits(), "1000.Er00");
    EXPECT_EQ(m.InputTaken(), m.input.size()); // taken and dropped
}

TEST_F(KeypadMonitor, TerminalWithoutConnectionLeavesOnAnyKey)
{
    // The line is detached at the next step, before TR is handled.
    m.connected = false;
    ASSERT_TRUE(m.Keys("2000 TR"));
    // Seven segments cannot form an m, so r and n stand for it.
    EXPECT_EQ(m.Digits(), "tErnInAL");
    EXPECT_EQ(m.readsWithoutByte, 0);
    // The key only brings the keypad back; it is not acted on.
    ASSERT_TRUE(m.Keys("+"));
    EXPECT_EQ(m.Digits(), "2000.  00");
    EXPECT_TRUE(m.sent.empty());
}

TEST_F(KeypadMonitor, ResetKeyRestartsWithTheGreetingAndKeepsTheAddress)
{
    ASSERT_TRUE(m.Keys("2000 RS"));
    EXPECT_EQ(m.resets, 1);
    EXPECT_EQ(m.Digits(), "-Uek 80-");
    // The greeting hides the address, so it takes a plus to show that 2000 was kept: from the
    // start address it would give 1001.
    ASSERT_TRUE(m.Keys("+"));
    EXPECT_EQ(m.Digits(), "2001.  00");
}

} // namespace
