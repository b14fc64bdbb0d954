// SPDX-License-Identifier: GPL-3.0-or-later
// A challenge in the program: a challenge file opened from the command
// line, the pupil's turns and proposals in the panel, the Solution knob
// and the memory keys held, the summary, the stored set kept whole, and
// what the teacher lock and the lab's Defi setting allow.
#include "app/ChallengeRunner.h"
#include "app/MainFrame.h"
#include "app/MenuItem.h"
#include "app/NuvraApp.h"
#include "app/StoreReader.h"
#include "panels/ChallengeDlg.h"
#include "panels/ChallengePanel.h"
#include "panels/PairsPanel.h"
#include "panels/PairsTable.h"
#include "platform/app.h"
#include "scene/NuvraView.h"
#include "settings/MachineFile.h"
#include "support/FileBytes.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class ChallengeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        m_saved = {qgetenv("XDG_CONFIG_HOME"), qgetenv("XDG_CONFIG_DIRS")};
        qputenv("XDG_CONFIG_HOME", root.filePath("home").toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", root.filePath("system").toLocal8Bit());
        SetMessageBoxHook([this](const CString& text) { messages.push_back(text); });
        WriteSettings(Store(), TeacherSet(1));
    }
    void TearDown() override {
        app.reset();
        SetMessageBoxHook({});
        qputenv("XDG_CONFIG_HOME", m_saved.first);
        qputenv("XDG_CONFIG_DIRS", m_saved.second);
    }
    std::string Store() const { return StoreIn(root.filePath("home")).toStdString(); }
    QString File(const QString& name, const std::string& content) const {
        EXPECT_TRUE(WriteFile(root.filePath(name), QByteArray::fromStdString(content)));
        return root.filePath(name);
    }
    void SystemFile(const std::string& content) { File("system/nuvra/nuvra.ini", content); }
    // Memory A 3x + 1 from 1 by 1, memory B 2x.
    QString ChallengeFile(int machines = 2) const {
        CNuvraMachine m;
        m.m_nMemoFunctionType_[1] = FT_AFFINE;
        m.m_dMemoA_[1] = 3;
        m.m_dMemoB_[1] = 1;
        m.m_nMemoFunctionType_[2] = FT_LINEAR;
        m.m_dMemoA_[2] = 2;
        return File("défi.nuvra", ChallengeFileText(m, machines));
    }

    void Start(const QStringList& args = {}) {
        app = std::make_unique<CNuvraApp>();
        app->ParseCommandLine(args);
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !view()->m_bLayoutPending; }, 10000));
    }
    void Quit() {
        MenuItem(frame->menuBar(), "&Quitter")->trigger();
        app.reset();
    }
    CNuvraView* view() const { return app->GetView(); }
    CChallengePanel* panel() const { return frame->GetChallengePanel(); }
    bool Running() const { return frame->GetChallenge() && frame->GetChallenge()->IsRunning(); }
    // Runs the animation's ticks until the machine is idle, then what
    // waits for that.
    void Settle() {
        view()->KillTimer(1);
        for (int i = 0; i < 500 && !view()->IsIdle(); ++i) view()->OnTimer(1);
        QTest::qWait(100);
    }
    void Turn() {
        view()->OnTurnCrank();
        Settle();
    }
    QString Propose(int kind, const QString& a, const QString& b = {}) {
        panel()->KindButton(kind)->click();
        panel()->FieldA()->setText(a);
        panel()->FieldB()->setText(b);
        panel()->CheckButton()->click();
        return panel()->AnswerLabel()->accessibleName();
    }
    // Runs the dialog that the item opens, as set by choose, and accepts it.
    void ChooseInDialog(const std::function<void(CChallengeDlg&)>& choose) {
        QTimer::singleShot(0, [choose] {
            auto* dlg = dynamic_cast<CChallengeDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            choose(*dlg);
            dlg->accept();
        });
        frame->GetChallengeAction()->trigger();
    }

    QTemporaryDir root;
    std::unique_ptr<CNuvraApp> app;
    CMainFrame* frame = nullptr;
    std::vector<CString> messages;

private:
    std::pair<QByteArray, QByteArray> m_saved;
};

TEST_F(ChallengeTest, AFileFromTheCommandLineIsPlayedAndTheStoredSetStaysTheTeachers) {
    Start({ChallengeFile()});
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(Running());
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_TRUE(frame->GetPairsPanel() && frame->GetPairsPanel()->isVisible()) << "the table comes with it";
    EXPECT_EQ(panel()->MachineLabel()->text(), "Machine 1 sur 2");
    EXPECT_EQ(view()->m_strInput, "1");
    EXPECT_EQ(view()->m_strOutput, "4");

    // Two turns, then a start value typed: the table keeps every pair.
    Turn();
    Turn();
    view()->BeginEntry();
    view()->KeyDown(0x35);  // 5 on the top row
    view()->CompleteEntry();
    Turn();
    std::vector<std::string> inputs;
    for (const TurnPair& p : frame->GetPairsTable()->Pairs()) inputs.push_back(p.input + ">" + p.output);
    EXPECT_EQ(inputs, (std::vector<std::string>{"1>4", "2>7", "5>16"}));
    EXPECT_EQ(panel()->TurnsLabel()->text(), "Tours\u00a0: 3");

    // Neither the knob nor a memory key shows or changes the function.
    view()->DoAccessibleAction(CNuvraView::kPartSolution);
    EXPECT_EQ(view()->m_nSolutionStep, -1);
    const AccessiblePart knob = view()->GetAccessibleParts()[CNuvraView::kPartSolution];
    EXPECT_EQ(knob.action, "");
    EXPECT_EQ(knob.text, "Cachée pendant le défi");
    view()->KeyDown('B');
    EXPECT_EQ(view()->m_nFunctionType, FT_AFFINE);
    EXPECT_FALSE(MenuItem(frame->menuBar(), "Paramètres")->isEnabled());
    EXPECT_FALSE(MenuItem(frame->menuBar(), "Exporter la machine…")->isEnabled());

    // b only for the kinds that have one.
    panel()->KindButton(FT_LINEAR)->click();
    EXPECT_TRUE(panel()->FieldB()->isHidden());
    panel()->KindButton(FT_SQUARE)->click();
    EXPECT_FALSE(panel()->FieldB()->isHidden());

    EXPECT_EQ(Propose(FT_AFFINE, "3", "2"), "Pour x = 1, ta fonction donne 5 ; la machine donne 4.");
    EXPECT_EQ(Propose(FT_AFFINE, "3", "1"), "Bravo ! Trouvée en 3 tours et 2 essais.");
    EXPECT_GE(view()->m_nSolutionStep, 0) << "the Solution animation shows the formula";
    EXPECT_FALSE(panel()->CheckButton()->isEnabled());
    ASSERT_TRUE(panel()->NextButton()->isVisible());
    EXPECT_EQ(panel()->NextButton()->text(), "Machine &suivante");

    panel()->NextButton()->click();
    QTest::qWait(100);
    EXPECT_EQ(panel()->MachineLabel()->text(), "Machine 2 sur 2");
    EXPECT_TRUE(frame->GetPairsTable()->Pairs().empty()) << "a new machine, a new table";
    EXPECT_EQ(view()->m_strOutput, "2");
    Turn();

    // Given up: the solution, then the summary after the last machine.
    panel()->GiveUpButton()->click();
    EXPECT_GE(view()->m_nSolutionStep, 0);
    Settle();
    ASSERT_TRUE(QTest::qWaitFor([this] { return panel()->ShowsSummary(); }, 5000));
    EXPECT_FALSE(Running());
    const QString summary =
        "Machine\tFonction\tTrouvée\tTours\tEssais\n"
        "1\tf(x) = 3x + 1\toui\t3\t2\n"
        "2\tf(x) = 2x\tnon\t1\t0\n";
    EXPECT_EQ(panel()->SummaryText(), summary);
    panel()->CopyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), summary);

    // The machine has the teacher's set again, and so has the store.
    EXPECT_EQ(view()->m_nFunctionType, FT_CUBE);
    EXPECT_EQ(view()->m_strA, "3,5");
    EXPECT_TRUE(MenuItem(frame->menuBar(), "Paramètres")->isEnabled());
    view()->DoAccessibleAction(CNuvraView::kPartSolution);
    EXPECT_EQ(view()->m_nSolutionStep, 0) << "the knob works again";
    Settle();
    Quit();
    EXPECT_EQ(ReadSettings(Store()), TeacherSet(1));
}

// From the scene, whose keys turn the crank, the panel is reached with the
// underlined letters, and Enter in a field checks.
TEST_F(ChallengeTest, ThePanelIsReachedAndAnsweredFromTheKeyboard) {
    Start({ChallengeFile(1)});
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QWidget* scene = view()->GetWidget();
    scene->setFocus();
    // Alt+T reaches the kind chosen and leaves it chosen.
    panel()->KindButton(FT_SQUARE)->click();
    QTest::keyClick(scene, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), panel()->KindButton(FT_SQUARE));
    EXPECT_EQ(view()->m_nTurnStep, -1) << "the key reached the machine";
    QTest::qWait(300);
    EXPECT_TRUE(panel()->KindButton(FT_SQUARE)->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_TRUE(panel()->KindButton(FT_AFFINE)->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), panel()->FieldA());
    // Only a number is written there: neither a letter, nor Alt+B when b is
    // hidden.
    panel()->KindButton(FT_LINEAR)->click();
    panel()->FieldA()->setFocus();
    QTest::keyClicks(panel()->FieldA(), "x-2,5y");
    QTest::keyClick(panel()->FieldA(), Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(panel()->FieldA()->text(), "-2,5");
    panel()->FieldA()->clear();
    panel()->KindButton(FT_AFFINE)->click();
    panel()->FieldA()->setFocus();
    QTest::keyClicks(panel()->FieldA(), "3");
    QTest::keyClick(panel()->FieldA(), Qt::Key_B, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), panel()->FieldB());
    QTest::keyClicks(panel()->FieldB(), "1");
    QTest::keyClick(panel()->FieldB(), Qt::Key_Return);
    EXPECT_EQ(panel()->AnswerLabel()->accessibleName(), "Bravo ! Trouvée en 0 tour et 1 essai.");
    // Every control of the panel is named for a screen reader.
    for (QWidget* w : panel()->findChildren<QWidget*>()) {
        if (w->focusPolicy() & Qt::TabFocus && w->isVisible()) {
            EXPECT_FALSE(w->accessibleName().isEmpty() && !qobject_cast<QAbstractButton*>(w))
                << w->metaObject()->className();
        }
    }
}

// Tab goes on from a table to the next control, whatever its rows: the
// keyboard is never caught in the pairs or the summary.
TEST_F(ChallengeTest, TabLeavesTheTables) {
    Start({ChallengeFile(1)});
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    const auto tabLeaves = [](QAbstractItemView* table) {
        ASSERT_GT(table->model()->rowCount(), 0);
        table->setFocus();
        table->setCurrentIndex(table->model()->index(0, 0));
        QTest::keyClick(table, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), table) << table->metaObject()->className();
    };
    Turn();
    Turn();
    tabLeaves(frame->GetPairsPanel()->GetTableView());
    panel()->GiveUpButton()->click();
    Settle();
    ASSERT_TRUE(QTest::qWaitFor([this] { return panel()->ShowsSummary(); }, 5000));
    tabLeaves(panel()->SummaryTable());
}

TEST_F(ChallengeTest, ClosingThePanelOrTheWindowGivesTheSetBack) {
    Start();
    EXPECT_EQ(frame->GetChallengePanel(), nullptr) << "nothing is built before a challenge";
    ChooseInDialog([](CChallengeDlg& dlg) {
        dlg.RandomButton()->setChecked(true);
        dlg.LevelBox()->setCurrentIndex(2);
    });
    ASSERT_TRUE(Running());
    EXPECT_EQ(panel()->MachineLabel()->text(), "Machine 1 sur 5");
    panel()->close();
    EXPECT_FALSE(Running());
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(frame->GetPairsPanel()->isVisible()) << "the table goes as it came";
    EXPECT_EQ(view()->m_nFunctionType, FT_CUBE);

    // Memories from the dialog, a start value typed, the window closed.
    ChooseInDialog([](CChallengeDlg& dlg) {
        dlg.MemoriesButton()->setChecked(true);
        dlg.CountBox()->setValue(3);
    });
    ASSERT_TRUE(Running());
    EXPECT_EQ(panel()->MachineLabel()->text(), "Machine 1 sur 3");
    EXPECT_EQ(view()->m_nFunctionType, TeacherSet(1).at("m_nMemoFunctionType_1")[0] - '0');
    // A save while it runs (the speed dialog's OK does one) stores the
    // teacher's set, not the challenge's machine.
    view()->SaveSettings();
    EXPECT_EQ(ReadSettings(Store()), TeacherSet(1));
    view()->BeginEntry();
    view()->KeyDown(0x38);
    view()->CompleteEntry();
    Turn();
    Quit();
    EXPECT_EQ(ReadSettings(Store()), TeacherSet(1));
}

// Ctrl+D's Ctrl turns the teacher's crank: the challenge's machine starts at
// rest all the same, its first turn the pupil's, and so does the teacher's
// when the panel is closed during a turn, or a machine file imported.
TEST_F(ChallengeTest, AMachineStartsAtRestThoughTheLastOneWasTurning) {
    Start();
    view()->OnTurnCrank();
    view()->OnTimer(1);
    ChooseInDialog([](CChallengeDlg& dlg) {
        dlg.MemoriesButton()->setChecked(true);
        dlg.CountBox()->setValue(1);
    });
    ASSERT_TRUE(Running());
    EXPECT_TRUE(view()->IsIdle());
    Settle();
    EXPECT_TRUE(frame->GetPairsTable()->Pairs().empty());
    EXPECT_EQ(panel()->TurnsLabel()->text(), "Tours\u00a0: 0");
    const std::string first = view()->m_strInput + ">" + view()->m_strOutput;
    Turn();
    ASSERT_EQ(frame->GetPairsTable()->Pairs().size(), 1u);
    const TurnPair& pair = frame->GetPairsTable()->Pairs().front();
    EXPECT_EQ(pair.input + ">" + pair.output, first);
    EXPECT_EQ(panel()->TurnsLabel()->text(), "Tours\u00a0: 1");

    view()->OnTurnCrank();
    view()->OnTimer(1);
    panel()->close();
    EXPECT_FALSE(Running());
    EXPECT_TRUE(view()->IsIdle());
    EXPECT_EQ(view()->m_nFunctionType, FT_CUBE);

    view()->OnTurnCrank();
    view()->OnTimer(1);
    CNuvraMachine seven;
    seven.m_dA = 7.0;
    seven.m_strA = "7";
    EXPECT_EQ(frame->ImportMachine(File("sept.nuvra", MachineFileText(seven))), "");
    EXPECT_TRUE(view()->IsIdle());
    EXPECT_EQ(view()->m_strOutput, "7");
}

TEST_F(ChallengeTest, UnderTheLockChallengesRunAndTheLabMayAllowTheMemoriesAlone) {
    SystemFile("[Classe]\nVerrouillage=1\n");
    Start({ChallengeFile(1)});
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(Running()) << "challenges are for pupils";
    EXPECT_TRUE(frame->GetChallengeAction()->isEnabled());
    EXPECT_FALSE(frame->GetExportChallengeAction()->isEnabled()) << "it would show the memories";
    Quit();
    EXPECT_EQ(ReadSettings(Store()), TeacherSet(1));

    SystemFile("[Classe]\nVerrouillage=1\nDefi=memoires\n");
    Start({ChallengeFile(1)});
    EXPECT_FALSE(Running());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !messages.empty(); }, 5000));
    EXPECT_EQ(messages.back(),
              "Le fichier «\u00a0défi.nuvra\u00a0» ne peut pas être importé\u00a0: sur cet ordinateur, les "
              "défis viennent des mémoires du professeur.\nLa machine n'a pas été modifiée.");
    bool randomAllowed = true;
    ChooseInDialog([&](CChallengeDlg& dlg) {
        randomAllowed = dlg.RandomButton()->isEnabled();
        EXPECT_TRUE(dlg.MemoriesButton()->isChecked());
    });
    EXPECT_FALSE(randomAllowed);
    EXPECT_TRUE(Running());
    EXPECT_EQ(panel()->MachineLabel()->text(), "Machine 1 sur 5");
    Quit();
    EXPECT_EQ(ReadSettings(Store()), TeacherSet(1));
}

TEST_F(ChallengeTest, ExportedFromTheMemoriesAsAChallengeFile) {
    Start();
    const QString path = root.filePath("4e B.nuvra");
    CMainFrame::SetMachineFileHook([&](bool saving) { return saving ? path : QString(); });
    CMainFrame::SetChallengeCountHook([] { return 2; });
    MenuItem(frame->menuBar(), "Exporter un &défi…")->trigger();
    CMainFrame::SetMachineFileHook({});
    CMainFrame::SetChallengeCountHook({});
    EXPECT_TRUE(messages.empty());
    CNuvraMachine read;
    int machines = 0;
    ASSERT_TRUE(ReadChallengeFile(path.toStdString(), read, &machines).ok);
    EXPECT_EQ(machines, 2);
    EXPECT_EQ(read.m_dMemoA_, view()->m_dMemoA_);
    // Opened with Ctrl+O, it plays.
    CMainFrame::SetMachineFileHook([&](bool) { return path; });
    QTest::keyClick(frame, Qt::Key_O, Qt::ControlModifier);
    CMainFrame::SetMachineFileHook({});
    EXPECT_TRUE(Running());
    EXPECT_EQ(panel()->MachineLabel()->text(), "Machine 1 sur 2");
}

}  // namespace
