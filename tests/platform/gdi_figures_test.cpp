// SPDX-License-Identifier: GPL-3.0-or-later
#include "gdi_surface.h"

#include <gtest/gtest.h>

namespace {

const std::map<COLORREF, char> kLegend = {{kWhite, '.'}, {kBlack, '#'}, {kRed, 'o'}, {kBlue, '~'}};

struct FigureCase {
    const char* name;
    int penStyle;  // -1: no pen selected beyond the default
    int penWidth;
    bool nullBrush;
    // Right and bottom are outside: {1, 1, 6, 5} covers columns 1 to 5 and rows 1 to 4. Without a
    // pen the fill stops one earlier still, at column 4 and row 3.
    CRect rect;
    Rows expected;
};

TEST(GdiFigures, RectangleCoversItsColumnsAndRowsRightAndBottomOutside) {
    const FigureCase cases[] = {
        {"pen and brush",
         PS_SOLID,
         1,
         false,
         {1, 1, 6, 5},
         {".......", ".#####.", ".#ooo#.", ".#ooo#.", ".#####.", "......."}},
        {"null pen fills one less",
         PS_NULL,
         1,
         false,
         {1, 1, 6, 5},
         {".......", ".oooo..", ".oooo..", ".oooo..", ".......", "......."}},
        {"null brush outlines only",
         PS_SOLID,
         1,
         true,
         {1, 1, 6, 5},
         {".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."}},
        {"wide pen stays inside",
         PS_SOLID,
         2,
         false,
         {0, 0, 7, 6},
         {"#######", "#######", "##ooo##", "##ooo##", "#######", "#######"}},
        {"corners given reversed",
         PS_SOLID,
         1,
         false,
         {6, 5, 1, 1},
         {".......", ".#####.", ".#ooo#.", ".#ooo#.", ".#####.", "......."}},
        {"one pixel",
         PS_SOLID,
         1,
         false,
         {3, 2, 4, 3},
         {".......", ".......", "...#...", ".......", ".......", "......."}},
    };
    for (const auto& c : cases) {
        // The surface is 7 x 6, so {1, 1, 6, 5} leaves a free border on each side, while the wide
        // pen case fills it to the edges and leaves 3 x 2 pixels for the brush.
        TestSurface s(7, 6);
        CPen pen(c.penStyle, c.penWidth, kBlack);
        CBrush brush(kRed);
        CBrush hollow;
        hollow.CreateNullBrush();
        CPen* oldPen = s.dc.SelectObject(&pen);
        CBrush* oldBrush = s.dc.SelectObject(c.nullBrush ? &hollow : &brush);
        s.dc.Rectangle(c.rect);
        // The old objects go back in before pen, brush and hollow are destroyed at the end of the
        // pass, ahead of the surface, which was declared first.
        s.dc.SelectObject(oldPen);
        s.dc.SelectObject(oldBrush);
        EXPECT_EQ(s.Picture(kLegend), c.expected) << c.name;
    }
}

TEST(GdiFigures, PolygonFillsInsideAndOutlinesThroughEveryVertex) {
    const struct {
        const char* name;
        bool nullPen;
        std::vector<CPoint> pts;
        Rows expected;
    } cases[] = {
        {"square with pen",
         false,
         {{1, 1}, {5, 1}, {5, 4}, {1, 4}},
         {".......", ".#####.", ".#ooo#.", ".#ooo#.", ".#####.", "......."}},
        {"square without pen",
         true,
         {{1, 1}, {5, 1}, {5, 4}, {1, 4}},
         {".......", ".oooo..", ".oooo..", ".oooo..", ".......", "......."}},
        {"triangle without pen",
         true,
         {{0, 0}, {6, 0}, {0, 6}},
         {"oooooo.", "ooooo..", "oooo...", "ooo....", "oo.....", "o......"}},
        {"trapezoid with pen",
         false,
         {{1, 0}, {5, 0}, {6, 5}, {0, 5}},
         {".#####.", ".#ooo#.", ".#ooo#.", "#ooooo#", "#ooooo#", "#######"}},
    };
    // Without a pen the fill leaves out the right and bottom edges, so the square to (5, 4) ends
    // at column 4 and row 3. The outline runs through the vertices themselves and adds column 5
    // and row 4. In the triangle, row y has 6 - y pixels.
    for (const auto& c : cases) {
        TestSurface s(7, 6);
        CBrush brush(kRed);
        CBrush* oldBrush = s.dc.SelectObject(&brush);
        // With no pen selected here, the other cases are outlined by the context's default black
        // one.
        if (c.nullPen) s.dc.SelectStockObject(NULL_PEN);
        s.dc.Polygon(c.pts.data(), int(c.pts.size()));
        s.dc.SelectObject(oldBrush);
        EXPECT_EQ(s.Picture(kLegend), c.expected) << c.name;
    }
}

TEST(GdiFigures, LineLeavesItsEndPointOut) {
    const struct {
        const char* name;
        CPoint from, to;
        Rows expected;
    } cases[] = {
        {"right", {1, 1}, {5, 1}, {"......", ".####.", "......", "......", "......"}},
        {"left", {5, 1}, {1, 1}, {"......", "..####", "......", "......", "......"}},
        {"down", {2, 0}, {2, 4}, {"..#...", "..#...", "..#...", "..#...", "......"}},
        {"diagonal", {0, 0}, {4, 4}, {"#.....", ".#....", "..#...", "...#..", "......"}},
        {"shallow", {0, 0}, {6, 2}, {"##....", "..###.", ".....#", "......", "......"}},
        {"zero length", {3, 3}, {3, 3}, {"......", "......", "......", "......", "......"}},
    };
    for (const auto& c : cases) {
        TestSurface s(6, 5);
        s.dc.MoveTo(c.from);
        // The end point is missing whatever the direction: from 5 to 1 the columns drawn are 5 to
        // 2. The shallow line rises by a third per column, rounded to the nearest row, so columns
        // 0 and 1 are in row 0, 2 to 4 in row 1 and 5 in row 2.
        s.dc.LineTo(c.to);
        EXPECT_EQ(s.Picture(kLegend), c.expected) << c.name;
    }
}

TEST(GdiFigures, WidePenLineAndPositionFollowLineTo) {
    TestSurface s(8, 5);
    CPen pen(PS_SOLID, 2, kBlue);
    CPen* old = s.dc.SelectObject(&pen);
    s.dc.MoveTo(2, 2);
    // A pen 2 wide covers the line's own row and the one above, and starts one column before the
    // start point, so the result is columns 1 to 5 in rows 1 and 2.
    s.dc.LineTo(6, 2);
    s.dc.SelectObject(old);
    EXPECT_EQ(s.Picture(kLegend), (Rows{"........", ".~~~~~..", ".~~~~~..", "........", "........"}));

    // The current position is the end of the last line.
    EXPECT_EQ(s.dc.MoveTo(0, 0), CPoint(6, 2));
    s.dc.SelectStockObject(NULL_PEN);
    s.dc.LineTo(7, 4);  // a null pen draws nothing but still moves
    EXPECT_EQ(s.dc.MoveTo(0, 0), CPoint(7, 4));
    EXPECT_EQ(s.At(3, 1), kBlue);
}

TEST(GdiFigures, ClippingKeepsFiguresInsideTheClipBox) {
    TestSurface s(8, 6);
    CRect box;
    EXPECT_EQ(s.dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, CRect(0, 0, 8, 6));

    // The bottom of 9 lies below the surface, so the box read back is cut to 6.
    s.dc.IntersectClipRect(2, 1, 6, 9);
    s.dc.GetClipBox(&box);
    EXPECT_EQ(box, CRect(2, 1, 6, 6));  // within the target
    CBrush brush(kRed);
    s.dc.SelectObject(&brush);
    // The outline runs along columns 0 and 7 and rows 0 and 5. Of these only row 5 is inside the
    // clip, so the picture shows one black edge besides the line in row 3.
    s.dc.Rectangle(0, 0, 8, 6);
    s.dc.MoveTo(0, 3);
    s.dc.LineTo(8, 3);
    EXPECT_EQ(s.Picture(kLegend),
              (Rows{"........", "..oooo..", "..oooo..", "..####..", "..oooo..", "..####.."}));

    // Clips add up: this box is intersected with the one already set and does not replace it,
    // which leaves nothing.
    s.dc.IntersectClipRect(7, 0, 8, 1);  // no overlap left
    EXPECT_EQ(s.dc.GetClipBox(&box), NULLREGION);
    s.dc.PatBlt(0, 0, 8, 6, PATCOPY);
    EXPECT_EQ(s.At(7, 0), kWhite);
    // Reading obeys the clip as well; with an empty clip even a pixel on the surface gives
    // CLR_INVALID.
    EXPECT_EQ(s.dc.GetPixel(3, 3), CLR_INVALID);

    s.dc.SelectClipRgn(nullptr);
    s.dc.GetClipBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 8, 6));
    // The block covers -3 to 0 on both axes, so just the pixel (0, 0) is on the surface.
    s.dc.PatBlt(-3, -3, 4, 4, PATCOPY);  // partly off the target
    EXPECT_EQ(s.At(0, 0), kRed);
    EXPECT_EQ(s.At(1, 0), kWhite);
    // Puts a stock brush back, since the local brush is destroyed before the surface whose context
    // holds it.
    s.dc.SelectStockObject(WHITE_BRUSH);
}

TEST(GdiFigures, BitBltCopiesClippedToBothSurfaces) {
    TestSurface src(4, 3, kBlue);
    src.Fill(kBlue);
    CBrush red(kRed);
    CBrush* old = src.dc.SelectObject(&red);
    // Two red pixels at the top left mark the position: the copy starts at column 1, so only the
    // second of them is taken along.
    src.dc.PatBlt(0, 0, 2, 1, PATCOPY);
    src.dc.SelectObject(old);

    TestSurface dst(6, 4);
    // The copy would reach column 5, which this clip cuts off, so two of the three source columns
    // arrive.
    dst.dc.IntersectClipRect(0, 0, 5, 4);
    // Source (1, 0) to (4, 3) lands at (3, 1); what falls outside the source
    // or the destination clip is left alone.
    EXPECT_TRUE(dst.dc.BitBlt(3, 1, 5, 5, &src.dc, 1, 0, SRCCOPY));
    EXPECT_EQ(dst.Picture(kLegend), (Rows{"......", "...o~.", "...~~.", "...~~."}));

    // Overlapping copy within one surface moves the block intact.
    TestSurface self(5, 1);
    for (int x = 0; x < 5; ++x) {
        CBrush b(RGB(x * 50, 0, 0));
        CBrush* o = self.dc.SelectObject(&b);
        self.dc.PatBlt(x, 0, 1, 1, PATCOPY);
        self.dc.SelectObject(o);
    }
    // The block moves one to the right over itself. Copying pixel by pixel from the left would
    // read pixels already overwritten and spread the first colour over the row.
    self.dc.BitBlt(1, 0, 4, 1, &self.dc, 0, 0, SRCCOPY);
    for (int x = 1; x < 5; ++x) EXPECT_EQ(self.At(x, 0), RGB((x - 1) * 50, 0, 0)) << x;
    EXPECT_FALSE(dst.dc.BitBlt(0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
}

TEST(GdiFigures, SelectionReturnsWhatItReplaces) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    EXPECT_EQ(dc.GetTextColor(), kBlack);
    EXPECT_EQ(dc.GetBkColor(), kWhite);
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    // Stock objects are compared by address, so asking for one twice has to give the same object.
    CGdiObject* stockBlack = GetStockObject(BLACK_PEN);
    EXPECT_EQ(dc.CurrentPen(), stockBlack);
    EXPECT_EQ(dc.CurrentBrush(), GetStockObject(WHITE_BRUSH));
    ASSERT_NE(dc.CurrentFont(), nullptr);

    CPen pen(PS_SOLID, 1, kRed);
    EXPECT_EQ(dc.SelectObject(&pen), stockBlack);
    EXPECT_EQ(dc.SelectStockObject(NULL_PEN), &pen);
    EXPECT_EQ(dc.SelectStockObject(BLACK_PEN), GetStockObject(NULL_PEN));
    CBrush brush(kRed);
    EXPECT_EQ(dc.SelectObject(&brush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(dc.SelectStockObject(NULL_BRUSH), &brush);
    CFont font;
    font.CreatePointFont(120, "arial");
    CFont* defaultFont = dc.CurrentFont();
    EXPECT_EQ(dc.SelectObject(&font), defaultFont);
    // The default font is put back here because font is destroyed before dc.
    EXPECT_EQ(dc.SelectObject(defaultFont), &font);

    EXPECT_EQ(dc.SetTextColor(kRed), kBlack);
    EXPECT_EQ(dc.SetBkColor(kBlue), kWhite);
    EXPECT_EQ(dc.SetBkMode(TRANSPARENT), OPAQUE);
    EXPECT_EQ(dc.SetMapMode(MM_TEXT), MM_TEXT);
    EXPECT_EQ(dc.SetStretchBltMode(COLORONCOLOR), BLACKONWHITE);
    EXPECT_EQ(dc.GetStretchBltMode(), COLORONCOLOR);

    CBitmap a, b;
    ASSERT_TRUE(a.CreateCompatibleBitmap(&dc, 3, 2));
    ASSERT_TRUE(b.CreateCompatibleBitmap(&dc, 5, 5));
    EXPECT_EQ(a.GetSize(), CSize(3, 2));
    EXPECT_EQ(a.Image()->pixel(1, 1), qRgb(0, 0, 0));  // made black
    // The context starts with a bitmap of its own, and this pointer is needed to release the last
    // of the two bitmaps below.
    CBitmap* initial = dc.SelectObject(&a);
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(dc.SelectObject(&b), &a);
    EXPECT_EQ(dc.SelectObject(initial), &b);
    EXPECT_FALSE(a.CreateCompatibleBitmap(&dc, 0, 5));
}

TEST(GdiFigures, DeletingSelectedObjectsLeavesTheContextSound) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    {
        CBitmap bmp;
        bmp.CreateCompatibleBitmap(&dc, 4, 4);
        dc.SelectObject(&bmp);
        CPen pen(PS_SOLID, 1, kRed);
        CBrush brush(kBlue);
        dc.SelectObject(&pen);
        dc.SelectObject(&brush);
        EXPECT_EQ(dc.Target(), bmp.Image());
    }  // bitmap, pen and brush destroyed while selected
    EXPECT_NE(dc.Target(), nullptr);
    dc.Rectangle(0, 0, 4, 4);  // draws on the context's default bitmap
    CRect box;
    dc.GetClipBox(&box);
    // The default bitmap is a single pixel, so the 4 x 4 rectangle above is cut down to that.
    EXPECT_EQ(box, CRect(0, 0, 1, 1));

    // A bitmap cannot sit in two contexts at once.
    CBitmap shared;
    shared.CreateCompatibleBitmap(&dc, 2, 2);
    CDC other;
    other.CreateCompatibleDC(&dc);
    ASSERT_NE(dc.SelectObject(&shared), nullptr);
    // The refusal is reported as null; shared stays with the first context.
    EXPECT_EQ(other.SelectObject(&shared), nullptr);
}

TEST(GdiFigures, DeviceCapsAndModelContext) {
    CDC model;
    model.SetDpiY(120);
    model.SetScreenSize({1000, 700});
    CDC mem;
    // The new context takes its resolution and screen size from the model, so the values set above
    // are read back through mem.
    mem.CreateCompatibleDC(&model);
    EXPECT_EQ(mem.GetDeviceCaps(HORZRES), 1000);
    EXPECT_EQ(mem.GetDeviceCaps(VERTRES), 700);
    EXPECT_EQ(mem.GetDeviceCaps(LOGPIXELSY), 120);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), kWhite);
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), kBlack);
}

}  // namespace
