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

void CNuvraView::InvalidateAll() { Invalidate(FALSE); }

void CNuvraView::InvalidateInputCard() { InvalidateRect(&m_rectInputCard, FALSE); }

void CNuvraView::EndCaret() {
    HideCaret();
    DestroyCaret();
}
