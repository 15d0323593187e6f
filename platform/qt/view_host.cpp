// The window that shows a view: OnDraw, mouse, size changes, and thread-safe invalidation and commands.
#include "platform/qt/view_host.h"

#include <algorithm>
#include <thread>

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include "platform/command_router.h"
#include "platform/input.h"
#include "platform/qt/qt_dc.h"
#include "platform/view.h"

namespace
{

unsigned KeyFlags(const QMouseEvent* event)
{
    return (event->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0;
}

CPoint ClientPoint(const QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    return {p.x(), p.y()};
}

} // namespace

KeyStroke KeyStrokeOf(const QKeyEvent& event)
{
    KeyStroke stroke;
    const int key = event.key();
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        stroke.nKey = key; // Qt numbers these keys by their upper-case character
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        stroke.nKey = KEYBOARD_ENTER;
    else if (key == Qt::Key_Plus)
        stroke.nKey = KEYBOARD_PLUS;
    else if (key == Qt::Key_Minus)
        stroke.nKey = KEYBOARD_MINUS;
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        stroke.nKey = KEYBOARD_F1 + (key - Qt::Key_F1);
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers & Qt::ShiftModifier)
        stroke.nModifiers |= KEYMOD_SHIFT;
    if (modifiers & Qt::ControlModifier)
        stroke.nModifiers |= KEYMOD_CTRL;
    // The Meta (Windows) key belongs to the desktop's shortcuts, as Alt does.
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
        stroke.nModifiers |= KEYMOD_ALT;
    stroke.bAutoRepeat = event.isAutoRepeat();
    return stroke;
}

CViewHost::CViewHost(CView* view, QWidget* parent)
    : QWidget(parent), m_pView(view), m_windowThread(std::this_thread::get_id())
{
    // Every paint covers its whole area, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Mouse moves without a button are needed for the keys' hover state.
    setMouseTracking(true);
    // The view takes the keyboard when clicked; whether it uses the keys is the view's choice.
    setFocusPolicy(Qt::StrongFocus);
    m_sinceFlush.start();
    if (m_pView)
        m_pView->SetWnd(this);
}

CViewHost::~CViewHost()
{
    if (m_pView && m_pView->GetWnd() == this)
        m_pView->SetWnd(nullptr);
}

void CViewHost::InvalidateRect(const CRect* rect, bool erase)
{
    // The whole damaged area is always erased before the view draws, so `erase` needs no handling.
    (void)erase;
    // Without a rectangle: everything the window may ever cover; the flush cuts it to the client area.
    const QRect area = rect ? QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1))
                            : QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (area.isEmpty())
        return;

    if (std::this_thread::get_id() == m_windowThread)
    {
        update(area.intersected(this->rect()));
        return;
    }
    {
        // Every rectangle is united: a region "contains" a rectangle already when the two merely overlap.
        std::lock_guard lock(m_pendingLock);
        m_pending += area;
    }
    if (!m_bFlushQueued.exchange(true, std::memory_order_acq_rel))
        QMetaObject::invokeMethod(this, "QueueFlush", Qt::QueuedConnection);
}

void CViewHost::QueueFlush()
{
    // A flood of invalidations repaints once per interval; the flag stays raised until the flush, so
    // no further call is queued meanwhile.
    const qint64 elapsed = m_sinceFlush.elapsed();
    if (elapsed < FLUSH_INTERVAL_MS)
        QTimer::singleShot(static_cast<int>(FLUSH_INTERVAL_MS - elapsed), this, [this] { Flush(); });
    else
        Flush();
}

void CViewHost::Flush()
{
    QRegion region;
    {
        std::lock_guard lock(m_pendingLock);
        region.swap(m_pending);
        m_bFlushQueued.store(false, std::memory_order_release);
    }
    m_sinceFlush.restart();
    ++m_nFlushes;
    update(region.intersected(rect()));
}

void CViewHost::PostCommand(int id)
{
    {
        std::lock_guard lock(m_pendingLock);
        m_postedCommands.push_back(id);
    }
    // One call for each command keeps them in the order they came in, among the window's other events.
    QMetaObject::invokeMethod(this, "RunPostedCommands", Qt::QueuedConnection);
}

void CViewHost::RunPostedCommands()
{
    for (;;)
    {
        int id = 0;
        {
            std::lock_guard lock(m_pendingLock);
            if (m_postedCommands.empty())
                return;
            id = m_postedCommands.front();
            m_postedCommands.pop_front();
        }
        RunPostedCommand(id);
    }
}

void CViewHost::RunPostedCommand(int id)
{
    if (m_pRouter)
        m_pRouter->ExecuteCommand(id);
    if (m_commandObserver)
        m_commandObserver(id);
}

CRect CViewHost::GetClientRect() const
{
    return {0, 0, width(), height()};
}

void CViewHost::SetWindowPos(int x, int y, int cx, int cy)
{
    // Qt reports a visible widget's new geometry while setGeometry runs, a hidden one's later; either way
    // the view hears of it once, from here, before this returns.
    ++m_nPositioning;
    setGeometry(x, y, std::max(cx, 0), std::max(cy, 0));
    --m_nPositioning;
    ReportPosition();
}

void CViewHost::ReportPosition()
{
    const QRect now = geometry();
    if (m_reported == now)
        return;
    WINDOWPOS pos{now.x(), now.y(), now.width(), now.height(), 0};
    if (m_reported)
    {
        if (m_reported->size() == now.size())
            pos.flags |= SWP_NOSIZE;
        if (m_reported->topLeft() == now.topLeft())
            pos.flags |= SWP_NOMOVE;
    }
    // Recorded first: the view may resize the window again from inside its handler, and that nested
    // change is reported against this one.
    m_reported = now;
    if (m_pView)
        m_pView->OnWindowPosChanged(pos);
}

void CViewHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_nPositioning == 0)
        ReportPosition();
}

void CViewHost::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_nPositioning == 0)
        ReportPosition();
}

QColor CViewHost::BackgroundColor() const
{
    return palette().color(QPalette::Base);
}

void CViewHost::PaintView(CView* view, QPainter& painter, const QSize& size, const QColor& background)
{
    painter.fillRect(QRect(QPoint(0, 0), size), background);
    if (view)
    {
        CQtDC dc(painter);
        view->OnDraw(&dc);
    }
}

void CViewHost::paintEvent(QPaintEvent* event)
{
    if (m_image.size() != size())
        m_image = QImage(size(), QImage::Format_RGB32);
    if (m_image.isNull())
        return;
    const QRegion region = event->region().intersected(rect());
    {
        QPainter painter(&m_image);
        painter.setClipRegion(region);
        PaintView(m_pView, painter, size(), BackgroundColor());
    }
    QPainter painter(this);
    for (const QRect& r : region)
        painter.drawImage(r, m_image, r);
}

void CViewHost::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pView)
        m_pView->OnLButtonDown(KeyFlags(event), ClientPoint(event));
}

void CViewHost::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pView)
        m_pView->OnLButtonDblClk(KeyFlags(event), ClientPoint(event));
}

void CViewHost::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pView)
        m_pView->OnMouseMove(KeyFlags(event), ClientPoint(event));
}

void CViewHost::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pView)
        m_pView->OnLButtonUp(KeyFlags(event), ClientPoint(event));
}

void CViewHost::keyPressEvent(QKeyEvent* event)
{
    if (m_pView && m_pView->OnKeyDown(KeyStrokeOf(*event)))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void CViewHost::keyReleaseEvent(QKeyEvent* event)
{
    if (m_pView && m_pView->OnKeyUp(KeyStrokeOf(*event)))
        event->accept();
    else
        QWidget::keyReleaseEvent(event);
}

void CViewHost::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (m_pView)
        m_pView->OnKillFocus();
}

bool CViewHost::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && m_pView)
    {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::string text = m_pView->GetToolTipText({help->pos().x(), help->pos().y()});
        if (text.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), QString::fromStdString(text), this);
        return true;
    }
    return QWidget::event(event);
}

CViewContainer::CViewContainer(QWidget* parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void CViewContainer::SetViewHost(CViewHost* host)
{
    m_pHost = host;
    if (!m_pHost)
        return;
    m_pHost->setParent(this);
    SizeViewHost();
    m_pHost->show();
}

void CViewContainer::SizeViewHost()
{
    if (m_pHost)
        m_pHost->SetWindowPos(0, 0, width(), height());
}

void CViewContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    SizeViewHost();
}
