// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures built in memory, BMP files made from them, a recorder for
// message boxes and helpers to draw on a plain image.
#pragma once

#include "image/Dib.h"
#include "platform/app.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

struct DibSpec {
    int width = 4;
    int height = 3;
    int bits = 8;
    DWORD clrUsed = 0;
    DWORD sizeImage = 0;
    DWORD compression = BI_RGB;
};

inline std::size_t RowBytes(int width, int bits) {
    return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

inline int ColorsOf(const DibSpec& s) {
    if (s.clrUsed) return static_cast<int>(s.clrUsed);
    return s.bits <= 8 ? 1 << s.bits : 0;
}

// Colour i of a table: every entry distinct.
inline RGBQUAD TableColor(int i) {
    return RGBQUAD{static_cast<BYTE>(i * 37 + 11), static_cast<BYTE>(255 - i),
                   static_cast<BYTE>(i * 13 + 200), 0};
}

// A packed DIB (header, colour table, rows) with a pattern that differs in
// every pixel it can: index (x + 3y) mod colours, or colours made from x, y.
inline std::vector<BYTE> MakePackedDib(const DibSpec& s) {
    const int colors = ColorsOf(s);
    const std::size_t row = RowBytes(s.width, s.bits);
    const std::size_t rows = row * static_cast<std::size_t>(s.height);
    std::vector<BYTE> data(40 + 4 * static_cast<std::size_t>(colors) + rows, 0);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = s.width;
    h.biHeight = s.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(s.bits);
    h.biCompression = s.compression;
    h.biSizeImage = s.sizeImage;
    h.biClrUsed = s.clrUsed;
    std::memcpy(data.data(), &h, sizeof h);
    for (int i = 0; i < colors; ++i) {
        const RGBQUAD q = TableColor(i);
        std::memcpy(data.data() + 40 + 4 * i, &q, 4);
    }
    BYTE* bits = data.data() + 40 + 4 * colors;
    const int indexCount = s.bits <= 8 ? (colors ? std::min(colors, 1 << s.bits) : 1) : 0;
    for (int y = 0; y < s.height; ++y) {
        BYTE* r = bits + y * row;
        for (int x = 0; x < s.width; ++x) {
            const int v = s.bits <= 8 ? (x + 3 * y) % indexCount : 0;
            switch (s.bits) {
            case 1: r[x / 8] |= static_cast<BYTE>(v << (7 - x % 8)); break;
            case 4: r[x / 2] |= static_cast<BYTE>(x % 2 ? v : v << 4); break;
            case 8: r[x] = static_cast<BYTE>(v); break;
            case 16: {
                const unsigned p = (unsigned(x * 5) & 31) << 10 | (unsigned(y * 7) & 31) << 5 | 17u;
                r[2 * x] = static_cast<BYTE>(p);
                r[2 * x + 1] = static_cast<BYTE>(p >> 8);
                break;
            }
            default: {
                const int px = s.bits / 8;
                r[px * x] = static_cast<BYTE>(x * 40 + 5);
                r[px * x + 1] = static_cast<BYTE>(y * 50 + 3);
                r[px * x + 2] = static_cast<BYTE>(200 - x - y);
                break;
            }
            }
        }
    }
    return data;
}

inline BITMAPINFOHEADER HeaderOf(const std::vector<BYTE>& packed) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, packed.data(), sizeof h);
    return h;
}

inline void SetHeader(std::vector<BYTE>& packed, const BITMAPINFOHEADER& h) {
    std::memcpy(packed.data(), &h, sizeof h);
}

// A BMP file: the file header, then the packed DIB; rows at bfOffBits.
inline std::vector<BYTE> MakeBmpFile(const std::vector<BYTE>& packed, int colors, DWORD bfSize = 0) {
    BITMAPFILEHEADER f{};
    f.bfType = 0x4D42;
    f.bfSize = bfSize;
    f.bfOffBits = 54 + 4 * static_cast<DWORD>(colors);
    std::vector<BYTE> out(14 + packed.size());
    std::memcpy(out.data(), &f, 14);
    std::copy(packed.begin(), packed.end(), out.begin() + 14);
    return out;
}

inline BITMAPFILEHEADER FileHeaderOf(const std::vector<BYTE>& file) {
    BITMAPFILEHEADER f;
    std::memcpy(&f, file.data(), sizeof f);
    return f;
}

inline void SetFileHeader(std::vector<BYTE>& file, const BITMAPFILEHEADER& f) {
    std::memcpy(file.data(), &f, sizeof f);
}

// Records message boxes instead of showing them, for its lifetime.
class MessageRecorder {
public:
    MessageRecorder() {
        SetMessageBoxHook([this](const CString& text) { m_messages.push_back(text); });
    }
    ~MessageRecorder() { SetMessageBoxHook({}); }
    const std::vector<CString>& Messages() const { return m_messages; }
    void Reset() { m_messages.clear(); }

private:
    std::vector<CString> m_messages;
};

inline constexpr QRgb kPaper = qRgb(250, 251, 252);

// Draws the picture at a point and size onto a fresh image of plain paper.
inline QImage DrawOnPaper(CDib& dib, int width, int height, CPoint at, CSize size, BOOL* result = nullptr) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(kPaper);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.AttachTarget(&img);
    const BOOL r = dib.Draw(&dc, at, size);
    if (result) *result = r;
    dc.AttachTarget(nullptr);
    return img;
}

// The picture drawn at its own size.
inline QImage DrawWhole(CDib& dib) {
    const CSize s = dib.GetPixelSize();
    return DrawOnPaper(dib, s.cx, s.cy, CPoint(0, 0), s);
}

inline bool AllPaper(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != (kPaper & 0xFFFFFF)) return false;
    return true;
}

inline QImage Opaque(const QImage& img) { return img.convertToFormat(QImage::Format_RGB32); }
