// SPDX-License-Identifier: GPL-3.0-or-later
// The pointer: picking up and dropping the card, the Solution switch, the
// double-click and the cursor.
#include "scene/NuvraView.h"

#include "platform/app.h"

void CNuvraView::OnLButtonDown(UINT /*nFlags*/, CPoint point) {
    if (m_bEditing) {
        // The press only ends the typing.
        CompleteEntry();
    } else if (m_rectSolutionSwitch.PtInRect(point) && IsIdle() && !m_bFunctionHeld) {
        OpenSolutionPanel();
    } else if (m_rectInputCard.PtInRect(point) && m_nSolutionStep < 0) {
        PickUpCard();
        SetCursor(m_hCursorGrab);
        SetCapture();
        m_bDragging = true;
        m_rectDragCard = m_rectInputCard;
        m_ptDragLast = point;
        InvalidateScene();
    }
    Default();
}

void CNuvraView::OpenSolutionPanel() {
    m_nSolutionStep = 0;
    ClosedPanel(m_ptPanel, &m_rectRedraw);
    SetTimer(kAnimationTimer, kPanelPeriod);
    InvalidateScene();
    NotifyAccessibleChange(this);
}

void CNuvraView::PressSolutionSwitch() {
    // As a press on the knob: it ends typing first, and opens nothing while
    // an animation runs or before the switch is laid out.
    if (m_bEditing)
        CompleteEntry();
    else if (!m_bFunctionHeld)
        RevealSolution();
}

void CNuvraView::RevealSolution() {
    if (m_rectSolutionSwitch.IsRectEmpty() || !IsIdle()) return;
    // The card being typed on would stand over the panel.
    if (m_bEditing) CompleteEntry();
    OpenSolutionPanel();
}

void CNuvraView::CloseSolution() {
    if (m_nSolutionStep < 0) return;
    m_nSolutionStep = -1;
    KillTimer(kAnimationTimer);
    InvalidateScene();
    NotifyAccessibleChange(this);
}

void CNuvraView::OnMouseMove(UINT /*nFlags*/, CPoint point) {
    if (m_bDragging) {
        const CPoint d = point - m_ptDragLast;
        m_rectDragCardOld = m_rectDragCard;
        m_rectDragCard.OffsetRect(d);
        m_ptDragLast = point;
        const CRect changed = m_rectDragCard | m_rectDragCardOld;
        RepaintsOverOutputCard(changed);
        InvalidateRect(&changed, FALSE);
    } else if ((m_rectInputCard.PtInRect(point) ||
                (m_rectSolutionSwitch.PtInRect(point) && !m_bFunctionHeld)) &&
               !m_bEditing) {
        SetCursor(m_hCursorPoint);
    } else {
        SetCursor(m_hCursorArrow);
    }
    Default();
}

void CNuvraView::OnLButtonUp(UINT /*nFlags*/, CPoint point) {
    if (m_bDragging) {
        ReleaseCapture();
        m_bDragging = false;
        SetCursor(m_hCursorPoint);
        // The pointer decides, not the card. A drag whose release went to a
        // modal dialog lasts until this release, and the panel may have
        // opened meanwhile: the turn never runs beside it.
        if (m_rectDropZone.PtInRect(point) && m_nSolutionStep < 0) {
            PlayMachineSound();
            m_bStepTaken = false;
            // The card is in the slot: the turn starts where it sinks in.
            StartTurnAt(kTurnSinkFirst, kSlotShift);
        }
        InvalidateScene();
    }
    Default();
}

void CNuvraView::OnLButtonDblClk(UINT /*nFlags*/, CPoint point) {
    if (m_rectInputCard.PtInRect(point))
        BeginEntry();
    else if (IsIdle())
        TurnCrank();
    Default();
}

BOOL CNuvraView::OnSetCursor(CWnd* /*pWnd*/, UINT nHitTest, UINT /*message*/) {
    if (nHitTest == HTCLIENT) {
        if (m_bPointerOutside) {
            m_bPointerOutside = false;
            SetCursor(m_hCursorPoint);
        }
    } else {
        m_bPointerOutside = true;
    }
    // Handled: the window class cursor never replaces the view's own.
    return TRUE;
}
