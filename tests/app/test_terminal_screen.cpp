// The terminal's screen: what byte sequences make of the grid, the scrollback, selection text and keys.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/terminal_screen.h"

namespace
{

// Feeds byte strings to a CTerminalScreen and compares what it then reports: grid text, cursor,
// scrollback, selected text and the bytes for keys. Every test builds its own screen, so no state
// passes between them. Line numbers run through scrollback and grid alike: 0 is the top grid row,
// -1 the line that scrolled off last. Lines() gathers an inclusive range of them, so one
// comparison covers a whole grid.
std::vector<std::string> Lines(const CTerminalScreen& screen, int from, int to)
{
    std::vector<std::string> lines;
    for (int line = from; line <= to; ++line)
        lines.push_back(screen.LineText(line));
    return lines;
}

TEST(TerminalScreen, ByteSequencesGiveTheScreenTheyDescribe)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines; // rows 0 to 2
        // Counted from 0, while the escape sequence counts from 1: ESC[3;5H and then x writes at
        // row 2, column 4 and leaves the cursor at column 5.
        int cursorRow;
        int cursorColumn;
    };
    // Some literals are split because a \x escape takes in every hex digit after it: "\x9f"
    // directly followed by e would read as one escape. In the erase case the cursor goes 3, 2, 3
    // (the blank overwrites c), 2, 1.
    const Case cases[] = {
        {"plain text", "> ", {">", "", ""}, 0, 2},
        {"CR LF", "ab\r\ncd", {"ab", "cd", ""}, 1, 2},
        {"LF keeps the column", "ab\ncd", {"ab", "  cd", ""}, 1, 4},
        {"CR returns to the start", "abc\rX", {"Xbc", "", ""}, 0, 1},
        {"BS moves back, and a typed erase rubs out", "abc\b \b\b", {"ab", "", ""}, 0, 1},
        {"BS stops at the left edge", "\b\bx", {"x", "", ""}, 0, 1},
        {"tab goes to the next multiple of 8", "a\tb\tc", {"a       b       c", "", ""}, 0, 17},
        {"BEL prints nothing", "a\ab", {"ab", "", ""}, 0, 2},
        {"clear screen and home", "old\r\nlines\x1b[2J\x1b[Hnew", {"new", "", ""}, 0, 3},
        {"erase to the end of the line", "abcdef\r\x1b[3C\x1b[K", {"abc", "", ""}, 0, 3},
        {"cursor position", "\x1b[3;5Hx", {"", "", "    x"}, 2, 5},
        {"a long line wraps at 80", std::string(85, 'x'), {std::string(80, 'x'), "xxxxx", ""}, 1, 5},
        {"UTF-8",
         "Gr\xc3\xbc\xc3\x9f"
         "e",
         {"Grüße", "", ""},
         0,
         5},
        {"a byte that is no UTF-8",
         "a\xff"
         "b",
         {"a\xef\xbf\xbd"
          "b",
          "", ""},
         0,
         3},
        {"reverse video keeps the text", "\x1b[7mX\x1b[0mY", {"XY", "", ""}, 0, 2},
        {"an unknown sequence is swallowed", "a\x1b[99zb", {"ab", "", ""}, 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTerminalScreen screen(3);
        screen.Feed(c.bytes);
        EXPECT_EQ(Lines(screen, 0, 2), c.lines);
        EXPECT_EQ(screen.CursorRow(), c.cursorRow);
        EXPECT_EQ(screen.CursorColumn(), c.cursorColumn);
        // Holds because no case moves past the third row.
        EXPECT_EQ(screen.ScrollbackSize(), 0);
    }
}

TEST(TerminalScreen, BellReverseAndFeedReportWhatChanged)
{
    CTerminalScreen screen(2);
    // A bell changes nothing to draw, so Feed returns false; only the count tells of it.
    EXPECT_FALSE(screen.Feed("\a"));
    EXPECT_EQ(screen.BellCount(), 1);
    EXPECT_TRUE(screen.Feed("\x1b[7mR"));
    EXPECT_TRUE(screen.CellAt(0, 0).bReverse);
    EXPECT_FALSE(screen.CellAt(0, 1).bReverse);
    // Hiding the cursor counts as a change although no cell differs.
    EXPECT_TRUE(screen.Feed("\x1b[?25l"));
    EXPECT_FALSE(screen.IsCursorVisible());
}

TEST(TerminalScreen, LinesScrolledOffTheTopAreKeptUpToTheLimit)
{
    CTerminalScreen screen(4);
    for (int i = 0; i < 10; ++i)
        screen.Feed("line " + std::to_string(i) + "\r\n");
    // Lines 0 to 6 went up; 7 to 9 and the empty cursor line are on the grid.
    ASSERT_EQ(screen.ScrollbackSize(), 7);
    EXPECT_EQ(screen.LineText(-7), "line 0");
    EXPECT_EQ(screen.LineText(-1), "line 6");
    EXPECT_EQ(Lines(screen, 0, 3), (std::vector<std::string>{"line 7", "line 8", "line 9", ""}));
    // Outside every line: blanks.
    EXPECT_EQ(screen.LineText(-8), "");
    EXPECT_EQ(screen.LineText(4), "");
    // Columns end at COLUMNS - 1, so this is the first one past the edge.
    EXPECT_EQ(screen.CellAt(0, CTerminalScreen::COLUMNS).ch, U' ');

    for (int i = 10; i < CTerminalScreen::SCROLLBACK_LINES + 500; ++i)
        screen.Feed("line " + std::to_string(i) + "\r\n");
    EXPECT_EQ(screen.ScrollbackSize(), CTerminalScreen::SCROLLBACK_LINES);
    // The last line fed is SCROLLBACK_LINES + 499; the grid holds that one, the two before it and
    // the empty cursor line, which leaves + 496 as the newest above.
    EXPECT_EQ(screen.LineText(-1), "line " + std::to_string(CTerminalScreen::SCROLLBACK_LINES + 496));
}

TEST(TerminalScreen, AShrunkGridPushesLinesUpAndGrowingBringsThemBack)
{
    CTerminalScreen screen(5);
    // No line end after e, so the cursor stays on row 4 and nothing scrolls yet.
    screen.Feed("a\r\nb\r\nc\r\nd\r\ne");
    screen.SetRows(2);
    EXPECT_EQ(screen.Rows(), 2);
    EXPECT_EQ(Lines(screen, 0, 1), (std::vector<std::string>{"d", "e"}));
    EXPECT_EQ(screen.ScrollbackSize(), 3);
    // The cursor moves with its line: three lines went up, so row 4 became row 1.
    EXPECT_EQ(screen.CursorRow(), 1);
    screen.SetRows(5);
    EXPECT_EQ(Lines(screen, 0, 4), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(screen.ScrollbackSize(), 0);
    screen.SetRows(0);
    EXPECT_EQ(screen.Rows(), 1) << "at least one row";
}

TEST(TerminalScreen, SelectedTextReadsInOrderWithLineEndsAndWithoutTrailingBlanks)
{
    CTerminalScreen screen(3);
    screen.Feed("first line\r\nsecond\r\nthird");
    // Both ends are inclusive: column 6 of row 0 is the l of "line", column 2 of row 1 the c of
    // "second".
    EXPECT_EQ(screen.Text(0, 6, 1, 2), "line\nsec");
    EXPECT_EQ(screen.Text(1, 2, 0, 6), "line\nsec") << "a selection dragged backwards";
    EXPECT_EQ(screen.Text(0, 0, 2, 79), "first line\nsecond\nthird");
    EXPECT_EQ(screen.Text(2, 1, 2, 2), "hi");
}

TEST(TerminalScreen, KeysAreEncodedAsAVt100KeyboardSendsThem)
{
    using Key = CTerminalScreen::Key;
    CTerminalScreen screen(2);
    EXPECT_EQ(screen.EncodeKey(Key::Enter, 0), "\r");
    EXPECT_EQ(screen.EncodeKey(Key::Backspace, 0), "\x7f");
    EXPECT_EQ(screen.EncodeKey(Key::Escape, 0), "\x1b");
    EXPECT_EQ(screen.EncodeKey(Key::Tab, 0), "\t");
    EXPECT_EQ(screen.EncodeKey(Key::Up, 0), "\x1b[A");
    EXPECT_EQ(screen.EncodeChar(U'd', 0), "d");
    // Ctrl keeps the low five bits of the letter: 0x63 becomes 0x03.
    EXPECT_EQ(screen.EncodeChar(U'c', CTerminalScreen::MOD_CTRL), "\x03");
    EXPECT_EQ(screen.EncodeChar(U'ä', 0), "\xc3\xa4");
}

} // namespace
