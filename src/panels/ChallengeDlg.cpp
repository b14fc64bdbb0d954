// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ChallengeDlg.h"

#include "challenge/ChallengeSeries.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The two radio buttons share this dialog as parent, so Qt makes them exclusive without a button
// group: checking one source unchecks the other.
CChallengeDlg::CChallengeDlg(bool memoriesOnly, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kTitle));
    auto* grid = new QGridLayout;

    m_pRandom = new QRadioButton(QStringLiteral("&Hasard"), this);
    m_pLevel = new QComboBox(this);
    // The position in the list is the level, since Choice() returns the index plus one: the third
    // entry has index 2 and gives level 3. Entries must stay in ascending order.
    m_pLevel->addItem(QStringLiteral("Niveau 1\u00a0: a, ax, ax + b\u00a0; coefficients de 1 à 10"));
    m_pLevel->addItem(QStringLiteral("Niveau 2\u00a0: et ax² + b\u00a0; coefficients de -10 à 10"));
    m_pLevel->addItem(QStringLiteral("Niveau 3\u00a0: les sept fonctions\u00a0; coefficients à une décimale"));
    auto* levelLabel = new QLabel(QStringLiteral("&Niveau\u00a0:"), this);
    levelLabel->setBuddy(m_pLevel);
    m_pLevel->setAccessibleName(QStringLiteral("Niveau"));

    m_pMemories = new QRadioButton(QStringLiteral("&Mémoires du professeur"), this);
    m_pCount = new QSpinBox(this);
    // The range is set before the value because a spin box clamps what it is given to the range in
    // force.
    m_pCount->setRange(1, kMaxMemorySeries);
    m_pCount->setValue(kRandomSeriesLength);
    auto* countLabel = new QLabel(QStringLiteral("Nombre de ma&chines\u00a0:"), this);
    countLabel->setBuddy(m_pCount);
    m_pCount->setAccessibleName(QStringLiteral("Nombre de machines"));

    // Each source's settings stand indented below it, with a word on what
    // the series will be.
    grid->addWidget(m_pRandom, 0, 0, 1, 3);
    grid->addWidget(levelLabel, 1, 1);
    grid->addWidget(m_pLevel, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Cinq machines tirées au hasard."), this), 2, 2);
    grid->addWidget(m_pMemories, 3, 0, 1, 3);
    grid->addWidget(countLabel, 4, 1);
    grid->addWidget(m_pCount, 4, 2);
    grid->addWidget(new QLabel(QStringLiteral("Les mémoires A, B, C… dans l'ordre."), this), 5, 2);
    // Column 0 holds no widget of its own, only the start of the radio buttons that span all three
    // columns. Without a minimum width it would collapse and the indentation with it.
    grid->setColumnMinimumWidth(0, 16);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Commencer"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addWidget(buttons);

    // Switching source toggles both buttons, so this runs twice per switch. That does no harm, as
    // it reads the current state and not the signal's argument.
    const auto follow = [this] {
        m_pLevel->setEnabled(m_pRandom->isChecked());
        m_pCount->setEnabled(m_pMemories->isChecked());
    };
    connect(m_pRandom, &QRadioButton::toggled, this, follow);
    connect(m_pMemories, &QRadioButton::toggled, this, follow);
    // What the lab does not allow is seen, greyed, so that nobody looks for it.
    m_pRandom->setEnabled(!memoriesOnly);
    (memoriesOnly ? m_pMemories : m_pRandom)->setChecked(true);
    follow();
}

// Reads the widgets as they stand, so a caller asks after the dialog is accepted. Level and count
// are both filled in whichever source is chosen; memories tells which of them counts.
ChallengeChoice CChallengeDlg::Choice() const {
    return {m_pMemories->isChecked(), m_pLevel->currentIndex() + 1, m_pCount->value()};
}
