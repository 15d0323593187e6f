// Rectangles that the window thread lays out while the processor thread reads them to invalidate.
#pragma once

#include <atomic>

#include "platform/rect.h"

// Each coordinate is one relaxed atomic store or load. A rectangle read during a layout may mix old and new
// coordinates; it only names an area to repaint, and a layout follows a resize that repaints the whole view.
inline void StoreSharedRect(CRect& target, const CRect& value)
{
    std::atomic_ref<int>(target.left).store(value.left, std::memory_order_relaxed);
    std::atomic_ref<int>(target.top).store(value.top, std::memory_order_relaxed);
    std::atomic_ref<int>(target.right).store(value.right, std::memory_order_relaxed);
    std::atomic_ref<int>(target.bottom).store(value.bottom, std::memory_order_relaxed);
}

inline CRect LoadSharedRect(CRect& source)
{
    return CRect(std::atomic_ref<int>(source.left).load(std::memory_order_relaxed),
                 std::atomic_ref<int>(source.top).load(std::memory_order_relaxed),
                 std::atomic_ref<int>(source.right).load(std::memory_order_relaxed),
                 std::atomic_ref<int>(source.bottom).load(std::memory_order_relaxed));
}
