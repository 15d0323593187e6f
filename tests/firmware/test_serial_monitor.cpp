// The serial monitor of the terminal ROMs: prompt, help, dump, change, fill, HEX loading, go and registers.
#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "tests/firmware/firmware_machine.h"

using namespace firmware_test;

namespace
{

// Counts matches that do not overlap, as the search resumes behind each one. The part must not be
// empty, or the search would stay in one place and never end.
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Starts each test with the monitor already awake at its prompt and its greeting discarded, so a
// reply holds only what the test itself caused. The checks after each test cover the whole run,
// including the start.
class SerialMonitor : public ::testing::Test
{
protected:
    CFirmwareMachine m;

    void SetUp() override
    {
        ASSERT_TRUE(m.LoadImages());
        m.Reset();
        ASSERT_TRUE(m.RunUntilIdle());
        // The monitor stays silent until a byte arrives, so this line end wakes it. Taking the
        // sent text afterwards keeps banner and prompt out of the first reply.
        ASSERT_TRUE(m.Send("\r\n"));
        m.TakeSent();
    }
    void TearDown() override
    {
        EXPECT_FALSE(m.invalidOpcode);
        EXPECT_EQ(m.sendsWithoutPoll, 0);
        EXPECT_EQ(m.readsWithoutByte, 0);
    }

    // Sends one command line and returns everything the monitor answered, echo included.
    std::string Command(const std::string& line)
    {
        // EXPECT is needed here because ASSERT returns without a value and works only in void
        // functions. A failed send is reported, and the test goes on with whatever was answered.
        EXPECT_TRUE(m.Send(line + "\r"));
        const std::string reply = m.TakeSent();
        for (char c : reply)
            EXPECT_EQ(static_cast<unsigned char>(c) & 0x80, 0) << "not 7-bit ASCII";
        return reply;
    }

    // Writes straight into the machine's memory, past the monitor and its check for writable
    // addresses. The address is 16 bits wide and wraps from FFFF to 0000.
    void Load(uint16_t address, const std::vector<uint8_t>& bytes)
    {
        for (uint8_t b : bytes)
            m.memory[address++] = b;
    }
};

TEST_F(SerialMonitor, AReceivedByteWakesItWithBannerAndOnePrompt)
{
    // The fixture's own machine was woken in SetUp, so the first contact can only be seen on a
    // second one.
    CFirmwareMachine fresh;
    ASSERT_TRUE(fresh.LoadImages());
    fresh.Reset();
    ASSERT_TRUE(fresh.RunUntilIdle());
    EXPECT_TRUE(fresh.sent.empty());
    ASSERT_TRUE(fresh.Send("\r\n")); // the LF of the waking CR LF brings no second prompt
    EXPECT_EQ(fresh.sent, "\r\nVek Z80 Trainer, serieller Monitor\r\n? zeigt die Hilfe.\r\n> ");
    EXPECT_EQ(fresh.Digits(), "tErnInAL");
    EXPECT_EQ(fresh.sendsWithoutPoll, 0);
}

TEST_F(SerialMonitor, HelpNamesEveryCommand)
{
    for (const char* command : {"?", "H", "h"})
    {
        SCOPED_TRACE(command);
        const std::string reply = Command(command);
        for (const char* line : {"  D [adr [anz]]", "  M adr [byte...]", "  F anf ende byte", "  G [adr]",
                                 "  B [adr]", "  R ", "  L ", "  X ", "  ? oder H "})
            EXPECT_NE(reply.find(line), std::string::npos) << line;
        EXPECT_EQ(reply.substr(reply.size() - 4), "\r\n> ");
    }
}

TEST_F(SerialMonitor, DumpShowsHexAndTextAndContinues)
{
    Load(0x1000, {'H', 'e', 'l', 'l', 'o', '!', 0x01, 0x7F});
    // The count is hexadecimal: 14h is 20 bytes, 16 in the first row and 4 in the second. The
    // short row is padded so that its text stays in the same column, and 01 and 7F appear as dots.
    EXPECT_EQ(Command("D 1000 14"),
              "D 1000 14\r\n"
              "1000  48 65 6C 6C 6F 21 01 7F 00 00 00 00 00 00 00 00  Hello!..........\r\n"
              "1010  00 00 00 00                                      ....\r\n"
              "> ");
    // Without arguments the dump goes on where it stopped, for 80h bytes.
    const std::string more = Command("D");
    // The echoed D is at position 0, so the line break before the first row has to be at 1. The
    // first dump covered 1000 to 1013, hence 1014.
    EXPECT_EQ(more.find("\r\n1014  "), 1u);
    // 80h bytes make 8 rows of 16 counted from 1014, and the line end after the echo is the ninth.
    // Rows aligned to multiples of 16 would give one more.
    EXPECT_EQ(Count(more, "\r\n"), 9u);
    // Addresses wrap at FFFF.
    const std::string wrap = Command("d fff8,11");
    EXPECT_NE(wrap.find("\r\nFFF8  "), std::string::npos);
    // 11h is 17 bytes: 16 of them from FFF8 to 0007, and the last one in a row of its own at 0008.
    EXPECT_NE(wrap.find("\r\n0008  "), std::string::npos);
}

TEST_F(SerialMonitor, LongDumpStopsOnAReceivedKey)
{
    // The command is put into the input directly and the machine runs a limited number of steps,
    // so the dump is still under way when the space arrives.
    m.input += "D 1000 FFFF\r";
    ASSERT_TRUE(m.RunSteps(200'000));
    ASSERT_TRUE(m.Send(" "));
    const std::string reply = m.TakeSent();
    // The full dump of FFFFh bytes would take 4096 rows, so fewer than 4000 line ends prove that
    // it was cut short.
    EXPECT_LT(Count(reply, "\r\n"), 4000u);
    EXPECT_EQ(reply.substr(reply.size() - 2), "> ");
}

TEST_F(SerialMonitor, CommandsChangeMemoryOrReportWhyNot)
{
    struct Case
    {
        const char* name;
        const char* line;
        const char* reply; // after the echoed line; "" for none
        // Bytes expected after the command, as address and value. An EE shows that the command
        // left that place alone.
        std::vector<std::pair<uint16_t, uint8_t>> memory;
    };
    const char* notWritable = "Nicht beschreibbar: Programme nutzen RAM 1000-9BFF\r\n";
    // The editing cases work on the line before it is parsed: "1", backspace, "77" stores 77, and
    // deleting the G from "1G" leaves 1, stored as 01. In the block case 9BFF is writable but 9C00
    // is not, so neither byte may be written.
    const Case cases[] = {
        {"store bytes",
         "M 2000 11 22 33",
         "",
         {{0x2000, 0x11}, {0x2001, 0x22}, {0x2002, 0x33}, {0x2003, 0xEE}}},
        {"lower case and commas", "m 2000 ab,cd", "", {{0x2000, 0xAB}, {0x2001, 0xCD}}},
        {"backspace", "M 2000 1\b77", "", {{0x2000, 0x77}}},
        {"delete", "M 2000 1G\x7F", "", {{0x2000, 0x01}}},
        {"ROM", "M 0100 11", notWritable, {}},
        {"a block is checked before it is written", "M 9BFF 11 22", notWritable, {{0x9BFF, 0xEE}}},
        {"value above FF", "M 2000 123", "Syntaxfehler\r\n", {{0x2000, 0xEE}}},
        {"five hex digits", "D 12345", "Syntaxfehler\r\n", {}},
        {"no address", "M", "Syntaxfehler\r\n", {}},
        {"junk after a number", "M 2000 1G", "Syntaxfehler\r\n", {{0x2000, 0xEE}}},
        {"fill", "F 2010 201F AA", "", {{0x200F, 0xEE}, {0x2010, 0xAA}, {0x201F, 0xAA}, {0x2020, 0xEE}}},
        {"fill one byte", "F 2000 2000 5", "", {{0x2000, 0x05}, {0x2001, 0xEE}}},
        {"fill backwards", "F 2010 200F AA", "Das Ende liegt vor dem Anfang\r\n", {{0x2010, 0xEE}}},
        {"fill into the monitor's RAM", "F 9B00 9C00 1", notWritable, {{0x9B00, 0xEE}}},
        {"fill without a byte", "F 2000 2001", "Syntaxfehler\r\n", {}},
        {"extra argument", "F 2000 2001 1 2", "Syntaxfehler\r\n", {{0x2000, 0xEE}}},
        {"unknown command", "Q", "Unbekannter Befehl, ? zeigt die Hilfe\r\n", {}},
        {"breakpoint in ROM", "B 0100", notWritable, {}},
        {"continue without a stopped program",
         "G",
         "Kein angehaltenes Programm zum Fortsetzen: Adresse angeben\r\n",
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The pattern is renewed for each case, otherwise bytes stored by an earlier one could
        // pass for this one's result.
        for (unsigned a = 0x2000; a < 0x2030; ++a)
            m.memory[a] = 0xEE;
        m.memory[0x9B00] = m.memory[0x9BFF] = 0xEE;
        const uint8_t romByte = m.memory[0x0100];
        const std::string reply = Command(c.line);
        // The echo of a line with corrections differs from the line sent, so the comparison starts
        // behind the first line end.
        const size_t echoEnd = reply.find("\r\n");
        ASSERT_NE(echoEnd, std::string::npos);
        EXPECT_EQ(reply.substr(echoEnd + 2), std::string(c.reply) + "> ");
        for (const auto& [address, value] : c.memory)
            EXPECT_EQ(m.memory[address], value) << std::hex << address;
        EXPECT_EQ(m.memory[0x0100], romByte);
    }
}

TEST_F(SerialMonitor, LineEditingCancelsAndLimitsTheLine)
{
    m.memory[0x2000] = 0xEE;
    ASSERT_TRUE(m.Send("M 2000 11\x1b")); // ESC drops the line
    EXPECT_EQ(m.TakeSent(), "M 2000 11\r\n> ");
    EXPECT_EQ(m.memory[0x2000], 0xEE);
    EXPECT_EQ(Command("\b\b"), "\r\n> "); // nothing to erase
    // 71 characters are sent and 63 fit, which leaves 8 bells. The R is among those dropped, so
    // the line is blank and no registers are shown.
    const std::string reply = Command(std::string(70, ' ') + "R");
    EXPECT_EQ(Count(reply, "\a"), 8u); // 63 characters fit; the rest rings the bell
    EXPECT_EQ(reply.find("AF="), std::string::npos);
}

TEST_F(SerialMonitor, LineEndsOfEveryKindEndOneLine)
{
    // The length is given for the last entry because a NUL would otherwise end the string after
    // the CR.
    const std::string ends[] = {"\r", "\n", "\r\n", std::string("\r\0", 2)};
    for (const std::string& end : ends)
    {
        SCOPED_TRACE(testing::PrintToString(end));
        ASSERT_TRUE(m.Send("M 2000 5A" + end));
        // This follows at once, so an LF or NUL left over from the first line end would show as a
        // third prompt or spoil this command.
        ASSERT_TRUE(m.Send("M 2001 A5\n"));
        EXPECT_EQ(m.memory[0x2000], 0x5A);
        EXPECT_EQ(m.memory[0x2001], 0xA5);
        EXPECT_EQ(Count(m.TakeSent(), "> "), 2u);
        // Cleared so that the next kind of line end cannot pass on the values of this one.
        m.memory[0x2000] = m.memory[0x2001] = 0;
    }
}

TEST_F(SerialMonitor, InteractiveChangeStepsThroughMemory)
{
    Load(0x2000, {0x11, 0x22, 0x33});
    // The reply stops behind the shown byte with no prompt: the next line is taken as input for
    // this address. A value is stored and moves on, an empty line moves on without storing, "-"
    // goes back one address and "." ends.
    EXPECT_EQ(Command("M 2000"), "M 2000\r\n2000  11  ");
    EXPECT_EQ(Command("AA"), "AA\r\n2001  22  ");
    EXPECT_EQ(Command(""), "\r\n2002  33  ");
    EXPECT_EQ(Command("-"), "-\r\n2001  22  ");
    EXPECT_EQ(Command("bb"), "bb\r\n2002  33  ");
    EXPECT_EQ(Command("."), ".\r\n> ");
    EXPECT_EQ(m.memory[0x2000], 0xAA);
    EXPECT_EQ(m.memory[0x2001], 0xBB);
    EXPECT_EQ(m.memory[0x2002], 0x33);
    // An error ends the session without writing.
    Command("M 0FFF");
    // 0FFF lies just below the writable RAM. After the error the prompt is back, so the session is
    // over.
    EXPECT_EQ(Command("12"), "12\r\nNicht beschreibbar: Programme nutzen RAM 1000-9BFF\r\n> ");
}

TEST_F(SerialMonitor, LoadsIntelHexAndRunsIt)
{
    // 3000: ld a,42h; out (0Ch),a; ld (3100h),a; ld bc,0BEEFh; ret
    const std::vector<uint8_t> program = {0x3E, 0x42, 0xD3, 0x0C, 0x32, 0x00, 0x31, 0x01, 0xEF, 0xBE, 0xC9};
    // The program is split into records of 4 and 7 bytes, with a blank line between them that must
    // not count as an error.
    std::string file = MakeHexRecord(0x3000, 0, {program.begin(), program.begin() + 4}) + "\r\n\r\n";
    std::string second = MakeHexRecord(0x3004, 0, {program.begin() + 4, program.end()});
    for (char& c : second)
        c = static_cast<char>(std::tolower(c));
    file += second + "\n";                                    // lower case, LF only
    file += MakeHexRecord(0x0000, 3, {0, 0, 0x30, 0}) + "\n"; // start address: ignored
    file += MakeHexRecord(0, 1, {}) + "\r\n";
    EXPECT_EQ(Command("L"), "L\r\nIntel-HEX-Datei jetzt senden (ESC bricht ab)\r\n");
    ASSERT_TRUE(m.Send(file));
    // Only the data bytes count, 4 + 7 = 11; the start address and end records add nothing.
    EXPECT_EQ(m.TakeSent(), "Geladen: 11 Bytes; Fehler: 0\r\n> ");
    for (size_t i = 0; i < program.size(); ++i)
        EXPECT_EQ(m.memory[0x3000 + i], program[i]);

    EXPECT_EQ(Command("G 3000"), "G 3000\r\n\r\nProgramm beendet\r\n> ");
    EXPECT_EQ(m.Leds(), 0x42);
    EXPECT_EQ(m.memory[0x3100], 0x42);
    const std::string registers = Command("R");
    EXPECT_NE(registers.find("AF=42"), std::string::npos);
    // The registers shown are those the program left when it returned. SP is 9C00, just above the
    // last writable byte, because its RET has taken the return address off the stack.
    EXPECT_NE(registers.find(" BC=BEEF "), std::string::npos);
    EXPECT_NE(registers.find(" SP=9C00 "), std::string::npos);
}

TEST_F(SerialMonitor, LoadReportsBadLinesAndKeepsTheGoodOnes)
{
    std::string badSum = MakeHexRecord(0x3010, 0, {1, 2, 3, 4});
    // Replaces the last checksum digit with a different one that is still valid hex, so the line
    // fails on its sum and not on its form.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    const std::string file = MakeHexRecord(0x3000, 0, {0xA1, 0xA2}) + "\r\n" + // line 1: good
                             badSum + "\r\n" +                                 // line 2
                             ":0430200001\r\n" +                               // line 3: cut short
                             "hello\r\n" +                                     // line 4
                             MakeHexRecord(0x0100, 0, {9}) + "\r\n" +          // line 5: ROM
                             MakeHexRecord(0x9BFF, 0, {9, 9}) + "\r\n" +       // line 6: reaches 9C00
                             MakeHexRecord(0x3030, 0, {0xB1}) + "  \r\n" +     // line 7: good
                             MakeHexRecord(0, 1, {});
    Command("L");
    ASSERT_TRUE(m.Send(file));
    EXPECT_EQ(m.TakeSent(), "Zeile 2: Pruefsumme falsch\r\n"
                            "Zeile 3: fehlerhafter Datensatz\r\n"
                            "Zeile 4: kein Intel-HEX-Datensatz\r\n"
                            "Zeile 5: Adresse nicht beschreibbar\r\n"
                            "Zeile 6: Adresse nicht beschreibbar\r\n"
                            "Geladen: 3 Bytes; Fehler: 5\r\n> ");
    EXPECT_EQ(m.memory[0x3000], 0xA1);
    EXPECT_EQ(m.memory[0x3001], 0xA2);
    EXPECT_EQ(m.memory[0x3010], 0x00);
    EXPECT_EQ(m.memory[0x3020], 0x00);
    // 9BFF itself could be written, but the record's second byte would fall on 9C00, so the whole
    // record is refused. The good lines add 2 + 1 = 3 bytes.
    EXPECT_EQ(m.memory[0x9BFF], 0x00);
    EXPECT_EQ(m.memory[0x3030], 0xB1);
}

TEST_F(SerialMonitor, LoadWithoutEndRecordEndsWithEsc)
{
    Command("L");
    ASSERT_TRUE(m.Send(MakeHexRecord(0x3000, 0, {7}) + "\r\n:02300"));
    // Neither the good record nor the unfinished one brings any output; the report waits for ESC,
    // which also ends the open second line as a faulty one.
    EXPECT_EQ(m.TakeSent(), "");
    ASSERT_TRUE(m.Send("\x1b"));
    EXPECT_EQ(m.TakeSent(),
              "Zeile 2: fehlerhafter Datensatz\r\nLaden abgebrochen\r\nGeladen: 1 Bytes; Fehler: 1\r\n> ");
    EXPECT_EQ(m.memory[0x3000], 7);
    EXPECT_EQ(Command("R").substr(0, 6), "R\r\nAF=");
}

TEST_F(SerialMonitor, BreakpointStopsAProgramAndGContinuesIt)
{
    // 3000: ld b,22h   3002: inc b   3003: ld a,b   3004: ld (3100h),a   3007: ret
    Load(0x3000, {0x06, 0x22, 0x04, 0x78, 0x32, 0x00, 0x31, 0xC9});
    EXPECT_EQ(Command("B 3002"), "B 3002\r\nHaltepunkt bei 3002\r\n> ");
    const std::string stop = Command("G 3000");
    // The program stops before the instruction at the breakpoint runs, so B still holds 22 and not
    // 23.
    EXPECT_NE(stop.find("\r\nAngehalten bei 3002\r\nAF="), std::string::npos);
    EXPECT_NE(stop.find(" BC=22"), std::string::npos);
    EXPECT_NE(stop.find(" PC=3002"), std::string::npos);
    // While the program is stopped, memory shows its own INC B opcode at the breakpoint.
    EXPECT_EQ(m.memory[0x3002], 0x04);
    // Going on must run the instruction at 3002 although the breakpoint is still set there, and
    // exactly once: 22h + 1 gives the 23h checked next.
    EXPECT_EQ(Command("G"), "G\r\n\r\nProgramm beendet\r\n> ");
    EXPECT_EQ(m.memory[0x3100], 0x23);
    EXPECT_EQ(Command("B"), "B\r\nHaltepunkt geloescht\r\n> ");
}

TEST_F(SerialMonitor, IgnoresTelnetCommands)
{
    // IAC WILL ECHO, IAC SB TERMINAL-TYPE ... IAC SE, IAC NOP, then a command.
    using namespace std::string_literals;
    // The s suffix keeps the NUL inside the string, where a plain literal would end. Since the
    // reply starts with R, none of the Telnet bytes were echoed or taken into the line.
    const std::string reply = Command("\xff\xfb\x01\xff\xfa\x18\x00"s + "xterm\xff\xf0\xff\xf1R");
    EXPECT_EQ(reply.substr(0, 6), "R\r\nAF=");
}

TEST_F(SerialMonitor, KeypadTakesOverOnXOrAnyKey)
{
    Command("X");
    EXPECT_EQ(m.Digits(), "1000.  00");
    ASSERT_TRUE(m.Send("\r"));
    EXPECT_EQ(m.Digits(), "tErnInAL");
    // The first key only takes the display back: the address stays at 1000 instead of moving on to
    // 1001.
    ASSERT_TRUE(m.Keys("+"));
    EXPECT_EQ(m.Digits(), "1000.  00");
    // A program started from the keypad returns to the keypad, not to the terminal.
    Load(0x2000, {0xC9});
    ASSERT_TRUE(m.Keys("2000 RN"));
    // The program is a single RET, so the display comes back at its start address with its own
    // byte C9.
    EXPECT_EQ(m.Digits(), "2000.  C9");
}

} // namespace
