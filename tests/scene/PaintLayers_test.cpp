// SPDX-License-Identifier: GPL-3.0-or-later
// The paint leaves out what a later opaque layer hides; the pixels must be
// those of drawing every layer in full, in order.
#include "SceneFixture.h"

namespace {

class PaintLayers : public SceneFixture {
protected:
    // Every static layer under the cards drawn in full: the window colour,
    // the two bands, the background and, when given, a crank frame.
    QImage Reference(const CRect& box, int crankFrame = -1) {
        QImage ref(screen().size(), QImage::Format_RGB32);
        ref.fill(Qt::black);
        CDC dc;
        dc.AttachTarget(&ref);
        dc.IntersectClipRect(box);
        CBrush window(GetSysColor(COLOR_WINDOW));
        CBrush* old = dc.SelectObject(&window);
        dc.PatBlt(box.left, box.top, box.Width(), box.Height(), PATCOPY);
        dc.SelectStockObject(NULL_PEN);
        const int ox = view->m_nOriginX, oy = view->m_nOriginY;
        CBrush sky(kSky);
        dc.SelectObject(&sky);
        dc.Rectangle(0, 0, ox + 1030, oy + 325);
        CBrush ground(kGround);
        dc.SelectObject(&ground);
        dc.Rectangle(0, oy + 324, ox + 1030, oy + 800);
        dc.SelectObject(old);
        view->m_dibBackground.Draw(&dc, view->m_rectBackground.TopLeft(), view->m_rectBackground.Size());
        if (crankFrame >= 0)
            view->m_dibCrank[crankFrame].Draw(&dc, view->m_rectCrank.TopLeft(), view->m_rectCrank.Size());
        return ref;
    }

    void Poison() { view->m_pMemBitmap->Image()->fill(QColor(255, 0, 255)); }

    int Mismatches(const QImage& ref, const CRect& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (ref.pixel(x, y) != screen().pixel(x, y)) ++n;
        return n;
    }

    // Repaints r over an off-screen surface full of a colour the scene never
    // has, so that a layer left out where it still shows cannot hide behind
    // what an earlier paint left there.
    void Repaint(const CRect& r) {
        Poison();
        view->InvalidateRect(&r, FALSE);
        Flush();
    }
};

TEST_F(PaintLayers, EdgesOfThePictureAndOfTheBandsMatchTheFullDrawing) {
    const CRect bg = view->m_rectBackground;
    const int ox = view->m_nOriginX, oy = view->m_nOriginY;
    // Boxes across the picture's bottom-right corner, across the bands'
    // far corner (window colour beyond), and the whole window.
    const CRect boxes[] = {
        CRect(bg.right - 20, bg.bottom - 20, bg.right + 20, bg.bottom + 20),
        CRect(ox + 1010, oy + 780, ox + 1050, oy + 820) &
            CRect(0, 0, windowSize.width(), windowSize.height()),
        CRect(0, 0, windowSize.width(), windowSize.height()),
    };
    for (const CRect& box : boxes) {
        SCOPED_TRACE(testing::Message()
                     << "box " << box.left << "," << box.top << " " << box.Width() << "x" << box.Height());
        ASSERT_FALSE(box.IsRectEmpty());
        Repaint(box);
        const QImage ref = Reference(box);
        // Away from the input card, which the reference does not draw.
        CRect compared = box;
        if (box.Width() == windowSize.width()) compared.top = view->m_rectInputCard.bottom + 1;
        EXPECT_EQ(Mismatches(ref, compared), 0);
    }
}

TEST_F(PaintLayers, CrankFramesCoverTheBackgroundUnderThem) {
    view->OnTurnCrank();
    HoldTimer();
    Flush();
    while (view->m_nTurnStep >= 0 && view->m_nTurnStep < 50) {
        Poison();
        Tick();
        const int s = view->paints.back().turnStep;
        SCOPED_TRACE(testing::Message() << "step " << s);
        if (s >= 35 && s <= 42) {  // the crank alone is redrawn then
            EXPECT_EQ(Mismatches(Reference(view->m_rectCrank, 50 - s), view->m_rectCrank), 0);
        } else if (s == 20 || s == 26) {
            // Before the crank moves, a paint of its place shows the picture.
            Repaint(view->m_rectCrank);
            EXPECT_EQ(Mismatches(Reference(view->m_rectCrank), view->m_rectCrank), 0);
        }
    }
    // Back at rest: the background shows the crank as frame 0 does.
    RunToIdle();
    Repaint(view->m_rectCrank);
    EXPECT_EQ(Mismatches(Reference(view->m_rectCrank), view->m_rectCrank), 0);
}

}  // namespace
