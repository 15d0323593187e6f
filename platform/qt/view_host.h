// The window that shows a view: OnDraw, mouse, size changes, and thread-safe invalidation and commands.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <QElapsedTimer>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include "platform/window.h"

class CCmdRouter;
class CView;
class QKeyEvent;
class QPainter;
struct KeyStroke;

// A key event of Qt as the view's key handlers take it.
KeyStroke KeyStrokeOf(const QKeyEvent& event);

// A child widget whose geometry the program sets (CViewContainer, or SetWindowPos from the view itself).
// It paints the whole damaged area each time: the background in the document background colour, then the
// view's OnDraw, into a raster image that is then copied to the screen, so that the raster operations of
// the drawing (inversion, XOR frames) give the same pixels everywhere.
//
// Threads: InvalidateRect and PostCommand may be called from any thread. Invalidations from other threads
// are gathered into one pending region and flushed by one queued call, at most one repaint per frame
// interval, however fast they arrive. Posted commands run later in the window thread through the command
// router, which drops those whose update handler disables them. Everything else is the window thread's.
class CViewHost : public QWidget, public CWnd
{
    // Calls from other threads reach the window thread by the names of the two slots below, so that what
    // is handed over lies in the host's own members under its own lock, not in a functor made elsewhere.
    Q_OBJECT

public:
    // The shortest time between two repaints that invalidations from other threads cause.
    static constexpr int FLUSH_INTERVAL_MS = 15;

    explicit CViewHost(CView* view, QWidget* parent = nullptr);
    // Takes itself from the view. Whatever else calls the window from other threads (a processor thread)
    // must have stopped before.
    ~CViewHost() override;

    CView* GetView() const { return m_pView; }
    void SetCommandRouter(CCmdRouter* router) { m_pRouter = router; }
    // Called in the window thread after each posted command has been run (or dropped).
    void SetCommandObserver(std::function<void(int id)> observer) { m_commandObserver = std::move(observer); }

    void InvalidateRect(const CRect* rect, bool erase) override;
    void PostCommand(int id) override;
    CRect GetClientRect() const override;
    void SetWindowPos(int x, int y, int cx, int cy) override;

    // The colour the client area is erased with before the view draws: the palette's document background.
    QColor BackgroundColor() const;
    // Paints the client area of the given size as the window shows it: the background, then OnDraw.
    static void PaintView(CView* view, QPainter& painter, const QSize& size, const QColor& background);

    // How many flushes of invalidations from other threads have reached the window (for measurements).
    int GetFlushCount() const { return m_nFlushes; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Tells the view of a change of position or size since the last report, if there was one.
    void ReportPosition();
    void Flush();
    void RunPostedCommand(int id);

private slots:
    void QueueFlush();
    // Runs the commands posted so far, oldest first.
    void RunPostedCommands();

private:
    CView* m_pView;
    std::thread::id m_windowThread;
    CCmdRouter* m_pRouter = nullptr;
    std::function<void(int)> m_commandObserver;

    std::optional<QRect> m_reported;
    int m_nPositioning = 0;
    QImage m_image;

    std::mutex m_pendingLock;
    QRegion m_pending; // guarded by m_pendingLock
    std::atomic<bool> m_bFlushQueued{false};
    std::deque<int> m_postedCommands; // guarded by m_pendingLock
    QElapsedTimer m_sinceFlush;
    int m_nFlushes = 0;
};

// A plain container for one view host, the central widget of a main window. Like a frame sizing its view,
// it gives the host its own full size whenever it is resized itself; whatever the view then does to its own
// size stays with the view, so nothing restarts the view's size correction. The area the view leaves free
// shows the document background.
class CViewContainer : public QWidget
{
public:
    explicit CViewContainer(QWidget* parent = nullptr);

    // Makes the host a child of this container and gives it the container's size.
    void SetViewHost(CViewHost* host);
    CViewHost* GetViewHost() const { return m_pHost; }
    // Gives the host the container's full size now (the resize handler does the same).
    void SizeViewHost();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CViewHost* m_pHost = nullptr;
};
