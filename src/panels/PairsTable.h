// SPDX-License-Identifier: GPL-3.0-or-later
// The pairs of the current sequence as the cards showed them, one row per
// turn, newest last: the model behind the panel's table and plot.
#pragma once

#include "machine/NuvraMachine.h"

#include <QAbstractTableModel>
#include <QString>

#include <deque>

class CPairsTable : public QAbstractTableModel, public ITurnObserver {
    Q_OBJECT
public:
    // The oldest pairs make way beyond this many.
    static constexpr int kMaxPairs = 10000;

    explicit CPairsTable(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void TurnCompleted(const TurnPair& pair) override;
    void SequenceRestarted() override;

    const std::deque<TurnPair>& Pairs() const { return m_pairs; }

    // Tab-separated, the header row first, every line ended: what a
    // spreadsheet takes as two columns.
    QString ClipboardText() const;
    void CopyToClipboard() const;

private:
    std::deque<TurnPair> m_pairs;
};
