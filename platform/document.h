// A document of the program and its list of views.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/command.h"

class CView;

// The document holds the data its views show. Views attach and detach in the window thread; the first
// view can also be looked up from other threads (GetFirstView), cheaply and without a lock.
class CDocument : public CCmdTarget
{
public:
    CDocument() = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;
    // Detaches every view that is still attached; OnChangedViewList is not called from here.
    ~CDocument() override;

    // Attaches a view at the end of the list (taking it from another document first). Window thread.
    void AddView(CView* view);
    // Detaches a view of this document; any other pointer is ignored. Window thread.
    void RemoveView(CView* view);

    std::size_t GetViewCount() const { return m_viewList.size(); }
    // The view at index, or nullptr past the end. Window thread.
    CView* GetView(std::size_t index) const
    {
        return index < m_viewList.size() ? m_viewList[index] : nullptr;
    }
    // The first view, or nullptr while there is none. Any thread.
    CView* GetFirstView() const { return m_pFirstView.load(std::memory_order_acquire); }

    // Closing the document: detaches all views. A derived document shuts its machinery down first.
    virtual void OnCloseDocument();

    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title) { m_strTitle = title; }
    const std::string& GetPathName() const { return m_strPathName; }
    void SetPathName(const std::string& path) { m_strPathName = path; }

protected:
    // Called in the window thread after a view has been attached or detached.
    virtual void OnChangedViewList() {}

private:
    void DetachAll();

    std::vector<CView*> m_viewList;
    std::atomic<CView*> m_pFirstView{nullptr};
    std::string m_strTitle;
    std::string m_strPathName;
};
