// SPDX-License-Identifier: GPL-3.0-or-later
// "Défi": a dock beside the scene where the pupil proposes the hidden
// function of each machine of a series and reads the answers, then the
// series' summary for the teacher. It only shows and asks; the window
// plays the series.
#pragma once

#include "challenge/ChallengeSeries.h"

#include <QDockWidget>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

class CChallengePanel : public QDockWidget {
public:
    static constexpr const char* kTitle = "Défi";

    explicit CChallengePanel(QWidget* parent = nullptr);

    // A new machine of the series (number from 1): an empty proposal.
    void ShowMachine(int number, int count);
    void ShowTurns(int turns);
    void ShowAnswer(const QString& text);
    // The machine is found or given up: no more proposals, and the button
    // that goes on ("Machine suivante", or to the summary after the last).
    void ShowDone(bool last);
    // Each machine's formula, whether it was found, its turns and proposals.
    void ShowSummary(const std::vector<ChallengeRecord>& records);
    // The proposal as the kind buttons and the fields say.
    ChallengeFunction Proposal() const;
    // The summary, tab-separated with its header row, every line ended.
    QString SummaryText() const;

    QAbstractButton* KindButton(int kind) const;
    QLineEdit* FieldA() const { return m_pFieldA; }
    QLineEdit* FieldB() const { return m_pFieldB; }
    QPushButton* CheckButton() const { return m_pCheck; }
    QPushButton* GiveUpButton() const { return m_pGiveUp; }
    QPushButton* NextButton() const { return m_pNext; }
    QLabel* AnswerLabel() const { return m_pAnswer; }
    QLabel* TurnsLabel() const { return m_pTurns; }
    QLabel* MachineLabel() const { return m_pMachine; }
    QTableWidget* SummaryTable() const { return m_pSummary; }
    QPushButton* CopyButton() const { return m_pCopy; }
    bool ShowsSummary() const;

    std::function<void(const ChallengeFunction&)> m_onCheck;
    std::function<void()> m_onGiveUp;
    std::function<void()> m_onNext;
    // The user closed the panel.
    std::function<void()> m_onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void KindChosen(int kind);
    void SetProposing(bool on);

    QStackedWidget* m_pPages;
    QLabel* m_pMachine;
    QLabel* m_pTurns;
    QButtonGroup* m_pKinds;
    QLabel* m_pKindLabel;
    QLabel* m_pLabelB;
    QLineEdit* m_pFieldA;
    QLineEdit* m_pFieldB;
    QPushButton* m_pCheck;
    QPushButton* m_pGiveUp;
    QLabel* m_pAnswer;
    QPushButton* m_pNext;
    QTableWidget* m_pSummary;
    QPushButton* m_pCopy;
};
