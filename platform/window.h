// The window interface that devices and documents use: invalidation and posted commands.
#pragma once

#include "platform/rect.h"

// What a window's position or size change reports: the new position and size in the parent's client
// coordinates, and which of them the change left alone.
struct WINDOWPOS
{
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    unsigned flags = 0;
};
constexpr unsigned SWP_NOSIZE = 0x0001;
constexpr unsigned SWP_NOMOVE = 0x0002;

// A window of the program as the rest of the system sees it. InvalidateRect and PostCommand may be
// called from any thread: calls from other threads are queued to the window thread, and a flood of
// invalidations is coalesced into few repaints. A posted command travels the normal command route
// (view, document, frame, application) later, in the window thread, and is dropped there if its
// update handler disables it.
class CWnd
{
public:
    virtual ~CWnd() = default;

    // Marks a part of the client area (the whole of it for nullptr) for repainting; `erase` asks for the
    // background to be erased first.
    virtual void InvalidateRect(const CRect* rect, bool erase) = 0;
    // Posts a command message (WM_COMMAND with the command number and lParam 0) to this window.
    virtual void PostCommand(int id) = 0;

    // The client area, (0, 0) to the width and height. Window thread.
    virtual CRect GetClientRect() const { return {}; }
    // Moves and resizes the window within its parent; the change is reported to the window's owner as it
    // happens, before this returns. Window thread.
    virtual void SetWindowPos(int x, int y, int cx, int cy) { (void)x, (void)y, (void)cx, (void)cy; }
};
