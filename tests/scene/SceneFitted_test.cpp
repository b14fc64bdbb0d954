// SPDX-License-Identifier: GPL-3.0-or-later
// The scene fitted to large windows: where its parts land on the screen,
// the pointer mapped back onto them, the surround, and the way back to one
// scene pixel per client pixel.
#include "SceneFixture.h"

#include "platform/wndinternal.h"

#include <QPixmap>

#include <cmath>
#include <cstdlib>

namespace {

// The scaling a fitted scene of 1030 x 800 gets in a client of size c,
// worked out here on its own: largest uniform scale, centred, whole-pixel
// offset; a client pixel belongs to the scene pixel its centre falls in.
struct Expected {
    double scale;
    int ox, oy;
    explicit Expected(QSize c) {
        scale = std::min(c.width() / 1030.0, c.height() / 800.0);
        ox = (c.width() - int(std::lround(1030 * scale))) / 2;
        oy = (c.height() - int(std::lround(800 * scale))) / 2;
    }
    int X(int v) const { return int(std::ceil(ox + v * scale - 0.5)); }
    int Y(int v) const { return int(std::ceil(oy + v * scale - 0.5)); }
    CRect Rect(const CRect& r) const { return CRect(X(r.left), Y(r.top), X(r.right), Y(r.bottom)); }
};

bool Near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 2 && std::abs(GetGValue(a) - GetGValue(b)) <= 2 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 2;
}

class SceneFitted : public SceneFixture {
protected:
    // Fits the scene into a client of the given size; returns what the
    // screen shows.
    QImage FitInto(QSize client) {
        view->SetFitToWindow(true);
        widget()->resize(client);
        Flush();
        return Shot();
    }
    void TearDown() override {
        nuvra_wnd::SetDrawAtDeviceResolution(true);
        SceneFixture::TearDown();
    }
    QImage Shot() { return widget()->grab().toImage(); }
    // A pixel of the frame in scene coordinates, whatever its resolution.
    COLORREF ScenePixel(int x, int y) {
        CClientDC dc(view.get());
        return dc.GetPixel(x, y);
    }
};

const QSize kClients[] = {{1920, 1080}, {1280, 1024}, {3840, 2160}};

}  // namespace

// Drawn at the screen's resolution, and as the fallback: at scale 1 and
// scaled smoothly on the way out.
TEST_F(SceneFitted, PartsLandWhereTheScaledRectanglesSay) {
    for (int run = 0; run < 6; ++run) {
        const bool sharp = run < 3;
        const QSize client = kClients[run % 3];
        SCOPED_TRACE(std::to_string(client.width()) + "x" + std::to_string(client.height()) +
                     (sharp ? " sharp" : " smoothed"));
        nuvra_wnd::SetDrawAtDeviceResolution(sharp);
        const QImage shot = FitInto(client);
        EXPECT_EQ(view->DeviceScale(), sharp ? view->FitScale() : 1.0);
        ASSERT_EQ(shot.size(), client);
        const Expected e(client);
        EXPECT_DOUBLE_EQ(view->FitScale(), e.scale);
        // Laid out as on a large screen, whatever this one is.
        EXPECT_EQ(view->m_rectInputCard, CRect(303, 44, 397, 121));
        EXPECT_EQ(view->m_rectDropZone, CRect(453, 139, 547, 216));
        for (const CRect& r : {view->m_rectInputCard, view->m_rectDropZone, view->m_rectSolutionSwitch})
            EXPECT_EQ(view->SceneToClient(r), e.Rect(r));

        // The card's fill fills its scaled rectangle inside the outline, and
        // stops at it: the picture's own colours lie beyond.
        const CRect card = e.Rect(view->m_rectInputCard);
        const int inset = int(std::ceil(e.scale)) + 1;
        const int midY = (card.top + card.bottom) / 2, midX = (card.left + card.right) / 2;
        for (QPoint p : {QPoint(card.left + inset, midY), QPoint(card.right - 1 - inset, midY),
                         QPoint(midX, card.bottom - 1 - inset), QPoint(card.left + inset, card.top + inset)})
            EXPECT_EQ(PixelAt(shot, p.x(), p.y()), kCardFill) << p.x() << "," << p.y();
        for (QPoint p : {QPoint(card.left - 2, midY), QPoint(card.right + 1, midY)})
            EXPECT_NE(PixelAt(shot, p.x(), p.y()), kCardFill) << p.x() << "," << p.y();
        // The switch: the scene's pixels at its centre, scaled.
        const QPoint knob = Centre(view->m_rectSolutionSwitch);
        const QPoint knobShown = Centre(e.Rect(view->m_rectSolutionSwitch));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                ASSERT_TRUE(Near(ScenePixel(knob.x() + dx, knob.y() + dy), ScenePixel(knob.x(), knob.y())));
        EXPECT_TRUE(Near(PixelAt(shot, knobShown.x(), knobShown.y()), ScenePixel(knob.x(), knob.y())));

        // The bands go on to the window's edges, beside the scene or above
        // and below it, with no window colour left at its far edges.
        EXPECT_EQ(PixelAt(shot, 0, e.Y(100)), kSky);
        EXPECT_EQ(PixelAt(shot, client.width() - 1, e.Y(100)), kSky);
        EXPECT_EQ(PixelAt(shot, 0, e.Y(700)), kGround);
        EXPECT_EQ(PixelAt(shot, client.width() - 1, client.height() - 1), kGround);
        EXPECT_EQ(PixelAt(shot, client.width() / 2, 0), kSky);
        EXPECT_EQ(PixelAt(shot, e.X(1029), e.Y(100)), kSky);
        EXPECT_EQ(PixelAt(shot, e.X(1000), e.Y(799)), kGround);
    }
}

TEST_F(SceneFitted, TheScaledDropZoneStartsTheTurnAndOnePixelOutsideDoesNot) {
    for (QSize client : kClients) {
        SCOPED_TRACE(std::to_string(client.width()) + "x" + std::to_string(client.height()));
        FitInto(client);
        const CRect zone = view->SceneToClient(view->m_rectDropZone);
        const CRect card = view->SceneToClient(view->m_rectInputCard);
        struct Case {
            QPoint press, release;
            bool picked, turns;
        } cases[] = {
            {{card.left, card.top}, {zone.left, zone.top}, true, true},
            {{card.right - 1, card.bottom - 1}, {zone.right - 1, zone.bottom - 1}, true, true},
            {Centre(card), {zone.left - 1, zone.top + 5}, true, false},
            {Centre(card), {zone.right, zone.bottom - 1}, true, false},
            {Centre(card), {zone.left + 5, zone.top - 1}, true, false},
            {{card.left - 1, card.top + 5}, {zone.left, zone.top}, false, false},
            {{card.left + 5, card.bottom}, {zone.left, zone.top}, false, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.press.x()) + "," + std::to_string(c.press.y()) + " -> " +
                         std::to_string(c.release.x()) + "," + std::to_string(c.release.y()));
            QTest::mousePress(widget(), Qt::LeftButton, {}, c.press);
            EXPECT_EQ(view->m_bDragging, c.picked);
            if (c.picked) {
                EXPECT_EQ(view->GetCursor(), view->m_hCursorGrab);
            }
            QTest::mouseMove(widget(), c.release);
            // The held card follows the pointer in scene pixels.
            if (c.picked) {
                EXPECT_EQ(view->m_rectDragCard.TopLeft() - view->m_rectInputCard.TopLeft(),
                          view->ClientToScene(CPoint(c.release.x(), c.release.y())) -
                              view->ClientToScene(CPoint(c.press.x(), c.press.y())));
            }
            QTest::mouseRelease(widget(), Qt::LeftButton, {}, c.release);
            HoldTimer();
            EXPECT_EQ(view->m_nTurnStep, c.turns ? 27 : -1);
            RunToIdle();
        }
    }
}

TEST_F(SceneFitted, PointerPositionsMapBackToScenePixels) {
    FitInto({1920, 1080});
    const Expected e({1920, 1080});
    for (int v : {0, 1, 303, 396, 397, 1029}) {
        EXPECT_EQ(view->ClientToScene(CPoint(e.X(v), e.Y(v))), CPoint(v, v)) << v;
        EXPECT_EQ(view->ClientToScene(CPoint(e.X(v + 1) - 1, e.Y(v + 1) - 1)), CPoint(v, v)) << v;
    }
    // The margins lie outside the scene, and the cursor there is the arrow.
    EXPECT_LT(view->ClientToScene(CPoint(0, 0)).x, 0);
    QTest::mouseMove(widget(), Centre(view->SceneToClient(view->m_rectInputCard)));
    EXPECT_EQ(view->GetCursor(), view->m_hCursorPoint);
    QTest::mouseMove(widget(), QPoint(5, 500));
    EXPECT_EQ(view->GetCursor(), view->m_hCursorArrow);
}

TEST_F(SceneFitted, TheCaretStandsInSceneCoordinatesAndShowsScaled) {
    FitInto({1920, 1080});
    const QPoint card = Centre(view->SceneToClient(view->m_rectInputCard));
    QTest::mouseDClick(widget(), Qt::LeftButton, {}, card);
    Flush();
    ASSERT_TRUE(view->m_bEditing);
    const CRect caret = view->CaretRect();
    ASSERT_TRUE(view->IsCaretShown());
    // As at scale 1: the box for "8" in the card, the caret on its left edge.
    EXPECT_EQ(caret.TopLeft(), view->m_rectEditText.TopLeft());
    EXPECT_TRUE((view->m_rectInputCard & caret) == caret);
    // Inverted over the card's fill, on the screen where it is scaled to.
    const CRect shown = view->SceneToClient(caret);
    const QPoint mid = Centre(shown);
    const QImage shot = Shot();
    EXPECT_EQ(PixelAt(shot, mid.x(), mid.y()), RGB(255 - 140, 0, 255 - 140));
}

// Resampled smoothly (0.9, 1.35, 3.3) or by nearest pixels (1.2), the
// picture's horizon is the bands' hard edge, on the same device row.
TEST_F(SceneFitted, ThePicturesHorizonIsLevelWithTheBandsEdge) {
    for (QSize client : {QSize(927, 720), QSize(1400, 1080), QSize(1236, 960), QSize(3400, 2640)}) {
        SCOPED_TRACE(std::to_string(client.width()) + "x" + std::to_string(client.height()));
        const QImage shot = FitInto(client);
        const Expected e(client);
        const int horizon = e.Y(kHorizonRow);
        for (int y = horizon - 2; y <= horizon + 1; ++y) {
            const COLORREF band = y < horizon ? kSky : kGround;
            for (int x : {e.X(110) - 2, e.X(111), e.X(909) - 1, e.X(910) + 1})
                EXPECT_EQ(PixelAt(shot, x, y), band) << x << "," << y;
        }
    }
}

TEST_F(SceneFitted, OffAgainEveryPixelIsAsBefore) {
    const QImage before = screen().copy();
    FitInto({1920, 1080});
    view->SetFitToWindow(false);
    widget()->resize(windowSize);
    Flush();
    EXPECT_FALSE(view->IsFitted());
    EXPECT_EQ(screen(), before);
    CRect client;
    view->GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, windowSize.width(), windowSize.height()));
}

// This screen is 800 pixels wide: unfitted, its scene is shifted and its
// card lowered; fitted, the scene is whole, and back again.
TEST_F(SceneFitted, ASmallScreenGetsTheWholeSceneWhenFitted) {
    ASSERT_LE(view->m_nScreenWidth, 1000);
    const CRect smallCard = view->m_rectInputCard;
    const CRect smallZone = view->m_rectDropZone;
    EXPECT_EQ(CPoint(view->m_nOriginX, view->m_nOriginY), CPoint(-110, -50));
    FitInto({1280, 1024});
    EXPECT_EQ(CPoint(view->m_nOriginX, view->m_nOriginY), CPoint(0, 0));
    EXPECT_EQ(view->m_rectInputCard, CRect(303, 44, 397, 121));
    EXPECT_EQ(view->m_rectOutputCard, CRect(421, 460, 576, 582));
    // The card texts are fitted again for the new places.
    EXPECT_TRUE((view->m_rectInputCard & view->m_rectInputText) == view->m_rectInputText);
    EXPECT_EQ((view->m_rectOutputText.left + view->m_rectOutputText.right) / 2, 498);
    view->SetFitToWindow(false);
    EXPECT_EQ(view->m_rectInputCard, smallCard);
    EXPECT_EQ(view->m_rectDropZone, smallZone);
}

// Below scale 1 every line of the card stays: each of its four edges shows
// as a dark line across its middle, however far the scene is reduced.
TEST_F(SceneFitted, TheCardKeepsItsFourEdgesInSmallWindows) {
    for (QSize client : {QSize(800, 600), QSize(400, 300)}) {
        SCOPED_TRACE(std::to_string(client.width()) + "x" + std::to_string(client.height()));
        const QImage shot = FitInto(client);
        const CRect card = Expected(client).Rect(view->m_rectInputCard);
        const auto dark = [&](int x, int y) {
            const COLORREF c = PixelAt(shot, x, y);
            return GetRValue(c) < 96 && GetGValue(c) < 96 && GetBValue(c) < 96;
        };
        // Whether the line through (x, y) along the edge, within a pixel
        // across it, is dark.
        const auto edgeAt = [&](int x, int y, bool horizontal) {
            for (int d = -1; d <= 1; ++d)
                if (dark(horizontal ? x : x + d, horizontal ? y + d : y)) return true;
            return false;
        };
        const int midX = (card.left + card.right) / 2, midY = (card.top + card.bottom) / 2;
        EXPECT_TRUE(edgeAt(midX, card.top, true)) << "top";
        EXPECT_TRUE(edgeAt(midX, card.bottom - 1, true)) << "bottom";
        EXPECT_TRUE(edgeAt(card.left, midY, false)) << "left";
        EXPECT_TRUE(edgeAt(card.right - 1, midY, false)) << "right";
    }
}
