// SPDX-License-Identifier: GPL-3.0-or-later
// The typeset formula: which texts are drawn where, where the glyph
// pictures land, the fraction bar, and the same pixels at any base point.
#include "settings/FormulaDisplay.h"

#include "FormulaTestSupport.h"
#include "machine/NuvraMachine.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>

namespace {

// Both differ from zero and from each other, so drawing that ignored the base point or swapped its
// coordinates would show.
constexpr int kX = 5, kY = 3;  // base point of the small test images

// Empty when the images match. Callers compare the result with "", so a failed check prints the
// first differing pixel, in row order, with both values in hex. Sizes are compared first because
// the loops read b at a's coordinates.
std::string FirstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                std::ostringstream s;
                s << "first difference at (" << x << ", " << y << "): " << std::hex << a.pixel(x, y) << " vs "
                  << b.pixel(x, y);
                return s.str();
            }
    return {};
}

// The mask drops the alpha byte, so only the colour counts here, while FirstDifference compares
// all 32 bits.
bool IsAllWhite(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return false;
    return true;
}

// What the formula should look like, drawn piece by piece with the
// formula's font: bold italic serif, 25 high, 10 wide, slanted by 0.2°.
class Expected {
public:
    Expected() : m_img(WhiteImage(400, 60)) {
        m_dc.AttachTarget(&m_img);
        m_font.CreateFont(25, 10, 2, 2, 700, TRUE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Times New Roman");
        m_old = m_dc.SelectObject(&m_font);
    }
    // This body runs before the members are destroyed, so m_font is no longer selected in m_dc
    // when it goes.
    ~Expected() { m_dc.SelectObject(m_old); }

    // Measured with the selected font, so the expected positions follow whatever font the system
    // supplies instead of fixed numbers.
    int Width(const CString& text) const { return m_dc.GetTextExtent(text).cx; }
    // Takes coordinates relative to the base point: (10, 5) lands at pixel (15, 8).
    void Text(int x, int y, const CString& text) { m_dc.TextOut(kX + x, kY + y, text); }
    // Rectangle relative to the base point, right and bottom outside.
    void Glyph(CDib& dib, CRect r) { dib.Draw(&m_dc, CPoint(kX + r.left, kY + r.top), r.Size()); }
    // The pen is local, so the old one is selected again before it goes out of scope.
    void Bar(int x1, int x2, int y) {
        CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
        CPen* old = m_dc.SelectObject(&pen);
        m_dc.MoveTo(kX + x1, kY + y);
        m_dc.LineTo(kX + x2, kY + y);
        m_dc.SelectObject(old);
    }
    const QImage& Image() const { return m_img; }

private:
    // Declared before m_dc, and so destroyed after it: the DC never outlives the image it draws
    // on.
    QImage m_img;
    CDC m_dc;
    CFont m_font;
    CFont* m_old = nullptr;
};

class FormulaDisplayTest : public ::testing::Test {
protected:
    // The canvas has the size of the one in Expected, as FirstDifference reports images of unequal
    // size without looking at their pixels.
    QImage Draw(int kind, const CString& a, const CString& b) {
        QImage img = WhiteImage(400, 60);
        CDC dc;
        dc.AttachTarget(&img);
        DrawFormula(&dc, kX, kY, kind, a, b, m_glyphs.Glyphs());
        return img;
    }

    TestGlyphs m_glyphs;
};

struct LineCase {
    int kind;
    const char* a;
    const char* b;
    const char* line;
};

// The rules go by the text, not its value. Before x, a is dropped when it is "1" or empty, yet
// "1,0" and "-1" stay. The b term is dropped only for "0", leaving the space after x; "0,0" and
// "00" stay. A leading minus becomes "- " before the rest, and anything else follows "+ ", so "+3"
// gives "+ +3".
TEST_F(FormulaDisplayTest, LineKindsDrawOneTextWithTheCoefficientRules) {
    const LineCase cases[] = {
        {0, "1", "0", "f(x) = 1"},        {0, "2,5", "3", "f(x) = 2,5"},
        {0, "", "3", "f(x) = "},          {1, "1", "0", "f(x) = x"},
        {1, "-1", "0", "f(x) = -1x"},     {1, "1,0", "0", "f(x) = 1,0x"},
        {1, "", "5", "f(x) = x"},         {2, "1", "3", "f(x) = x + 3"},
        {2, "2", "0", "f(x) = 2x "},      {2, "2", "0,0", "f(x) = 2x + 0,0"},
        {2, "2", "-0", "f(x) = 2x - 0"},  {2, "2", "-3", "f(x) = 2x - 3"},
        {2, "2", "+3", "f(x) = 2x + +3"}, {2, "2", "-", "f(x) = 2x - "},
        {2, "2", "", "f(x) = 2x + "},     {2, "1,0", "00", "f(x) = 1,0x + 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + " a=\"" + c.a + "\" b=\"" + c.b + "\"");
        Expected e;
        e.Text(10, 5, c.line);
        const QImage got = Draw(c.kind, c.a, c.b);
        // Two blank images would also compare equal, so this makes sure that something was drawn.
        EXPECT_FALSE(IsAllWhite(got));
        EXPECT_EQ(FirstDifference(got, e.Image()), "");
    }
}

struct PictureCase {
    int kind;
    const char* a;
    const char* b;
    const char* head;  // the text before the picture
    const char* tail;  // the b term after the gap
};

// Head, five spaces and tail are one text, and the picture covers the gap. The text starts at x =
// 10 and its head is w wide, so the picture's left edge, w + 10, is where the head ends. For kind
// 3 with "2" and "-3" the text is "f(x) = 2     - 3".
TEST_F(FormulaDisplayTest, PictureKindsLayTheGlyphOverTheGapAfterTheHead) {
    const PictureCase cases[] = {
        {3, "1", "0", "f(x) = ", ""},         {3, "2", "-3", "f(x) = 2", "- 3"},
        {4, "-1", "+3", "f(x) = -1", "+ +3"}, {4, "1,0", "3", "f(x) = 1,0", "+ 3"},
        {5, "1", "0,0", "f(x) = ", "+ 0,0"},  {5, "12,25", "-", "f(x) = 12,25", "- "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + " a=\"" + c.a + "\" b=\"" + c.b + "\"");
        Expected e;
        const int w = e.Width(c.head);
        // The text goes before the picture: where the two overlap, the one drawn last shows.
        e.Text(10, 5, CString(c.head) + "     " + c.tail);
        CRect rect;
        QRgb color = 0;
        if (c.kind == 3) {
            rect = CRect(w + 10, 7, w + 36, 32);  // 26 by 25
            e.Glyph(m_glyphs.xSquare, rect);
            color = kXSquareColor;
        } else if (c.kind == 4) {
            rect = CRect(w + 10, 8, w + 37, 33);  // 27 by 25
            e.Glyph(m_glyphs.xCube, rect);
            color = kXCubeColor;
        } else {
            rect = CRect(w + 10, 1, w + 43, 35);  // 33 by 34
            e.Glyph(m_glyphs.rootX, rect);
            color = kRootXColor;
        }
        const QImage got = Draw(c.kind, c.a, c.b);
        // Until here rect is relative to the base point, while ColorBounds gives image
        // coordinates: rows 7 to 32 become 10 to 35.
        rect.OffsetRect(kX, kY);
        EXPECT_EQ(ColorBounds(got, color), rect);
        EXPECT_EQ(FirstDifference(got, e.Image()), "");
    }
}

struct FractionCase {
    const char* a;
    const char* b;
    const char* tail;  // the spaced b term
    int numerator;  // -1: narrower than the picture, 0: empty, 1: wider
};

// Here the b term has a space on both sides of its sign and stands apart from the fraction. An a
// of "1" is kept, since the fraction needs its numerator.
TEST_F(FormulaDisplayTest, InverseKindDrawsANumeratorOverTheBarredX) {
    const FractionCase cases[] = {
        {"1", "0", "", -1},         {"1", "-3", " - 3", -1}, {"12345", "+3", " + +3", 1},
        {"-12,75", "3", " + 3", 1}, {"", "3", " + 3", 0},    {"2", "-", " - ", -1},
        {"2", "", " + ", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("a=\"") + c.a + "\" b=\"" + c.b + "\"");
        Expected e;
        const int w1 = e.Width("f(x) = ");
        const int w2 = e.Width(c.a);
        int off = 0;
        // The numerator's width depends on the font, so each case first proves that it is of the
        // kind it claims to be. Widths of 24 and 25 belong to neither kind, though the halved
        // excess would be 0 for both.
        if (c.numerator < 0) {
            ASSERT_LT(w2, 24);
        } else if (c.numerator == 0) {
            ASSERT_EQ(w2, 0);
        } else {
            ASSERT_GT(w2, 25);
            // A numerator 60 wide gives (60 - 24) / 2 = 18, which puts the picture at w1 + 23 to
            // w1 + 61.
            off = (w2 - 24) / 2;  // the picture moves right by half the excess
        }
        e.Text(10, 10, "f(x) = ");
        e.Text(w1 + 16, 1, c.a);
        e.Text(w1 + w2 + 25, 10, c.tail);
        CRect rect(w1 + off + 5, 25, w1 + off + 43, 45);  // 38 by 20
        e.Glyph(m_glyphs.overX, rect);
        // Drawn last, because row 28 crosses the picture, which spans rows 25 to 44. The picture's
        // colour still reaches all four of its edges, so ColorBounds finds the full rectangle.
        e.Bar(w1 + 10, w1 + w2 + 10, 28);

        const QImage got = Draw(6, c.a, c.b);
        rect.OffsetRect(kX, kY);
        EXPECT_EQ(ColorBounds(got, kOverXColor), rect);
        EXPECT_EQ(FirstDifference(got, e.Image()), "");
        // With an empty numerator the bar starts and ends at the same point, so it has no middle
        // to probe.
        if (w2 > 0) {
            // The bar runs under the numerator, black over the picture.
            EXPECT_EQ(got.pixel(kX + w1 + 10 + w2 / 2, kY + 28) & 0xFFFFFF, 0u);
        }
    }
}

// The extreme values would expose a kind used in arithmetic or as an index before its range is
// checked. One image serves all the bad kinds, as it must stay white throughout; the second loop
// draws over it freely and looks only at the DC's state.
TEST_F(FormulaDisplayTest, KindsOutsideTheSevenDrawNothingAndSelectionsAreRestored) {
    QImage img = WhiteImage(400, 60);
    CDC dc;
    dc.AttachTarget(&img);
    CFont* fontBefore = dc.CurrentFont();
    CPen* penBefore = dc.CurrentPen();
    for (int kind : {-1, 7, 42, INT_MIN, INT_MAX}) {
        DrawFormula(&dc, kX, kY, kind, "2", "3", m_glyphs.Glyphs());
        EXPECT_TRUE(IsAllWhite(img)) << kind;
    }
    for (int kind = 0; kind <= 6; ++kind) {
        DrawFormula(&dc, kX, kY, kind, "2", "3", m_glyphs.Glyphs());
        EXPECT_EQ(dc.CurrentFont(), fontBefore) << kind;
        EXPECT_EQ(dc.CurrentPen(), penBefore) << kind;
        EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
        EXPECT_EQ(dc.GetBkColor(), RGB(255, 255, 255));
    }
}

// The formula drawn at (0, 0) must equal the one cut out at (150, 380), so the base point may
// shift the drawing but not alter how it is rounded. Kind 6 comes twice, for a wide and a narrow
// numerator.
TEST_F(FormulaDisplayTest, SamePixelsAtTheSolutionPanelsBasePoint) {
    struct Case {
        int kind;
        const char* a;
        const char* b;
    };
    const Case cases[] = {{0, "1", "0"},   {1, "2,5", "0"}, {2, "-1", "-3"},    {3, "2", "+3"},
                          {4, "1", "0,0"}, {5, "3", "-"},   {6, "12345", "-3"}, {6, "1", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QImage preview = WhiteImage(400, 60);
        CDC pdc;
        pdc.AttachTarget(&preview);
        DrawFormula(&pdc, 0, 0, c.kind, c.a, c.b, m_glyphs.Glyphs());

        QImage scene = WhiteImage(800, 600);
        CDC sdc;
        sdc.AttachTarget(&scene);
        DrawFormula(&sdc, 150, 380, c.kind, c.a, c.b, m_glyphs.Glyphs());

        EXPECT_FALSE(IsAllWhite(preview));
        EXPECT_EQ(FirstDifference(scene.copy(150, 380, 400, 60), preview), "");
        // Nothing lands outside the formula's region.
        QImage rest = scene.copy();
        // Blanks the compared region, 400 by 60 from the base point, so that any pixel left over
        // was drawn outside it.
        for (int y = 380; y < 440; ++y)
            for (int x = 150; x < 550; ++x) rest.setPixel(x, y, qRgb(255, 255, 255));
        EXPECT_TRUE(IsAllWhite(rest));
    }
}

}  // namespace

// Follows the drawing's rules for a and b, but without trailing spaces: the drawn "f(x) = 2x + "
// reads "f(x) = 2x +". The inverse keeps a numerator of "1", and kinds outside the seven give an
// empty text.
TEST(FormulaText, ReadsAsTheDrawingWithThePicturesAsCharacters) {
    struct Case {
        int kind;
        const char* a;
        const char* b;
        const char* text;
    } cases[] = {
        {FT_CONSTANT, "1", "3", "f(x) = 1"},
        {FT_LINEAR, "2", "3", "f(x) = 2x"},
        {FT_LINEAR, "1", "0", "f(x) = x"},
        {FT_LINEAR, "", "0", "f(x) = x"},
        {FT_AFFINE, "2", "3", "f(x) = 2x + 3"},
        {FT_AFFINE, "2", "0", "f(x) = 2x"},
        {FT_AFFINE, "-1", "-3", "f(x) = -1x - 3"},
        {FT_AFFINE, "2", "", "f(x) = 2x +"},
        {FT_SQUARE, "2", "3", "f(x) = 2x² + 3"},
        {FT_SQUARE, "1", "0", "f(x) = x²"},
        {FT_CUBE, "2,5", "-0", "f(x) = 2,5x³ - 0"},
        {FT_ROOT, "2", "3", "f(x) = 2√x + 3"},
        {FT_INVERSE, "2", "3", "f(x) = 2/x + 3"},
        {FT_INVERSE, "1", "0", "f(x) = 1/x"},
        {FT_INVERSE, "1", "-3", "f(x) = 1/x - 3"},
        {-1, "2", "3", ""},
        {7, "2", "3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.a << " " << c.b);
        EXPECT_EQ(FormulaText(c.kind, c.a, c.b), c.text);
    }
}
