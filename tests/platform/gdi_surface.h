// SPDX-License-Identifier: GPL-3.0-or-later
// A memory surface for pixel tests, and a picture of it as text: each
// pixel becomes the legend's character for its colour, '?' for others.
#pragma once

#include "platform/gdi.h"

#include <QImage>

#include <map>
#include <ostream>
#include <string>
#include <vector>

// Draws through a CDC and reads the result back from the bitmap's image, so tests can compare
// pixels. TestSurface keeps one bitmap selected in its DC for its whole life. At turns a pixel
// into a COLORREF, and both Picture and InkBox are built on it. The PrintTo overloads let
// googletest show rectangles and sizes in failed comparisons.
inline void PrintTo(const CRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const CSize& s, std::ostream* os) { *os << "(" << s.cx << " x " << s.cy << ")"; }

inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);
inline constexpr COLORREF kRed = RGB(255, 0, 0);
inline constexpr COLORREF kGreen = RGB(0, 255, 0);
inline constexpr COLORREF kBlue = RGB(0, 0, 255);

struct TestSurface {
    CDC dc;
    CBitmap bitmap;
    CBitmap* previous = nullptr;
    int width, height;

    TestSurface(int w, int h, COLORREF fill = kWhite) : width(w), height(h) {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, w, h);
        previous = dc.SelectObject(&bitmap);
        Fill(fill);
    }
    // Takes the bitmap out of the DC first: members are destroyed in reverse order, so the bitmap
    // goes before dc.
    ~TestSurface() { dc.SelectObject(previous); }

    void Fill(COLORREF c) {
        // COLORREF keeps red in its low byte, QRgb above green and blue: kRed, 0x0000FF, becomes
        // 0xFFFF0000.
        QRgb p = 0xFF000000u | QRgb(GetRValue(c)) << 16 | QRgb(GetGValue(c)) << 8 | QRgb(GetBValue(c));
        bitmap.Image()->fill(p);
    }

    COLORREF At(int x, int y) const {
        const QRgb p = bitmap.Image()->pixel(x, y);
        return RGB(qRed(p), qGreen(p), qBlue(p));
    }

    std::vector<std::string> Picture(const std::map<COLORREF, char>& legend, CRect area = {}) const {
        // An empty area stands for the whole surface, even when it comes from an empty
        // intersection.
        if (area.IsRectEmpty()) area = CRect(0, 0, width, height);
        std::vector<std::string> rows;
        for (int y = area.top; y < area.bottom; ++y) {
            std::string row;
            for (int x = area.left; x < area.right; ++x) {
                auto it = legend.find(At(x, y));
                row += it == legend.end() ? '?' : it->second;
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Bounding box of the pixels that are not the given colour.
    CRect InkBox(COLORREF background) const {
        CRect box;
        // Right and bottom are exclusive: pixels (3, 4) and (7, 5) give (3, 4, 8, 6). Without such
        // a pixel the box stays empty.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) != background) box.UnionRect(box, CRect(x, y, x + 1, y + 1));
        return box;
    }
};

using Rows = std::vector<std::string>;
