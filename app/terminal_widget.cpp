// The terminal inside the window: the trainer's serial line shown and typed on above the panel.
#include "app/terminal_widget.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include "machine/trainer_doc.h"
#include "panel/trainer_view.h"

namespace
{

// paintEvent fills the whole widget with this colour first and then skips the fill for runs whose
// background equals it.
const QColor TERMINAL_BACKGROUND(16, 16, 16);
const QColor TERMINAL_TEXT(224, 224, 224);
const QColor SELECTION_BACKGROUND(0, 102, 153);
// The status line in the panel's colours.
const QColor STATUS_BACKGROUND(0, 153, 204);
const QColor STATUS_TEXT(255, 255, 0);

constexpr int WHEEL_LINES = 3;

// Only Shift, Ctrl and Alt survive; the keypad bit is dropped, so a keypad PageUp with Shift still
// compares equal to MOD_SHIFT in keyPressEvent.
unsigned ModifiersOf(const QKeyEvent* event)
{
    unsigned modifiers = 0;
    if (event->modifiers() & Qt::ShiftModifier)
        modifiers |= CTerminalScreen::MOD_SHIFT;
    if (event->modifiers() & Qt::ControlModifier)
        modifiers |= CTerminalScreen::MOD_CTRL;
    if (event->modifiers() & Qt::AltModifier)
        modifiers |= CTerminalScreen::MOD_ALT;
    return modifiers;
}

// On false *key is left unwritten, so the caller may read it only after true. Key_Enter is the
// keypad's key and counts as Return.
bool KeyOf(int qtKey, CTerminalScreen::Key* key)
{
    using Key = CTerminalScreen::Key;
    switch (qtKey)
    {
    case Qt::Key_Return:
    case Qt::Key_Enter: *key = Key::Enter; return true;
    case Qt::Key_Tab: *key = Key::Tab; return true;
    case Qt::Key_Backspace: *key = Key::Backspace; return true;
    case Qt::Key_Escape: *key = Key::Escape; return true;
    case Qt::Key_Up: *key = Key::Up; return true;
    case Qt::Key_Down: *key = Key::Down; return true;
    case Qt::Key_Left: *key = Key::Left; return true;
    case Qt::Key_Right: *key = Key::Right; return true;
    case Qt::Key_Insert: *key = Key::Insert; return true;
    case Qt::Key_Delete: *key = Key::Delete; return true;
    case Qt::Key_Home: *key = Key::Home; return true;
    case Qt::Key_End: *key = Key::End; return true;
    case Qt::Key_PageUp: *key = Key::PageUp; return true;
    case Qt::Key_PageDown: *key = Key::PageDown; return true;
    default: return false;
    }
}

bool IsCopy(const QKeyEvent* event)
{
    // The modifiers must match exactly: with Alt held as well this is no copy.
    return event->key() == Qt::Key_C && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
}

bool IsPaste(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_V && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) ||
           (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ShiftModifier);
}

// Keys that this widget takes even where a command of the window has them: copy, paste, and Ctrl+C, which
// cancels a line. Other Ctrl keys reach the terminal as control characters unless a command uses them.
bool TakesFromShortcuts(const QKeyEvent* event)
{
    return IsCopy(event) || IsPaste(event) ||
           (event->key() == Qt::Key_C && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier);
}

// The smallest pixel size of the font whose character cells are at least this high.
int PixelSizeForCells(QFont font, int cellHeight)
{
    // Counts up from 1 and stops at the first size that is high enough. If none below cellHeight
    // is, the loop runs out and cellHeight itself is the result: for 9 the sizes 1 to 8 are tried,
    // then 9 is returned. The font is a copy, so the caller's keeps its size.
    int pixels = 1;
    for (; pixels < cellHeight; ++pixels)
    {
        font.setPixelSize(pixels);
        if (std::ceil(QFontMetricsF(font).height()) >= cellHeight)
            break;
    }
    return pixels;
}

QColor ColorOf(std::uint32_t rgb)
{
    // For example 0x0080FF gives red 0, green 128, blue 255.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

} // namespace

// The 24 rows only give the screen a valid start; UpdateMetrics sets the real size. The two pixel
// sizes must be known before that call, since it uses them as bounds.
CTerminalWidget::CTerminalWidget(CVekTrainerDoc& document, QWidget* parent)
    : QWidget(parent), m_document(document), m_screen(24)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer erases the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);
    m_font = QFont(QStringLiteral("Liberation Mono"));
    m_font.setStyleHint(QFont::TypeWriter);
    m_font.setFixedPitch(true);
    m_nMinPixelSize = PixelSizeForCells(m_font, MIN_CELL_HEIGHT);
    m_nReadablePixelSize = PixelSizeForCells(m_font, READABLE_CELL_HEIGHT);
    SetFocusKeyName(QString());

    m_document.AttachSerialLine(true);
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(PUMP_INTERVAL_MS);
    connect(m_pTimer, &QTimer::timeout, this, [this] { Pump(); });
    m_pTimer->start();

    if (parent)
    {
        // The parent's resize events now pass through eventFilter, which keeps the widget's width
        // and height in step.
        parent->installEventFilter(this);
        FollowParent();
    }
    // A widget that is not shown yet gets its resize event only when it is shown, so the font and
    // grid are worked out here once without waiting for it.
    UpdateMetrics();
    UpdateStatus();
}

CTerminalWidget::~CTerminalWidget()
{
    m_document.AttachSerialLine(false);
}

// Needs a parent: the constructor checks for one, and eventFilter calls this only for an event of
// the parent. The new geometry leads to a resize event, and that to UpdateMetrics.
void CTerminalWidget::FollowParent()
{
    const QWidget* parent = parentWidget();
    const CRect panel = CVekTrainerView::BottomPanelRect(parent->width(), parent->height());
    setGeometry(0, 0, parent->width(), panel.top);
}

void CTerminalWidget::SetFocusKeyName(const QString& name)
{
    // Stored before UpdateStatus, whose hint for an unfocused terminal names the key. An empty
    // name leaves the key out of both the hint and the tooltip.
    m_strFocusKey = name;
    UpdateStatus();
    if (name.isEmpty())
        setToolTip(
            QStringLiteral("Terminal an der seriellen Schnittstelle: ein Klick gibt ihm die Tastatur."));
    else
        setToolTip(QStringLiteral("Terminal an der seriellen Schnittstelle: ein Klick oder %1 gibt ihm die "
                                  "Tastatur, %1 gibt sie der Frontplatte zurück.")
                       .arg(name));
}

bool CTerminalWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The parent already has its new size when this event arrives. The event is only observed: it
    // goes on to the parent afterwards.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        FollowParent();
    return QWidget::eventFilter(watched, event);
}

// Measures the font at 100 pixels, scales that to the widget, corrects the result against real
// metrics and derives cell, grid and margin from it. Example: at 100 pixels a cell is 60 by 120,
// the widget is 960 by 300 and the readable size is 13. The width allows 20 pixels, the height 10,
// so 13 is taken. If its cells measure 7.8 by 15.6, they are made 16 high, which gives 17 rows and
// the status line.
void CTerminalWidget::UpdateMetrics()
{
    // The largest whole pixel size at which 80 columns fit the width, and FITTED_ROWS rows with the status
    // line the height unless that takes a font below the readable one; never one below the smallest.
    QFont probe = m_font;
    probe.setPixelSize(100);
    const QFontMetricsF hundred(probe);
    // The lower bound of 1 keeps the divisions below from dividing by zero.
    const double advance = std::max(hundred.horizontalAdvance(QLatin1Char('M')), 1.0);
    const double lineHeight = std::max(hundred.height(), 1.0);
    const double byWidth = 100.0 * width() / (CTerminalScreen::COLUMNS * advance);
    const double byHeight = 100.0 * height() / ((FITTED_ROWS + 1) * lineHeight);
    const double wanted = std::min(byWidth, std::max(byHeight, static_cast<double>(m_nReadablePixelSize)));
    // The smallest size is at most MIN_CELL_HEIGHT, so the lower bound of the clamp stays below 96
    // as std::clamp requires.
    int pixels = std::clamp(static_cast<int>(std::floor(wanted)), m_nMinPixelSize, 96);
    m_font.setPixelSize(pixels);
    // Rounding may leave the whole-pixel font a little wider or higher than the figures above.
    const auto fits = [&](const QFontMetricsF& metrics) {
        if (metrics.horizontalAdvance(QLatin1Char('M')) * CTerminalScreen::COLUMNS > width())
            return false;
        // The height counts only above the readable size; at or below it the grid may show fewer
        // than FITTED_ROWS rows. The lambda holds pixels by reference and so sees each step of the
        // loop below.
        return pixels <= m_nReadablePixelSize || std::ceil(metrics.height()) * (FITTED_ROWS + 1) <= height();
    };
    while (pixels > m_nMinPixelSize && !fits(QFontMetricsF(m_font)))
        m_font.setPixelSize(--pixels);
    const QFontMetricsF metrics(m_font);
    m_nCellWidth = metrics.horizontalAdvance(QLatin1Char('M'));
    // At least 1, because the row count here and CellAtPoint divide by it. Rounding up keeps the
    // rows on whole pixels without cutting off the font.
    m_nCellHeight = std::max(1, static_cast<int>(std::ceil(metrics.height())));
    m_nAscent = static_cast<int>(std::ceil(metrics.ascent()));
    // Where 80 columns do not fit at the smallest font the grid gets narrower; one line below the grid is
    // the status line.
    const int columns = std::clamp(static_cast<int>(width() / m_nCellWidth), 1, CTerminalScreen::COLUMNS);
    // One row is taken off for the status line, but the screen needs at least one even when the
    // widget is lower than two cells.
    m_screen.SetSize(std::max(1, height() / m_nCellHeight - 1), columns);
    // Half of the width left over: 960 pixels with 80 cells of 7.8 leave 336, so the grid starts
    // at 168.
    m_nGridLeft = std::max(0, static_cast<int>((width() - columns * m_nCellWidth) / 2));
    // Must follow SetSize: a grid that grows takes lines back from the scrollback, and the old
    // offset could then point beyond its oldest line.
    m_nScrollOffset = std::min(m_nScrollOffset, m_screen.ScrollbackSize());
}

void CTerminalWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateMetrics();
}

// Carries bytes both ways, first from the firmware to the screen, then from m_pending to the
// firmware. It runs on each timer tick and also directly from Type.
void CTerminalWidget::Pump()
{
    std::string received;
    std::uint8_t buffer[4096];
    // Drains the line until it returns 0 and feeds everything in one call, so a burst larger than
    // the buffer still asks for one repaint.
    while (const std::size_t n = m_document.GetSerialLine().TakeTransmitted(buffer, sizeof buffer))
        received.append(reinterpret_cast<const char*>(buffer), n);
    if (!received.empty())
    {
        if (m_screen.Feed(received))
        {
            // What was selected may have moved away under the selection.
            m_bHasSelection = false;
            update();
        }
        // However many bells one batch holds, it beeps at most once.
        if (m_screen.BellCount() > 0 && received.find('\a') != std::string::npos)
            QApplication::beep();
    }
    if (!m_pending.empty())
    {
        if (m_document.SerialLineOwnsPorts())
        {
            // The line may take only part of the bytes. The rest stays at the front for the next
            // tick, which keeps the order: of 5000 bytes with 1000 taken, 4000 remain.
            const std::size_t sent = m_document.GetSerialLine().Send(
                reinterpret_cast<const std::uint8_t*>(m_pending.data()), m_pending.size());
            m_pending.erase(0, sent);
        }
        else if (m_document.IsTerminalConnected())
        {
            // The client has the port now: what waited was meant for the firmware before it came.
            m_pending.clear();
        }
    }
    // Done on every tick because the power and the client's connection are asked for here, not
    // announced to the widget.
    UpdateStatus();
}

// The first condition that holds decides the text, so a connected client hides everything else and
// a refused paste hides the progress of an earlier one. With none of them true, as when the
// focused terminal is at the bottom and the trainer is on, the line is empty.
void CTerminalWidget::UpdateStatus()
{
    QString status;
    if (m_document.IsTerminalConnected())
        status = QString::fromUtf8(CLIENT_OWNS_PORT);
    else if (!m_strMessage.isEmpty())
        status = m_strMessage;
    else if (!m_pending.empty())
        status = QStringLiteral("Sende Eingefügtes: noch %1 Bytes").arg(m_pending.size());
    else if (m_nScrollOffset > 0)
        status = QStringLiteral("%1 Zeilen zurück (Umschalt+Bild ab blättert vor)").arg(m_nScrollOffset);
    else if (!m_document.IsPowerOn())
        status = QStringLiteral("Der Trainer ist aus (Control > Power).");
    else if (!hasFocus())
        status = m_strFocusKey.isEmpty()
                     ? QStringLiteral("Zum Tippen hier klicken.")
                     : QStringLiteral("Zum Tippen hier klicken oder %1 drücken.").arg(m_strFocusKey);
    // Without this comparison the timer would repaint the widget on every tick.
    if (status != m_strStatus)
    {
        m_strStatus = status;
        update();
    }
}

// The common way out for keys and pastes. It ends an earlier refusal message, drops the bytes
// while a client holds the port, and otherwise queues them behind what is already waiting.
void CTerminalWidget::Type(const std::string& bytes)
{
    m_strMessage.clear();
    if (m_document.IsTerminalConnected())
    {
        UpdateStatus();
        return;
    }
    m_pending += bytes;
    // Typing brings the view back to the bottom, where the cursor is.
    if (m_nScrollOffset != 0)
    {
        m_nScrollOffset = 0;
        update();
    }
    // Sends at once instead of waiting for the next tick.
    Pump();
}

// Works on the UTF-8 bytes, which is sound because CR and LF never occur inside a multi-byte
// character. A lone CR stays as it is: "a\r\nb\nc" is sent as "a\rb\rc".
bool CTerminalWidget::PasteText(const QString& text)
{
    std::string bytes = text.toUtf8().toStdString();
    std::string typed;
    typed.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue; // the LF that follows stands for both
        typed += bytes[i] == '\n' ? '\r' : bytes[i];
    }
    // The status line already says that the client has the port.
    if (m_document.IsTerminalConnected())
        return false;
    if (m_pending.size() + typed.size() > PASTE_LIMIT)
    {
        m_strMessage = QStringLiteral("Nicht eingefügt: %1 Bytes sind mehr als die %2, die auf einmal gehen.")
                           .arg(typed.size())
                           .arg(PASTE_LIMIT);
        // Type is not called on this path, since it would clear the message just set.
        UpdateStatus();
        return false;
    }
    Type(typed);
    return true;
}

void CTerminalWidget::Copy()
{
    // Without a selection the clipboard keeps its content instead of being emptied.
    if (m_bHasSelection)
        QApplication::clipboard()->setText(GetSelectedText());
}

void CTerminalWidget::Paste()
{
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty())
        PasteText(text);
}

QString CTerminalWidget::GetSelectedText() const
{
    if (!m_bHasSelection)
        return {};
    return QString::fromStdString(
        m_screen.Text(m_anchor.line, m_anchor.column, m_extent.line, m_extent.column));
}

void CTerminalWidget::Select(int fromLine, int fromColumn, int toLine, int toColumn)
{
    m_anchor = {fromLine, fromColumn};
    m_extent = {toLine, toColumn};
    // Must be set before GetSelectedText below, which returns nothing without it.
    m_bHasSelection = true;
    // Only some window systems, such as X11, have a mouse selection apart from the clipboard.
    if (QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setText(GetSelectedText(), QClipboard::Selection);
    update();
}

bool CTerminalWidget::IsSelected(int line, int column) const
{
    if (!m_bHasSelection)
        return false;
    CCellPos from = m_anchor, to = m_extent;
    if (to.line < from.line || (to.line == from.line && to.column < from.column))
        std::swap(from, to);
    if (line < from.line || line > to.line)
        return false;
    if (line == from.line && column < from.column)
        return false;
    if (line == to.line && column > to.column)
        return false;
    return true;
}

// A point outside the grid gives the nearest edge cell, so a drag may leave the widget. The result
// is a screen line, not a row: row 2 with a scroll offset of 5 is line -3.
CTerminalWidget::CCellPos CTerminalWidget::CellAtPoint(QPoint point) const
{
    const int row = std::clamp(point.y() / m_nCellHeight, 0, m_screen.Rows() - 1);
    const int column =
        std::clamp(static_cast<int>((point.x() - m_nGridLeft) / m_nCellWidth), 0, m_screen.Columns() - 1);
    return {LineOfRow(row), column};
}

// Positive values go back into the scrollback, negative ones towards the bottom. At either end the
// offset stays the same and nothing is repainted.
void CTerminalWidget::ScrollBy(int lines)
{
    const int offset = std::clamp(m_nScrollOffset + lines, 0, m_screen.ScrollbackSize());
    if (offset == m_nScrollOffset)
        return;
    m_nScrollOffset = offset;
    UpdateStatus();
    update();
}

bool CTerminalWidget::event(QEvent* event)
{
    // Qt asks the focused widget with this event before it triggers a shortcut. Accepting it makes
    // the key arrive in keyPressEvent as an ordinary key press.
    if (event->type() == QEvent::ShortcutOverride && TakesFromShortcuts(static_cast<QKeyEvent*>(event)))
    {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

// Qt calls this for Tab before keyPressEvent; only after false does the key get there.
bool CTerminalWidget::focusNextPrevChild(bool)
{
    // Tab is a character for the firmware, not a way to the next widget.
    return false;
}

// The order of the tests matters. Copy and paste come first because the Ctrl+letter branch ignores
// Shift and would send them as control characters; the scroll keys come before KeyOf, which would
// send them to the firmware.
void CTerminalWidget::keyPressEvent(QKeyEvent* event)
{
    if (IsCopy(event))
        return Copy();
    if (IsPaste(event))
        return Paste();
    const unsigned modifiers = ModifiersOf(event);
    // Scrolls one row less than the grid shows, so that one line stays in view: 23 lines for 24
    // rows. A grid of one row still moves by 1.
    if (modifiers == CTerminalScreen::MOD_SHIFT &&
        (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown))
        return ScrollBy((event->key() == Qt::Key_PageUp ? 1 : -1) * std::max(1, m_screen.Rows() - 1));

    CTerminalScreen::Key key;
    // Tested before the text, because Enter, Tab, Backspace and Escape can carry text too and
    // would be filtered out there as control characters.
    if (KeyOf(event->key(), &key))
        return Type(m_screen.EncodeKey(key, modifiers));
    // Built from the key code, since the event's text may already hold the control character.
    // Ctrl+D gives 'd' with MOD_CTRL, and Ctrl+Shift+D the same, as Shift is taken out.
    if ((modifiers & CTerminalScreen::MOD_CTRL) && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        return Type(m_screen.EncodeChar(static_cast<char32_t>('a' + (event->key() - Qt::Key_A)),
                                        modifiers & ~CTerminalScreen::MOD_SHIFT));
    const QString text = event->text();
    // Keys without text, such as Shift alone, go to the base class, which lets the parent have
    // them.
    if (text.isEmpty() || (modifiers & CTerminalScreen::MOD_CTRL))
        return QWidget::keyPressEvent(event);
    std::string bytes;
    // Whole code points are taken, so a character outside the basic plane is not split into
    // surrogates. Only Alt is passed on: the text already shows the effect of Shift, 'A' instead
    // of 'a'.
    for (const char32_t c : text.toUcs4())
        if (c >= 0x20 && c != 0x7F)
            bytes += m_screen.EncodeChar(c, modifiers & CTerminalScreen::MOD_ALT);
    if (bytes.empty())
        return QWidget::keyPressEvent(event);
    Type(bytes);
}

void CTerminalWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        // A press alone selects nothing: it marks the start and drops the old selection, and
        // mouseMoveEvent makes the new one.
        m_anchor = m_extent = CellAtPoint(event->position().toPoint());
        m_bSelecting = true;
        m_bHasSelection = false;
        update();
    }
    else if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection())
    {
        const QString text = QApplication::clipboard()->text(QClipboard::Selection);
        if (!text.isEmpty())
            PasteText(text);
    }
}

void CTerminalWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bSelecting)
        return;
    const CCellPos at = CellAtPoint(event->position().toPoint());
    // Moves inside the same cell are skipped, as each Select builds the text and may set the mouse
    // selection. The last condition lets the first move select a single cell, and restores a
    // selection that Pump dropped during the drag.
    if (at.line != m_extent.line || at.column != m_extent.column || !m_bHasSelection)
        Select(m_anchor.line, m_anchor.column, at.line, at.column);
}

void CTerminalWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_bSelecting = false;
}

void CTerminalWidget::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch is 120 units: a delta of 240 is 2 notches and scrolls 6 lines back.
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        ScrollBy(notches * WHEEL_LINES);
    // Accepted even at the end of the scrollback, so the parent does not get the wheel.
    event->accept();
}

void CTerminalWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // The part after the tab is only shown as the key; keyPressEvent does the work for it.
    QAction* copy = menu.addAction(QStringLiteral("&Kopieren\tStrg+Umschalt+C"));
    copy->setEnabled(m_bHasSelection);
    QAction* paste = menu.addAction(QStringLiteral("&Einfügen\tStrg+Umschalt+V"));
    paste->setEnabled(!QApplication::clipboard()->text().isEmpty());
    // Events go on while the menu is open, so Pump can drop the selection meanwhile; Copy tests
    // for it again. A dismissed menu returns null, which matches neither action.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copy)
        Copy();
    else if (chosen == paste)
        Paste();
}

void CTerminalWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    UpdateStatus();
    // Needed besides UpdateStatus, which repaints only for a new text, because the cursor changes
    // its shape with the focus.
    update();
}

void CTerminalWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    UpdateStatus();
    update();
}

void CTerminalWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), TERMINAL_BACKGROUND);
    painter.setFont(m_font);
    QFont bold = m_font;
    bold.setBold(true);

    for (int row = 0; row < m_screen.Rows(); ++row)
    {
        const int line = LineOfRow(row);
        const int top = row * m_nCellHeight;
        // Cells of one look are drawn as one run of text.
        int column = 0;
        // The first cell always matches itself, so every run has at least one cell and the loop
        // moves on.
        while (column < m_screen.Columns())
        {
            const CTerminalScreen::CCell first = m_screen.CellAt(line, column);
            const bool selected = IsSelected(line, column);
            QString run;
            int end = column;
            while (end < m_screen.Columns())
            {
                const CTerminalScreen::CCell cell = m_screen.CellAt(line, end);
                if (cell.bBold != first.bBold || cell.bUnderline != first.bUnderline ||
                    cell.bReverse != first.bReverse || cell.bDefaultFg != first.bDefaultFg ||
                    cell.bDefaultBg != first.bDefaultBg || cell.nFg != first.nFg || cell.nBg != first.nBg ||
                    IsSelected(line, end) != selected)
                    break;
                run += QString::fromUcs4(&cell.ch, 1);
                ++end;
            }
            QColor fg = first.bDefaultFg ? TERMINAL_TEXT : ColorOf(first.nFg);
            QColor bg = first.bDefaultBg ? TERMINAL_BACKGROUND : ColorOf(first.nBg);
            if (first.bReverse)
                std::swap(fg, bg);
            // Set after the swap for reverse video, so the selection colour wins over it; the text
            // keeps its own colour.
            if (selected)
                bg = SELECTION_BACKGROUND;
            const QRectF area(m_nGridLeft + column * m_nCellWidth, top, (end - column) * m_nCellWidth,
                              m_nCellHeight);
            if (bg != TERMINAL_BACKGROUND)
                painter.fillRect(area, bg);
            QFont font = first.bBold ? bold : m_font;
            font.setUnderline(first.bUnderline);
            painter.setFont(font);
            painter.setPen(fg);
            // drawText with a point takes the baseline, hence the ascent below the top of the row.
            painter.drawText(QPointF(area.left(), top + m_nAscent), run);
            column = end;
        }
    }

    // The cursor: a block while the terminal has the keyboard, a frame otherwise.
    const int cursorRow = m_screen.CursorRow() + m_nScrollOffset;
    // Scrolling back moves the cursor down the view: in a grid of 24 rows a cursor in row 20 is
    // drawn in row 23 at offset 3 and not at all at offset 4.
    if (m_screen.IsCursorVisible() && cursorRow < m_screen.Rows())
    {
        const QRectF cell(m_nGridLeft + m_screen.CursorColumn() * m_nCellWidth, cursorRow * m_nCellHeight,
                          m_nCellWidth, m_nCellHeight);
        if (hasFocus())
        {
            painter.fillRect(cell, TERMINAL_TEXT);
            // Read by its screen line without the offset, which only moves the place where it is
            // drawn.
            const char32_t ch = m_screen.CellAt(m_screen.CursorRow(), m_screen.CursorColumn()).ch;
            painter.setFont(m_font);
            painter.setPen(TERMINAL_BACKGROUND);
            painter.drawText(QPointF(cell.left(), cell.top() + m_nAscent), QString::fromUcs4(&ch, 1));
        }
        else
        {
            painter.setPen(TERMINAL_TEXT);
            // A one-pixel outline extends one pixel past the rectangle on the right and at the
            // bottom; the adjustment keeps it inside the cell.
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
        }
    }

    // Takes all the height below the grid, including what does not make a whole row: 300 pixels
    // with 17 rows of 16 leave 28.
    const QRect status(0, m_screen.Rows() * m_nCellHeight, width(),
                       height() - m_screen.Rows() * m_nCellHeight);
    painter.fillRect(status, STATUS_BACKGROUND);
    if (!m_strStatus.isEmpty())
    {
        painter.setFont(m_font);
        painter.setPen(STATUS_TEXT);
        painter.drawText(status.adjusted(m_nGridLeft + static_cast<int>(m_nCellWidth), 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_strStatus);
    }
}
