// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting the scene to the window.
#include "scene/NuvraView.h"

void CNuvraView::SetFitToWindow(bool on) {
    if (on == m_bFitToWindow) return;
    m_bFitToWindow = on;
    FitToClient(on ? &kSceneArea : nullptr);
    // Before the initial update the origin is not chosen yet.
    if (!m_pMemDC || !m_pMemDC->IsCreated()) return;
    const CPoint origin = LayoutOrigin();
    if (origin == CPoint(m_nOriginX, m_nOriginY)) return;

    // Only a small screen gets here: its scene moves to the large screen's
    // layout and back. What was moving has no place in the new layout.
    if (m_nTurnStep >= 0 || m_nSolutionStep >= 0) {
        m_nTurnStep = -1;
        m_nSolutionStep = -1;
        KillTimer(kAnimationTimer);
    }
    if (m_bDragging) {
        m_bDragging = false;
        ReleaseCapture();
    }
    m_nOriginX = origin.x;
    m_nOriginY = origin.y;
    m_rectDropZone = DropZone();
    if (!m_bLayoutPending) {
        LayoutScene();
        FitCardTexts();
    }
    Invalidate(FALSE);
}
