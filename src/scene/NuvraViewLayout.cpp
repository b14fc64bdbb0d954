// SPDX-License-Identifier: GPL-3.0-or-later
// The scene's fixed rectangles, relative to the scene origin.
#include "scene/NuvraView.h"

CRect CNuvraView::SceneRect(int l, int t, int r, int b) const {
    return CRect(l + m_nOriginX, t + m_nOriginY, r + m_nOriginX, b + m_nOriginY);
}

CPoint CNuvraView::ScenePoint(int x, int y) const { return CPoint(x + m_nOriginX, y + m_nOriginY); }

CRect CNuvraView::DropZone() const {
    CRect zone = HomeInputCard();
    zone.OffsetRect(ScenePoint(150, 95));
    return zone;
}

CRect CNuvraView::BandRect(bool sky) const {
    // With the null pen a rectangle fills one pixel less each way: the sky
    // ends on row 323 and the ground starts on 324, the picture's horizon.
    // Fitted, they reach the scene's last column and row as well: the
    // surround continues them from there.
    const int reach = m_bFitToWindow ? 1 : 0;
    const CPoint end = ScenePoint(kSceneArea.cx + reach, kSceneArea.cy + reach);
    return sky ? CRect(0, 0, end.x, ScenePoint(0, kHorizonRow + 1).y)
               : CRect(0, ScenePoint(0, kHorizonRow).y, end.x, end.y);
}

CRect CNuvraView::BandsExtent() const {
    // Both bands end one pixel short of their right and bottom edges.
    const CRect ground = BandRect(false);
    return CRect(0, 0, ground.right - 1, ground.bottom - 1);
}

bool CNuvraView::IsAboveHorizon(int y) const { return y < ScenePoint(0, kHorizonRow).y; }

CRect CNuvraView::OutputTextRect(CSize ext) const {
    // Centred on the output card's axis x = 498 over the fixed width 140.
    const int dx = (140 - ext.cx) / 2;
    return SceneRect(428 + dx, 401 - ext.cy / 2, 568 - dx, 401 + ext.cy / 2);
}

void CNuvraView::OutputCardAt(int step, CPoint corners[4], CRect* redraw) const {
    // The card grows out of the box's slot, 15 pixels a step, widening.
    const int grow = 15 * (step - kTurnCrankLast);
    corners[0] = ScenePoint(428, 460);
    corners[1] = ScenePoint(568, 460);
    corners[2] = ScenePoint(526 + step, 460 + grow);
    corners[3] = ScenePoint(471 - step, 460 + grow);
    *redraw = SceneRect(421, 460, 526 + step, 490 + grow);
}

void CNuvraView::ClosedPanel(CPoint corners[4], CRect* redraw) const {
    corners[0] = ScenePoint(373, 351);
    corners[1] = ScenePoint(382, 453);
    corners[2] = ScenePoint(373, 453);
    corners[3] = ScenePoint(373, 351);
    *redraw = SceneRect(120, 350, 390, 455);
}

CPoint CNuvraView::FormulaOrigin() const { return ScenePoint(150, 380); }

CRect CNuvraView::CrankShown() const { return SceneRect(679, 323, 774, 488); }

CRect CNuvraView::HomeInputCard() const {
    // Lowered on small screens so that it stays visible under the shifted
    // origin; note the test is "below 1000", the origin's is "up to 1000".
    if (m_nScreenWidth >= 1000 || m_bFitToWindow) return CRect(303, 44, 397, 121);
    return CRect(303, 64, 397, 141);
}

CPoint CNuvraView::LayoutOrigin() const {
    // A fitted scene is as large as the window allows: never cut.
    if (m_nScreenWidth > 1000 || m_bFitToWindow) return CPoint(0, 0);
    return CPoint(-110, -50);
}

void CNuvraView::LayoutScene() {
    const CRect home = HomeInputCard();
    m_rectInputCard = SceneRect(home.left, home.top, home.right, home.bottom);
    m_rectSlotClip = SceneRect(301, 44, 545, 231);
    m_rectOutputCard = SceneRect(421, 460, 576, 582);
    m_rectCrank = SceneRect(591, 153, 897, 552);
    m_rectBackground = SceneRect(110, 33, 910, 633);
    m_rectSolutionSwitch = SceneRect(387, 306, 410, 326);

    m_rectRedraw.SetRectEmpty();
    m_rectMovingCardOld.SetRectEmpty();
    m_rectInputText.SetRectEmpty();
    m_rectOutputText.SetRectEmpty();
    m_rectMovingText.SetRectEmpty();
    m_rectMovingOutputText.SetRectEmpty();
}
