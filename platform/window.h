// The window interface that devices and documents use: invalidation and posted commands.
#pragma once

#include "platform/rect.h"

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
};
