// SPDX-License-Identifier: GPL-3.0-or-later
// The rendered scene at the screen widths that change its layout. The
// offscreen screen size is fixed when the application starts, so the
// parent test runs this executable again once per width.
#include "SceneFixture.h"

#include <QGuiApplication>
#include <QScreen>

TEST(ScreenWidths, SceneAtEachWidth) {
    if (InScreenChild()) GTEST_SKIP();
    RunAtEachScreenWidth("SceneOnScreen.*");
}

class SceneOnScreen : public SceneFixture {
protected:
    void SetUp() override {
        if (!InScreenChild()) GTEST_SKIP() << "run by ScreenWidths.SceneAtEachWidth";
        screenSize = QGuiApplication::primaryScreen()->size();
        // Maximised on a large screen; a fixed window on the small ones.
        windowSize = screenSize.width() > 1000 ? screenSize : QSize(1000, 800);
        SceneFixture::SetUp();
        ox = view->m_nOriginX;
        oy = view->m_nOriginY;
    }

    bool Inside(int x, int y) const {
        return x >= 0 && y >= 0 && x < windowSize.width() && y < windowSize.height();
    }

    QSize screenSize;
    int ox = 0, oy = 0;
};

TEST_F(SceneOnScreen, LayoutFollowsTheScreenWidth) {
    struct Layout {
        int width;
        CPoint origin;
        CRect card;
        CRect zone;
    } layouts[] = {
        {1280, {0, 0}, {303, 44, 397, 121}, {453, 139, 547, 216}},
        {1000, {-110, -50}, {193, -6, 287, 71}, {343, 89, 437, 166}},
        {800, {-110, -50}, {193, 14, 287, 91}, {343, 109, 437, 186}},
    };
    ASSERT_EQ(view->m_nScreenWidth, screenSize.width());
    bool found = false;
    for (const Layout& l : layouts) {
        if (l.width != screenSize.width()) continue;
        found = true;
        EXPECT_EQ(CPoint(view->m_nOriginX, view->m_nOriginY), l.origin);
        EXPECT_EQ(view->m_rectInputCard, l.card);
        EXPECT_EQ(view->m_rectDropZone, l.zone);
        EXPECT_EQ(view->m_rectSlotClip, CRect(301 + ox, 44 + oy, 545 + ox, 231 + oy));
        EXPECT_EQ(view->m_rectCrank, CRect(591 + ox, 153 + oy, 897 + ox, 552 + oy));
        EXPECT_EQ(view->m_rectSolutionSwitch, CRect(387 + ox, 306 + oy, 410 + ox, 326 + oy));
    }
    EXPECT_TRUE(found);

    // A new document runs the initial update again: nothing moves.
    view->OnInitialUpdate();
    Flush();
    for (const Layout& l : layouts)
        if (l.width == screenSize.width()) {
            EXPECT_EQ(view->m_rectDropZone, l.zone);
        }
}

TEST_F(SceneOnScreen, SkyGroundAndWhatLiesBeyond) {
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // Right of the picture: the bands meet at the horizon; x = 1020 lies
    // beyond the off-screen surface on a large screen.
    struct Probe {
        int x, y;
        COLORREF want;
    } probes[] = {
        {ox + 970, oy + 150, kSky},     {ox + 970, oy + 323, kSky},    {ox + 970, oy + 324, kGround},
        {ox + 970, oy + 798, kGround},  {ox + 970, oy + 799, window},  {ox + 1020, oy + 100, kSky},
        {ox + 1020, oy + 600, kGround}, {ox + 1028, oy + 100, kSky},   {ox + 1029, oy + 100, window},
        {ox + 1029, oy + 600, window},  {ox + 1100, oy + 100, window},
    };
    for (const Probe& p : probes) {
        if (!Inside(p.x, p.y)) continue;
        SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
        EXPECT_EQ(Pixel(p.x, p.y), p.want);
    }

    // Beyond the bands and the surface, only the window colour: never
    // black, never left-overs.
    int other = 0;
    for (int y = 0; y < windowSize.height(); ++y)
        for (int x = std::max(0, ox + 1030); x < windowSize.width(); ++x)
            if (Pixel(x, y) != window) ++other;
    EXPECT_EQ(other, 0);
}

TEST_F(SceneOnScreen, InputCardFillOutlineAndTextColour) {
    const CRect card = view->m_rectInputCard;
    EXPECT_EQ(Pixel(card.left + 3, card.bottom - 3), kCardFill);
    EXPECT_EQ(Pixel(card.right - 4, card.bottom - 3), kCardFill);
    EXPECT_EQ(Pixel(card.left, card.bottom - 10), kBlack);
    EXPECT_EQ(Pixel(card.right - 1, card.bottom - 10), kBlack);
    EXPECT_EQ(Pixel(card.left + 10, card.bottom - 1), kBlack);

    const CRect text = view->m_rectInputText & CRect(0, 0, windowSize.width(), windowSize.height());
    int ink = 0, foreign = 0;
    for (int y = text.top; y < text.bottom; ++y)
        for (int x = text.left; x < text.right; ++x) {
            const COLORREF c = Pixel(x, y);
            if (c == kCardText) ++ink;
            // Smoothed edges blend the two colours; nothing else belongs.
            if (GetGValue(c) < 100 || GetRValue(c) > 140) ++foreign;
        }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(foreign, 0);
}

TEST_F(SceneOnScreen, TravellingCardIsCutAtTheSlotLine) {
    const QImage before = screen().copy();
    QImage frame;
    CRect card;
    view->afterPaint = [&](const PaintRecord& r) {
        if (r.turnStep == 30) {
            frame = screen().copy();
            card = r.movingCard;
        }
    };
    view->OnTurnCrank();
    HoldTimer();
    Flush();
    RunToIdle();
    ASSERT_FALSE(frame.isNull());

    const int slotLine = view->m_rectSlotClip.bottom;
    ASSERT_LT(card.top, slotLine - 2);
    ASSERT_GT(card.bottom, slotLine + 2);
    const int x = card.left + 3;  // clear of the centred text
    // The part above the line is drawn as a card of its own, outlined
    // along the slot line.
    EXPECT_EQ(PixelAt(frame, card.left, slotLine - 2), kBlack);
    EXPECT_EQ(PixelAt(frame, x, card.top), kBlack);
    EXPECT_EQ(PixelAt(frame, x, slotLine - 1), kBlack);
    for (int y = card.top + 1; y < slotLine - 1; ++y)
        EXPECT_EQ(PixelAt(frame, x, y), GetSysColor(COLOR_WINDOW)) << "row " << y;
    // From the slot line down the card is hidden: the scene shows through.
    for (int y = slotLine; y < card.bottom; ++y)
        for (int cx = card.left; cx < card.right; ++cx)
            ASSERT_EQ(PixelAt(frame, cx, y), PixelAt(before, cx, y)) << cx << ", " << y;
}

TEST_F(SceneOnScreen, OpenPanelOutline) {
    const QImage before = screen().copy();
    QImage open;
    view->afterPaint = [&](const PaintRecord& r) {
        if (r.solutionStep == 21) open = screen().copy();
    };
    QTest::mouseClick(widget(), Qt::LeftButton, {}, Centre(view->m_rectSolutionSwitch));
    HoldTimer();
    Flush();
    RunToIdle();
    ASSERT_FALSE(open.isNull());
    EXPECT_EQ(PixelAt(open, 121 + ox, 400 + oy), kBlack);
    EXPECT_EQ(PixelAt(open, 200 + ox, 351 + oy), kBlack);
    EXPECT_EQ(PixelAt(open, 200 + ox, 453 + oy), kBlack);
    // The slanted right edge crosses row 400 near x = 377.
    int edge = 0;
    for (int x = 375 + ox; x <= 380 + ox; ++x) edge += PixelAt(open, x, 400 + oy) == kBlack;
    EXPECT_GE(edge, 1);
    EXPECT_EQ(PixelAt(open, 125 + ox, 445 + oy), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(PixelAt(open, 120 + ox, 400 + oy), PixelAt(before, 120 + ox, 400 + oy));
    EXPECT_EQ(PixelAt(open, 200 + ox, 350 + oy), PixelAt(before, 200 + ox, 350 + oy));
}
