// SPDX-License-Identifier: GPL-3.0-or-later
// "Défi : trouver la fonction": where the hidden functions of a challenge
// come from, drawn at a level or the teacher's memories A, B, C...
#pragma once

#include <QDialog>

class QComboBox;
class QRadioButton;
class QSpinBox;

struct ChallengeChoice {
    bool memories = false;  // the teacher's memories, else a draw
    int level = 1;  // of a draw, 1 to 3
    int count = 5;  // of memories, 1 to 10
};

class CChallengeDlg : public QDialog {
public:
    static constexpr const char* kTitle = "Défi : trouver la fonction";

    // memoriesOnly: the lab allows the memories alone; the draw is off.
    explicit CChallengeDlg(bool memoriesOnly, QWidget* parent = nullptr);

    ChallengeChoice Choice() const;

    QRadioButton* RandomButton() const { return m_pRandom; }
    QRadioButton* MemoriesButton() const { return m_pMemories; }
    QComboBox* LevelBox() const { return m_pLevel; }
    QSpinBox* CountBox() const { return m_pCount; }

private:
    QRadioButton* m_pRandom;
    QRadioButton* m_pMemories;
    QComboBox* m_pLevel;
    QSpinBox* m_pCount;
};
