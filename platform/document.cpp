// A document of the program and its list of views.
#include "platform/document.h"

#include <algorithm>

#include "platform/view.h"

// Keeps the list of views and each view's back pointer to its document in step, and republishes
// the first view atomically after each change. The views are not deleted here, only unlinked.
CDocument::~CDocument()
{
    DetachAll();
}

void CDocument::AddView(CView* view)
{
    if (!view || view->m_pDocument == this)
        return;
    // The old document drops the view first, so that no view stands in two lists.
    if (view->m_pDocument)
        view->m_pDocument->RemoveView(view);
    m_viewList.push_back(view);
    view->m_pDocument = this;
    m_pFirstView.store(m_viewList.front(), std::memory_order_release);
    OnChangedViewList();
}

void CDocument::RemoveView(CView* view)
{
    const auto it = std::find(m_viewList.begin(), m_viewList.end(), view);
    if (it == m_viewList.end())
        return;
    m_viewList.erase(it);
    view->m_pDocument = nullptr;
    m_pFirstView.store(m_viewList.empty() ? nullptr : m_viewList.front(), std::memory_order_release);
    OnChangedViewList();
}

void CDocument::OnCloseDocument()
{
    while (!m_viewList.empty())
        RemoveView(m_viewList.back());
}

void CDocument::DetachAll()
{
    // Cleared before the list, so new lookups find no view.
    m_pFirstView.store(nullptr, std::memory_order_release);
    for (CView* view : m_viewList)
        view->m_pDocument = nullptr;
    m_viewList.clear();
}
