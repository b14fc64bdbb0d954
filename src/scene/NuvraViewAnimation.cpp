// SPDX-License-Identifier: GPL-3.0-or-later
// The turn of the crank and the Solution panel, one frame per paint, paced
// by window timer 1.
#include "scene/NuvraView.h"

#include "platform/app.h"
#include "platform/sound.h"
#include "settings/FormulaDisplay.h"

UINT CNuvraView::TurnPeriod() const {
    // A period read back as 0 or negative must not become a huge unsigned
    // period that freezes the turn: 0 runs at the timer's minimum.
    return m_nTimerParameter > 0 ? static_cast<UINT>(m_nTimerParameter) : 0u;
}

void CNuvraView::PlayMachineSound() { sndPlaySound("machine.wav", SND_ASYNC); }

void CNuvraView::StartTurn() { StartTurnAt(0, CSize(0, 0)); }

void CNuvraView::StartTurnAt(int step, CSize shift) {
    m_nTurnStep = step;
    m_strOutputShown.clear();
    m_rectMovingCard = m_rectInputCard;
    m_rectMovingCard.OffsetRect(shift);
    m_rectRedraw = m_rectMovingCard;
    m_rectMovingOutputText = m_rectOutputText;
    m_rectMovingText = m_rectInputText;
    m_rectMovingText.OffsetRect(shift);
    SetTimer(kAnimationTimer, TurnPeriod());
}

void CNuvraView::DrawCrankFrame(CDC* pDC, int index) {
    DrawScenePicture(pDC, m_dibCrank[index], m_rectCrank);
}

void CNuvraView::DrawTurnPhase(CDC* pDC) {
    const int s = m_nTurnStep;
    if (s < 0 || s > kTurnLast) return;

    if (s <= kTurnSlideDownLast) {
        // The card copy slides right, then down to the slot; the sound
        // restarts at every frame of the way down.
        if (s >= kTurnSlideDownFirst) PlayMachineSound();
        pDC->Rectangle(m_rectMovingCard);
        DrawCardText(pDC, m_strInput, m_rectMovingText, m_nInputFontSize, DT_CENTER);
        m_rectMovingCardOld = m_rectMovingCard;
        const int dx = s <= kTurnSlideRightLast ? 10 : 0;
        const int dy = s <= kTurnSlideRightLast ? 0 : 9;
        m_rectMovingCard.OffsetRect(dx, dy);
        m_rectMovingText.OffsetRect(dx, dy);
        m_rectRedraw.UnionRect(m_rectMovingCardOld, m_rectMovingCard);
    } else if (s <= kTurnSinkLast) {
        // It sinks into the slot, cut off line by line at the slot line.
        const CRect card = m_rectMovingCard & m_rectSlotClip;
        const CRect text = m_rectMovingText & m_rectSlotClip;
        if (!card.IsRectEmpty()) pDC->Rectangle(card);
        if (!text.IsRectEmpty()) DrawCardText(pDC, m_strInput, text, m_nInputFontSize, DT_CENTER);
        DrawCrankFrame(pDC, CrankFrameAt(s));
        m_rectMovingCardOld = card;
        m_rectMovingCard.OffsetRect(0, 11);
        m_rectMovingText.OffsetRect(0, 11);
        m_rectRedraw.UnionRect(card, m_rectMovingCard);
        m_rectRedraw.UnionRect(m_rectRedraw, m_rectCrank);
    } else if (s <= kTurnCrankLast) {
        DrawCrankFrame(pDC, CrankFrameAt(s));
        m_rectRedraw = m_rectCrank;
    } else {
        // The output card comes out of the box and the result slides down
        // onto it, emerging from the card's top edge.
        CRect card;
        DrawOutputCard(pDC, s, m_rectMovingOutputText, &card);
        if (s == kTurnLast) m_nOutputTextDrop = m_rectMovingOutputText.top - m_rectOutputText.top;
        DrawCrankFrame(pDC, CrankFrameAt(s));
        m_rectMovingOutputText.OffsetRect(0, 15);
        m_rectRedraw.UnionRect(card, m_rectCrank);
    }
}

void CNuvraView::DrawOutputCard(CDC* pDC, int step, const CRect& textBox, CRect* redraw) {
    CPoint corners[4];
    OutputCardAt(step, corners, redraw);
    pDC->Polygon(corners, 4);
    const CRect text = textBox & m_rectOutputCard;
    if (!text.IsRectEmpty())
        DrawCardText(pDC, m_strOutput, text, m_nOutputFontSize, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
}

void CNuvraView::RepaintsOverOutputCard(const CRect& r) {
    if (!m_bOutputCardOut) return;
    CPoint corners[4];
    CRect card;
    OutputCardAt(kTurnLast, corners, &card);
    if (!(card & r).IsRectEmpty()) m_bOutputCardOut = false;
}

void CNuvraView::DrawSolutionPanel(CDC* pDC) {
    const int s = m_nSolutionStep;
    if (s < 0 || s >= kPanelEnd) return;

    pDC->Polygon(m_ptPanel, 4);
    if (s <= kPanelOpeningLast) {
        m_ptPanel[2].x -= 12;
        m_ptPanel[3].x -= 12;
    } else if (s <= kPanelOpenLast) {
        const FormulaGlyphs glyphs{&m_dibOverX, &m_dibRootX, &m_dibXSquare, &m_dibXCube};
        const CPoint at = FormulaOrigin();
        DrawFormula(pDC, at.x, at.y, m_nFunctionType, m_strA, m_strB, glyphs);
    } else {
        m_ptPanel[2].x += 12;
        m_ptPanel[3].x += 12;
    }
}

void CNuvraView::OnTimer(UINT_PTR /*nIDEvent*/) {
    if (m_nTurnStep >= 0) {
        if (++m_nTurnStep <= kTurnLast) {
            InvalidateRect(&m_rectRedraw, FALSE);
        } else {
            m_nTurnStep = -1;
            KillTimer(kAnimationTimer);
            // The last step, the output card out of the box, is painted. A
            // tick that paints nothing hands the pair over, so that what
            // others do with it never joins a paint of the scene.
            CompleteTurn();
            EndTurn();
            m_bOutputCardOut = true;
        }
    } else if (m_nSolutionStep >= 0) {
        if (++m_nSolutionStep <= kPanelEnd) {
            InvalidateRect(&m_rectRedraw, FALSE);
            // The formula appears with the open panel and goes before it
            // closes.
            if (m_nSolutionStep == kPanelOpenFirst || m_nSolutionStep == kPanelClosingFirst)
                NotifyAccessibleChange(this);
            if (m_nSolutionStep == kPanelOpenFirst) AnnounceAccessible(this, ShownFormula());
        } else {
            m_nSolutionStep = -1;
            KillTimer(kAnimationTimer);
        }
    }
    Default();
}
