// SPDX-License-Identifier: GPL-3.0-or-later
// Plays a challenge on the window's machine: puts each hidden function into
// it, holds the function away from the Solution knob, the memory keys and
// the parameters, hands the pupil's turns to the pairs table and the
// series, answers the panel, and gives the machine back the set it had
// before when the challenge ends.
#pragma once

#include "challenge/ChallengeSeries.h"
#include "machine/NuvraMachine.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class CChallengePanel;
class CNuvraView;

class CChallengeRunner : public QObject, public ITurnObserver {
public:
    // The view and the table are not owned; the table gets every pair of
    // the challenge and only the restarts of a new machine.
    CChallengeRunner(CNuvraView* view, ITurnObserver* table, CChallengePanel* panel,
                     QObject* parent = nullptr);
    ~CChallengeRunner() override;

    void Start(std::vector<ChallengeMachine> machines);
    // Gives the set back; restart: the machine's sequence starts again on
    // it (not when the window goes). Nothing when no challenge runs.
    void End(bool restart = true);
    bool IsRunning() const { return m_bRunning; }
    const CChallengeSeries* Series() const { return m_pSeries.get(); }

    void TurnCompleted(const TurnPair& pair) override;
    void SequenceRestarted() override;

    // Told when a challenge starts (true) and ends (false).
    std::function<void(bool)> m_onRunning;

private:
    void BeginMachine();
    void Check(const ChallengeFunction& proposal);
    void GiveUp();
    void Next();
    // The machine is found or given up: its solution is shown, then with
    // thenNext the series goes on.
    void Done(bool thenNext);
    // Runs what once the scene's animations are over, if the series is
    // still on the same machine by then.
    void WhenIdle(std::function<void()> what);
    void Say(const std::string& text);

    CNuvraView* m_pView;
    ITurnObserver* m_pTable;
    CChallengePanel* m_pPanel;
    std::unique_ptr<CChallengeSeries> m_pSeries;
    // The set the machine had before the challenge.
    ChallengeMachine m_held;
    bool m_bRunning = false;
    // Counts the machines put in, so that a wait for the scene started on
    // one machine does nothing on the next.
    int m_nMachineSerial = 0;
};
