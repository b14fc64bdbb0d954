// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ChallengePanel.h"

#include "machine/NuvraMachine.h"
#include "settings/FormulaDisplay.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order is shared with the cells array in ShowSummary, and the length sets the table's column
// count. A column added here needs its cell there.
const QStringList kSummaryHeaders = {QStringLiteral("Machine"), QStringLiteral("Fonction"),
                                     QStringLiteral("Trouvée"), QStringLiteral("Tours"),
                                     QStringLiteral("Essais")};

// KindChosen and Proposal both ask this, so the b field is hidden for the same kinds whose b is
// sent as 0.
bool HasB(int kind) { return kind != FT_CONSTANT && kind != FT_LINEAR; }

}  // namespace

CChallengePanel::CChallengePanel(QWidget* parent) : QDockWidget(QString::fromUtf8(kTitle), parent) {
    // QMainWindow finds a dock by its object name when it saves and restores a layout, so changing
    // the name would lose the stored position.
    setObjectName(QStringLiteral("challengePanel"));
    setFeatures(DockWidgetClosable | DockWidgetMovable | DockWidgetFloatable);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    m_pPages = new QStackedWidget(this);
    auto* play = new QWidget(m_pPages);
    auto* column = new QVBoxLayout(play);
    m_pMachine = new QLabel(play);
    QFont bold = m_pMachine->font();
    bold.setBold(true);
    m_pMachine->setFont(bold);
    m_pTurns = new QLabel(play);
    column->addWidget(m_pMachine);
    column->addWidget(m_pTurns);

    m_pKindLabel = new QLabel(QStringLiteral("Ta fonc&tion\u00a0:"), play);
    column->addWidget(m_pKindLabel);
    auto* kinds = new QGridLayout;
    m_pKinds = new QButtonGroup(this);
    m_pKinds->setExclusive(true);
    // The FunctionType value serves as the button's id, so checkedId() is the kind itself. It also
    // gives the place in a grid of two columns: kind 5 goes to row 2, column 1, and kind 6 to row
    // 3, column 0.
    for (int kind = FT_CONSTANT; kind <= FT_INVERSE; ++kind) {
        // Named by its formula, which is all it shows.
        auto* button = new QPushButton(QString::fromUtf8(FunctionKindName(kind)), play);
        button->setCheckable(true);
        // The style's own checked look is too faint to tell the chosen kind.
        button->setStyleSheet(QStringLiteral(
            "QPushButton:checked { background: palette(highlight); color: palette(highlighted-text); "
            "border: 1px solid palette(dark); border-radius: 3px; padding: 3px; }"));
        m_pKinds->addButton(button, kind);
        kinds->addWidget(button, kind / 2, kind % 2);
    }
    column->addLayout(kinds);
    // idClicked comes from clicks and not from setChecked, so KindChosen can check the button
    // itself without being called again.
    connect(m_pKinds, &QButtonGroup::idClicked, this, [this](int kind) { KindChosen(kind); });

    auto* fields = new QFormLayout;
    m_pFieldA = new QLineEdit(play);
    m_pFieldA->setAccessibleName(QStringLiteral("a"));
    m_pFieldB = new QLineEdit(play);
    m_pFieldB->setAccessibleName(QStringLiteral("b"));
    // Only what a number is written with: a letter typed, or an Alt key
    // with nothing to reach (b hidden), would be read silently as 0 or cut.
    auto* number =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+]?[0-9]*([.,][0-9]*)?")), this);
    m_pFieldA->setValidator(number);
    m_pFieldB->setValidator(number);
    auto* labelA = new QLabel(QStringLiteral("&a ="), play);
    labelA->setBuddy(m_pFieldA);
    m_pLabelB = new QLabel(QStringLiteral("&b ="), play);
    m_pLabelB->setBuddy(m_pFieldB);
    fields->addRow(labelA, m_pFieldA);
    fields->addRow(m_pLabelB, m_pFieldB);
    column->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    m_pCheck = new QPushButton(QStringLiteral("&Vérifier"), play);
    m_pGiveUp = new QPushButton(QStringLiteral("Abando&nner"), play);
    buttons->addWidget(m_pCheck);
    buttons->addWidget(m_pGiveUp);
    column->addLayout(buttons);
    // The fields are read at the moment of the click. The callbacks may be unset, hence the test
    // before each call.
    connect(m_pCheck, &QPushButton::clicked, this, [this] {
        if (m_onCheck) m_onCheck(Proposal());
    });
    connect(m_pGiveUp, &QPushButton::clicked, this, [this] {
        if (m_onGiveUp) m_onGiveUp();
    });
    // Enter in a field checks, as the button would.
    for (QLineEdit* field : {m_pFieldA, m_pFieldB})
        connect(field, &QLineEdit::returnPressed, m_pCheck, &QPushButton::click);

    m_pAnswer = new QLabel(play);
    m_pAnswer->setWordWrap(true);
    m_pAnswer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Room for three lines is kept even while the label is empty, so that a short answer does not
    // push the button below it down.
    m_pAnswer->setMinimumHeight(m_pAnswer->fontMetrics().lineSpacing() * 3);
    m_pAnswer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_pAnswer);
    m_pNext = new QPushButton(QStringLiteral("Machine &suivante"), play);
    m_pNext->hide();
    column->addWidget(m_pNext, 0, Qt::AlignRight);
    connect(m_pNext, &QPushButton::clicked, this, [this] {
        if (m_onNext) m_onNext();
    });
    column->addStretch(1);

    auto* summary = new QWidget(m_pPages);
    auto* summaryColumn = new QVBoxLayout(summary);
    auto* summaryTitle = new QLabel(QStringLiteral("Bilan du défi"), summary);
    summaryTitle->setFont(bold);
    summaryColumn->addWidget(summaryTitle);
    m_pSummary = new QTableWidget(0, int(kSummaryHeaders.size()), summary);
    m_pSummary->setHorizontalHeaderLabels(kSummaryHeaders);
    m_pSummary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pSummary->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pSummary->verticalHeader()->hide();
    m_pSummary->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pSummary->setWordWrap(false);
    // Tab leaves the table for the next widget instead of walking through its cells.
    m_pSummary->setTabKeyNavigation(false);
    m_pSummary->setAccessibleName(QStringLiteral("Bilan du défi"));
    summaryColumn->addWidget(m_pSummary, 1);
    m_pCopy = new QPushButton(QStringLiteral("&Copier"), summary);
    summaryColumn->addWidget(m_pCopy, 0, Qt::AlignRight);
    connect(m_pCopy, &QPushButton::clicked, this, [this] {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(SummaryText());
    });

    // The order fixes the page numbers used below: 0 is play, 1 is the summary.
    m_pPages->addWidget(play);
    m_pPages->addWidget(summary);
    setWidget(m_pPages);
    // Comes last because it touches the kind buttons, the label and the b field. It also ensures
    // that a kind is checked from the start, and an exclusive group keeps one checked, so Proposal
    // does not meet an id of -1.
    KindChosen(FT_AFFINE);
}

// Serves both a click and the initial choice. A kind without a button changes nothing.
void CChallengePanel::KindChosen(int kind) {
    QAbstractButton* button = m_pKinds->button(kind);
    if (!button) return;
    button->setChecked(true);
    // The label's key clicks its buddy: it reaches the kind chosen, and
    // leaves it chosen.
    m_pKindLabel->setBuddy(button);
    // b only where the formula has one.
    m_pLabelB->setVisible(HasB(kind));
    // Hiding keeps the text: going from ax + b to ax and back shows the same b again, until
    // ShowMachine clears it.
    m_pFieldB->setVisible(HasB(kind));
}

QAbstractButton* CChallengePanel::KindButton(int kind) const { return m_pKinds->button(kind); }

// Switches between the two states of the play page: while proposing is on, the entry widgets work
// and the next button is hidden; when it is off, the reverse.
void CChallengePanel::SetProposing(bool on) {
    for (QAbstractButton* button : m_pKinds->buttons()) button->setEnabled(on);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pFieldA, m_pFieldB, m_pCheck, m_pGiveUp})
        w->setEnabled(on);
    m_pNext->setVisible(!on);
}

// Also returns from the summary page to the play page. The fields, the turns and the answer are
// reset, but the chosen kind carries over from the previous machine.
void CChallengePanel::ShowMachine(int number, int count) {
    m_pPages->setCurrentIndex(0);
    m_pMachine->setText(QStringLiteral("Machine %1 sur %2").arg(number).arg(count));
    ShowTurns(0);
    m_pFieldA->clear();
    m_pFieldB->clear();
    m_pAnswer->clear();
    // Asked before SetProposing hides the button, because hiding a focused widget moves the focus
    // away. The field can take the focus only afterwards, once it is enabled again.
    const bool hadFocus = m_pNext->hasFocus();
    SetProposing(true);
    if (hadFocus) m_pFieldA->setFocus();
}

void CChallengePanel::ShowTurns(int turns) {
    m_pTurns->setText(QStringLiteral("Tours\u00a0: %1").arg(turns));
}

void CChallengePanel::ShowAnswer(const QString& text) {
    // Shown as French is set, the punctuation and the last word kept on
    // their line; read out as it is.
    QString shown = text;
    // The punctuation goes first so that the search below finds the space before the last word. In
    // "Non ; essaie encore !" the last plain space is then the one before "encore", and "essaie
    // encore !" stays together.
    shown.replace(QStringLiteral(" ;"), QStringLiteral("\u00a0;"))
        .replace(QStringLiteral(" !"), QStringLiteral("\u00a0!"));
    // An index of -1 means no plain space is left, and a space at index 0 has no word before it to
    // join.
    if (const qsizetype last = shown.lastIndexOf(u' '); last > 0) shown[last] = QChar(0x00a0);
    m_pAnswer->setText(shown);
    m_pAnswer->setAccessibleName(text);
}

void CChallengePanel::ShowDone(bool last) {
    // Taken before SetProposing disables the fields and buttons, which would move the focus. The
    // focus goes to the next button only if it was in this panel, so a pupil working elsewhere is
    // not interrupted.
    const bool hadFocus = focusWidget() && isAncestorOf(focusWidget());
    SetProposing(false);
    // Only the text differs: both labels lead to the same m_onNext callback, and its receiver
    // decides what follows.
    m_pNext->setText(last ? QStringLiteral("Bi&lan du défi") : QStringLiteral("Machine &suivante"));
    if (hadFocus) m_pNext->setFocus();
}

// Fills the table anew from the records. The row count is set first because setItem needs an
// existing cell; the table owns the items and deletes those it replaces.
void CChallengePanel::ShowSummary(const std::vector<ChallengeRecord>& records) {
    m_pSummary->setRowCount(int(records.size()));
    for (int row = 0; row < int(records.size()); ++row) {
        const ChallengeRecord& r = records[std::size_t(row)];
        const QString cells[] = {
            QString::number(row + 1),
            QString::fromStdString(FormulaText(r.machine.function.kind, r.machine.strA, r.machine.strB)),
            r.found ? QStringLiteral("oui") : QStringLiteral("non"), QString::number(r.turns),
            QString::number(r.proposals)};
        for (int column = 0; column < int(std::size(cells)); ++column)
            m_pSummary->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    // Every column whole: the panel widens to the formulas.
    m_pSummary->resizeColumnsToContents();
    // Header length, the frame on both sides and a vertical scroll bar: 300 wide columns with a
    // frame of 1 and a bar of 14 give 316. The columns must be resized first, since the header
    // length follows from them.
    m_pSummary->setMinimumWidth(m_pSummary->horizontalHeader()->length() + 2 * m_pSummary->frameWidth() +
                                m_pSummary->verticalScrollBar()->sizeHint().width());
    m_pPages->setCurrentIndex(1);
    m_pCopy->setFocus();
}

bool CChallengePanel::ShowsSummary() const { return m_pPages->currentIndex() == 1; }

// A comma or a point is accepted, so "1,5" gives 1.5, and a field without a number gives 0. A b
// left in the hidden field is ignored.
ChallengeFunction CChallengePanel::Proposal() const {
    ChallengeFunction f;
    f.kind = m_pKinds->checkedId();
    f.a = CNuvraMachine::ReadTypedNumber(m_pFieldA->text().toStdString());
    f.b = HasB(f.kind) ? CNuvraMachine::ReadTypedNumber(m_pFieldB->text().toStdString()) : 0.0;
    return f;
}

// Built from the table and not from the records, so the copy matches what is shown. Tabs part the
// cells and each row ends with a newline: two machines give three lines with the headers.
QString CChallengePanel::SummaryText() const {
    QString text = kSummaryHeaders.join(u'\t') + u'\n';
    for (int row = 0; row < m_pSummary->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < m_pSummary->columnCount(); ++column)
            cells << (m_pSummary->item(row, column) ? m_pSummary->item(row, column)->text() : QString());
        text += cells.join(u'\t') + u'\n';
    }
    return text;
}

// The base class runs first because the event's final state is known only after it. A refused
// close leaves the panel open and reports nothing.
void CChallengePanel::closeEvent(QCloseEvent* event) {
    QDockWidget::closeEvent(event);
    if (event->isAccepted() && m_onClosed) m_onClosed();
}
