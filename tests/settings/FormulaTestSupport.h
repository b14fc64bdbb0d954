// SPDX-License-Identifier: GPL-3.0-or-later
// Glyph pictures of one flat colour each, so that where a picture lands
// can be read off the pixels, and helpers to draw on a plain image.
#pragma once

#include "image/Dib.h"
#include "settings/FormulaDisplay.h"

#include <QImage>

#include <cstring>
#include <vector>

// A packed 24-bit DIB of one colour.
inline std::vector<unsigned char> SolidDib(int width, int height, QRgb color) {
    const int row = (width * 3 + 3) / 4 * 4;
    std::vector<unsigned char> data(sizeof(BITMAPINFOHEADER) + static_cast<std::size_t>(row) * height);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    std::memcpy(data.data(), &h, sizeof h);
    unsigned char* bits = data.data() + sizeof h;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = bits + y * row + x * 3;
            p[0] = static_cast<unsigned char>(qBlue(color));
            p[1] = static_cast<unsigned char>(qGreen(color));
            p[2] = static_cast<unsigned char>(qRed(color));
        }
    return data;
}

inline constexpr QRgb kOverXColor = qRgb(255, 0, 0);
inline constexpr QRgb kRootXColor = qRgb(0, 160, 0);
inline constexpr QRgb kXSquareColor = qRgb(0, 0, 255);
inline constexpr QRgb kXCubeColor = qRgb(255, 0, 255);

// The four glyphs at their resource sizes.
struct TestGlyphs {
    std::vector<unsigned char> overXData = SolidDib(24, 20, kOverXColor);
    std::vector<unsigned char> rootXData = SolidDib(31, 30, kRootXColor);
    std::vector<unsigned char> xSquareData = SolidDib(24, 23, kXSquareColor);
    std::vector<unsigned char> xCubeData = SolidDib(24, 23, kXCubeColor);
    CDib overX, rootX, xSquare, xCube;

    TestGlyphs() {
        overX.AttachMemory(overXData.data());
        rootX.AttachMemory(rootXData.data());
        xSquare.AttachMemory(xSquareData.data());
        xCube.AttachMemory(xCubeData.data());
    }
    FormulaGlyphs Glyphs() { return {&overX, &rootX, &xSquare, &xCube}; }
};

inline QImage WhiteImage(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// The smallest rectangle holding every pixel of the colour (right and
// bottom outside); empty when there is none.
inline CRect ColorBounds(const QImage& img, QRgb color) {
    CRect r(img.width(), img.height(), 0, 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF)) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    if (r.IsRectEmpty()) r.SetRectEmpty();
    return r;
}
