// SPDX-License-Identifier: GPL-3.0-or-later
// "Tableau des valeurs": a dock beside the scene with the pairs of the
// current sequence as a table and as a plot, and a button that copies the
// table for a spreadsheet.
#pragma once

#include <QDockWidget>

#include <functional>

class CPairsPlot;
class CPairsTable;
class QAction;
class QPushButton;
class QTableView;

class CPairsPanel : public QDockWidget {
public:
    static constexpr const char* kTitle = "Tableau des valeurs";
    static constexpr const char* kCopyText = "Copier";

    // The table is not owned: it keeps the pairs while the panel is hidden.
    explicit CPairsPanel(CPairsTable* table, QWidget* parent = nullptr);

    QTableView* GetTableView() const { return m_pTableView; }
    CPairsPlot* GetPlot() const { return m_pPlot; }
    QPushButton* GetCopyButton() const { return m_pCopyButton; }
    QAction* GetCopyAction() const { return m_pCopyAction; }

    // Runs when the user closes the panel (its close button, or its own
    // window's when it floats).
    std::function<void()> m_onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CPairsTable* m_pTable;
    QTableView* m_pTableView;
    CPairsPlot* m_pPlot;
    QPushButton* m_pCopyButton;
    QAction* m_pCopyAction;
};
