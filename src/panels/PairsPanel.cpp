// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/PairsPanel.h"

#include "panels/PairsPlot.h"
#include "panels/PairsTable.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

// Stacks a table view over a plot in a vertical splitter, with a copy button beneath. Both views
// are handed the same CPairsTable and follow its signals by themselves, so the panel forwards no
// pairs. The button and the table's context menu share one copy routine, which goes through the
// stored table pointer; the table must therefore outlive the panel.
CPairsPanel::CPairsPanel(CPairsTable* table, QWidget* parent)
    : QDockWidget(QString::fromUtf8(kTitle), parent), m_pTable(table) {
    // QMainWindow's saveState and restoreState recognise a dock by this name: a layout saved under
    // another name would not find it.
    setObjectName(QStringLiteral("pairsPanel"));
    setFeatures(DockWidgetClosable | DockWidgetMovable | DockWidgetFloatable);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    auto* split = new QSplitter(Qt::Vertical, body);

    m_pTableView = new QTableView(split);
    m_pTableView->setModel(table);
    m_pTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTableView->verticalHeader()->hide();
    m_pTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Rows are all one line high: nothing is measured per row.
    m_pTableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pTableView->setWordWrap(false);
    // Tab goes on to the next control, the arrows move in the table.
    m_pTableView->setTabKeyNavigation(false);

    m_pPlot = new CPairsPlot(table, split);
    split->addWidget(m_pTableView);
    split->addWidget(m_pPlot);
    split->setChildrenCollapsible(false);

    m_pCopyButton = new QPushButton(QString::fromUtf8(kCopyText), body);
    m_pCopyAction = new QAction(QString::fromUtf8(kCopyText), m_pTableView);
    // With ActionsContextMenu, Qt builds the view's context menu from the actions added here.
    m_pTableView->addAction(m_pCopyAction);
    m_pTableView->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto copy = [this] { m_pTable->CopyToClipboard(); };
    connect(m_pCopyButton, &QPushButton::clicked, this, copy);
    connect(m_pCopyAction, &QAction::triggered, this, copy);

    column->addWidget(split, 1);
    column->addWidget(m_pCopyButton, 0, Qt::AlignRight);
    setWidget(body);

    // The newest pair stays in view.
    connect(table, &QAbstractItemModel::rowsInserted, m_pTableView, &QTableView::scrollToBottom);
}

void CPairsPanel::closeEvent(QCloseEvent* event) {
    // The base class runs first, so that the event's final state is known: a refused close leaves
    // the panel open and must not reach m_onClosed, which may also be unset.
    QDockWidget::closeEvent(event);
    if (event->isAccepted() && m_onClosed) m_onClosed();
}
