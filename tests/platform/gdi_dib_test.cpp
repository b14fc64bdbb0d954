// SPDX-License-Identifier: GPL-3.0-or-later
#include "gdi_surface.h"
#include "platform/gdi_internal.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A packed DIB kept as its two parts: header with colours, and rows.
struct Dib {
    // The header and its colour table share this one buffer, so what Info() and Header() return
    // holds only until info is resized or assigned. A copied Dib has buffers of its own, and its
    // pointers are worked out from those.
    std::vector<std::uint8_t> info;
    std::vector<std::uint8_t> bits;
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(info.data()); }
    BITMAPINFOHEADER& Header() { return Info()->bmiHeader; }
};

// Builds only the header and colour table; bits stays empty and biSizeImage 0, so a caller with
// run-length data must fill in both. The height is stored as given, and a positive one means the
// bottom row is stored first.
Dib MakeHeader(int w, int h, int bpp, const std::vector<COLORREF>& colors, DWORD compression = BI_RGB) {
    Dib d;
    // Zeroing the buffer clears the header fields that are not set below. Three colours, for
    // example, give 40 + 12 = 52 bytes.
    d.info.assign(40 + 4 * colors.size(), 0);
    BITMAPINFOHEADER& hd = d.Header();
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = WORD(bpp);
    hd.biCompression = compression;
    // With an empty colour list this is 0, which at 8 bits or fewer stands for a full table and
    // not for none.
    hd.biClrUsed = DWORD(colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // A COLORREF keeps red in its lowest byte, while a table entry is stored blue first, so
        // the channels are taken out one by one instead of copying the value whole.
        RGBQUAD q{BYTE(GetBValue(colors[i])), BYTE(GetGValue(colors[i])), BYTE(GetRValue(colors[i])), 0};
        std::memcpy(d.info.data() + 40 + 4 * i, &q, 4);
    }
    return d;
}

// Rows given top row first: palette indices, or 0x00BBGGRR colours at 24 bits.
Dib MakeDib(int bpp, const std::vector<COLORREF>& colors, const std::vector<std::vector<COLORREF>>& rows) {
    // The first row sets the width for the whole picture, so rows must not be empty and no row may
    // be shorter than the first.
    const int w = int(rows[0].size()), h = int(rows.size());
    Dib d = MakeHeader(w, h, bpp, colors);
    // Rows are padded to whole groups of 4 bytes. Three pixels at 4 bits are 12 bits, (12 + 31) /
    // 32 = 1 group, so 4 bytes; two pixels at 24 bits are 48 bits and take 8 bytes.
    const std::size_t stride = ((std::size_t(w) * bpp + 31) / 32) * 4;
    d.bits.assign(stride * h, 0);
    for (int y = 0; y < h; ++y) {
        // The input has its top row first but the file order is bottom up, so y = 0 goes into the
        // last stride of the buffer.
        std::uint8_t* row = d.bits.data() + stride * (h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const COLORREF v = rows[y][x];
            switch (bpp) {
            // The leftmost pixel is the highest bit: x = 9 lands in byte 1, shifted by 7 - 1 = 6.
            // Or-ing the bits in works because the buffer starts as zeros.
            case 1: row[x / 8] |= std::uint8_t((v & 1) << (7 - x % 8)); break;
            // The even column takes the high half of the byte and the odd column the low half; at
            // an odd width the last low half stays 0.
            case 4: row[x / 2] |= std::uint8_t((v & 15) << (x % 2 ? 0 : 4)); break;
            case 8: row[x] = std::uint8_t(v); break;
            default:
                // Pixels at 24 bits are stored blue, green, red, the reverse of the byte order in
                // a COLORREF.
                row[3 * x] = BYTE(GetBValue(v));
                row[3 * x + 1] = BYTE(GetGValue(v));
                row[3 * x + 2] = BYTE(GetRValue(v));
            }
        }
    }
    return d;
}

const std::map<COLORREF, char> kLegend = {
    {kWhite, '.'}, {kBlack, '#'}, {kRed, 'r'}, {kGreen, 'g'}, {kBlue, 'b'}};

// Draws the whole picture into dest. The header's height is passed on as the source height, so
// this helper expects a positive one, as MakeHeader is given throughout.
void Stretch(TestSurface& s, const Dib& d, CRect dest) {
    const auto& h = d.Info()->bmiHeader;
    // In this mode shrinking drops rows and columns instead of combining them, so the results hold
    // only colours of the source and can be spelled with the legend.
    s.dc.SetStretchBltMode(COLORONCOLOR);
    StretchDIBits(&s.dc, dest.left, dest.top, dest.Width(), dest.Height(), 0, 0, h.biWidth, h.biHeight,
                  d.bits.data(), d.Info(), DIB_RGB_COLORS, SRCCOPY);
}

TEST(GdiDib, TwoByTwoStretchedToFourByFourAndShrunkBack) {
    const Dib small = MakeDib(24, {}, {{kRed, kGreen}, {kBlue, kBlack}});
    TestSurface s(6, 6);
    // The destination leaves a border one pixel wide, so a stretch that is off by one at any side
    // shows up in the picture.
    Stretch(s, small, {1, 1, 5, 5});
    EXPECT_EQ(s.Picture(kLegend), (Rows{"......", ".rrgg.", ".rrgg.", ".bb##.", ".bb##.", "......"}));

    // Read the 4 x 4 picture back as a DIB and shrink it to 2 x 2.
    Dib big = MakeHeader(6, 6, 24, {});
    // A row is 6 * 3 = 18 bytes plus 2 of padding, so six rows need 120 bytes.
    big.bits.assign(6 * 3 * 6 + 6 * 2, 0);
    ASSERT_EQ(GetDIBits(&s.dc, s.bitmap.GetSafeHandle(), 0, 6, big.bits.data(), big.Info(), DIB_RGB_COLORS),
              6);
    TestSurface back(2, 2);
    // The source block starts at (1, 1) and is 4 x 4 in a 6 x 6 picture. It lies one pixel from
    // each edge, so the result is the same whether source rows are counted from the top or from
    // the bottom.
    StretchDIBits(&back.dc, 0, 0, 2, 2, 1, 1, 4, 4, big.bits.data(), big.Info(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(back.Picture(kLegend), (Rows{"rg", "b#"}));

    // Three columns out of two: repeated, never blended.
    TestSurface odd(3, 1);
    // Destination column x reads source column x * 2 / 3, which gives 0, 0, 1 and so red twice,
    // then green.
    Stretch(odd, MakeDib(24, {}, {{kRed, kGreen}}), {0, 0, 3, 1});
    EXPECT_EQ(odd.Picture(kLegend), (Rows{"rrg"}));
}

TEST(GdiDib, PaletteDibsDrawInTheirPaletteColours) {
    const std::vector<COLORREF> two = {kBlue, kRed};
    // Entries that no pixel should use are black, so a wrong index is likely to show as '#' in the
    // picture.
    std::vector<COLORREF> sixteen(16, kBlack);
    sixteen[3] = kGreen;
    sixteen[15] = kRed;
    sixteen[9] = kWhite;
    // The indices used are spread up to 255, so an index cut to fewer bits or read as signed would
    // miss its colour.
    std::vector<COLORREF> many(256, kBlack);
    many[200] = kRed;
    many[17] = kBlue;
    many[255] = kWhite;
    const struct {
        const char* name;
        Dib dib;
        Rows expected;
    } cases[] = {
        {"1 bit across a byte",
         MakeDib(1, two, {{1, 0, 0, 1, 1, 1, 0, 1, 0, 1}, {0, 1, 0, 0, 0, 0, 0, 0, 1, 0}}),
         {"rbbrrrbrbr", "brbbbbbbrb"}},
        {"4 bits, odd width", MakeDib(4, sixteen, {{3, 15, 9}, {0, 3, 15}}), {"gr.", "#gr"}},
        {"8 bits", MakeDib(8, many, {{200, 17, 255, 0}, {255, 255, 17, 200}}), {"rb.#", "..br"}},
    };
    // Each picture goes through both routes, drawing on a surface and decoding to an image, and
    // the two have to agree pixel by pixel as well as with the expected rows.
    for (const auto& c : cases) {
        const int w = c.dib.Info()->bmiHeader.biWidth, h = c.dib.Info()->bmiHeader.biHeight;
        TestSurface s(w, h, kGreen);
        Stretch(s, c.dib, {0, 0, w, h});
        EXPECT_EQ(s.Picture(kLegend), c.expected) << c.name;

        QImage decoded;
        // ASSERT is needed here because the loop below reads pixels of the decoded image, which a
        // failed decode may not provide.
        ASSERT_TRUE(DecodeDib(c.dib.Info(), c.dib.bits.data(), c.dib.bits.size(), &decoded)) << c.name;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(decoded.pixel(x, y), s.bitmap.Image()->pixel(x, y))
                    << c.name << " " << x << "," << y;
    }
}

TEST(GdiDib, StretchTouchesOnlyTheClipBox) {
    // The size makes a row 306 * 3 = 918 bytes, padded to 920, so the drawing has to honour the
    // padding to stay in step over 399 rows.
    std::vector<std::vector<COLORREF>> rows(399, std::vector<COLORREF>(306, kBlue));
    const Dib crank = MakeDib(24, {}, rows);
    TestSurface s(400, 420);
    s.dc.IntersectClipRect(100, 200, 110, 203);
    // The destination has the size of the source, so nothing is scaled and the clip box alone
    // limits what is drawn.
    Stretch(s, crank, {50, 10, 356, 409});
    EXPECT_EQ(s.InkBox(kWhite), CRect(100, 200, 110, 203));
    s.dc.SelectClipRgn(nullptr);
    // Mirrored destination: columns run right to left.
    TestSurface m(3, 1);
    const Dib line = MakeDib(24, {}, {{kRed, kGreen, kBlue}});
    // A width of -3 from x = 3 covers columns 2, 1 and 0 in that order, so source column 0 lands
    // at the right edge.
    StretchDIBits(&m.dc, 3, 0, -3, 1, 0, 0, 3, 1, line.bits.data(), line.Info(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(m.Picture(kLegend), (Rows{"bgr"}));
}

// Pixel indices of a decoded picture whose colour i is RGB(i, 0, 255 - i).
std::vector<std::vector<int>> DecodeIndices(const Dib& d, int w, int h) {
    QImage img;
    // EXPECT is used because ASSERT can only leave a function that returns void.
    EXPECT_TRUE(DecodeDib(d.Info(), d.bits.data(), d.bits.size(), &img));
    std::vector<std::vector<int>> rows(h, std::vector<int>(w));
    // After a failed decode the image is null; the loop is then skipped and the rows stay 0, so
    // the caller's comparison fails without pixels being read.
    for (int y = 0; y < h && !img.isNull(); ++y)
        for (int x = 0; x < w; ++x) rows[y][x] = qRed(img.pixel(x, y));
    // Returns the rows top first, whereas the encoded streams begin with the bottom row.
    return rows;
}

// Red equals the index, which lets DecodeIndices get the index back from a colour. It holds for n
// up to 256, since a channel is one byte.
std::vector<COLORREF> Ramp(int n) {
    std::vector<COLORREF> c;
    for (int i = 0; i < n; ++i) c.push_back(RGB(i, 0, 255 - i));
    return c;
}

TEST(GdiDib, PublishedRunLengthExamplesDecodeAsDocumented) {
    // Encoded runs, an absolute run with its pad byte, a delta, end of
    // line and end of picture. Skipped pixels take colour 0.
    Dib rle8 = MakeHeader(20, 3, 8, Ramp(256), BI_RLE8);
    // Bottom row: 3 times 04, 5 times 06, the three literals 45 56 67 with a pad byte, and 2 times
    // 78, which makes 13 pixels. The delta moves 5 right and 1 up to column 18, where two more 78
    // fill columns 18 and 19. After the end of line, nine 1E go into the top row.
    rle8.bits = {0x03, 0x04, 0x05, 0x06, 0x00, 0x03, 0x45, 0x56, 0x67, 0x00, 0x02, 0x78,
                 0x00, 0x02, 0x05, 0x01, 0x02, 0x78, 0x00, 0x00, 0x09, 0x1E, 0x00, 0x01};
    // The length of a compressed picture cannot be worked out from its width and height, so the
    // header has to carry it for StretchDIBits, which takes no size of its own.
    rle8.Header().biSizeImage = DWORD(rle8.bits.size());
    std::vector<std::vector<int>> expected8(3, std::vector<int>(20, 0));
    const int bottom8[] = {0x04, 0x04, 0x04, 0x06, 0x06, 0x06, 0x06, 0x06, 0x45, 0x56, 0x67, 0x78, 0x78};
    for (int x = 0; x < 13; ++x) expected8[2][x] = bottom8[x];
    expected8[1][18] = expected8[1][19] = 0x78;
    for (int x = 0; x < 9; ++x) expected8[0][x] = 0x1E;
    EXPECT_EQ(DecodeIndices(rle8, 20, 3), expected8);

    Dib rle4 = MakeHeader(32, 3, 4, Ramp(16), BI_RLE4);
    // At 4 bits a run alternates between the two halves of its byte: 03 04 gives 0, 4, 0. The
    // literal run counts pixels and not bytes, so its 6 pixels take 3 bytes and then one pad byte.
    rle4.bits = {0x03, 0x04, 0x05, 0x06, 0x00, 0x06, 0x45, 0x56, 0x67, 0x00, 0x04, 0x78,
                 0x00, 0x02, 0x05, 0x01, 0x04, 0x78, 0x00, 0x00, 0x09, 0x1E, 0x00, 0x01};
    rle4.Header().biSizeImage = DWORD(rle4.bits.size());
    std::vector<std::vector<int>> expected4(3, std::vector<int>(32, 0));
    const int bottom4[] = {0, 4, 0, 0, 6, 0, 6, 0, 4, 5, 5, 6, 6, 7, 7, 8, 7, 8};
    for (int x = 0; x < 18; ++x) expected4[2][x] = bottom4[x];
    const int middle4[] = {7, 8, 7, 8};
    // The bottom row ends after 3 + 5 + 6 + 4 = 18 pixels, and the delta adds 5, so this run
    // starts at column 23.
    for (int x = 0; x < 4; ++x) expected4[1][23 + x] = middle4[x];
    const int top4[] = {1, 14, 1, 14, 1, 14, 1, 14, 1};
    for (int x = 0; x < 9; ++x) expected4[0][x] = top4[x];
    EXPECT_EQ(DecodeIndices(rle4, 32, 3), expected4);

    // A compressed picture draws like any other, skipped pixels untouched.
    TestSurface s(20, 3, kGreen);
    Stretch(s, rle8, {0, 0, 20, 3});
    // Column 2 of the bottom row is the last pixel of the first run, index 4.
    EXPECT_EQ(s.At(2, 2), RGB(0x04, 0, 255 - 0x04));
    EXPECT_EQ(s.At(19, 1), RGB(0x78, 0, 255 - 0x78));
    // The delta jumped over column 5 of the middle row. Drawing leaves the backdrop there, while
    // decoding the same stream gives index 0.
    EXPECT_EQ(s.At(5, 1), kGreen);
}

TEST(GdiDib, RunLengthRowsDrawScaledMirroredAndClippedLikeTheirDecodedPicture) {
    // Runs, literals, a delta, an empty row and a row cut off by the end of
    // the picture; index 0 is never coded, so skipped pixels show the
    // backdrop in colour 0 both when drawn and when decoded.
    std::vector<COLORREF> colors = Ramp(256);
    // Colour 0 is the backdrop colour, so one expected value fits both a pixel that drawing leaves
    // alone and the same pixel decoded as index 0.
    colors[0] = kGreen;
    Dib d = MakeHeader(9, 6, 8, colors, BI_RLE8);
    // Counted from the bottom, row 0 holds 1 1 1 2 3 4 5, row 1 is passed over by the delta, row 2
    // has two 7 from column 2, row 3 is nine 8, row 4 ends at once, and row 5 holds 9 10 11 before
    // the picture ends.
    d.bits = {3, 1, 0, 4, 2, 3, 4, 5, 0, 0, 0, 2,  2,  1, 2, 7,
              0, 0, 9, 8, 0, 0, 0, 0, 0, 3, 9, 10, 11, 0, 0, 1};
    d.Header().biSizeImage = DWORD(d.bits.size());
    QImage decoded;
    ASSERT_TRUE(DecodeDib(d.Info(), d.bits.data(), d.bits.size(), &decoded));
    const struct {
        int destWidth, destHeight;
        bool mirrorX, mirrorY;
        // An empty rectangle means the case runs without a clip.
        CRect clip;
    } cases[] = {
        {9, 6, false, false, {}},
        {18, 12, false, false, {}},
        {4, 3, false, false, {}},
        {13, 5, true, false, {}},
        {9, 11, false, true, {}},
        {7, 8, true, true, {}},
        {18, 12, false, false, {3, 2, 11, 7}},
        {9, 6, false, true, {0, 4, 9, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.destWidth << "x" << c.destHeight << (c.mirrorX ? " mirrored" : "")
                     << (c.mirrorY ? " upside down" : "") << (c.clip.IsRectEmpty() ? "" : " clipped"));
        TestSurface s(c.destWidth, c.destHeight, kBlue);
        if (!c.clip.IsRectEmpty())
            s.dc.IntersectClipRect(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
        // A mirrored axis starts at the far edge with a negative extent, so it covers the same
        // pixels as the plain one in reverse order.
        const int x0 = c.mirrorX ? c.destWidth : 0, w = c.mirrorX ? -c.destWidth : c.destWidth;
        const int y0 = c.mirrorY ? c.destHeight : 0, h = c.mirrorY ? -c.destHeight : c.destHeight;
        // This has to be the same green as colors[0], or the skipped pixels would differ from the
        // decoded picture.
        s.Fill(kGreen);
        StretchDIBits(&s.dc, x0, y0, w, h, 0, 0, 9, 6, d.bits.data(), d.Info(), DIB_RGB_COLORS, SRCCOPY);
        const CRect inside = c.clip.IsRectEmpty() ? CRect(0, 0, c.destWidth, c.destHeight) : c.clip;
        for (int y = 0; y < c.destHeight; ++y)
            for (int x = 0; x < c.destWidth; ++x) {
                // The source position is rounded down: with 4 columns out of 9 the columns read
                // are 0, 2, 4 and 6.
                int sx = x * 9 / c.destWidth, sy = y * 6 / c.destHeight;
                // Mirroring comes after the division, which fixes the rounding. At width 7, column
                // 1 gives 9 / 7 = 1 and then 8 - 1 = 7; turning the destination column round first
                // would give 5 * 9 / 7 = 6.
                if (c.mirrorX) sx = 8 - sx;
                if (c.mirrorY) sy = 5 - sy;
                const QRgb p = decoded.pixel(sx, sy);
                const COLORREF want =
                    inside.PtInRect(CPoint(x, y)) ? RGB(qRed(p), qGreen(p), qBlue(p)) : kGreen;
                ASSERT_EQ(s.At(x, y), want) << x << "," << y;
            }
    }

    // Rows asked for in any order read as in storage order.
    auto indices = [](RleRow row) {
        std::vector<int> v;
        // At gives -1 for a pixel the stream does not code, which sets it apart from a pixel coded
        // as index 0.
        for (int x = 0; x < 9; ++x) v.push_back(row.At(x));
        return v;
    };
    RleRowReader forward(d.bits.data(), d.bits.size(), 9, 6, false);
    std::vector<std::vector<int>> rows;
    // Reading in storage order, bottom row first, gives the reference that the second reader is
    // compared with.
    for (int r = 0; r < 6; ++r) rows.push_back(indices(forward.Row(r)));
    EXPECT_EQ(rows[4], std::vector<int>(9, -1));
    EXPECT_EQ(rows[1], std::vector<int>(9, -1));
    EXPECT_EQ(rows[2], (std::vector<int>{-1, -1, 7, 7, -1, -1, -1, -1, -1}));
    RleRowReader any(d.bits.data(), d.bits.size(), 9, 6, false);
    // The order jumps to the end, goes back to the start, repeats a row and moves in both
    // directions, so the reader cannot rely on rows coming one after another.
    for (int r : {5, 0, 3, 3, 1, 2, 0, 4}) EXPECT_EQ(indices(any.Row(r)), rows[std::size_t(r)]) << r;
}

// A picture with long runs, short runs and runs of single pixels.
void PaintPattern(TestSurface& s, const std::vector<COLORREF>& colors) {
    // The three kinds of row repeat down the surface, so an encoder meets long runs, literals and
    // pairs in one picture.
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            int i;
            if (y % 3 == 0)
                i = x < s.width / 2 ? 1 : 2;  // two long runs
            else if (y % 3 == 1)
                i = (x * 7 + y) % int(colors.size());  // no runs
            else
                i = (x / 2) % int(colors.size());  // pairs
            // The brush lives for one pixel only, so the previous one is selected again before it
            // goes out of scope.
            CBrush b(colors[std::size_t(i)]);
            CBrush* old = s.dc.SelectObject(&b);
            s.dc.PatBlt(x, y, 1, 1, PATCOPY);
            s.dc.SelectObject(old);
        }
}

QByteArray BmpFile(const Dib& d) {
    // The rows start after the 14 bytes of this header and the info block, and that offset is also
    // stored. The signature's low byte is written first, so the file begins with the letters BM.
    BITMAPFILEHEADER fh{0x4D42, DWORD(14 + d.info.size() + d.bits.size()), 0, 0, DWORD(14 + d.info.size())};
    QByteArray file(reinterpret_cast<const char*>(&fh), 14);
    file.append(reinterpret_cast<const char*>(d.info.data()), qsizetype(d.info.size()));
    file.append(reinterpret_cast<const char*>(d.bits.data()), qsizetype(d.bits.size()));
    return file;
}

TEST(GdiDib, RunLengthEncodedRowsReadBackThroughQtsOwnReader) {
    const struct {
        int bpp;
        DWORD compression;
        int colors;
        int width;
    } cases[] = {{4, BI_RLE4, 16, 37}, {4, BI_RLE4, 16, 600}, {8, BI_RLE8, 40, 37}, {8, BI_RLE8, 256, 600}};
    // At width 600 the long runs are 300 pixels, more than the 255 one code can hold, so they must
    // be split. The odd width 37 ends a 4-bit row in the middle of a byte.
    for (const auto& c : cases) {
        std::vector<COLORREF> colors;
        // Green is 255 - i and so differs for each index. No two table entries are equal, and the
        // read back must reproduce every pixel exactly.
        for (int i = 0; i < c.colors; ++i) colors.push_back(RGB(i * 5 % 256, 255 - i, i * 11 % 256));
        TestSurface s(c.width, 9);
        PaintPattern(s, colors);

        Dib d = MakeHeader(c.width, 9, c.bpp, colors, c.compression);
        // Without a buffer the call only fills in the header, including the encoded size that the
        // allocation below depends on.
        ASSERT_NE(GetDIBits(&s.dc, s.bitmap.GetSafeHandle(), 0, 9, nullptr, d.Info(), DIB_RGB_COLORS), 0);
        const DWORD size = d.Header().biSizeImage;
        ASSERT_GT(size, 0u);
        // The filler differs from both bytes of the end mark, so an encoding shorter than the
        // announced size would fail the check of the last two bytes.
        d.bits.assign(size, 0xCD);
        ASSERT_EQ(GetDIBits(&s.dc, s.bitmap.GetSafeHandle(), 0, 9, d.bits.data(), d.Info(), DIB_RGB_COLORS),
                  9);
        EXPECT_EQ(d.Header().biSizeImage, size);
        EXPECT_EQ(d.bits.end()[-2], 0) << "ends with the end-of-picture mark";
        EXPECT_EQ(d.bits.end()[-1], 1);

        // Qt's reader shares no encoder assumptions with DecodeDib, so a mistake made alike in
        // writing and reading would still show here.
        const QImage qt = QImage::fromData(BmpFile(d), "BMP");
        ASSERT_FALSE(qt.isNull()) << c.bpp << " bits";
        ASSERT_EQ(qt.size(), QSize(c.width, 9));
        QImage ours;
        ASSERT_TRUE(DecodeDib(d.Info(), d.bits.data(), d.bits.size(), &ours));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < c.width; ++x) {
                const QRgb want = s.bitmap.Image()->pixel(x, y);
                ASSERT_EQ(qt.pixel(x, y), want)
                    << c.bpp << " bits, width " << c.width << " at " << x << "," << y;
                ASSERT_EQ(ours.pixel(x, y), want) << c.bpp << " bits at " << x << "," << y;
            }
        // A buffer announced too small is refused, not overrun.
        d.Header().biSizeImage = size - 1;
        std::vector<std::uint8_t> tight(size - 1, 0xCD);
        EXPECT_EQ(GetDIBits(&s.dc, s.bitmap.GetSafeHandle(), 0, 9, tight.data(), d.Info(), DIB_RGB_COLORS),
                  0);
    }
}

TEST(GdiDib, UncompressedReadBackMapsToTheNearestTableColour) {
    TestSurface s(5, 2);
    const COLORREF cells[2][5] = {{kRed, RGB(250, 10, 0), kBlue, RGB(1, 1, 1), kWhite},
                                  {RGB(0, 0, 200), kWhite, kBlack, kRed, RGB(130, 130, 130)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) {
            CBrush b(cells[y][x]);
            CBrush* old = s.dc.SelectObject(&b);
            s.dc.PatBlt(x, y, 1, 1, PATCOPY);
            s.dc.SelectObject(old);
        }
    // Red is in the table twice, at 1 and 4, to pin down which entry an exact match takes.
    Dib d = MakeHeader(5, 2, 8, {kBlack, kRed, kBlue, kWhite, kRed});
    ASSERT_NE(GetDIBits(&s.dc, s.bitmap.GetSafeHandle(), 0, 2, nullptr, d.Info(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(d.Header().biSizeImage, 16u);  // rows of 5 bytes padded to 8
    // The filler makes the padding visible: the three spare bytes of each row are expected as
    // zeros, so they have to be written too.
    d.bits.assign(16, 0xEE);
    ASSERT_EQ(GetDIBits(&s.dc, s.bitmap.GetSafeHandle(), 0, 2, d.bits.data(), d.Info(), DIB_RGB_COLORS), 2);
    // Bottom row first; an exact colour takes its first entry.
    const std::vector<std::uint8_t> expected = {2, 3, 0, 1, 3, 0, 0, 0, 1, 1, 2, 0, 3, 0, 0, 0};
    // The cell (130, 130, 130) is 125 from white in each channel and 130 from black, so it becomes
    // entry 3; (250, 10, 0) becomes red, entry 1.
    EXPECT_EQ(d.bits, expected);

    // One line from the middle of the picture: line 1 is the top row.
    std::vector<std::uint8_t> line(8, 0xEE);
    ASSERT_EQ(GetDIBits(&s.dc, s.bitmap.GetSafeHandle(), 1, 5, line.data(), d.Info(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(line, (std::vector<std::uint8_t>{1, 1, 2, 0, 3, 0, 0, 0}));
}

TEST(GdiDib, DecodeRefusesWhatItCannotReadAndNeverReadsPastTheData) {
    const Dib good = MakeDib(8, Ramp(256), {{1, 2, 3}, {4, 5, 6}});
    struct Bad {
        const char* name;
        // The lambdas capture nothing, which is what lets them convert to a plain function
        // pointer.
        void (*spoil)(BITMAPINFOHEADER&);
    };
    const Bad bad[] = {
        {"old 12-byte header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
        {"no width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
        {"negative width", [](BITMAPINFOHEADER& h) { h.biWidth = -3; }},
        {"no height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }},
        {"bit count 3", [](BITMAPINFOHEADER& h) { h.biBitCount = 3; }},
        {"run-length 4 on 8 bits", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE4; }},
        {"bit fields", [](BITMAPINFOHEADER& h) { h.biCompression = 3; }},
        {"huge",
         [](BITMAPINFOHEADER& h) {
             // At 8 bits this needs 2^40 bytes. Worked out in 32 bits the size would wrap to 0 and
             // pass a check against the data.
             h.biWidth = 1 << 20;
             h.biHeight = 1 << 20;
         }},
    };
    QImage img;
    for (const auto& b : bad) {
        // Each case starts from a new copy, so exactly one change separates it from the picture
        // that decodes.
        Dib d = good;
        b.spoil(d.Header());
        EXPECT_FALSE(DecodeDib(d.Info(), d.bits.data(), d.bits.size(), &img)) << b.name;
    }
    // The two rows take 4 bytes each, and the byte left out is padding of the last row; rows must
    // be there in full, padding included.
    EXPECT_FALSE(DecodeDib(good.Info(), good.bits.data(), good.bits.size() - 1, &img)) << "rows cut short";
    EXPECT_FALSE(DecodeDib(good.Info(), nullptr, 0, &img));
    EXPECT_TRUE(DecodeDib(good.Info(), good.bits.data(), good.bits.size(), &img));

    // Every prefix of streams with every escape decodes within its bytes
    // (each prefix sits in a buffer of exactly its size).
    const std::vector<std::uint8_t> streams[] = {
        {0x03, 0x04, 0x00, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00, 0x02,
         0x00, 0x03, 0x01, 0x00, 0x00, 0xFF, 0x07, 0x00, 0xFE, 0x09, 0x00, 0x01},
        {0x00, 0x02, 0xFF, 0xFF, 0x05, 0x06, 0x00, 0xFF, 0x01},
    };
    // The same bytes are read in both encodings. They hold runs and a delta that leave the 6 x 4
    // picture, and a literal run of 255 with only a few bytes behind it.
    for (DWORD compression : {BI_RLE8, BI_RLE4}) {
        Dib d = MakeHeader(6, 4, compression == BI_RLE8 ? 8 : 4, Ramp(compression == BI_RLE8 ? 256 : 16),
                           compression);
        for (const auto& stream : streams)
            for (std::size_t n = 1; n <= stream.size(); ++n) {
                std::vector<std::uint8_t> prefix(stream.begin(), stream.begin() + std::ptrdiff_t(n));
                // A stream that breaks off is no failure: the decode succeeds and the image has
                // its full size.
                EXPECT_TRUE(DecodeDib(d.Info(), prefix.data(), prefix.size(), &img)) << n;
                EXPECT_EQ(img.size(), QSize(6, 4));
            }
    }
}

TEST(GdiDib, PackedPictureRowsStartAfterHeaderMasksAndColours) {
    struct Case {
        const char* name;
        DWORD headerSize;
        WORD bpp;
        DWORD compression;
        DWORD coloursUsed;
        std::size_t size;
        std::size_t rows;  // 0: refused
    };
    const Case cases[] = {
        {"8 bits, full table", 40, 8, BI_RGB, 0, 2000, 40 + 1024},
        {"4 bits, two colours used", 40, 4, BI_RGB, 2, 100, 48},
        {"1 bit, full table", 40, 1, BI_RGB, 0, 100, 48},
        {"24 bits, no table", 40, 24, BI_RGB, 0, 100, 40},
        {"24 bits, optional table", 40, 24, BI_RGB, 3, 100, 52},
        {"16-bit fields after a short header", 40, 16, 3, 0, 100, 52},
        {"fields inside a long header", 108, 16, 3, 0, 200, 108},
        {"table beyond the data", 40, 8, BI_RGB, 0, 1063, 0},
        {"table ending the data", 40, 8, BI_RGB, 0, 1064, 1064},
        {"header beyond the data", 108, 24, BI_RGB, 0, 100, 0},
        {"header smaller than its own", 12, 24, BI_RGB, 0, 100, 0},
        {"shorter than a header", 40, 24, BI_RGB, 0, 39, 0},
        {"colours used that no size holds", 40, 8, BI_RGB, 0xFFFFFFFF, 5000, 0},
    };
    for (const Case& c : cases) {
        // The buffer has at least 40 bytes so that the header can be copied in even when the case
        // announces 39; the function is told c.size, not the size of the buffer.
        std::vector<std::uint8_t> packed(std::max<std::size_t>(c.size, 40), 0);
        BITMAPINFOHEADER h{};
        h.biSize = c.headerSize;
        h.biWidth = 1;
        h.biHeight = 1;
        h.biPlanes = 1;
        h.biBitCount = c.bpp;
        h.biCompression = c.compression;
        h.biClrUsed = c.coloursUsed;
        std::memcpy(packed.data(), &h, sizeof h);
        // The 8-bit table needs 256 * 4 bytes, so 1064 is accepted with no rows behind it and 1063
        // is refused. A count of 0xFFFFFFFF would wrap the offset to 36 in 32-bit arithmetic.
        EXPECT_EQ(PackedDibBitsOffset(packed.data(), c.size), c.rows) << c.name;
    }
    EXPECT_EQ(PackedDibBitsOffset(nullptr, 100), 0u);

    // Decoding the whole block reads the rows from there.
    const Dib d = MakeDib(4, {kBlack, kRed}, {{1, 0, 1}, {0, 1, 0}});
    // The header says two colours are used, so the table is 8 bytes and the rows begin at 48, not
    // behind a table of 16.
    std::vector<std::uint8_t> packed(d.info);
    packed.insert(packed.end(), d.bits.begin(), d.bits.end());
    QImage img;
    ASSERT_TRUE(DecodePackedDib(packed.data(), packed.size(), &img));
    EXPECT_EQ(img.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_FALSE(DecodePackedDib(packed.data(), packed.size() - 1, &img)) << "rows cut short";
}

TEST(GdiDib, SectionsAndDeviceBitmapsHoldTheirPixels) {
    const std::vector<COLORREF> colors = {kBlack, kRed, kGreen, kBlue};
    Dib header = MakeHeader(3, 2, 8, colors);
    void* bits = reinterpret_cast<void*>(1);
    HBITMAP section = CreateDIBSection(nullptr, header.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    ASSERT_NE(bits, nullptr);
    auto* rows = static_cast<std::uint8_t*>(bits);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rows[i], 0) << "zeroed, rows of 4 bytes";
    rows[0] = 1;  // bottom left
    // The second stored row is the top one, and it begins after 4 bytes because 3 pixels are
    // padded to 4.
    rows[4 + 2] = 3;  // top right
    Dib out = MakeHeader(3, 2, 24, {});
    out.bits.assign(2 * 12, 0xEE);
    // The output has 24 bits and no table, so the indices written above have to be turned into
    // colours by the section's own table.
    ASSERT_EQ(GetDIBits(nullptr, section, 0, 2, out.bits.data(), out.Info(), DIB_RGB_COLORS), 2);
    TestSurface s(3, 2);
    Stretch(s, out, {0, 0, 3, 2});
    EXPECT_EQ(s.Picture(kLegend), (Rows{"##b", "r##"}));
    // The rows belong to the section, so they must not be used after this.
    EXPECT_TRUE(DeleteObject(section));

    Dib compressed = MakeHeader(4, 2, 8, colors, BI_RLE8);
    // At this point bits still holds the address from the deleted section, so the null check below
    // shows that a refused call clears it.
    EXPECT_EQ(CreateDIBSection(nullptr, compressed.Info(), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);

    // A device bitmap made from a compressed picture holds it decoded.
    compressed.bits = {0x02, 0x01, 0x02, 0x02, 0x00, 0x00, 0x04, 0x03, 0x00, 0x01};
    compressed.Header().biSizeImage = DWORD(compressed.bits.size());
    HBITMAP device = CreateDIBitmap(nullptr, &compressed.Info()->bmiHeader, CBM_INIT, compressed.bits.data(),
                                    compressed.Info(), DIB_RGB_COLORS);
    ASSERT_NE(device, nullptr);
    CBitmap owner;
    ASSERT_TRUE(owner.Attach(device));
    EXPECT_EQ(owner.GetSize(), CSize(4, 2));
    EXPECT_EQ(owner.Image()->pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(owner.Image()->pixel(3, 1), qRgb(0, 255, 0));
    EXPECT_EQ(owner.Image()->pixel(2, 0), qRgb(0, 0, 255));
}

TEST(GdiDib, PalettesAreRememberedButChangeNothing) {
    // LOGPALETTE declares a single entry, so the space is worked out by hand: 4 bytes in front and
    // 4 for each of three entries.
    std::vector<std::uint8_t> raw(4 + 3 * 4, 0);
    auto* lp = reinterpret_cast<LOGPALETTE*>(raw.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 3;
    HPALETTE pal = CreatePalette(lp);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(GetPaletteEntryCount(pal), 3);
    HPALETTE halftone = CreateHalftonePalette(nullptr);
    EXPECT_EQ(GetPaletteEntryCount(halftone), 256);

    TestSurface s(2, 2);
    // The palette the context starts with is kept, to recognise it again after the deletion below.
    HPALETTE initial = SelectPalette(&s.dc, pal, TRUE);
    EXPECT_EQ(SelectPalette(&s.dc, halftone, FALSE), pal);
    // The count returned is that of the palette now selected, 256 here and 3 after pal is selected
    // again.
    EXPECT_EQ(RealizePalette(&s.dc), 256u);
    EXPECT_EQ(SelectPalette(&s.dc, pal, TRUE), halftone);
    EXPECT_EQ(RealizePalette(&s.dc), 3u);
    // Deleting the palette a context still holds puts the default back.
    EXPECT_TRUE(DeleteObject(pal));
    EXPECT_EQ(s.dc.CurrentPalette(), initial);
    EXPECT_EQ(RealizePalette(&s.dc), UINT(GetPaletteEntryCount(initial)));
    // The halftone palette was replaced by pal earlier, so no context holds it when it is deleted.
    EXPECT_TRUE(DeleteObject(halftone));
    EXPECT_EQ(s.At(0, 0), kWhite);
}

}  // namespace
