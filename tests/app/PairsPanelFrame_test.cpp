// SPDX-License-Identifier: GPL-3.0-or-later
// The pairs panel in the main window: the Options item, the dock at the
// right of the scene, the choice kept in a section of its own, and the
// turns of the running program reaching the table.
#include "app/MainFrame.h"
#include "app/MenuItem.h"
#include "app/NuvraApp.h"
#include "app/StoreReader.h"
#include "panels/PairsPanel.h"
#include "panels/PairsTable.h"
#include "platform/profile.h"
#include "scene/NuvraView.h"
#include "scene/SceneFixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test runs the whole application inside the test process, against a temporary profile
// directory of its own. SetUp puts that directory in the environment before Start builds the
// application, and TearDown destroys the application while the directory still exists.
class PairsPanelFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    }
    void TearDown() override { app.reset(); }

    void Start() {
        app = std::make_unique<CNuvraApp>();
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        // The input card reads 1 once the view has its start value, so a test does not act on a
        // machine that is still setting itself up.
        ASSERT_TRUE(QTest::qWaitFor([this] { return view()->m_strInput == "1"; }, 5000));
    }
    void Restart() {
        // Assigning over the old application would construct the second while the first was still
        // alive, so the first is destroyed beforehand.
        app.reset();
        Start();
    }
    CNuvraView* view() const { return app->GetView(); }
    QAction* Item() const { return MenuItem(frame->menuBar(), "Tableau des valeurs", "Options"); }
    // Read from the file, beside the running program's application object.
    std::string Stored(const char* section, const char* key) const {
        CProfileStore store;
        store.Load(StoreIn(home.path()).toStdString());
        // The marker tells a key that is missing from the file apart from one stored with an empty
        // value.
        return store.Get(section, key).value_or("<none>");
    }
    void Turn() {
        view()->OnTurnCrank();
        // With the real timer stopped, this loop alone drives the animation, so a turn ends when
        // the view is idle and not after some length of time.
        view()->KillTimer(1);
        while (!view()->IsIdle()) view()->OnTimer(1);
    }

    QTemporaryDir home;
    std::unique_ptr<CNuvraApp> app;
    CMainFrame* frame = nullptr;
};

}  // namespace

TEST_F(PairsPanelFrame, OffUntilCheckedThenDockedAtTheRightOfTheScene) {
    Start();
    QAction* item = Item();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(frame->GetPairsPanel(), nullptr) << "nothing is built for a hidden panel";

    item->trigger();
    CPairsPanel* panel = frame->GetPairsPanel();
    ASSERT_NE(panel, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), "Tableau des valeurs");
    EXPECT_EQ(frame->dockWidgetArea(panel), Qt::RightDockWidgetArea);
    EXPECT_TRUE(panel->features().testFlag(QDockWidget::DockWidgetFloatable));
    EXPECT_TRUE(panel->features().testFlag(QDockWidget::DockWidgetClosable));
    // The docked panel and the scene's widget both lie in the frame, so their rectangles can be
    // compared directly.
    const QRect scene = view()->GetWidget()->geometry();
    EXPECT_GE(panel->geometry().left(), scene.right()) << "beside the scene, not over it";
    EXPECT_EQ(Stored(CMainFrame::kPanelSection, CMainFrame::kPanelShownKey), "1");

    // Closing the panel unchecks the item, and that is kept too.
    panel->close();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(Stored(CMainFrame::kPanelSection, CMainFrame::kPanelShownKey), "0");
    // Showing and hiding through the item must end in the same stored 0 as closing the panel did
    // above.
    item->trigger();
    EXPECT_TRUE(panel->isVisible());
    item->trigger();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(Stored(CMainFrame::kPanelSection, CMainFrame::kPanelShownKey), "0");
}

TEST_F(PairsPanelFrame, TheChoiceIsKeptOutsideTheMachinesSection) {
    Start();
    Item()->trigger();
    frame->GetPairsPanel()->setFloating(true);
    QApplication::processEvents();
    // Quitting closes the floating panel's window too, after the frame's:
    // that is no choice.
    frame->close();
    QApplication::closeAllWindows();
    EXPECT_EQ(Stored(CMainFrame::kPanelSection, CMainFrame::kPanelShownKey), "1");
    Restart();
    ASSERT_NE(frame->GetPairsPanel(), nullptr);
    EXPECT_TRUE(Item()->isChecked());
    EXPECT_TRUE(frame->GetPairsPanel()->isVisible());
    app.reset();
    // The machine's section is read once the application is gone, so whatever it saves while
    // closing is counted too.
    const auto machine = ReadSettings(StoreIn(home.path()).toStdString());
    EXPECT_EQ(machine.size(), StoreKeys().size());
    EXPECT_EQ(Stored("NuvraFonction", CMainFrame::kPanelShownKey), "<none>");
}

TEST_F(PairsPanelFrame, TurnsReachTheTableAndANewDocumentClearsIt) {
    Start();
    // The table is there before any panel is built, so one pointer serves for the whole test.
    const CPairsTable* table = frame->GetPairsTable();
    Turn();
    Turn();
    ASSERT_EQ(table->rowCount(), 2) << "the table fills while the panel is hidden";
    // Row 1 is the second turn: the start value 1 plus the increment 1 gives 2, and the default
    // function doubles it to 4.
    EXPECT_EQ(table->index(1, 1).data().toString(), "4");
    Item()->trigger();
    EXPECT_EQ(frame->GetPairsPanel()->GetTableView()->model()->rowCount(), 2);
    frame->OnFileNew();
    EXPECT_EQ(table->rowCount(), 0);
}

// The teacher opens the table, or the whole screen, after a turn: the
// scene is painted again at its new size, and the pupil's answer stays on
// the output card. A classroom screen, so that the card stays in view
// beside the table: the screen's size is fixed at start, hence the child.
TEST(AnswerOnAClassroomScreen, StaysWhenTheTableOrTheFullScreenIsShown) {
    if (qEnvironmentVariableIsSet("NUVRA_WIDE_CHILD")) GTEST_SKIP();
    ExpectRunAgainPasses({{"NUVRA_TEST_SCREEN", "1920x1080"}, {"NUVRA_WIDE_CHILD", "1"}},
                         "PairsPanelFrame.TheAnswerStays*");
}

TEST_F(PairsPanelFrame, TheAnswerStaysWhenTheTableOrTheFullScreenIsShown) {
    if (!qEnvironmentVariableIsSet("NUVRA_WIDE_CHILD")) GTEST_SKIP() << "run by AnswerOnAClassroomScreen";
    Start();
    CNuvraView* v = view();
    const QRect cardArea = OutputCardArea(*v);
    const auto shown = [&] { return v->FrontBuffer()->copy(cardArea); };
    FlushEvents();
    const QImage blank = shown();
    v->OnTurnCrank();
    v->KillTimer(1);
    while (!v->IsIdle()) {
        v->OnTimer(1);
        FlushEvents();
    }
    const QImage answer = shown();
    ASSERT_NE(answer, blank);

    const struct {
        const char* change;
        std::function<void()> run;
    } changes[] = {
        {"table shown", [&] { Item()->trigger(); }},
        {"table floated", [&] { frame->GetPairsPanel()->setFloating(true); }},
        {"full screen", [&] { QTest::keyClick(v->GetWidget(), Qt::Key_F11); }},
        {"full screen left", [&] { QTest::keyClick(v->GetWidget(), Qt::Key_F11); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        const QSize before = v->GetWidget()->size();
        c.run();
        FlushEvents();
        ASSERT_NE(v->GetWidget()->size(), before) << "the scene is painted again whole";
        ASSERT_TRUE(v->GetWidget()->rect().contains(cardArea));
        EXPECT_EQ(shown(), answer);
    }
}
