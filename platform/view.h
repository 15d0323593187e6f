// A view: one window's presentation of a document.
#pragma once

#include <atomic>
#include <string>

#include "platform/command.h"
#include "platform/input.h"
#include "platform/rect.h"
#include "platform/window.h"

class CDC;
class CDocument;

// A view belongs to at most one document (CDocument::AddView) and is shown in one window, which the host
// sets once the window exists. The window may be looked up from any thread; it is nullptr until set.
class CView : public CCmdTarget
{
public:
    CView() = default;
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;
    // Leaves its document. A derived view whose members another thread may reach through the document
    // should leave it in its own destructor already (RemoveFromDocument), before those members go away.
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    void RemoveFromDocument();

    CWnd* GetWnd() const { return m_pWnd.load(std::memory_order_acquire); }
    void SetWnd(CWnd* wnd) { m_pWnd.store(wnd, std::memory_order_release); }

    // Paints the view into a device context: a window's in the window thread, or a printer's.
    virtual void OnDraw(CDC* pDC) = 0;

    // Messages of the view's window, in the window thread. Mouse messages carry the key flags
    // (MK_LBUTTON) and the point in client coordinates. The defaults do nothing.
    virtual void OnLButtonDown(unsigned flags, CPoint point) { (void)flags, (void)point; }
    virtual void OnLButtonDblClk(unsigned flags, CPoint point) { (void)flags, (void)point; }
    virtual void OnMouseMove(unsigned flags, CPoint point) { (void)flags, (void)point; }
    virtual void OnLButtonUp(unsigned flags, CPoint point) { (void)flags, (void)point; }
    // The window has been moved or resized (WM_WINDOWPOSCHANGED).
    virtual void OnWindowPosChanged(const WINDOWPOS& pos) { (void)pos; }
    // A key pressed or released while the window has the keyboard. A handler returns whether it used the
    // key; the window passes the others on as it would without the view. The defaults use none.
    virtual bool OnKeyDown(const KeyStroke& key) { return (void)key, false; }
    virtual bool OnKeyUp(const KeyStroke& key) { return (void)key, false; }
    // The window has lost the keyboard: no key release will follow for keys held now.
    virtual void OnKillFocus() {}
    // The tooltip for a point of the client area; empty for none.
    virtual std::string GetToolTipText(CPoint point) const { return (void)point, std::string(); }

private:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
    std::atomic<CWnd*> m_pWnd{nullptr};
};
