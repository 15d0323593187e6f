// The screen of the terminal inside the window: a character grid with cursor and scrollback, kept by libvterm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

// The grid is 80 columns wide, or fewer where the owner has no room for them, and as many rows high as the
// owner says; a line longer than the grid wraps. Bytes fed to it go through
// libvterm's VT100/xterm state machine (control characters, escape sequences, UTF-8); lines scrolled off
// the top are kept as scrollback. Lines are numbered from the oldest scrollback line, -ScrollbackSize(),
// through the top row 0 to the bottom row Rows() - 1. Keys are encoded by libvterm as a VT100 keyboard
// sends them. Window thread only.
class CTerminalScreen
{
public:
    // The width the firmware writes for, and the widest grid.
    static constexpr int COLUMNS = 80;
    static constexpr int SCROLLBACK_LINES = 2000;

    // One character cell. Colours are 0xRRGGBB; a default colour is the terminal's own.
    struct CCell
    {
        char32_t ch = U' ';
        bool bBold = false;
        bool bUnderline = false;
        bool bReverse = false;
        bool bDefaultFg = true;
        bool bDefaultBg = true;
        std::uint32_t nFg = 0;
        std::uint32_t nBg = 0;
    };

    // Keys that are no character.
    enum class Key
    {
        Enter,
        Tab,
        Backspace,
        Escape,
        Up,
        Down,
        Left,
        Right,
        Insert,
        Delete,
        Home,
        End,
        PageUp,
        PageDown,
    };
    static constexpr unsigned MOD_SHIFT = 1;
    static constexpr unsigned MOD_ALT = 2;
    static constexpr unsigned MOD_CTRL = 4;

    explicit CTerminalScreen(int rows);
    ~CTerminalScreen();
    CTerminalScreen(const CTerminalScreen&) = delete;
    CTerminalScreen& operator=(const CTerminalScreen&) = delete;

    // Interprets the bytes; returns true when something on the screen changed.
    bool Feed(const char* bytes, std::size_t count);
    bool Feed(const std::string& bytes) { return Feed(bytes.data(), bytes.size()); }
    // Changes the number of rows (at least 1); lines that no longer fit go to the scrollback, and come back
    // from it when the grid grows again.
    void SetRows(int rows);
    // Changes both; the columns go from 1 to COLUMNS. A narrower grid cuts its lines at its new right edge.
    void SetSize(int rows, int columns);
    int Rows() const { return m_nRows; }
    int Columns() const { return m_nColumns; }
    int ScrollbackSize() const { return static_cast<int>(m_scrollback.size()); }

    // A cell of any line, blank outside the grid and the scrollback.
    CCell CellAt(int line, int column) const;
    // A line's text as UTF-8, without trailing blanks.
    std::string LineText(int line) const;
    // The text from one cell to another, inclusive, in reading order; lines end with "\n".
    std::string Text(int fromLine, int fromColumn, int toLine, int toColumn) const;

    int CursorRow() const { return m_nCursorRow; }
    int CursorColumn() const { return m_nCursorColumn; }
    bool IsCursorVisible() const { return m_bCursorVisible; }
    // How often the bell has rung.
    int BellCount() const { return m_nBells; }

    // The bytes a key sends, as a VT100 keyboard sends them.
    std::string EncodeChar(char32_t ch, unsigned modifiers);
    std::string EncodeKey(Key key, unsigned modifiers);

private:
    std::string TakeOutput();

    friend struct CTerminalCallbacks;

    VTerm* m_pTerm = nullptr;
    VTermScreen* m_pScreen = nullptr;
    int m_nRows;
    int m_nColumns = COLUMNS;
    std::deque<std::vector<CCell>> m_scrollback; // oldest first
    int m_nCursorRow = 0;
    int m_nCursorColumn = 0;
    bool m_bCursorVisible = true;
    bool m_bChanged = false;
    int m_nBells = 0;
    std::string m_output;
};
