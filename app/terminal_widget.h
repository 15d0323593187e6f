// The terminal inside the window: the trainer's serial line shown and typed on above the panel.
#pragma once

#include <cstddef>
#include <string>

#include <QFont>
#include <QString>
#include <QWidget>

#include "app/terminal_screen.h"

class CVekTrainerDoc;
class QTimer;

// A child of the view's window that covers all of it above the panel strip (CVekTrainerView::BottomPanelRect)
// and follows its size. It takes the keyboard only when clicked, or through the window's shortcut that
// its tooltip names. While it exists the
// document's serial line is attached: what the firmware sends appears on the screen, and what is typed or
// pasted here goes to the firmware, as fast as the line takes it and in order; nothing is lost. While a
// telnet client holds the serial port, the status line says so and typing is refused.
//
// The grid has 80 columns in the largest monospaced font that fits them across, centred, but one no larger
// than lets 24 rows fit where that leaves cells of READABLE_CELL_HEIGHT; rows fill the height above the
// status line. Where 80 columns would need cells lower than MIN_CELL_HEIGHT the font stays at that height
// and the grid gets as many columns as fit instead, the lines wrapping there. A block cursor and a
// scrollback (wheel, Shift+PageUp/PageDown). Dragging selects, which also sets
// the selection for a middle-button paste; Ctrl+Shift+C copies; Ctrl+Shift+V, Shift+Insert and the middle
// button paste, sent as typed (line ends as CR). Ctrl with a letter sends its control character where no
// command of the window has that key; Ctrl+C always does.
class CTerminalWidget : public QWidget
{
public:
    // How often the widget moves bytes between the line and the screen.
    static constexpr int PUMP_INTERVAL_MS = 10;
    // The largest paste waiting to be sent.
    static constexpr std::size_t PASTE_LIMIT = 4 * 1024 * 1024;
    // The lowest character cell, in pixels; the rows the font leaves room for, as long as its cells are no
    // lower than the comfortable height for them.
    static constexpr int MIN_CELL_HEIGHT = 9;
    static constexpr int FITTED_ROWS = 24;
    static constexpr int READABLE_CELL_HEIGHT = 15;
    static constexpr const char* CLIENT_OWNS_PORT =
        "Die serielle Schnittstelle gehört dem TELNET-Client (Extras > Terminal trennen).";

    CTerminalWidget(CVekTrainerDoc& document, QWidget* parent);
    // Detaches the serial line.
    ~CTerminalWidget() override;

    const CTerminalScreen& GetScreen() const { return m_screen; }
    // The text of the status line below the grid; empty when there is nothing to say.
    QString GetStatusText() const { return m_strStatus; }
    // The bytes typed or pasted that the line has not taken yet.
    std::size_t GetPendingBytes() const { return m_pending.size(); }
    // Lines shown from the scrollback above the grid; 0 at the bottom.
    int GetScrollOffset() const { return m_nScrollOffset; }
    QFont GetCellFont() const { return m_font; }
    // The height of a character cell and where the grid starts across, in pixels.
    int GetCellHeight() const { return m_nCellHeight; }
    int GetGridLeft() const { return m_nGridLeft; }
    // The tooltip names the key that moves the keyboard here; set by the window that has that key.
    void SetFocusKeyName(const QString& name);

    // Sends text as typed: CR LF and LF become CR. A text over PASTE_LIMIT, or any while a telnet client
    // holds the port, is refused with a message on the status line; returns whether it was taken.
    bool PasteText(const QString& text);
    // Copies the selection to the clipboard; pastes the clipboard.
    void Copy();
    void Paste();
    QString GetSelectedText() const;
    // Selects from one cell to another, as a drag does (lines as the screen numbers them).
    void Select(int fromLine, int fromColumn, int toLine, int toColumn);
    // Moves bytes between the line and the screen now; the timer calls it.
    void Pump();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct CCellPos
    {
        int line = 0;
        int column = 0;
    };

    void FollowParent();
    void UpdateMetrics();
    void Type(const std::string& bytes);
    void ScrollBy(int lines);
    void UpdateStatus();
    CCellPos CellAtPoint(QPoint point) const;
    bool IsSelected(int line, int column) const;
    // The lines the grid shows, top first: the scrollback offset moves them up into the scrollback.
    int LineOfRow(int row) const { return row - m_nScrollOffset; }

    CVekTrainerDoc& m_document;
    CTerminalScreen m_screen;
    QTimer* m_pTimer = nullptr;
    std::string m_pending;
    QString m_strStatus;
    QString m_strMessage; // a refusal, shown until the next typing or paste
    QString m_strFocusKey;
    QFont m_font;
    double m_nCellWidth = 8;
    int m_nCellHeight = 16;
    int m_nAscent = 12;
    int m_nGridLeft = 0;
    int m_nMinPixelSize = 1;
    int m_nReadablePixelSize = 1;
    int m_nScrollOffset = 0;
    bool m_bSelecting = false;
    bool m_bHasSelection = false;
    CCellPos m_anchor;
    CCellPos m_extent;
};
