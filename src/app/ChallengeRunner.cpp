// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ChallengeRunner.h"

#include "panels/ChallengePanel.h"
#include "platform/accessible.h"
#include "scene/NuvraView.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

// How often a wait for the scene looks whether its animation is over.
constexpr int kIdleLookMs = 40;

// The part of the machine's set that a challenge replaces: the function,
// the texts of a and b, and the sequence.
ChallengeMachine SetOf(const CNuvraView& v) {
    return {{v.m_nFunctionType, v.m_dA, v.m_dB}, v.m_strA, v.m_strB, v.m_dStartValue, v.m_dIncrease};
}

void PutSet(CNuvraView& v, const ChallengeMachine& m) {
    v.m_nFunctionType = m.function.kind;
    v.m_dA = m.function.a;
    v.m_dB = m.function.b;
    v.m_strA = m.strA;
    v.m_strB = m.strB;
    v.m_dStartValue = m.start;
    v.m_dIncrease = m.increase;
}

}  // namespace

CChallengeRunner::CChallengeRunner(CNuvraView* view, ITurnObserver* table, CChallengePanel* panel,
                                   QObject* parent)
    : QObject(parent), m_pView(view), m_pTable(table), m_pPanel(panel) {
    m_pPanel->m_onCheck = [this](const ChallengeFunction& proposal) { Check(proposal); };
    m_pPanel->m_onGiveUp = [this] { GiveUp(); };
    m_pPanel->m_onNext = [this] { Next(); };
}

CChallengeRunner::~CChallengeRunner() { End(false); }

void CChallengeRunner::Start(std::vector<ChallengeMachine> machines) {
    End(false);
    if (machines.empty() || !m_pView) return;
    CNuvraView& v = *m_pView;
    m_held = SetOf(v);
    m_pSeries = std::make_unique<CChallengeSeries>(std::move(machines));
    m_bRunning = true;
    v.m_bFunctionHeld = true;
    // The formula the panel may be showing is the teacher's.
    v.CloseSolution();
    v.SetTurnObserver(this);
    if (m_onRunning) m_onRunning(true);
    BeginMachine();
}

void CChallengeRunner::End(bool restart) {
    if (!m_bRunning) return;
    m_bRunning = false;
    ++m_nMachineSerial;
    if (m_pView) {
        CNuvraView& v = *m_pView;
        v.CloseSolution();
        PutSet(v, m_held);
        v.m_bFunctionHeld = false;
        v.SetTurnObserver(m_pTable);
        if (restart) v.RestartWithNewSet();
    }
    if (m_onRunning) m_onRunning(false);
}

void CChallengeRunner::BeginMachine() {
    ++m_nMachineSerial;
    CNuvraView& v = *m_pView;
    PutSet(v, m_pSeries->Current().machine);
    // Only here do the pairs of the table belong to another machine.
    if (m_pTable) m_pTable->SequenceRestarted();
    v.RestartWithNewSet();
    m_pPanel->ShowMachine(m_pSeries->Index() + 1, m_pSeries->Count());
}

void CChallengeRunner::TurnCompleted(const TurnPair& pair) {
    if (m_pTable) m_pTable->TurnCompleted(pair);
    if (!m_bRunning) return;
    m_pSeries->TurnSeen(pair.input);
    m_pPanel->ShowTurns(m_pSeries->Current().turns);
}

void CChallengeRunner::SequenceRestarted() {
    // A typed start value, a new speed: the pupil's pairs still tell the
    // rule, so the table keeps them.
}

void CChallengeRunner::Check(const ChallengeFunction& proposal) {
    if (!m_bRunning || m_pSeries->Current().done) return;
    const std::string answer = m_pSeries->Propose(proposal);
    m_pPanel->ShowAnswer(QString::fromStdString(answer));
    Say(answer);
    if (m_pSeries->Current().found) Done(false);
}

void CChallengeRunner::GiveUp() {
    if (!m_bRunning || m_pSeries->Current().done) return;
    m_pSeries->GiveUp();
    Done(true);
}

void CChallengeRunner::Done(bool thenNext) {
    m_pPanel->ShowDone(m_pSeries->Index() + 1 == m_pSeries->Count());
    WhenIdle([this, thenNext] {
        m_pView->RevealSolution();
        // Once the solution has been seen.
        if (thenNext) WhenIdle([this] { Next(); });
    });
}

void CChallengeRunner::Next() {
    // Only from a machine found or given up, once: the button and the wait
    // after a give-up may both ask.
    const auto ready = [this] { return m_bRunning && !m_pSeries->IsOver() && m_pSeries->Current().done; };
    if (!ready()) return;
    m_pView->CloseSolution();
    WhenIdle([this, ready] {
        if (!ready()) return;
        if (m_pSeries->Next()) {
            BeginMachine();
            return;
        }
        m_pPanel->ShowSummary(m_pSeries->Records());
        End(true);
    });
}

void CChallengeRunner::WhenIdle(std::function<void()> what) {
    const int serial = m_nMachineSerial;
    if (!m_bRunning || !m_pView) return;
    if (m_pView->IsIdle()) {
        what();
        return;
    }
    QTimer::singleShot(kIdleLookMs, this, [this, serial, what = std::move(what)]() mutable {
        if (serial == m_nMachineSerial) WhenIdle(std::move(what));
    });
}

void CChallengeRunner::Say(const std::string& text) {
    // Read out as the end of a turn is.
    if (m_pView && !text.empty()) AnnounceAccessible(m_pView, text);
}
