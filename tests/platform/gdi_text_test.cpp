// SPDX-License-Identifier: GPL-3.0-or-later
#include "gdi_surface.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Checks font creation, measuring and drawing through CDC against Qt's own metrics and pixels.
// Reference gives the expected metrics of a family at an em size in pixels, and ExtentAt measures
// a text through the DC. Except in the final comparison with Qt, surfaces start red, a colour used
// for neither text nor background, so the box of changed pixels is the box that was drawn. The
// last two tests set up their QFont in full, weight and hinting included.
QFontMetrics Reference(const char* family, int emPixels) {
    QFont f(family);
    f.setPixelSize(emPixels);
    // Pair adjustments would make the width of a text such as "IMPOSSIBLE" differ from the plain
    // advances that GDI adds up.
    f.setKerning(false);
    return QFontMetrics(f);
}

CSize ExtentAt(CDC& dc, CFont& font, const CString& text) {
    CFont* old = dc.SelectObject(&font);
    const CSize e = dc.GetTextExtent(text);
    // The old font goes back before returning, so a caller's font that lives for one loop pass is
    // not selected when it is destroyed.
    dc.SelectObject(old);
    return e;
}

TEST(GdiText, PointFontExtentIsLiberationSansAtTheTruncatedPixelHeight) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    // Fixes the vertical resolution, so the em sizes below do not depend on the screen.
    dc.SetDpiY(96);
    // em pixels = 96 * size / 720, truncated
    const struct {
        // size is in tenths of a point, and 720 is 72 points to the inch times ten. 239 gives
        // 31.87 and so 31, where rounding would give 32.
        int size, em;
    } cases[] = {{75, 10}, {100, 13}, {120, 16}, {239, 31}, {355, 47}, {723, 96}};
    for (const auto& c : cases) {
        CFont font;
        font.CreatePointFont(c.size, "arial", &dc);
        const QFontMetrics ref = Reference("Liberation Sans", c.em);
        for (const char* digit : {"0", "1", "7", "8", "-12,5", "IMPOSSIBLE"}) {
            EXPECT_EQ(ExtentAt(dc, font, digit),
                      CSize(ref.horizontalAdvance(digit), ref.ascent() + ref.descent()))
                << "size " << c.size << " digit " << digit;
        }
    }
}

TEST(GdiText, HeightsThatTruncateToNothingGiveTheDefaultHeight) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SetDpiY(96);
    const QFontMetrics ref = Reference("Liberation Sans", kDefaultFontEmHeight);
    const CSize expected(ref.horizontalAdvance("8"), ref.ascent() + ref.descent());
    // 96 * 7 / 720 is 0.93 and -7 gives -0.93. Both truncate toward zero to 0, and height 0 asks
    // for the default height, not for a font of no size.
    for (int size : {0, 1, 7, -1, -7}) {
        CFont font;
        font.CreatePointFont(size, "arial", &dc);
        EXPECT_EQ(ExtentAt(dc, font, "8"), expected) << size;
    }
    CFont eight;
    eight.CreatePointFont(8, "arial", &dc);  // 96 * 8 / 720 = 1 pixel
    EXPECT_LT(ExtentAt(dc, eight, "8").cy, expected.cy);
}

TEST(GdiText, FacesResolveToTheirMetricCompatibleFamilies) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    // Both spellings of Arial are listed because face names have to match in any case.
    const struct {
        const char* face;
        const char* family;
    } cases[] = {{"arial", "Liberation Sans"},
                 {"Arial", "Liberation Sans"},
                 {"Times New Roman", "Liberation Serif"},
                 {"MS Sans Serif", "Liberation Sans"}};
    for (const auto& c : cases) {
        CFont font;
        // A negative height is the em size in pixels, so -30 is compared with a 30-pixel reference
        // and no resolution enters.
        font.CreateFont(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, c.face);
        const QFontMetrics ref = Reference(c.family, 30);
        for (const char* text : {"Wx", "-123,45", "DEPASSEMENT", "f(x) = 2x + 3"})
            EXPECT_EQ(ExtentAt(dc, font, text),
                      CSize(ref.horizontalAdvance(text), ref.ascent() + ref.descent()))
                << c.face << ": " << text;
    }
}

TEST(GdiText, CreateFontHeightIsCellOrEmAndWidthIsAverageCharacterWidth) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    // A positive height is the whole cell, ascent plus descent, so the extent must give it back
    // unchanged.
    for (int cell : {12, 17, 25, 40}) {
        CFont font;
        font.CreateFont(cell, 0, 0, 0, FW_BOLD, TRUE, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Times New Roman");
        EXPECT_EQ(ExtentAt(dc, font, "x").cy, cell) << cell;
    }
    CFont em;
    em.CreateFont(-25, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Times New Roman");
    const QFontMetrics ref = Reference("Liberation Serif", 25);
    EXPECT_EQ(ExtentAt(dc, em, "x").cy, ref.ascent() + ref.descent());

    // The average character, weighted by letter frequency as the Windows
    // platform averages it, is the asked width.
    static constexpr int kWeights[26] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3,  6, 35, 20,
                                         56, 56, 17, 4,  49,  56, 71, 31, 10, 18, 3, 18, 2};
    for (int width : {5, 10, 20}) {
        CFont font;
        font.CreateFont(25, width, 0, 0, FW_BOLD, TRUE, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Times New Roman");
        // Ten of each character, so that rounding of single advances does
        // not hide the average.
        double sum = 166.0 * ExtentAt(dc, font, "          ").cx;
        for (int i = 0; i < 26; ++i)
            sum += kWeights[i] * ExtentAt(dc, font, std::string(10, char('a' + i))).cx;
        // The tolerance is half a pixel plus a twentieth of the width: 0.75 at 5, 1 at 10 and 1.5
        // at 20.
        EXPECT_NEAR(sum / 10000.0, width, 0.05 * width + 0.5) << width;
        EXPECT_EQ(ExtentAt(dc, font, "nnnnnnnnnn").cy, 25) << width;
    }
}

TEST(GdiText, OpaqueTextFillsItsCellsOnly) {
    TestSurface s(60, 30, kRed);
    CFont font;
    font.CreatePointFont(120, "arial", &s.dc);
    CFont* old = s.dc.SelectObject(&font);
    const CSize e = s.dc.GetTextExtent("88");
    s.dc.SetBkColor(kGreen);
    s.dc.SetTextColor(kBlack);
    s.dc.TextOut(5, 4, "88");
    // Every pixel of the cell is background or ink; nothing outside changes.
    const CRect cell(5, 4, 5 + e.cx, 4 + e.cy);
    EXPECT_EQ(s.InkBox(kRed), cell);
    int ink = 0;
    for (int y = cell.top; y < cell.bottom; ++y)
        for (int x = cell.left; x < cell.right; ++x) ink += s.At(x, y) != kGreen;
    // The box check above would also pass if the background were filled and no glyph drawn.
    EXPECT_GT(ink, 10);
    // The glyphs sit between the cell top and the baseline.
    const QFontMetrics ref = Reference("Liberation Sans", 16);
    bool inkBelowBaseline = false;
    // The baseline lies ascent rows below the cell top at 4. The scan starts one row further down,
    // so a curve of the 8 may touch the row in between; digits have no descenders.
    for (int y = 4 + ref.ascent() + 1; y < cell.bottom; ++y)
        for (int x = cell.left; x < cell.right; ++x) inkBelowBaseline |= s.At(x, y) != kGreen;
    EXPECT_FALSE(inkBelowBaseline);

    // Transparent text leaves the background alone.
    TestSurface t(60, 30, kRed);
    t.dc.SelectObject(&font);
    t.dc.SetBkMode(TRANSPARENT);
    t.dc.SetBkColor(kGreen);
    // Spaces have no ink, so only a filled background could change the surface, and it would show
    // in green.
    t.dc.TextOut(5, 4, "  ");
    EXPECT_TRUE(t.InkBox(kRed).IsRectEmpty());
    s.dc.SelectObject(old);
}

TEST(GdiText, DrawTextAlignsTheCellInItsRectangle) {
    CFont font;
    font.CreatePointFont(120, "arial");
    const CRect r(10, 5, 70, 45);
    const struct {
        const char* name;
        UINT format;
        // -1 asks for the centred position and -2 for the one at the right or bottom edge. Other
        // numbers are used as they stand.
        int x, y;  // expected top-left of the cell, from the extent (cx, cy)
    } cases[] = {
        {"left top", DT_LEFT, 10, 5},
        {"centre", DT_CENTER, -1, 5},
        {"right", DT_RIGHT, -2, 5},
        {"vertical centre", DT_CENTER | DT_VCENTER | DT_SINGLELINE, -1, -1},
        {"bottom", DT_CENTER | DT_BOTTOM | DT_SINGLELINE, -1, -2},
        {"vertical centre ignored on several lines", DT_VCENTER, 10, 5},
    };
    for (const auto& c : cases) {
        TestSurface s(80, 50, kRed);
        s.dc.SelectObject(&font);
        s.dc.SetBkColor(kGreen);
        const CSize e = s.dc.GetTextExtent("12");
        CRect rr = r;
        const int ret = s.dc.DrawText("12", &rr, c.format);
        // For a text 18 wide, centring in the 60-wide rectangle gives 10 + 42 / 2 = 31, and right
        // alignment 70 - 18 = 52.
        const int x = c.x == -1 ? r.left + (r.Width() - e.cx) / 2 : c.x == -2 ? r.right - e.cx : c.x;
        const int y = c.y == -1 ? r.top + (r.Height() - e.cy) / 2 : c.y == -2 ? r.bottom - e.cy : c.y;
        EXPECT_EQ(s.InkBox(kRed), CRect(x, y, x + e.cx, y + e.cy)) << c.name;
        // Text that is moved down returns the distance from the rectangle's top to the text's
        // bottom, other text its height. At the bottom edge y is 45 - cy, so y + cy - 5 is 40, the
        // full height of the rectangle.
        EXPECT_EQ(ret, (c.format & DT_SINGLELINE) && (c.format & (DT_VCENTER | DT_BOTTOM)) ? y + e.cy - r.top
                                                                                           : e.cy)
            << c.name;
        s.dc.SelectStockObject(WHITE_BRUSH);
    }
}

TEST(GdiText, DrawTextClipsToItsRectangleUnlessNoClip) {
    CFont font;
    font.CreatePointFont(240, "arial");
    for (bool noclip : {false, true}) {
        TestSurface s(100, 60, kRed);
        CFont* old = s.dc.SelectObject(&font);
        s.dc.SetBkColor(kGreen);
        const CSize e = s.dc.GetTextExtent("888");
        CRect r(40, 10, 50, 20);  // far smaller than the text
        s.dc.DrawText("888", &r, DT_CENTER | (noclip ? DT_NOCLIP : 0));
        // The text is wider than r, so the offset is negative: a width of 51 gives (10 - 51) / 2 =
        // -20, truncated toward zero, and x = 20.
        const int x = r.left + (r.Width() - e.cx) / 2;
        // The opaque cell covers the whole 10 by 10 rectangle, so clipping leaves exactly r.
        // Without clipping the cell keeps its size and hangs over both sides.
        EXPECT_EQ(s.InkBox(kRed), noclip ? CRect(x, 10, x + e.cx, 10 + e.cy) : r) << noclip;
        s.dc.SelectObject(old);
    }
    // An empty rectangle (an intersection without overlap) draws nothing.
    TestSurface s(100, 60, kRed);
    s.dc.SelectObject(&font);
    CRect empty;
    // A position can still be worked out from a rectangle of no size, so this catches an empty
    // clip being taken for no clip at all.
    s.dc.DrawText("888", &empty, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    EXPECT_TRUE(s.InkBox(kRed).IsRectEmpty());
    s.dc.SelectStockObject(WHITE_BRUSH);
}

TEST(GdiText, TextStaysInsideTheClipBoxAndDrawsTheSameTwice) {
    CFont font;
    // Escapement and orientation count tenths of a degree, so 2 tilts the text by 0.2 degrees.
    font.CreateFont(25, 10, 2, 2, FW_BOLD, TRUE, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Times New Roman");
    TestSurface a(120, 40, kRed), b(120, 40, kRed);
    for (TestSurface* s : {&a, &b}) {
        s->dc.SelectObject(&font);
        // Nine characters of about 10 pixels each would run well past x = 40, so the clip really
        // has something to cut.
        s->dc.IntersectClipRect(0, 0, 40, 40);
        s->dc.TextOut(10, 5, "f(x) = 2x");
    }
    const CRect ink = a.InkBox(kRed);
    EXPECT_FALSE(ink.IsRectEmpty());
    EXPECT_LE(ink.right, 40);
    // The pictures make a mismatch readable but turn each colour outside the legend into '?', so
    // the loop after them compares the exact colours.
    EXPECT_EQ(a.Picture({{kRed, 'r'}, {kWhite, 'w'}, {kBlack, 'b'}}),
              b.Picture({{kRed, 'r'}, {kWhite, 'w'}, {kBlack, 'b'}}));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) ASSERT_EQ(a.At(x, y), b.At(x, y)) << x << "," << y;
}

TEST(GdiText, RotatedTextRisesToTheRight) {
    CFont up;
    // 900 tenths of a degree is a quarter turn.
    up.CreateFont(-20, 0, 900, 900, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "arial");
    TestSurface s(60, 80, kRed);
    s.dc.SelectObject(&up);
    const CSize e = s.dc.GetTextExtent("888");  // unrotated extent
    s.dc.TextOut(10, 70, "888");
    const CRect ink = s.InkBox(kRed);
    // The cell turns a quarter counter-clockwise about (10, 70).
    EXPECT_EQ(ink.bottom, 70 + 0);
    EXPECT_NEAR(ink.top, 70 - e.cx, 1);
    EXPECT_NEAR(ink.left, 10, 1);
    EXPECT_NEAR(ink.right, 10 + e.cy, 1);
    s.dc.SelectStockObject(WHITE_BRUSH);
}

}  // namespace

// Every size of the faces the scene and the dialogs use measures exactly as
// the font Qt realises at that size, though sizes are scaled from one font.
TEST(GdiText, ScaledMetricsEqualTheFontRealisedAtEachSize) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    QString printable;
    for (char c = 32; c < 127; ++c) printable += QLatin1Char(c);
    const struct {
        const char* face;
        const char* family;
        int weight;
        bool italic;
    } styles[] = {
        {"arial", "Liberation Sans", FW_NORMAL, false},
        {"arial", "Liberation Sans", FW_BOLD, false},
        {"Times New Roman", "Liberation Serif", FW_BOLD, true},
        {"Times New Roman", "Liberation Serif", FW_NORMAL, false},
    };
    for (const auto& st : styles) {
        // Sizes run from 1 to 100 one by one, then 113, 126 and 139.
        for (int em = 1; em <= 140; em += em < 100 ? 1 : 13) {
            CFont font;
            font.CreateFont(-em, 0, 0, 0, st.weight, st.italic, FALSE, FALSE, 0, 0, 0, 0, 0, st.face);
            QFont f(st.family);
            f.setPixelSize(em);
            // Windows and Qt weights share one scale here, 400 for normal and 700 for bold, so the
            // number is passed on as it is.
            f.setWeight(QFont::Weight(st.weight));
            f.setItalic(st.italic);
            f.setKerning(false);
            // Hinting fits glyphs to the pixel grid separately at each size. Without it metrics
            // follow the outline and can be scaled from one font.
            f.setHintingPreference(QFont::PreferNoHinting);
            // NoFontMerging keeps glyphs of other families, with other advances, out of the
            // reference.
            f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferMatch | QFont::NoFontMerging));
            const QFontMetrics ref(f);
            CFont* old = dc.SelectObject(&font);
            for (QChar c : printable) {
                const CString text(1, char(c.unicode()));
                // ASSERT stops at the first mismatch; 4 styles, 103 sizes and 95 characters could
                // otherwise report 39140 failures.
                ASSERT_EQ(dc.GetTextExtent(text),
                          CSize(ref.horizontalAdvance(c), ref.ascent() + ref.descent()))
                    << st.family << " " << st.weight << (st.italic ? " italic" : "") << " em " << em << " '"
                    << text << "'";
            }
            // A whole text also shows rounding that adds up from character to character.
            EXPECT_EQ(dc.GetTextExtent("-2147483,64 DEPASSEMENT infini").cx,
                      ref.horizontalAdvance("-2147483,64 DEPASSEMENT infini"));
            dc.SelectObject(old);
        }
    }
}

// Texts of digits, capitals, spaces and number signs are laid out without
// shaping: their pixels are those Qt draws for the same text and font,
// whatever characters stand side by side.
TEST(GdiText, CardTextsDrawAsQtDrawsThem) {
    const QString set = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ ,.-+");
    const struct {
        const char* face;
        const char* family;
        int weight;
    } faces[] = {{"arial", "Liberation Sans", FW_NORMAL}, {"Times New Roman", "Liberation Serif", FW_BOLD}};
    for (const auto& face : faces) {
        for (int em : {11, 33, 61}) {
            CFont font;
            font.CreateFont(-em, 0, 0, 0, face.weight, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, face.face);
            QFont f(face.family);
            f.setPixelSize(em);
            f.setWeight(QFont::Weight(face.weight));
            f.setKerning(false);
            f.setHintingPreference(QFont::PreferNoHinting);
            f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferMatch | QFont::NoFontMerging));
            const int ascent = QFontMetrics(f).ascent();
            // Each character of the set beside every other, both ways round.
            for (QChar first : set) {
                QString text;
                // For 'A' this gives "A0A1A2" and so on: A stands before each character and after
                // each but the last, whose own turn as first supplies that pair.
                for (QChar c : set) text += QString(first) + c;
                SCOPED_TRACE(testing::Message()
                             << face.family << " em " << em << " '" << text.toStdString() << "'");
                // The two extra em leave room for the start at x = 3 and for glyphs that reach
                // past their advance.
                const int width = QFontMetrics(f).horizontalAdvance(text) + 2 * em;
                TestSurface ours(width, 2 * em, kWhite);
                CFont* old = ours.dc.SelectObject(&font);
                ours.dc.SetBkMode(TRANSPARENT);
                ours.dc.TextOut(3, 2, text.toStdString());
                ours.dc.SelectObject(old);
                QImage qt(width, 2 * em, QImage::Format_RGB32);
                qt.fill(Qt::white);
                QPainter p(&qt);
                p.setRenderHint(QPainter::Antialiasing, false);
                p.setFont(f);
                p.setPen(Qt::black);
                // TextOut takes the top of the cell and drawText the baseline, hence the ascent
                // added to the same y of 2.
                p.drawText(QPoint(3, 2 + ascent), text);
                // Painting has to end before the image's pixels are read.
                p.end();
                int differ = 0;
                for (int y = 0; y < qt.height(); ++y)
                    for (int x = 0; x < width; ++x)
                        if (ours.bitmap.Image()->pixel(x, y) != qt.pixel(x, y)) ++differ;
                ASSERT_EQ(differ, 0);
            }
        }
    }
}
