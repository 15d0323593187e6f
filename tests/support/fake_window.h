// A window for headless tests: it records every invalidation and keeps posted commands until delivered.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/command_router.h"
#include "platform/window.h"

class CFakeWindow : public CWnd
{
public:
    struct Invalidation
    {
        std::optional<CRect> rect; // empty for the whole client area
        bool erase;

        bool operator==(const Invalidation&) const = default;
    };

    void InvalidateRect(const CRect* rect, bool erase) override
    {
        std::lock_guard lock(m_mutex);
        m_invalidations.push_back({rect ? std::optional<CRect>(*rect) : std::nullopt, erase});
    }

    void PostCommand(int id) override
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back(id);
        ++m_nPostedTotal;
    }

    std::vector<Invalidation> Invalidations() const
    {
        std::lock_guard lock(m_mutex);
        return m_invalidations;
    }
    void ClearInvalidations()
    {
        std::lock_guard lock(m_mutex);
        m_invalidations.clear();
    }

    // Commands posted and not yet delivered, oldest first.
    std::vector<int> Posted() const
    {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }
    // Every command ever posted to this window, delivered or not.
    std::size_t PostedTotal() const
    {
        std::lock_guard lock(m_mutex);
        return m_nPostedTotal;
    }
    // Removes and returns the pending commands.
    std::vector<int> TakePosted()
    {
        std::lock_guard lock(m_mutex);
        std::vector<int> posted;
        posted.swap(m_posted);
        return posted;
    }

    // Plays the window thread's part: runs the pending commands through the route, as the message loop
    // does with posted command messages. Returns the number of commands whose handler ran.
    int DeliverPosted(CCmdRouter& router)
    {
        int ran = 0;
        for (int id : TakePosted())
            ran += router.ExecuteCommand(id) ? 1 : 0;
        return ran;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Invalidation> m_invalidations;
    std::vector<int> m_posted;
    std::size_t m_nPostedTotal = 0;
};
