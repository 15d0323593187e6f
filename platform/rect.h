// Rectangles and points in window client coordinates, with the semantics the panel relies on.
#pragma once

#include <algorithm>

struct CPoint
{
    int x = 0;
    int y = 0;

    constexpr CPoint() = default;
    constexpr CPoint(int px, int py) : x(px), y(py) {}
    constexpr bool operator==(const CPoint&) const = default;
};

// A rectangle from (left, top) to (right, bottom). The right and bottom edges lie outside it: PtInRect
// excludes them, and a rectangle is empty when its width or height is not positive. Inverted rectangles
// are legal everywhere and simply contain no point.
struct CRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    constexpr bool PtInRect(CPoint p) const
    {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    constexpr CPoint TopLeft() const { return {left, top}; }
    constexpr CPoint BottomRight() const { return {right, bottom}; }
    constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }

    constexpr void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
    // Grows the rectangle by dx on the left and right and by dy on the top and bottom (shrinks if negative).
    constexpr void InflateRect(int dx, int dy) { left -= dx, top -= dy, right += dx, bottom += dy; }
    constexpr void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    constexpr void OffsetRect(int dx, int dy) { left += dx, top += dy, right += dx, bottom += dy; }

    // The rectangle itself, for widgets that derive from CRect.
    constexpr CRect& Rect() { return *this; }
    constexpr const CRect& Rect() const { return *this; }

    // The smallest rectangle holding both; an empty operand adds nothing.
    constexpr CRect UnionRect(const CRect& other) const
    {
        if (IsRectEmpty())
            return other;
        if (other.IsRectEmpty())
            return *this;
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }

    constexpr bool EqualRect(const CRect& other) const
    {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
    constexpr bool operator==(const CRect& other) const { return EqualRect(other); }
};
