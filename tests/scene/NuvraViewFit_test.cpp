// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting the card texts: the largest size under both limits, and the
// boxes centred with truncating divisions.
#include "SceneFixture.h"

namespace {

CSize Measure(CDC* dc, const CString& text, int size) {
    CFont font;
    font.CreatePointFont(size, "arial");
    CFont* old = dc->SelectObject(&font);
    const CSize ext = dc->GetTextExtent(text);
    dc->SelectObject(old);
    return ext;
}

// The fitting rule as stated: one size after the other from the start.
int FitSizeBySize(CDC* dc, const CString& text, int start, int width, int height) {
    int size = start;
    CSize ext = Measure(dc, text, size);
    while (ext.cx < width && ext.cy < height) ext = Measure(dc, text, ++size);
    return size - 1;
}

}  // namespace

class ViewFit : public SceneFixture {};

TEST_F(ViewFit, FitFontSizeGivesTheLastSizeUnderBothLimits) {
    CClientDC dc(view.get());
    struct Case {
        const char* text;
        int start, width, height;
    } cases[] = {
        {"1", 1, 84, 70},
        {"-12,34", 1, 84, 70},
        {"DEPASSEMENT", 1, 126, 69},
        {"IMPOSSIBLE", 1, 126, 69},
        {"8", 0, 84, 70},
        {"12345", 0, 84, 70},
        // No text, a limit reached late, letters outside ASCII, a start near
        // the answer, and an answer among the smallest sizes (those under 8
        // tenths measure as the default font, which is larger).
        {"", 1, 126, 69},
        {"1", 1, 3000, 2000},
        {"\xe9t\xe9 \xa7", 1, 84, 70},
        {"-1234567,89", 1, 126, 69},
        {"1", 457, 84, 70},
        {"W", 8, 9, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int size = view->FitFontSize(c.text, c.start, c.width, c.height, &dc);
        EXPECT_EQ(size, FitSizeBySize(&dc, c.text, c.start, c.width, c.height));
        ASSERT_GE(size, c.start);
        const CSize fits = Measure(&dc, c.text, size);
        EXPECT_TRUE(fits.cx < c.width && fits.cy < c.height);
        const CSize next = Measure(&dc, c.text, size + 1);
        EXPECT_TRUE(next.cx >= c.width || next.cy >= c.height);
    }
    // A first measurement already at a limit gives the start size less one.
    EXPECT_EQ(view->FitFontSize("1234567890", 1, 1, 70, &dc), 0);
    EXPECT_EQ(view->FitFontSize("8", 0, 84, 1, &dc), -1);
}

TEST_F(ViewFit, CardTextsAreCentred) {
    const int ox = view->m_nOriginX, oy = view->m_nOriginY;
    CClientDC dc(view.get());
    for (const char* value : {"1", "-0", "12,5", "DEPASSEMENT"}) {
        SCOPED_TRACE(value);
        view->m_strInput = value;
        view->m_strOutput = value;
        view->FitCardTexts();

        const CRect card = view->m_rectInputCard;
        const CSize in = Measure(&dc, value, view->m_nInputFontSize);
        const int dx = (card.Width() - in.cx) / 2;
        const int mid = (card.top + card.bottom) / 2;
        EXPECT_EQ(view->m_rectInputText,
                  CRect(card.left + dx, mid - in.cy / 2, card.right - dx, mid + in.cy / 2));
        EXPECT_EQ(view->m_nInputFontSize,
                  view->FitFontSize(value, 1, static_cast<int>(0.9 * card.Width()), 70, &dc));

        const CSize out = Measure(&dc, value, view->m_nOutputFontSize);
        const int odx = (140 - out.cx) / 2;
        EXPECT_EQ(view->m_rectOutputText,
                  CRect(ox + 428 + odx, oy + 401 - out.cy / 2, ox + 568 - odx, oy + 401 + out.cy / 2));
        EXPECT_EQ(view->m_nOutputFontSize, view->FitFontSize(value, 1, 126, 69, &dc));
    }
}
