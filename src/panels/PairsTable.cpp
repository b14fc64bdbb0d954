// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/PairsTable.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// Holds the pairs in a queue and presents it to Qt's views as a flat, two-column model. Turns are
// appended at the end and a restart empties the queue; both changes are wrapped in Qt's begin and
// end calls, whose signals keep the attached views in step. The clipboard text is built from the
// same queue and headers.
const QString kHeaders[2] = {QStringLiteral("Entrée"), QStringLiteral("Sortie")};

QString CardText(const TurnPair& pair, int column) {
    return QString::fromStdString(column == 0 ? pair.input : pair.output);
}

}  // namespace

CPairsTable::CPairsTable(QObject* parent) : QAbstractTableModel(parent) {}

int CPairsTable::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no rows beneath them.
    return parent.isValid() ? 0 : static_cast<int>(m_pairs.size());
}

int CPairsTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant CPairsTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() > 1) return {};
    if (role == Qt::DisplayRole) return CardText(m_pairs[std::size_t(index.row())], index.column());
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

QVariant CPairsTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 2)
        return kHeaders[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void CPairsTable::TurnCompleted(const TurnPair& pair) {
    // The removal is announced and finished before the insertion begins, because the row numbers
    // shift: with 10,000 pairs held, the new one goes in at row 9,999.
    if (m_pairs.size() >= std::size_t(kMaxPairs)) {
        beginRemoveRows({}, 0, 0);
        m_pairs.pop_front();
        endRemoveRows();
    }
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_pairs.push_back(pair);
    endInsertRows();
}

void CPairsTable::SequenceRestarted() {
    // With nothing to clear, the views are spared a reset.
    if (m_pairs.empty()) return;
    beginResetModel();
    m_pairs.clear();
    endResetModel();
}

QString CPairsTable::ClipboardText() const {
    QString text = kHeaders[0] + u'\t' + kHeaders[1] + u'\n';
    for (const TurnPair& pair : m_pairs) text += CardText(pair, 0) + u'\t' + CardText(pair, 1) + u'\n';
    return text;
}

void CPairsTable::CopyToClipboard() const {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ClipboardText());
}
