// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures, cursors and icons compiled into the program: their formats,
// and the promises the scene relies on (crank frames that blend with the
// background, flat sky and ground at the picture's edges, the fixed parts
// of the scene where the program draws over them).
#include "platform/resources.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

std::uint32_t u32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
std::int32_t i32(const unsigned char* p) { return std::int32_t(u32(p)); }
int u16(const unsigned char* p) { return p[0] | p[1] << 8; }

// A packed DIB read through its header, bottom-up rows as stored.
struct Dib {
    explicit Dib(int id) : res(FindBitmapResource(id)) {}
    explicit Dib(ResourceData r) : res(r) {}
    const unsigned char* header() const { return res.data; }
    int width() const { return i32(res.data + 4); }
    int height() const { return i32(res.data + 8); }
    int bits() const { return u16(res.data + 14); }
    int colours() const { return bits() <= 8 ? 1 << bits() : 0; }
    int stride() const { return (width() * bits() + 31) / 32 * 4; }
    const unsigned char* rows() const { return res.data + 40 + 4 * colours(); }
    // Row y counted from the top of the picture.
    const unsigned char* row(int y) const { return rows() + std::size_t(stride()) * (height() - 1 - y); }
    QRgb pixel24(int x, int y) const {
        const unsigned char* p = row(y) + 3 * x;
        return qRgb(p[2], p[1], p[0]);
    }
    // Any format's colour, through the colour table below 24 bits.
    QRgb colour(int x, int y) const {
        if (bits() == 24) return pixel24(x, y);
        const unsigned char byte = row(y)[x * bits() / 8];
        const int index = bits() == 8 ? byte : x % 2 ? byte & 15 : byte >> 4;
        const unsigned char* c = header() + 40 + 4 * index;
        return qRgb(c[2], c[1], c[0]);
    }
    ResourceData res;
};

constexpr int kCrankX = 481, kCrankY = 120, kCrankW = 306, kCrankH = 399;
const QRgb kSky = qRgb(0, 206, 0);
const QRgb kGround = qRgb(33, 144, 0);

struct Format {
    int id, width, height, bits;
};

std::vector<Format> allBitmaps() {
    std::vector<Format> v{{154, 800, 600, 24}, {128, 63, 25, 4}, {176, 24, 23, 8},
                          {177, 24, 23, 8},    {178, 24, 20, 8}, {179, 31, 30, 8}};
    for (int id = 130; id <= 153; ++id) v.push_back({id, kCrankW, kCrankH, 24});
    for (int id = 164; id <= 170; ++id) v.push_back({id, 100, 35, 24});
    return v;
}

TEST(Artwork, EveryBitmapHasItsDeclaredFormatAndFitsItsResource) {
    for (const Format& f : allBitmaps()) {
        SCOPED_TRACE(f.id);
        const Dib dib(f.id);
        ASSERT_NE(dib.header(), nullptr);
        ASSERT_GE(dib.res.size, 40u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(dib.header()) % 4, 0u) << "attached in place, aligned";
        EXPECT_EQ(u32(dib.header()), 40u);
        EXPECT_EQ(dib.width(), f.width);
        EXPECT_EQ(dib.height(), f.height);
        EXPECT_EQ(u16(dib.header() + 12), 1);
        EXPECT_EQ(dib.bits(), f.bits);
        EXPECT_EQ(u32(dib.header() + 16), 0u) << "BI_RGB";
        EXPECT_EQ(u32(dib.header() + 32), 0u) << "biClrUsed";
        const std::size_t image = std::size_t(dib.stride()) * f.height;
        const std::uint32_t sizeImage = u32(dib.header() + 20);
        EXPECT_TRUE(sizeImage == 0 || sizeImage == image) << sizeImage;
        EXPECT_EQ(dib.res.size, 40 + 4 * std::size_t(dib.colours()) + image);
    }
}

// Each picture drawn at twice its size for sharp screens: the same format,
// found from anywhere inside the 1x picture, and the same picture when its
// 2 x 2 blocks are averaged.
TEST(Artwork, EveryPictureHasADoubleSizeCompanion) {
    for (const Format& f : allBitmaps()) {
        SCOPED_TRACE(f.id);
        const Dib one(f.id);
        const ResourceData found = FindDoubleSizeCompanion(one.rows());
        ASSERT_NE(found.data, nullptr);
        EXPECT_EQ(FindDoubleSizeCompanion(one.header()).data, found.data);
        EXPECT_EQ(FindDoubleSizeCompanion(one.header() + one.res.size - 1).data, found.data);
        const Dib two(found);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(two.header()) % 4, 0u);
        EXPECT_EQ(two.width(), 2 * f.width);
        EXPECT_EQ(two.height(), 2 * f.height);
        EXPECT_EQ(two.bits(), f.bits);
        EXPECT_EQ(u32(two.header() + 16), 0u) << "BI_RGB";
        EXPECT_EQ(two.res.size,
                  40 + 4 * std::size_t(two.colours()) + std::size_t(two.stride()) * two.height());

        double difference = 0;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                for (int shift : {16, 8, 0}) {
                    const auto channel = [shift](QRgb c) { return int(c >> shift & 255); };
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) sum += channel(two.colour(2 * x + dx, 2 * y + dy));
                    difference += std::abs(sum / 4.0 - channel(one.colour(x, y)));
                }
        EXPECT_LT(difference / (double(f.width) * f.height * 3), 8.0);
    }
    const int elsewhere = 0;
    EXPECT_EQ(FindDoubleSizeCompanion(&elsewhere).data, nullptr);
}

TEST(Artwork, UnknownIdsAndSizesFindNothing) {
    for (int id : {0, 129, 155, 163, 171, 175, 180, 183, 187})
        EXPECT_EQ(FindBitmapResource(id).data, nullptr) << id;
    EXPECT_EQ(FindCursorResource(184).png.data, nullptr);
    EXPECT_EQ(FindCursorResource(154).png.data, nullptr);
    EXPECT_EQ(FindIconResource(129, 32).data, nullptr);
    EXPECT_EQ(FindIconResource(128, 48).data, nullptr);
    EXPECT_EQ(FindIconResource(129, 64).data, nullptr);
}

TEST(Artwork, CrankFrameZeroIsTheBackgroundUnderTheCrankRegion) {
    const Dib background(154), frame(130);
    for (int y = 0; y < kCrankH; ++y)
        ASSERT_EQ(std::memcmp(frame.row(y), background.row(kCrankY + y) + 3 * kCrankX, 3 * kCrankW), 0)
            << "row " << y;
}

TEST(Artwork, CrankFramesTurnInsideTheRegionAndAllDiffer) {
    const Dib rest(130);
    std::vector<Dib> frames;
    for (int id = 130; id <= 153; ++id) frames.emplace_back(id);
    for (int k = 1; k < 24; ++k) {
        SCOPED_TRACE(k);
        for (int j = 0; j < k; ++j)
            EXPECT_NE(std::memcmp(frames[k].rows(), frames[j].rows(), std::size_t(rest.stride()) * kCrankH),
                      0)
                << "same as frame " << j;
        // The crank stays clear of the region's border, so that every frame
        // meets the background around it without a seam.
        for (int margin = 0; margin < 4; ++margin) {
            EXPECT_EQ(std::memcmp(frames[k].row(margin), rest.row(margin), 3 * kCrankW), 0);
            EXPECT_EQ(
                std::memcmp(frames[k].row(kCrankH - 1 - margin), rest.row(kCrankH - 1 - margin), 3 * kCrankW),
                0);
            for (int y = 0; y < kCrankH; ++y) {
                ASSERT_EQ(frames[k].pixel24(margin, y), rest.pixel24(margin, y)) << "y " << y;
                ASSERT_EQ(frames[k].pixel24(kCrankW - 1 - margin, y), rest.pixel24(kCrankW - 1 - margin, y));
            }
        }
    }
}

// The red grip of the handle is the one strongly red thing in the region;
// following it shows the crank turning by a 24th of a turn per frame,
// clockwise when the frames play from 23 down to 0 as the scene plays them.
TEST(Artwork, CrankTurnsOnceClockwiseFromFrame23DownTo0) {
    std::vector<QPointF> grips;
    for (int id = 130; id <= 153; ++id) {
        const Dib dib(id);
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < kCrankH; ++y)
            for (int x = 0; x < kCrankW; ++x) {
                const QRgb c = dib.pixel24(x, y);
                if (qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 60) {
                    sx += x;
                    sy += y;
                    ++n;
                }
            }
        ASSERT_GT(n, 100) << id;
        grips.emplace_back(sx / n, sy / n);
    }
    QPointF hub;
    for (const QPointF& g : grips) hub += g / grips.size();
    for (int k = 23; k >= 1; --k) {
        SCOPED_TRACE(k);
        const QPointF a = grips[k] - hub, b = grips[k - 1] - hub;
        // Screen angles grow clockwise since y points down.
        double step = (std::atan2(b.y(), b.x()) - std::atan2(a.y(), a.x())) * 180 / std::numbers::pi;
        step = std::fmod(step + 540, 360) - 180;
        EXPECT_NEAR(step, 15.0, 2.0);
    }
}

TEST(Artwork, BackgroundEdgesAreTheFlatSkyAndGroundOfTheWindowBands) {
    const Dib bg(154);
    for (int x = 0; x < 800; ++x) {
        for (int y : {0, 1, 2, 288, 289, 290})
            if (x < 8 || x >= 792 || y < 3) {
                ASSERT_EQ(bg.pixel24(x, y), kSky) << x << "," << y;
            }
        for (int y : {291, 292, 293, 597, 598, 599})
            if (x < 8 || x >= 792 || y > 596) {
                ASSERT_EQ(bg.pixel24(x, y), kGround) << x << "," << y;
            }
    }
    for (int y = 0; y < 600; ++y)
        for (int x : {0, 1, 2, 797, 798, 799})
            ASSERT_EQ(bg.pixel24(x, y), y < 291 ? kSky : kGround) << x << "," << y;
}

TEST(Artwork, BackgroundHasTheScenePartsWhereTheProgramDrawsOverThem) {
    const Dib bg(154);
    auto grey = [](QRgb c) { return (qRed(c) + qGreen(c) + qBlue(c)) / 3; };
    // The empty output card is white inside the card that grows to it, and
    // outlined at its top edge.
    for (QPoint p : {QPoint(388, 440), QPoint(320, 540), QPoint(460, 540), QPoint(388, 545)})
        EXPECT_EQ(bg.pixel24(p.x(), p.y()), qRgb(255, 255, 255)) << p.x() << "," << p.y();
    EXPECT_EQ(bg.pixel24(388, 427), qRgb(0, 0, 0));
    // The Solution knob is white under the switch's hit area.
    EXPECT_GT(grey(bg.pixel24(288, 283)), 230);
    // The slot is an opening just above the slot line, with a lit lip on it.
    for (int x : {345, 390, 435}) {
        EXPECT_LT(grey(bg.pixel24(x, 195)), 60) << x;
        EXPECT_GT(grey(bg.pixel24(x, 198)), 150) << x;
    }
    // Where the Solution panel opens, the picture is plain ground.
    for (int y = 318; y < 422; y += 3)
        for (int x = 11; x < 255; x += 3) ASSERT_EQ(bg.pixel24(x, y), kGround) << x << "," << y;
}

TEST(Artwork, GlyphsAreBlackInkOnWhiteWithAGreyPalette) {
    for (int id : {176, 177, 178, 179}) {
        SCOPED_TRACE(id);
        const Dib dib(id);
        const unsigned char* palette = dib.header() + 40;
        bool black = false;
        for (int y = 0; y < dib.height(); ++y)
            for (int x = 0; x < dib.width(); ++x) {
                const unsigned char* c = palette + 4 * dib.row(y)[x];
                ASSERT_TRUE(c[0] == c[1] && c[1] == c[2]) << "grey";
                black = black || c[0] < 40;
            }
        EXPECT_TRUE(black);
        for (QPoint corner : {QPoint(0, dib.height() - 1), QPoint(dib.width() - 1, dib.height() - 1)})
            EXPECT_EQ(palette[4 * dib.row(corner.y())[corner.x()]], 255);
    }
    // x under a bar: the bar lies across the top, under the formula's own.
    const Dib over(178);
    for (int x = 4; x < 20; ++x) EXPECT_LT(over.header()[40 + 4 * over.row(3)[x]], 80) << x;
}

TEST(Artwork, ToolbarButtonIsARedArrowOnTheButtonFace) {
    const Dib dib(128);
    EXPECT_EQ(dib.colour(0, 0), qRgb(192, 192, 192));
    EXPECT_EQ(dib.colour(62, 24), qRgb(192, 192, 192));
    int red = 0;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 63; ++x) red += dib.colour(x, y) == qRgb(255, 0, 0);
    EXPECT_GT(red, 150);
}

TEST(Artwork, CursorsAndIconsAreSmallPalettePngs) {
    struct Case {
        const char* name;
        ResourceData png;
        int size;
        QPoint opaque;
    };
    const CursorResource point = FindCursorResource(183), grab = FindCursorResource(187);
    for (const CursorResource& c : {point, grab}) {
        EXPECT_EQ(c.hotX, 16);
        EXPECT_EQ(c.hotY, 14);
    }
    const Case cases[] = {{"pointing hand", point.png, 32, {16, 14}},
                          {"grabbing hand", grab.png, 32, {16, 14}},
                          {"icon 16", FindIconResource(128, 16), 16, {8, 10}},
                          {"icon 32", FindIconResource(128, 32), 32, {16, 20}},
                          {"icon 64", FindIconResource(128, 64), 64, {32, 40}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.png.data, nullptr);
        QImage image;
        ASSERT_TRUE(image.loadFromData(c.png.data, int(c.png.size), "PNG"));
        EXPECT_EQ(image.size(), QSize(c.size, c.size));
        EXPECT_EQ(image.format(), QImage::Format_Indexed8);
        EXPECT_LE(image.colorCount(), 16);
        // Transparent around the picture, solid where it is: the hot spot
        // lies on the hand.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(c.opaque)), 255);
    }
}

}  // namespace
