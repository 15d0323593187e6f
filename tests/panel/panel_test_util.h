// Helpers shared by the panel tests: readable rectangles and points, the strokes of a recording, a fresh window.
#pragma once

#include <ostream>
#include <vector>

#include "platform/dc.h"
#include "platform/fake_window.h"
#include "platform/recording_dc.h"
#include "platform/rect.h"

inline void PrintTo(const CRect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

inline void PrintTo(const CPoint& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}

// The LineTo calls of a recording, which is how every stroke is drawn.
inline std::vector<CDrawCall> Lines(const CRecordingDC& dc)
{
    return dc.Calls(CDrawCall::Kind::LineTo);
}

// Drops what the window has recorded so far.
inline void Forget(CFakeWindow& wnd)
{
    wnd.ClearInvalidations();
    wnd.TakePosted();
}
