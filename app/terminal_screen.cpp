// The screen of the terminal inside the window: a character grid with cursor and scrollback, kept by libvterm.
#include "app/terminal_screen.h"

#include <algorithm>
#include <vterm.h>

namespace
{

// The thresholds pick the shortest form, one to four bytes, and each following byte carries six
// bits. U+00FC takes two: 0xC0 | 3 = 0xC3, then 0x80 | 0x3C = 0xBC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

VTermModifier ModifierOf(unsigned modifiers)
{
    int mod = VTERM_MOD_NONE;
    if (modifiers & CTerminalScreen::MOD_SHIFT)
        mod |= VTERM_MOD_SHIFT;
    if (modifiers & CTerminalScreen::MOD_ALT)
        mod |= VTERM_MOD_ALT;
    if (modifiers & CTerminalScreen::MOD_CTRL)
        mod |= VTERM_MOD_CTRL;
    return static_cast<VTermModifier>(mod);
}

// Turns an empty cell (first character 0) into a space, so readers need no special case. Only the
// first character is taken; combining marks stored after it are dropped. A default colour sets
// just its flag and leaves nFg or nBg unset, so the flags must be looked at first.
CTerminalScreen::CCell CellOf(const VTermScreen* screen, const VTermScreenCell& cell)
{
    CTerminalScreen::CCell out;
    out.ch = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    out.bBold = cell.attrs.bold;
    out.bUnderline = cell.attrs.underline != 0;
    out.bReverse = cell.attrs.reverse;
    // Takes the colour by value because libvterm converts it in place; the result is packed as
    // 0xRRGGBB.
    auto rgb = [screen](VTermColor color) {
        vterm_screen_convert_color_to_rgb(screen, &color);
        return (std::uint32_t{color.rgb.red} << 16) | (std::uint32_t{color.rgb.green} << 8) | color.rgb.blue;
    };
    out.bDefaultFg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
    out.bDefaultBg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
    if (!out.bDefaultFg)
        out.nFg = rgb(cell.fg);
    if (!out.bDefaultBg)
        out.nBg = rgb(cell.bg);
    return out;
}

} // namespace

// The C callbacks of libvterm, with the screen object as their user pointer.
struct CTerminalCallbacks
{
    static CTerminalScreen& Self(void* user) { return *static_cast<CTerminalScreen*>(user); }

    static int Damage(VTermRect, void* user)
    {
        Self(user).m_bChanged = true;
        return 1;
    }
    // Returning 1 tells libvterm the move is dealt with; on 0 it would report the area as damage
    // instead.
    static int MoveRect(VTermRect, VTermRect, void* user)
    {
        Self(user).m_bChanged = true;
        return 1;
    }
    static int MoveCursor(VTermPos pos, VTermPos, int visible, void* user)
    {
        CTerminalScreen& self = Self(user);
        self.m_nCursorRow = pos.row;
        self.m_nCursorColumn = pos.col;
        (void)visible; // the cursor's visibility comes with its own property
        self.m_bChanged = true;
        return 1;
    }
    static int SetTermProp(VTermProp prop, VTermValue* value, void* user)
    {
        if (prop == VTERM_PROP_CURSORVISIBLE)
        {
            Self(user).m_bCursorVisible = value->boolean != 0;
            Self(user).m_bChanged = true;
        }
        return 1;
    }
    // Does not set m_bChanged, so a bell alone does not make Feed return true.
    static int Bell(void* user)
    {
        ++Self(user).m_nBells;
        return 1;
    }
    // Keeps a line that scrolls off the top. It is stored COLUMNS wide even when the grid is
    // narrower, because CellAt indexes scrollback with any column below COLUMNS. Beyond
    // SCROLLBACK_LINES the oldest line goes.
    static int PushLine(int cols, const VTermScreenCell* cells, void* user)
    {
        CTerminalScreen& self = Self(user);
        std::vector<CTerminalScreen::CCell> line(CTerminalScreen::COLUMNS);
        for (int c = 0; c < std::min(cols, CTerminalScreen::COLUMNS); ++c)
            line[c] = CellOf(self.m_pScreen, cells[c]);
        self.m_scrollback.push_back(std::move(line));
        if (self.m_scrollback.size() > CTerminalScreen::SCROLLBACK_LINES)
            self.m_scrollback.pop_front();
        return 1;
    }
    // Gives the newest scrollback line back to the grid, as when it grows in height; 0 tells
    // libvterm there is none. Only the characters return: attributes and colours are reset to the
    // defaults.
    static int PopLine(int cols, VTermScreenCell* cells, void* user)
    {
        CTerminalScreen& self = Self(user);
        if (self.m_scrollback.empty())
            return 0;
        const std::vector<CTerminalScreen::CCell> line = std::move(self.m_scrollback.back());
        self.m_scrollback.pop_back();
        for (int c = 0; c < cols; ++c)
        {
            VTermScreenCell& cell = cells[c];
            cell = VTermScreenCell{};
            const char32_t ch = c < static_cast<int>(line.size()) ? line[c].ch : U' ';
            cell.chars[0] = ch == U' ' ? 0 : static_cast<uint32_t>(ch);
            cell.width = 1;
            vterm_color_indexed(&cell.fg, 7);
            vterm_color_indexed(&cell.bg, 0);
            // The default flags go on last, since vterm_color_indexed overwrites the type; with
            // them CellOf reports default colours.
            cell.fg.type |= VTERM_COLOR_DEFAULT_FG;
            cell.bg.type |= VTERM_COLOR_DEFAULT_BG;
        }
        return 1;
    }
    // Collects both replies to fed bytes and encoded keys in one buffer, which is why Feed and the
    // Encode methods clear it.
    static void Output(const char* s, size_t len, void* user) { Self(user).m_output.append(s, len); }
};

namespace
{

// The entries are matched by position, and the null one is the resize callback. libvterm keeps the
// pointer to this table, so it must have static storage.
const VTermScreenCallbacks SCREEN_CALLBACKS = {
    CTerminalCallbacks::Damage,      CTerminalCallbacks::MoveRect, CTerminalCallbacks::MoveCursor,
    CTerminalCallbacks::SetTermProp, CTerminalCallbacks::Bell,     nullptr,
    CTerminalCallbacks::PushLine,    CTerminalCallbacks::PopLine,
};

} // namespace

// The callbacks are set before the reset, so what the reset reports already reaches this object.
// Its address is their user pointer, so the object must stay where it is.
CTerminalScreen::CTerminalScreen(int rows) : m_nRows(std::max(rows, 1))
{
    m_pTerm = vterm_new(m_nRows, COLUMNS);
    vterm_set_utf8(m_pTerm, 1);
    vterm_output_set_callback(m_pTerm, CTerminalCallbacks::Output, this);
    m_pScreen = vterm_obtain_screen(m_pTerm);
    vterm_screen_set_callbacks(m_pScreen, &SCREEN_CALLBACKS, this);
    // With merged damage libvterm may hold reports back until a flush, so Feed and SetSize flush
    // after their work.
    vterm_screen_set_damage_merge(m_pScreen, VTERM_DAMAGE_SCROLL);
    vterm_screen_reset(m_pScreen, 1);
}

// Frees the screen too, as it belongs to the terminal.
CTerminalScreen::~CTerminalScreen()
{
    vterm_free(m_pTerm);
}

// The result covers this call only: a change flagged earlier, by SetSize for instance, is cleared
// first. An escape sequence or UTF-8 character may be split between calls, since libvterm keeps
// its parser state.
bool CTerminalScreen::Feed(const char* bytes, std::size_t count)
{
    m_bChanged = false;
    if (count > 0)
    {
        vterm_input_write(m_pTerm, bytes, count);
        vterm_screen_flush_damage(m_pScreen);
    }
    // Answers the state machine gives (device status reports) have no one to go to here.
    m_output.clear();
    return m_bChanged;
}

void CTerminalScreen::SetRows(int rows)
{
    SetSize(rows, m_nColumns);
}

void CTerminalScreen::SetSize(int rows, int columns)
{
    rows = std::max(rows, 1);
    // COLUMNS is the upper limit because scrollback lines are stored at that width.
    columns = std::clamp(columns, 1, COLUMNS);
    if (rows == m_nRows && columns == m_nColumns)
        return;
    m_nRows = rows;
    m_nColumns = columns;
    vterm_set_size(m_pTerm, rows, columns);
    vterm_screen_flush_damage(m_pScreen);
    // A narrower grid may have left the cursor beyond its edge until the next character.
    m_nCursorColumn = std::min(m_nCursorColumn, m_nColumns - 1);
}

// Lines from 0 are the grid and negative ones the scrollback, with -1 the newest. With three lines
// kept, -1 reads index 2 and -3 index 0; -4 gives a default cell.
CTerminalScreen::CCell CTerminalScreen::CellAt(int line, int column) const
{
    if (column < 0 || column >= COLUMNS || line >= m_nRows || line < -ScrollbackSize())
        return {};
    // Applies to the grid alone: scrollback lines keep their full width after the grid has been
    // narrowed.
    if (line >= 0 && column >= m_nColumns)
        return {};
    if (line < 0)
        return m_scrollback[static_cast<std::size_t>(ScrollbackSize() + line)][column];
    VTermScreenCell cell{};
    if (!vterm_screen_get_cell(m_pScreen, VTermPos{line, column}, &cell))
        return {};
    return CellOf(m_pScreen, cell);
}

std::string CTerminalScreen::LineText(int line) const
{
    std::string text;
    int end = COLUMNS;
    while (end > 0 && CellAt(line, end - 1).ch == U' ')
        --end;
    for (int c = 0; c < end; ++c)
        AppendUtf8(text, CellAt(line, c).ch);
    return text;
}

std::string CTerminalScreen::Text(int fromLine, int fromColumn, int toLine, int toColumn) const
{
    if (toLine < fromLine || (toLine == fromLine && toColumn < fromColumn))
    {
        std::swap(fromLine, toLine);
        std::swap(fromColumn, toColumn);
    }
    std::string text;
    for (int line = fromLine; line <= toLine; ++line)
    {
        const int first = line == fromLine ? std::clamp(fromColumn, 0, COLUMNS) : 0;
        const int last = line == toLine ? std::clamp(toColumn + 1, 0, COLUMNS) : COLUMNS;
        std::string part;
        for (int c = first; c < last; ++c)
            AppendUtf8(part, CellAt(line, c).ch);
        // A line that goes on past the selection keeps its blanks; the end of a line does not.
        if (line != toLine || last >= m_nColumns)
            part.erase(part.find_last_not_of(' ') + 1);
        text += part;
        if (line != toLine)
            text += '\n';
    }
    return text;
}

std::string CTerminalScreen::TakeOutput()
{
    std::string out;
    out.swap(m_output);
    return out;
}

// libvterm hands the bytes to the Output callback during the call, so clearing before and taking
// after yields exactly this key's bytes.
std::string CTerminalScreen::EncodeChar(char32_t ch, unsigned modifiers)
{
    m_output.clear();
    vterm_keyboard_unichar(m_pTerm, static_cast<uint32_t>(ch), ModifierOf(modifiers));
    return TakeOutput();
}

std::string CTerminalScreen::EncodeKey(Key key, unsigned modifiers)
{
    // Stays NONE for a value without a case; libvterm then sends nothing and the result is empty.
    VTermKey vkey = VTERM_KEY_NONE;
    switch (key)
    {
    case Key::Enter: vkey = VTERM_KEY_ENTER; break;
    case Key::Tab: vkey = VTERM_KEY_TAB; break;
    case Key::Backspace: vkey = VTERM_KEY_BACKSPACE; break;
    case Key::Escape: vkey = VTERM_KEY_ESCAPE; break;
    case Key::Up: vkey = VTERM_KEY_UP; break;
    case Key::Down: vkey = VTERM_KEY_DOWN; break;
    case Key::Left: vkey = VTERM_KEY_LEFT; break;
    case Key::Right: vkey = VTERM_KEY_RIGHT; break;
    case Key::Insert: vkey = VTERM_KEY_INS; break;
    case Key::Delete: vkey = VTERM_KEY_DEL; break;
    case Key::Home: vkey = VTERM_KEY_HOME; break;
    case Key::End: vkey = VTERM_KEY_END; break;
    case Key::PageUp: vkey = VTERM_KEY_PAGEUP; break;
    case Key::PageDown: vkey = VTERM_KEY_PAGEDOWN; break;
    }
    m_output.clear();
    vterm_keyboard_key(m_pTerm, vkey, ModifierOf(modifiers));
    return TakeOutput();
}
