// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures drawn at their own size copy each source pixel to its place
// through a fast row copy; every depth, any width, any clip must give the
// pixels a plain per-pixel reading gives.
#include "gdi_surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr COLORREF kBackdrop = RGB(1, 2, 3);

// A picture whose every pixel differs from its neighbours in each channel.
struct Picture {
    std::vector<std::uint8_t> info;
    std::vector<std::uint8_t> bits;
    std::vector<std::vector<COLORREF>> rows;  // top row first, what must show
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

COLORREF ColourAt(int x, int y) {
    return RGB((x * 37 + y * 11) & 255, (x * 5 + y * 71 + 9) & 255, (x * 113 + 200) & 255);
}

Picture Make(int bpp, int w, int h, bool topDown = false) {
    Picture p;
    const int colours = bpp <= 8 ? 1 << bpp : 0;
    p.info.assign(40 + 4 * std::size_t(colours), 0);
    auto& hd = reinterpret_cast<BITMAPINFO*>(p.info.data())->bmiHeader;
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = topDown ? -h : h;
    hd.biPlanes = 1;
    hd.biBitCount = WORD(bpp);
    hd.biCompression = BI_RGB;
    for (int i = 0; i < colours; ++i) {
        const COLORREF c = ColourAt(i, 3 * i);
        const RGBQUAD q{BYTE(GetBValue(c)), BYTE(GetGValue(c)), BYTE(GetRValue(c)), 0};
        std::memcpy(p.info.data() + 40 + 4 * i, &q, 4);
    }
    const std::size_t stride = ((std::size_t(w) * bpp + 31) / 32) * 4;
    p.bits.assign(stride * std::size_t(h), 0);
    p.rows.assign(std::size_t(h), std::vector<COLORREF>(std::size_t(w)));
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = p.bits.data() + stride * std::size_t(topDown ? y : h - 1 - y);
        for (int x = 0; x < w; ++x) {
            COLORREF c = ColourAt(x, y);
            if (colours) {
                const int index = (x * 7 + y * 3) % colours;
                c = ColourAt(index, 3 * index);
                if (bpp == 8) row[x] = std::uint8_t(index);
                if (bpp == 4) row[x / 2] |= std::uint8_t(index << (x % 2 ? 0 : 4));
                if (bpp == 1) row[x / 8] |= std::uint8_t(index << (7 - x % 8));
            } else if (bpp == 16) {
                const unsigned r = GetRValue(c) >> 3, g = GetGValue(c) >> 3, b = GetBValue(c) >> 3;
                const unsigned v = r << 10 | g << 5 | b;
                row[2 * x] = std::uint8_t(v);
                row[2 * x + 1] = std::uint8_t(v >> 8);
                c = RGB(r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2);
            } else {
                const int bytes = bpp / 8;
                row[bytes * x] = GetBValue(c);
                row[bytes * x + 1] = GetGValue(c);
                row[bytes * x + 2] = GetRValue(c);
                if (bytes == 4) row[4 * x + 3] = 0x5A;  // unused byte: never shown
            }
            p.rows[std::size_t(y)][std::size_t(x)] = c;
        }
    }
    return p;
}

}  // namespace

TEST(GdiDibRows, OwnSizeDrawsEveryPixelInPlaceInsideTheClipOnly) {
    const struct {
        int bpp, width, height;
        CPoint at;  // where the picture's top-left goes
        CRect clip;  // on a 24 x 12 surface
        bool topDown = false;
    } cases[] = {
        {24, 1, 1, {3, 2}, {0, 0, 24, 12}},
        {24, 5, 3, {1, 1}, {0, 0, 24, 12}},  // one run of four and one pixel
        {24, 17, 6, {2, 3}, {0, 0, 24, 12}},
        {24, 17, 6, {2, 3}, {5, 4, 14, 7}},  // runs starting inside the picture
        {24, 13, 5, {-4, -2}, {0, 0, 24, 12}},  // partly above and left of the surface
        {24, 13, 5, {15, 9}, {0, 0, 24, 12}},  // partly beyond right and bottom
        {32, 9, 4, {1, 1}, {2, 0, 9, 12}},
        {16, 9, 4, {1, 1}, {0, 2, 24, 4}},
        {8, 11, 4, {0, 0}, {3, 1, 10, 3}},
        {4, 7, 3, {6, 2}, {0, 0, 24, 12}},
        {1, 19, 2, {2, 5}, {4, 0, 20, 12}},
        {24, 10, 7, {3, 1}, {0, 3, 24, 12}, true},  // rows stored top row first
        {8, 6, 5, {0, 4}, {0, 0, 24, 12}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bits, " << c.width << " x " << c.height << " at "
                                        << c.at.x << "," << c.at.y);
        const Picture p = Make(c.bpp, c.width, c.height, c.topDown);
        TestSurface s(24, 12, kBackdrop);
        s.dc.IntersectClipRect(c.clip);
        s.dc.SetStretchBltMode(COLORONCOLOR);
        StretchDIBits(&s.dc, c.at.x, c.at.y, c.width, c.height, 0, 0, c.width, c.height, p.bits.data(),
                      p.Info(), DIB_RGB_COLORS, SRCCOPY);
        int mismatches = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const int px = x - c.at.x, py = y - c.at.y;
                const bool inside =
                    px >= 0 && px < c.width && py >= 0 && py < c.height && c.clip.PtInRect(CPoint(x, y));
                const COLORREF want = inside ? p.rows[std::size_t(py)][std::size_t(px)] : kBackdrop;
                if (s.At(x, y) != want && ++mismatches <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << s.At(x, y) << " for "
                                  << want;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(GdiDibRows, ScaledAndMirroredDrawsPickTheNearestSourcePixel) {
    // Source pixels for each destination pixel, the same rule whatever the
    // depth and the row order: floor(i * s / d) on each axis, counted from
    // the far side when mirrored.
    const struct {
        int bpp, srcWidth, destWidth, srcHeight, destHeight;
        bool mirrorX, mirrorY, topDown;
    } cases[] = {
        {24, 7, 13, 2, 2, false, false, false},
        {24, 13, 7, 2, 2, false, false, false},
        {24, 9, 9, 2, 2, true, false, false},
        {8, 6, 11, 2, 2, true, false, false},
        {32, 5, 8, 2, 2, false, false, false},
        {24, 6, 6, 5, 5, false, true, false},
        {24, 6, 6, 5, 5, false, true, true},
        {24, 5, 5, 3, 7, false, false, true},
        {24, 4, 9, 7, 3, true, true, false},
        // Wide enough for the runs converted at once before picking.
        {24, 40, 53, 3, 7, true, false, false},
        {32, 37, 50, 4, 9, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bpp << " bits, " << c.srcWidth << "x" << c.srcHeight << " to " << c.destWidth << "x"
                     << c.destHeight << (c.mirrorX ? " mirrored" : "") << (c.mirrorY ? " upside down" : "")
                     << (c.topDown ? " top-down" : ""));
        const Picture p = Make(c.bpp, c.srcWidth, c.srcHeight, c.topDown);
        TestSurface s(c.destWidth, c.destHeight, kBackdrop);
        const int x0 = c.mirrorX ? c.destWidth : 0, w = c.mirrorX ? -c.destWidth : c.destWidth;
        const int y0 = c.mirrorY ? c.destHeight : 0, h = c.mirrorY ? -c.destHeight : c.destHeight;
        StretchDIBits(&s.dc, x0, y0, w, h, 0, 0, c.srcWidth, c.srcHeight, p.bits.data(), p.Info(),
                      DIB_RGB_COLORS, SRCCOPY);
        for (int y = 0; y < c.destHeight; ++y)
            for (int x = 0; x < c.destWidth; ++x) {
                int sx = x * c.srcWidth / c.destWidth, sy = y * c.srcHeight / c.destHeight;
                if (c.mirrorX) sx = c.srcWidth - 1 - sx;
                if (c.mirrorY) sy = c.srcHeight - 1 - sy;
                EXPECT_EQ(s.At(x, y), p.rows[std::size_t(sy)][std::size_t(sx)]) << x << "," << y;
            }
    }
}

TEST(GdiDibRows, TwentyFourBitRunEndingWhereReadableMemoryEndsIsCopiedExactly) {
    // The run's last byte is the last readable one: the page after it is
    // inaccessible, as past the end of a mapped file, so reading beyond the
    // run faults. Every length covers the wide and narrow steps and the tail.
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    std::uint8_t* const end = static_cast<std::uint8_t*>(map) + page;
    ASSERT_EQ(mprotect(end, page, PROT_NONE), 0);

    std::mt19937 random(24);
    for (int first : {1, 5})
        for (int n = 0; n <= 70; ++n) {
            SCOPED_TRACE(testing::Message() << n << " pixels from column " << first);
            const int width = first + n;
            std::uint8_t* const row = end - 3 * width;
            for (std::uint8_t* b = row; b < end; ++b) *b = std::uint8_t(random());
            Picture p = Make(24, 1, 1);
            auto& hd = reinterpret_cast<BITMAPINFO*>(p.info.data())->bmiHeader;
            hd.biWidth = width;

            TestSurface s(80, 1, kBackdrop);
            const int at = first;  // odd too, so that stores are not aligned
            StretchDIBits(&s.dc, at, 0, n, 1, first, 0, n, 1, row, p.Info(), DIB_RGB_COLORS, SRCCOPY);
            const QRgb backdrop = 0xFF000000u | 0x010203u;
            const QRgb* shown = reinterpret_cast<const QRgb*>(s.bitmap.Image()->constScanLine(0));
            int mismatches = 0;
            for (int x = 0; x < s.width; ++x) {
                QRgb want = backdrop;
                if (x >= at && x < at + n) {
                    const std::uint8_t* px = row + 3 * (first + x - at);
                    want = 0xFF000000u | QRgb(px[2]) << 16 | QRgb(px[1]) << 8 | QRgb(px[0]);
                }
                if (shown[x] != want && ++mismatches <= 3)
                    ADD_FAILURE() << "pixel " << x << ": " << std::hex << shown[x] << " for " << want;
            }
            EXPECT_EQ(mismatches, 0);
        }
    munmap(map, 2 * page);
}

// Reduced below its size, a picture keeps its one-pixel lines: each shows
// across the whole reduced picture, darker than the filter of two by two
// would leave a line that falls between its samples.
TEST(GdiDibRows, ReducedPicturesKeepEveryOnePixelLine) {
    constexpr int kSize = 40;
    for (const int line : {13, 14, 15, 16}) {
        SCOPED_TRACE(testing::Message() << "line at " << line);
        std::vector<std::uint8_t> info(40, 0);
        auto& hd = reinterpret_cast<BITMAPINFO*>(info.data())->bmiHeader;
        hd.biSize = 40;
        hd.biWidth = kSize;
        hd.biHeight = kSize;
        hd.biPlanes = 1;
        hd.biBitCount = 24;
        const std::size_t stride = ((std::size_t(kSize) * 24 + 31) / 32) * 4;
        std::vector<std::uint8_t> bits(stride * kSize, 0xFF);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (x == line || y == line)
                    std::memset(&bits[stride * std::size_t(y) + 3 * std::size_t(x)], 0, 3);
        TestSurface s(kSize, kSize, kWhite);
        s.dc.SetDeviceScale(0.4);
        StretchDIBits(&s.dc, 0, 0, kSize, kSize, 0, 0, kSize, kSize, bits.data(),
                      reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, SRCCOPY);
        const int shown = CDC::DeviceEdge(0.4, kSize);
        for (int i = 0; i < shown; ++i) {
            int darkestInRow = 255, darkestInColumn = 255;
            for (int j = 0; j < shown; ++j) {
                darkestInRow = std::min(darkestInRow, int(GetRValue(s.At(j, i))));
                darkestInColumn = std::min(darkestInColumn, int(GetRValue(s.At(i, j))));
            }
            EXPECT_LT(darkestInRow, 170) << "device row " << i;
            EXPECT_LT(darkestInColumn, 170) << "device column " << i;
        }
    }
}
