// SPDX-License-Identifier: GPL-3.0-or-later
// Evaluation of the hidden function and stepping through the inputs.
// Every operation is rounded separately and in a fixed order, so this file
// is built without floating-point contraction (no fused multiply-add).
#include "machine/NuvraMachine.h"

#include <cmath>

namespace {

// The number the input card shows, which the pupil computes with: x may
// carry decimals the card rounds away, or have drifted off the value its
// card reads. NaN shows no number and stays NaN.
double CardValue(double x, const std::string& text) {
    return std::isnan(x) ? x : CNuvraMachine::ReadTypedNumber(text);
}

}  // namespace

void CNuvraMachine::Step() {
    m_bPairHandedOver = false;
    m_dX = m_dX + m_dIncrease;
    m_strInput = FormatValue(m_dX);

    const double x = CardValue(m_dX, m_strInput);
    const double a = m_dA;
    const double b = m_dB;
    bool evaluated = true;
    switch (m_nFunctionType) {
    case FT_CONSTANT: m_dResult = a; break;
    case FT_LINEAR: m_dResult = a * x; break;
    case FT_AFFINE: m_dResult = (a * x) + b; break;
    case FT_SQUARE: m_dResult = ((a * x) * x) + b; break;
    case FT_CUBE: m_dResult = (((a * x) * x) * x) + b; break;
    case FT_ROOT:
        if (x < 0) {
            m_strOutput = "IMPOSSIBLE";
            evaluated = false;
        } else {
            m_dResult = (std::sqrt(x) * a) + b;
        }
        break;
    case FT_INVERSE:
        if (x == 0) {  // also true for -0
            m_strOutput = "IMPOSSIBLE";
            evaluated = false;
        } else {
            m_dResult = ((1.0 / x) * a) + b;
        }
        break;
    default:
        // An unknown kind from a hand-edited store: the output card keeps
        // whatever it showed.
        evaluated = false;
        break;
    }
    if (evaluated) {
        m_strOutput = FormatResult(m_dResult);
        if (m_bOverflow) m_strOutput = "DEPASSEMENT";
    }
    FitCardTexts();
}

void CNuvraMachine::TurnCrank() {
    // After a restart the cards already show the start value and its image,
    // and after a miss the card picked up shows its step: the turn sends
    // those through the machine.
    if (m_bFreshStart || m_bStepTaken) {
        m_bFreshStart = false;
        m_bStepTaken = false;
    } else {
        Step();
    }
    m_nTurnStep = 0;
    StartTurn();
    InvalidateAll();
}

void CNuvraMachine::PickUpCard() {
    if (m_bFreshStart) {
        // The start value is in hand; a miss must not lose it.
        m_bFreshStart = false;
        m_bStepTaken = true;
    } else if (!m_bStepTaken) {
        m_bStepTaken = true;
        Step();
    }
}

void CNuvraMachine::OnTurnCrank() {
    if (IsIdle()) TurnCrank();
}

void CNuvraMachine::CompleteTurn() {
    if (m_bPairHandedOver) return;
    m_bPairHandedOver = true;
    if (m_pTurnObserver) m_pTurnObserver->TurnCompleted({m_strInput, m_strOutput});
}

void CNuvraMachine::StartNewSequence() {
    if (m_pTurnObserver) m_pTurnObserver->SequenceRestarted();
}

void CNuvraMachine::RestartFromStart() {
    StartNewSequence();
    m_dX = m_dStartValue - m_dIncrease;
    Step();
    InvalidateAll();
}

void CNuvraMachine::RestartAfterLoad() {
    // The first paint makes one more step, which lands on the start value.
    StartNewSequence();
    m_dX = m_dStartValue - (2.0 * m_dIncrease);
    Step();
    InvalidateAll();
}
