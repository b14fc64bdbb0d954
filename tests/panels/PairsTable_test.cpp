// SPDX-License-Identifier: GPL-3.0-or-later
// The table of pairs fed by a real view: what the cards showed after turns
// of every kind, when the rows are cleared, and what is copied.
#include "panels/PairsPanel.h"
#include "panels/PairsTable.h"
#include "scene/SceneFixture.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Reads the cells through the model's display text, as a view would, with the input in column 0
// and the output in column 1.
Rows RowsOf(const CPairsTable& table) {
    Rows rows;
    for (int r = 0; r < table.rowCount(); ++r)
        rows.emplace_back(table.index(r, 0).data().toString().toStdString(),
                          table.index(r, 1).data().toString().toStdString());
    return rows;
}

// Closes the modal dialog that opens while it runs.
class DialogCloser {
public:
    // Must exist before the dialog is opened: running a modal dialog blocks the caller, and only
    // the dialog's own event loop lets this timer fire.
    DialogCloser() {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            // With no modal dialog open the cast yields null and the tick does nothing; the timer
            // repeats, so a later tick finds the dialog.
            if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dlg->reject();
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

}  // namespace

class PairsTableTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // The view is ready only after the base set-up, so the table is attached last and detached
        // first in TearDown.
        view->SetTurnObserver(&table);
    }
    void TearDown() override {
        view->SetTurnObserver(nullptr);
        SceneFixture::TearDown();
    }
    // The machine restarted on a function, as the parameters dialog leaves it.
    void Function(int kind, double a, double b, double start, double increase) {
        view->m_nFunctionType = kind;
        view->m_dA = a;
        view->m_dB = b;
        view->m_dStartValue = start;
        view->m_dIncrease = increase;
        // Makes the first turn take the start value instead of advancing, so three turns from 1
        // give rows for 1, 2 and 3.
        view->m_bFreshStart = true;
        view->RestartFromStart();
    }
    // Each turn is run to its end before the next command, because a command given during a turn
    // is ignored and would leave a row missing.
    void Turns(int n) {
        for (int i = 0; i < n; ++i) {
            view->OnTurnCrank();
            HoldTimer();
            RunToIdle();
        }
    }

    CPairsTable table;
};

TEST_F(PairsTableTest, RowsAreTheCardTextsOfEachTurn) {
    struct Case {
        const char* name;
        int kind;
        double a, b, start, increase;
        int turns;
        Rows rows;
    };
    // The expected texts are those of the cards: 2 * sqrt(1.5) + 1 = 3.449 is the row "3,45", and
    // the words for impossible or overflowing outputs are rows like the others.
    const Case cases[] = {
        {"2x from 1", FT_LINEAR, 2, 0, 1, 1, 3, {{"1", "2"}, {"2", "4"}, {"3", "6"}}},
        {"decimal commas", FT_ROOT, 2, 1, 1.5, 0.5, 2, {{"1,5", "3,45"}, {"2", "3,83"}}},
        {"negative zero", FT_LINEAR, -2, 0, 0, 1, 1, {{"0", "-0"}}},
        {"inverse through 0", FT_INVERSE, 1, 0, -1, 1, 3, {{"-1", "-1"}, {"0", "IMPOSSIBLE"}, {"1", "1"}}},
        {"root below 0", FT_ROOT, 1, 0, -1, 1, 2, {{"-1", "IMPOSSIBLE"}, {"0", "0"}}},
        {"square beyond the card",
         FT_SQUARE,
         1,
         0,
         1465,
         1,
         2,
         {{"1465", "2146225"}, {"1466", "DEPASSEMENT"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Function(c.kind, c.a, c.b, c.start, c.increase);
        // The cases share one table, so this also shows that the restart dropped the rows of the
        // case before.
        EXPECT_EQ(table.rowCount(), 0);
        Turns(c.turns);
        EXPECT_EQ(RowsOf(table), c.rows);
    }
}

TEST_F(PairsTableTest, ATurnCountsOnceItsOutputCardIsOut) {
    view->OnTurnCrank();
    HoldTimer();
    while (view->m_nTurnStep < 50) Tick();
    ASSERT_EQ(view->paints.back().turnStep, 50);
    EXPECT_EQ(table.rowCount(), 0) << "a turn in progress";
    // The next tick ends the turn: the card has been shown.
    const std::size_t paints = view->paints.size();
    Tick();
    EXPECT_TRUE(view->IsIdle());
    // The tick that ends the turn paints nothing more; it only makes the machine idle and reports
    // the pair.
    EXPECT_EQ(view->paints.size(), paints);
    EXPECT_EQ(RowsOf(table), (Rows{{"1", "2"}}));

    // A card dragged in: the pick-up steps, the row comes at the end.
    DragCardTo(Centre(view->m_rectDropZone));
    // The pick-up has already stepped to 2, but the row waits until the dropped card has gone
    // through.
    EXPECT_EQ(table.rowCount(), 1);
    RunToIdle();
    EXPECT_EQ(RowsOf(table), (Rows{{"1", "2"}, {"2", "4"}}));

    // Picked up during a turn and dropped again: the turn starts over at
    // the slot, and its pair is one row however often it comes out.
    view->OnTurnCrank();
    HoldTimer();
    while (view->m_nTurnStep < 40) Tick();
    DragCardTo(Centre(view->m_rectDropZone));
    RunToIdle();
    // Input 3 has no row: its turn was cut short at step 40, and the pick-up stepped on to 4,
    // which is the pair that came out.
    EXPECT_EQ(RowsOf(table), (Rows{{"1", "2"}, {"2", "4"}, {"4", "8"}}));
    // This pick-up steps to 5 and the miss keeps that step for the next one, so the card that
    // finally goes in holds 5 and not 6.
    DragCardTo(Centre(view->m_rectInputCard) + QPoint(0, 300));  // dropped beside
    DragCardTo(Centre(view->m_rectDropZone));
    RunToIdle();
    EXPECT_EQ(table.rowCount(), 4);
    EXPECT_EQ(RowsOf(table).back(), (std::pair<std::string, std::string>{"5", "10"}));
}

TEST_F(PairsTableTest, EveryRestartOfTheSequenceClearsTheRows) {
    const std::vector<std::pair<const char*, std::function<void()>>> restarts = {
        {"parameters dialog closed",
         [&] {
             DialogCloser closer;
             view->OnParameters();
         }},
        {"speed dialog closed",
         [&] {
             DialogCloser closer;
             view->OnAnimationSpeed();
         }},
        {"memory recalled", [&] { QTest::keyClick(widget(), Qt::Key_A); }},
        {"typed start value",
         [&] {
             // The double click opens the input card for typing, and Return completes the entry
             // with 3 as the new start value.
             QTest::mouseDClick(widget(), Qt::LeftButton, {}, Centre(view->m_rectInputCard));
             QTest::keyClick(widget(), Qt::Key_3);
             QTest::keyClick(widget(), Qt::Key_Return);
         }},
        {"new document", [&] { view->OnInitialUpdate(); }},
        {"machine imported", [&] { view->RestartWithNewSet(); }},
    };
    for (const auto& [name, restart] : restarts) {
        SCOPED_TRACE(name);
        Turns(2);
        // At least two rather than exactly two, since the round before leaves the one row of its
        // last turn.
        ASSERT_GE(table.rowCount(), 2);
        restart();
        Flush();
        EXPECT_EQ(table.rowCount(), 0);
        // The next turn is the first row of the new sequence.
        Turns(1);
        ASSERT_EQ(table.rowCount(), 1);
        // Compared with the card instead of a fixed number, because the restarts lead to different
        // start values.
        EXPECT_EQ(RowsOf(table).front().first, view->m_strInput);
    }
}

TEST_F(PairsTableTest, KeepsTheLastTenThousandPairs) {
    // Five pairs more than the table holds push out inputs 0 to 4, so the first row is 5 and the
    // last input is kMaxPairs + 4, with twice that as its output.
    for (int i = 0; i < CPairsTable::kMaxPairs + 5; ++i)
        table.TurnCompleted({std::to_string(i), std::to_string(2 * i)});
    ASSERT_EQ(table.rowCount(), CPairsTable::kMaxPairs);
    EXPECT_EQ(table.index(0, 0).data().toString(), "5");
    EXPECT_EQ(table.index(CPairsTable::kMaxPairs - 1, 1).data().toString(),
              QString::number(2 * (CPairsTable::kMaxPairs + 4)));
}

TEST_F(PairsTableTest, CopyPutsTabSeparatedTextWithItsHeaderOnTheClipboard) {
    // Half steps from -1 through 2 / x + 0.5: 2 / -0.5 + 0.5 = -3.5, 0 is impossible, and 2 / 0.5
    // + 0.5 = 4.5.
    Function(FT_INVERSE, 2, 0.5, -1, 0.5);
    Turns(4);
    const QString expected =
        QStringLiteral("Entrée\tSortie\n-1\t-1,5\n-0,5\t-3,5\n0\tIMPOSSIBLE\n0,5\t4,5\n");
    EXPECT_EQ(table.ClipboardText(), expected);
    EXPECT_EQ(table.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Entrée"));
    EXPECT_EQ(table.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Sortie"));

    CPairsPanel panel(&table);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    panel.GetCopyButton()->click();
    EXPECT_EQ(clipboard->text(), expected);
    EXPECT_EQ(panel.GetCopyButton()->text(), "Copier");

    // Emptied again so that the text left by the button cannot make the menu check pass.
    clipboard->clear();
    const QList<QAction*> menu = panel.GetTableView()->actions();
    ASSERT_EQ(menu.size(), 1);
    // Under this policy Qt builds the context menu from the widget's own actions, so triggering
    // the action does what choosing the menu entry does.
    EXPECT_EQ(panel.GetTableView()->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(menu.front()->text(), "Copier");
    menu.front()->trigger();
    EXPECT_EQ(clipboard->text(), expected);

    // An empty table still copies its header line.
    table.SequenceRestarted();
    panel.GetCopyButton()->click();
    EXPECT_EQ(clipboard->text(), QStringLiteral("Entrée\tSortie\n"));
}

TEST_F(PairsTableTest, TheNewestRowIsScrolledIntoView) {
    CPairsPanel panel(&table);
    panel.resize(300, 500);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // These rows go straight into the table to make it longer than the panel; the turn after them
    // adds the newest row through the machine.
    for (int i = 0; i < 200; ++i) table.TurnCompleted({std::to_string(i), std::to_string(i)});
    Turns(1);
    Flush();
    QTableView* tv = panel.GetTableView();
    const QModelIndex last = table.index(table.rowCount() - 1, 0);
    EXPECT_TRUE(tv->viewport()->rect().contains(tv->visualRect(last))) << "newest row shown whole";
    // A scroll position above 0 shows that the list really moved and did not just fit in the
    // panel.
    EXPECT_GT(tv->verticalScrollBar()->value(), 0);
}
