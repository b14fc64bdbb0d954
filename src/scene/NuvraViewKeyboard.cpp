// SPDX-License-Identifier: GPL-3.0-or-later
// Keys go to the machine; the caret and the repaints it asks for are the
// window's.
#include "scene/NuvraView.h"

void CNuvraView::OnKeyDown(UINT nChar, UINT /*nRepCnt*/, UINT /*nFlags*/) {
    KeyDown(nChar);
    Default();
}

void CNuvraView::OnKeyUp(UINT nChar, UINT /*nRepCnt*/, UINT /*nFlags*/) {
    KeyUp(nChar);
    Default();
}

void CNuvraView::OnBeginEntry() {
    if (m_nSolutionStep >= 0) return;
    // The keys typed next go to the card, wherever the focus was.
    SetFocus();
    BeginEntry();
}

void CNuvraView::InvalidateAll() {
    // A restart puts the machine back at its start value: the last turn's
    // pair no longer stands.
    if (m_bFreshStart) m_strOutputShown.clear();
    InvalidateScene();
    NotifyAccessibleChange(this);
}

void CNuvraView::InvalidateInputCard() {
    InvalidateRect(&m_rectInputCard, FALSE);
    NotifyAccessibleChange(this);
}

void CNuvraView::EndCaret() {
    HideCaret();
    DestroyCaret();
}
