// The scene's fixed rectangles, relative to the scene origin.
#include "scene/NuvraView.h"

CRect CNuvraView::SceneRect(int l, int t, int r, int b) const {
    return CRect(l + m_nOriginX, t + m_nOriginY, r + m_nOriginX, b + m_nOriginY);
}

CPoint CNuvraView::ScenePoint(int x, int y) const { return CPoint(x + m_nOriginX, y + m_nOriginY); }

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
