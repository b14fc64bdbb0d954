// SPDX-License-Identifier: GPL-3.0-or-later
// The picture attached to memory: size and colour rules, palettes, drawing,
// and the refusal of headers and blocks that do not hold a picture.
#include "DibTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Expected values are written out by hand, not computed with the same arithmetic as the code under
// test. imageSize is the row length rounded up to a multiple of 4 bytes, times the height, unless
// the spec stores a size of its own.
struct LayoutCase {
    const char* name;
    DibSpec spec;
    DWORD imageSize;
    int colors;
};

class DibLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DibLayout, SizeColoursRowsAndPalette) {
    const LayoutCase& c = GetParam();
    std::vector<BYTE> data = MakePackedDib(c.spec);
    // A stored size may differ from what the rows need, so the block is set to exactly header,
    // table and stored size. StoredSizeKept gives 40 + 0 + 367082 = 367122 bytes, which keeps the
    // whole stored length inside the vector.
    if (c.spec.sizeImage) data.resize(40 + 4 * std::size_t(c.colors) + c.spec.sizeImage);
    MessageRecorder messages;
    CDib dib;
    // FALSE leaves ownership with the vector. It is declared before the image, so it is destroyed
    // after it and the image's pointers stay valid throughout.
    ASSERT_TRUE(dib.AttachMemory(data.data(), FALSE, nullptr));
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_EQ(dib.GetImageSize(), c.imageSize);
    EXPECT_EQ(dib.GetColorTableEntries(), c.colors);
    EXPECT_EQ(dib.GetPixelSize(), CSize(c.spec.width, c.spec.height));
    // The three pointer checks show that the image points into the caller's block and makes no
    // copy. With no colours the table address and the first row coincide, both 40 bytes in.
    EXPECT_EQ(static_cast<const void*>(dib.GetInfoHeader()), static_cast<const void*>(data.data()));
    EXPECT_EQ(static_cast<const BYTE*>(dib.GetColorTable()), data.data() + 40);
    EXPECT_EQ(dib.GetBits(), data.data() + 40 + 4 * c.colors);
    EXPECT_EQ(dib.GetHeaderAlloc(), CDib::ALLOC_NONE);
    EXPECT_EQ(dib.GetBitsAlloc(), CDib::ALLOC_NONE);
    // A palette depends on the number of table entries, not on the bit depth: ClrUsedOnTrueColour
    // has 24 bits and still gets a palette of 3.
    if (c.colors) {
        ASSERT_NE(dib.GetPalette(), nullptr);
        EXPECT_EQ(GetPaletteEntryCount(dib.GetPalette()), c.colors);
    } else {
        EXPECT_EQ(dib.GetPalette(), nullptr);
    }
}

// Row padding traced: Toolbar has 63 pixels of 4 bits, 252 bits or 31.5 bytes, padded to 32, times
// 25 rows = 800. CrankFrame has 306 * 3 = 918, padded to 920, times 399 = 367080. StoredSizeKept
// stores 2 bytes more than that and the stored figure is the one reported. A nonzero colour count
// in the spec replaces the full table of the bit depth, so ClrUsedCounts has 20 entries and not
// 256.
INSTANTIATE_TEST_SUITE_P(Rules, DibLayout,
                         ::testing::Values(LayoutCase{"Background", {800, 600, 24}, 1440000, 0},
                                           LayoutCase{"CrankFrame", {306, 399, 24}, 367080, 0},
                                           LayoutCase{"Toolbar", {63, 25, 4}, 800, 16},
                                           LayoutCase{"Glyph", {24, 23, 8}, 552, 256},
                                           LayoutCase{"OneBit", {10, 3, 1}, 12, 2},
                                           LayoutCase{"SixteenBit", {3, 2, 16}, 16, 0},
                                           LayoutCase{"ThirtyTwoBit", {3, 2, 32}, 24, 0},
                                           LayoutCase{"ClrUsedCounts", {5, 2, 8, 20}, 16, 20},
                                           LayoutCase{"ClrUsedOnTrueColour", {2, 2, 24, 3}, 16, 3},
                                           LayoutCase{"StoredSizeKept", {306, 399, 24, 0, 367082}, 367082, 0},
                                           LayoutCase{"StoredExactSize", {24, 23, 8, 0, 552}, 552, 256},
                                           LayoutCase{"Empty", {0, 0, 24}, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dib, EightBitRowsStart1064BytesAfterTheHeader) {
    std::vector<BYTE> data = MakePackedDib({24, 23, 8});
    CDib dib;
    ASSERT_TRUE(dib.AttachMemory(data.data()));
    // 40 header bytes plus 256 table entries of 4 bytes each.
    EXPECT_EQ(dib.GetBits() - reinterpret_cast<const BYTE*>(dib.GetInfoHeader()), 1064);
}

TEST(Dib, EmptyImage) {
    MessageRecorder messages;
    CDib dib;
    EXPECT_EQ(dib.GetPixelSize(), CSize(0, 0));
    EXPECT_EQ(dib.GetInfoHeader(), nullptr);
    EXPECT_FALSE(dib.MakePalette());
    // Starts as TRUE so that the FALSE below has to come from the draw itself.
    BOOL drawn = TRUE;
    const QImage img = DrawOnPaper(dib, 8, 8, CPoint(0, 0), CSize(8, 8), &drawn);
    EXPECT_FALSE(drawn);
    EXPECT_TRUE(AllPaper(img));
    // Drawing with nothing attached is a quiet failure: it returns FALSE and leaves the paper
    // alone, but reports no message, unlike a refused attach.
    EXPECT_TRUE(messages.Messages().empty());
}

TEST(Dib, DrawStretchesIntoExactlyTheRectangle) {
    // 2 x 2 true colour: each quadrant of the destination takes one pixel.
    std::vector<BYTE> data = MakePackedDib({2, 2, 24});
    CDib dib;
    ASSERT_TRUE(dib.AttachMemory(data.data()));
    const QImage whole = Opaque(DrawWhole(dib));
    // Covers x 5 to 10 and y 7 to 10. An edge drawn one pixel too far on any side lands on paper
    // and fails the first branch of the loop.
    const QRect target(5, 7, 6, 4);
    const QImage img = DrawOnPaper(dib, 20, 20, CPoint(5, 7), CSize(6, 4));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // The mask drops the alpha byte, so the comparison concerns colour alone.
            const QRgb got = img.pixel(x, y) & 0xFFFFFF;
            if (!target.contains(x, y)) {
                ASSERT_EQ(got, kPaper & 0xFFFFFF) << x << "," << y;
            } else {
                // 6 columns for 2 source pixels make 3 each, and 4 rows make 2 each. Destination
                // (8, 9) therefore comes from source pixel (1, 1).
                const int sx = (x - 5) / 3, sy = (y - 7) / 2;
                ASSERT_EQ(got, whole.pixel(sx, sy) & 0xFFFFFF) << x << "," << y;
            }
        }
}

// Halving must pick existing pixels and never blend neighbours: destination (3, 1) is source (6,
// 2), and the odd rows and columns vanish. An averaging stretch would produce colours that are not
// in the source.
TEST(Dib, DrawShrinksByDroppingRowsAndColumns) {
    std::vector<BYTE> data = MakePackedDib({8, 8, 8});
    CDib dib;
    ASSERT_TRUE(dib.AttachMemory(data.data()));
    const QImage whole = Opaque(DrawWhole(dib));
    const QImage small = DrawOnPaper(dib, 4, 4, CPoint(0, 0), CSize(4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(small.pixel(x, y) & 0xFFFFFF, whole.pixel(2 * x, 2 * y) & 0xFFFFFF);
}

TEST(Dib, DrawnPixelsMatchTheColourTable) {
    struct Case {
        int bits;
    };
    for (const Case c : {Case{1}, Case{4}, Case{8}}) {
        SCOPED_TRACE(c.bits);
        // 9 pixels make the row end inside a byte at 1 and 4 bits: 9 bits take two bytes, and 36
        // bits take four and a half. Unpacking and row padding are thus both exercised.
        const DibSpec spec{9, 5, c.bits};
        std::vector<BYTE> data = MakePackedDib(spec);
        CDib dib;
        ASSERT_TRUE(dib.AttachMemory(data.data()));
        const QImage img = DrawWhole(dib);
        const int n = 1 << c.bits;
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x) {
                // The block is expected to hold index (x + 3 * y) % n at column x of stored row y.
                // At 4 bits, x = 8 and y = 4 give 20 % 16 = 4. Stored row 4 is then looked up in
                // the topmost row of the drawing.
                const RGBQUAD q = TableColor((x + 3 * y) % n);
                // Rows are stored bottom first.
                ASSERT_EQ(img.pixel(x, spec.height - 1 - y) & 0xFFFFFF,
                          qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue) & 0xFFFFFF);
            }
    }
}

TEST(Dib, DrawSelectsThePaletteAsBackgroundOnly) {
    std::vector<BYTE> indexed = MakePackedDib({4, 4, 8});
    std::vector<BYTE> trueColour = MakePackedDib({4, 4, 24});
    CDib a, b;
    ASSERT_TRUE(a.AttachMemory(indexed.data()));
    ASSERT_TRUE(b.AttachMemory(trueColour.data()));
    QImage img(4, 4, QImage::Format_RGB32);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.AttachTarget(&img);
    const HPALETTE before = dc.CurrentPalette();
    // The true colour image goes first, while the context still has its initial palette. After the
    // indexed image has been drawn, its palette stays selected and the comparison with the initial
    // one would no longer work.
    EXPECT_TRUE(b.Draw(&dc, CPoint(0, 0), CSize(4, 4)));
    EXPECT_EQ(dc.CurrentPalette(), before);
    EXPECT_TRUE(a.Draw(&dc, CPoint(0, 0), CSize(4, 4)));
    EXPECT_EQ(dc.CurrentPalette(), a.GetPalette());
    // The mode set by the draw also remains on the context. It is the one that drops surplus rows
    // and columns when shrinking.
    EXPECT_EQ(dc.GetStretchBltMode(), COLORONCOLOR);
    dc.AttachTarget(nullptr);
}

TEST(Dib, PaletteTakesTheTableColours) {
    std::vector<BYTE> data = MakePackedDib({4, 4, 4});
    CDib dib;
    ASSERT_TRUE(dib.AttachMemory(data.data()));
    QImage img(1, 1, QImage::Format_RGB32);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    // The return value is the number of entries: 16 for a full 4-bit table, and 0 further down for
    // the image that has no palette.
    EXPECT_EQ(dib.SelectAndRealize(&dc, FALSE), 16u);
    EXPECT_EQ(dc.CurrentPalette(), dib.GetPalette());
    // An image that already has a palette from its table declines the halftone one. The true
    // colour image below has none, so there the call succeeds and GetPalette stops being null.
    EXPECT_FALSE(dib.UseHalftonePalette(&dc));

    std::vector<BYTE> trueColour = MakePackedDib({4, 4, 24});
    CDib tc;
    ASSERT_TRUE(tc.AttachMemory(trueColour.data()));
    EXPECT_EQ(tc.SelectAndRealize(&dc, FALSE), 0u);
    EXPECT_TRUE(tc.UseHalftonePalette(&dc));
    EXPECT_NE(tc.GetPalette(), nullptr);
}

// Headers and blocks that do not hold a picture, each refused by the
// attach with its message; nothing of the block is drawn afterwards.
struct BadCase {
    const char* name;
    DibSpec spec;
    // Applied to the header after the block is built, so the header no longer agrees with the
    // bytes behind it. Null leaves the header intact, and the fault then lies in the size alone.
    void (*mutate)(BITMAPINFOHEADER&);
    std::ptrdiff_t sizeDelta;  // added to the block size given to the attach
};

class DibBadMemory : public ::testing::TestWithParam<BadCase> {};

TEST_P(DibBadMemory, RefusedWithAttachMemoryError) {
    const BadCase& c = GetParam();
    std::vector<BYTE> data = MakePackedDib(c.spec);
    BITMAPINFOHEADER h = HeaderOf(data);
    if (c.mutate) c.mutate(h);
    SetHeader(data, h);
    // Computed in signed arithmetic because the delta is zero or negative. A 4 x 4 block at 24
    // bits has 40 + 48 = 88 bytes, so HeaderCut passes 20 and NoBytes passes 0. The assertion
    // below ensures that a case never announces more bytes than the vector holds.
    const std::size_t size = static_cast<std::size_t>(std::ptrdiff_t(data.size()) + c.sizeDelta);
    ASSERT_LE(size, data.size());

    // An earlier picture is released by the attach.
    std::vector<BYTE> earlier = MakePackedDib({4, 4, 24});
    CDib dib;
    ASSERT_TRUE(dib.AttachMemory(earlier.data()));
    // Created after the first attach, so the single message expected below can only belong to the
    // refused one.
    MessageRecorder messages;
    EXPECT_FALSE(dib.AttachMemory(data.data(), FALSE, nullptr, size));
    EXPECT_EQ(messages.Messages(), std::vector<CString>{"AttachMemory error"});
    // The refusal must not bring back or keep the earlier picture. Its rows are gone, and drawing
    // and bitmap creation behave as for an image with nothing attached.
    EXPECT_EQ(dib.GetBits(), nullptr);
    EXPECT_EQ(dib.GetPalette(), nullptr);
    EXPECT_TRUE(AllPaper(DrawOnPaper(dib, 16, 16, CPoint(0, 0), CSize(16, 16))));
    EXPECT_EQ(dib.MakeDeviceBitmap(nullptr), nullptr);
}

// Several cases sit right at a limit. The 4 x 4 rows at 24 bits take 12 * 4 = 48 bytes, so a
// stored size of 47 is one short. A colour count of 0x40000000 times 4 bytes is 2^32, which is 0
// in 32 bits and would look like an empty table. 256 colours need 1024 bytes, far more than a
// small 1-bit block has. ColourTableCut passes 1080 - 648 = 432 bytes, which ends inside the
// table, before the rows at 1064.
INSTANTIATE_TEST_SUITE_P(
    Malformed, DibBadMemory,
    ::testing::Values(
        BadCase{"OldTwelveByteHeader", {4, 4, 8}, [](BITMAPINFOHEADER& h) { h.biSize = 12; }, 0},
        BadCase{"LargerHeaderVersion", {4, 4, 8}, [](BITMAPINFOHEADER& h) { h.biSize = 108; }, 0},
        BadCase{"NegativeWidth", {4, 4, 24}, [](BITMAPINFOHEADER& h) { h.biWidth = -4; }, 0},
        BadCase{"TopDownRows", {4, 4, 24}, [](BITMAPINFOHEADER& h) { h.biHeight = -4; }, 0},
        BadCase{"MostNegativeHeight", {4, 4, 24}, [](BITMAPINFOHEADER& h) { h.biHeight = INT32_MIN; }, 0},
        BadCase{"SizeOverflows32Bits",
                {4, 4, 24},
                [](BITMAPINFOHEADER& h) {
                    // Rows of 196608 bytes times 65536 rows make 3 * 2^32 bytes, whose low 32 bits
                    // are all zero.
                    h.biWidth = 0x10000;
                    h.biHeight = 0x10000;
                },
                0},
        BadCase{"SizeOverflows64Bits",
                {4, 4, 32},
                [](BITMAPINFOHEADER& h) {
                    // Four bytes for each of nearly 2^62 pixels come to almost 2^64, more than a
                    // signed 64-bit count can hold.
                    h.biWidth = INT32_MAX;
                    h.biHeight = INT32_MAX;
                },
                0},
        BadCase{"RowsWrapTo32BitZero",
                {4, 4, 8},
                [](BITMAPINFOHEADER& h) {
                    // At one byte per pixel the product is exactly 2^32. Cut to 32 bits it says
                    // that no row bytes are needed, and any block would seem large enough.
                    h.biWidth = 0x10000;
                    h.biHeight = 0x10000;
                },
                0},
        BadCase{"UnknownBitCount", {4, 4, 8}, [](BITMAPINFOHEADER& h) { h.biBitCount = 7; }, 0},
        BadCase{"ZeroBitCount", {4, 4, 8}, [](BITMAPINFOHEADER& h) { h.biBitCount = 0; }, 0},
        BadCase{"BitFields", {4, 4, 16}, [](BITMAPINFOHEADER& h) { h.biCompression = 3; }, 0},
        BadCase{"EmbeddedPng", {4, 4, 24}, [](BITMAPINFOHEADER& h) { h.biCompression = 5; }, 0},
        BadCase{"Rle8OnFourBits",
                {4, 4, 4},
                [](BITMAPINFOHEADER& h) {
                    // This compression belongs to 8-bit images. The length is filled in so that
                    // the refusal cannot be put down to a missing one, which RleWithoutLength
                    // covers.
                    h.biCompression = BI_RLE8;
                    h.biSizeImage = 8;
                },
                0},
        BadCase{"RleWithoutLength", {4, 4, 8}, [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }, 0},
        BadCase{"ColourCountBeyondAnyPalette",
                {4, 4, 8},
                [](BITMAPINFOHEADER& h) { h.biClrUsed = 0x40000000; },
                0},
        BadCase{"ColourCountBeyondTheBlock", {4, 4, 1}, [](BITMAPINFOHEADER& h) { h.biClrUsed = 256; }, 0},
        BadCase{"StoredSizeBelowTheRows", {4, 4, 24}, [](BITMAPINFOHEADER& h) { h.biSizeImage = 47; }, 0},
        BadCase{"StoredSizeBeyondTheBlock", {4, 4, 24}, [](BITMAPINFOHEADER& h) { h.biSizeImage = 4096; }, 0},
        BadCase{"RowsBeyondTheBlock", {4, 4, 24}, nullptr, -1},
        BadCase{"ColourTableCut", {4, 4, 8}, nullptr, -(48 + 600)},
        BadCase{"HeaderCut", {4, 4, 24}, nullptr, -(48 + 20)},
        BadCase{"NoBytes", {4, 4, 24}, nullptr, -(48 + 40)}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a block size the attach cannot compare lengths, yet it still checks the header size and
// the null pointer, and reports each refusal once.
TEST(Dib, TrustedAttachRefusesTheOldHeaderAndMissingData) {
    MessageRecorder messages;
    std::vector<BYTE> data = MakePackedDib({4, 4, 8});
    BITMAPINFOHEADER h = HeaderOf(data);
    h.biSize = 12;
    SetHeader(data, h);
    CDib dib;
    EXPECT_FALSE(dib.AttachMemory(data.data(), FALSE, nullptr));
    EXPECT_TRUE(AllPaper(DrawOnPaper(dib, 8, 8, CPoint(0, 0), CSize(8, 8))));
    EXPECT_FALSE(dib.AttachMemory(nullptr, FALSE, nullptr));
    EXPECT_EQ(dib.GetInfoHeader(), nullptr);
    EXPECT_EQ(messages.Messages(), (std::vector<CString>{"AttachMemory error", "AttachMemory error"}));
}

TEST(Dib, BoundedAttachOfAWholeBlockMatchesTheTrustedOne) {
    std::vector<BYTE> data = MakePackedDib({7, 5, 4});
    CDib a, b;
    ASSERT_TRUE(a.AttachMemory(data.data()));
    ASSERT_TRUE(b.AttachMemory(data.data(), FALSE, nullptr, data.size()));
    EXPECT_EQ(DrawWhole(a), DrawWhole(b));
    // Equal addresses, not just equal pictures: both images refer to the same block, and passing
    // its size changes nothing but the checks.
    EXPECT_EQ(b.GetBits(), a.GetBits());
}

TEST(Dib, OwnedBlocksAreTheImages) {
    const std::vector<BYTE> data = MakePackedDib({3, 3, 8});
    {
        // Handed over by the TRUE below, so the test must not delete it as well.
        BYTE* block = new BYTE[data.size()];
        std::memcpy(block, data.data(), data.size());
        CDib dib;
        ASSERT_TRUE(dib.AttachMemory(block, TRUE, nullptr));
        // One allocation holds header, table and rows. It is recorded on the header side, and the
        // rows report ALLOC_NONE so that the block is not released twice.
        EXPECT_EQ(dib.GetHeaderAlloc(), CDib::ALLOC_NEW);
        EXPECT_EQ(dib.GetBitsAlloc(), CDib::ALLOC_NONE);
    }
    {
        HGLOBAL g = GlobalAlloc(data.size());
        std::memcpy(GlobalLock(g), data.data(), data.size());
        CDib dib;
        // The handle goes in along with the locked pointer, and its presence makes the difference
        // between ALLOC_GLOBAL and ALLOC_NEW.
        ASSERT_TRUE(dib.AttachMemory(GlobalLock(g), TRUE, g));
        EXPECT_EQ(dib.GetHeaderAlloc(), CDib::ALLOC_GLOBAL);
        dib.Clear();
        EXPECT_EQ(dib.GetHeaderAlloc(), CDib::ALLOC_NONE);
    }
}

TEST(Dib, SizedConstructorMakesAHeaderForASection) {
    struct Case {
        int bits;
        int colors;
        DWORD size;
    };
    // Sizes for 10 x 3 with padded rows: 2 bytes become 4, 5 become 8, 10 become 12 and 30 become
    // 32, each times 3.
    for (const Case c : {Case{1, 2, 12}, Case{4, 16, 24}, Case{8, 256, 36}, Case{24, 0, 96}}) {
        SCOPED_TRACE(c.bits);
        CDib dib(CSize(10, 3), c.bits);
        EXPECT_EQ(dib.GetPixelSize(), CSize(10, 3));
        EXPECT_EQ(dib.GetColorTableEntries(), c.colors);
        EXPECT_EQ(dib.GetImageSize(), c.size);
        EXPECT_EQ(dib.GetBits(), nullptr);
        const BITMAPINFOHEADER& h = *dib.GetInfoHeader();
        EXPECT_EQ(h.biClrUsed, DWORD(c.colors));
        // The header stores 0 while GetImageSize still returns the full figure, so the size is
        // worked out from the dimensions.
        EXPECT_EQ(h.biSizeImage, 0u);
        const auto* table = static_cast<const BYTE*>(dib.GetColorTable());
        EXPECT_TRUE(std::all_of(table, table + 4 * c.colors, [](BYTE b) { return b == 0; }));

        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        // The constructor provides header and table only, hence the null rows above. The section
        // supplies the rows, and this works once per image.
        const HBITMAP section = dib.BuildSection(&dc);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(dib.GetSection(), section);
        ASSERT_NE(dib.GetBits(), nullptr);
        dib.GetBits()[dib.GetImageSize() - 1] = 0;  // the section holds every row
        EXPECT_EQ(dib.BuildSection(&dc), nullptr);  // rows exist already
    }
    // A size that cannot be a picture leaves the object without a header instead of with a
    // malformed one.
    CDib nonsense(CSize(-3, 4), 8);
    EXPECT_EQ(nonsense.GetInfoHeader(), nullptr);
}

TEST(Dib, AttachingAgainReleasesWhatWasHeld) {
    std::vector<BYTE> first = MakePackedDib({4, 4, 8});
    // The second picture has no colour table, so a palette or entry count left over from the first
    // would show.
    std::vector<BYTE> second = MakePackedDib({6, 2, 24});
    CDib dib;
    ASSERT_TRUE(dib.AttachMemory(first.data()));
    ASSERT_NE(dib.GetPalette(), nullptr);
    ASSERT_TRUE(dib.AttachMemory(second.data()));
    EXPECT_EQ(dib.GetPalette(), nullptr);
    EXPECT_EQ(dib.GetPixelSize(), CSize(6, 2));
    EXPECT_EQ(dib.GetColorTableEntries(), 0);
}

}  // namespace
