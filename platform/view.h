// A view: one window's presentation of a document.
#pragma once

#include <atomic>

#include "platform/command.h"

class CDC;
class CDocument;
class CWnd;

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

private:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
    std::atomic<CWnd*> m_pWnd{nullptr};
};
