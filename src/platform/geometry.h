// SPDX-License-Identifier: GPL-3.0-or-later
// Points, sizes and rectangles. Right and bottom edges lie outside a
// rectangle; an empty rectangle (no area) takes no part in a union.
#pragma once

#include "platform/wintypes.h"

// Plain integer values for layout and clipping, usable in constant expressions. A CPoint and a
// CSize make a CRect, and points move by adding a size or another point. Union and intersection
// each have a member that stores the result in the rectangle it is called on and returns whether
// any area is left, and an operator built on that member which returns a new rectangle.
// Coordinates are not normalised or checked for overflow, so swapped edges stay swapped and count
// as empty.
struct CSize {
    int cx = 0;
    int cy = 0;
    constexpr CSize() = default;
    constexpr CSize(int x, int y) : cx(x), cy(y) {}
    constexpr bool operator==(const CSize&) const = default;
};

struct CPoint {
    int x = 0;
    int y = 0;
    constexpr CPoint() = default;
    constexpr CPoint(int px, int py) : x(px), y(py) {}
    constexpr void Offset(int dx, int dy) {
        x += dx;
        y += dy;
    }
    constexpr CPoint operator+(const CSize& s) const { return {x + s.cx, y + s.cy}; }
    constexpr CPoint operator+(const CPoint& p) const { return {x + p.x, y + p.y}; }
    constexpr CPoint operator-(const CPoint& p) const { return {x - p.x, y - p.y}; }
    constexpr bool operator==(const CPoint&) const = default;
};

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    // The far edges are start plus size: from x = 5 with cx = 10, left is 5 and right is 15, and
    // column 15 is already outside.
    constexpr CRect(CPoint topLeft, CSize size)
        : left(topLeft.x), top(topLeft.y), right(topLeft.x + size.cx), bottom(topLeft.y + size.cy) {}

    // Negative when the edges are swapped; test IsRectEmpty before using it as a length.
    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr CSize Size() const { return {Width(), Height()}; }
    constexpr CPoint TopLeft() const { return {left, top}; }
    constexpr CPoint BottomRight() const { return {right, bottom}; }
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }

    constexpr void SetRect(int l, int t, int r, int b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    constexpr void SetRectEmpty() { left = top = right = bottom = 0; }
    constexpr void OffsetRect(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    constexpr void OffsetRect(CPoint d) { OffsetRect(d.x, d.y); }
    constexpr void OffsetRect(CSize d) { OffsetRect(d.cx, d.cy); }

    constexpr bool PtInRect(CPoint p) const {
        // With left 0 and right 10, x = 0 is inside and x = 10 is not, so rectangles that share an
        // edge never both claim a point.
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }

    // The smallest rectangle holding both; empty operands are ignored,
    // and two empty operands give an empty rectangle. Returns FALSE when
    // the result is empty.
    constexpr BOOL UnionRect(const CRect& a, const CRect& b) {
        // Without this case an empty (0, 0, 0, 0) joined with (10, 10, 20, 20) would stretch the
        // result to the origin.
        if (a.IsRectEmpty()) {
            if (b.IsRectEmpty()) {
                SetRectEmpty();
                return FALSE;
            }
            *this = b;
            return TRUE;
        }
        if (b.IsRectEmpty()) {
            *this = a;
            return TRUE;
        }
        // Built apart from the members, since a or b may be this very rectangle.
        CRect u(a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom);
        *this = u;
        return TRUE;
    }

    // The common part; without overlap the result is (0, 0, 0, 0) and FALSE.
    constexpr BOOL IntersectRect(const CRect& a, const CRect& b) {
        CRect i(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
        if (a.IsRectEmpty() || b.IsRectEmpty() || i.IsRectEmpty()) {
            // (0, 0, 5, 5) and (8, 8, 9, 9) give the crossed edges (8, 8, 5, 5), which are not
            // kept.
            SetRectEmpty();
            return FALSE;
        }
        *this = i;
        return TRUE;
    }

    constexpr CRect operator&(const CRect& o) const {
        CRect r;
        r.IntersectRect(*this, o);
        return r;
    }
    constexpr CRect operator|(const CRect& o) const {
        CRect r;
        r.UnionRect(*this, o);
        return r;
    }
    // Compares edges, not area: two empty rectangles at different places are unequal.
    constexpr bool operator==(const CRect&) const = default;
};
