// SPDX-License-Identifier: GPL-3.0-or-later
// The scene as assistive technology sees it through Qt's accessibility
// interfaces: its parts with their roles, names, texts and rectangles at
// each screen width, the actions of the switch and the crank under the
// pointer's rules (and their state while they wait), and what is told as
// the machine runs and the pupil types.
#include "SceneFixture.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QScreen>

namespace {

enum Child { kScene = -1, kInput, kOutput, kSolution, kCrank, kAnnouncer, kChildren };

class AccessibleScene : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        scene = QAccessible::queryAccessibleInterface(widget());
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(scene->childCount(), kChildren);
    }
    QAccessibleInterface* Part(Child c) const { return scene->child(c); }
    QString Text(Child c) const {
        QAccessibleTextInterface* t = Part(c)->textInterface();
        return t ? t->text(0, t->characterCount()) : QStringLiteral("<no text>");
    }
    void Act(Child c) {
        QAccessibleActionInterface* a = Part(c)->actionInterface();
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        a->doAction(QAccessibleActionInterface::pressAction());
        HoldTimer();
        Flush();
    }
    QString Announcement() const { return Part(kAnnouncer)->text(QAccessible::Name); }
    QRect OnScreen(const CRect& r) const {
        return QRect(widget()->mapToGlobal(QPoint(r.left, r.top)), QSize(r.Width(), r.Height()));
    }

    QAccessibleInterface* scene = nullptr;
};

}  // namespace

TEST(AccessibleScreenWidths, TreeAtEachWidth) {
    if (InScreenChild()) GTEST_SKIP();
    RunAtEachScreenWidth("AccessibleOnScreen.*");
}

class AccessibleOnScreen : public AccessibleScene {
protected:
    void SetUp() override {
        if (!InScreenChild()) GTEST_SKIP() << "run by AccessibleScreenWidths.TreeAtEachWidth";
        const QSize screenSize = QGuiApplication::primaryScreen()->size();
        windowSize = screenSize.width() > 1000 ? screenSize : QSize(1000, 800);
        AccessibleScene::SetUp();
    }
};

TEST_F(AccessibleOnScreen, RolesNamesAndRectangles) {
    const int width = QGuiApplication::primaryScreen()->size().width();
    // Client rectangles of the input card, output card, switch and crank
    // (the crank as drawn at rest, not its frame picture).
    struct Layout {
        int width;
        CRect input, output, solution, crank;
    } layouts[] = {
        {1280, {303, 44, 397, 121}, {421, 460, 576, 582}, {387, 306, 410, 326}, {679, 323, 774, 488}},
        {1000, {193, -6, 287, 71}, {311, 410, 466, 532}, {277, 256, 300, 276}, {569, 273, 664, 438}},
        {800, {193, 14, 287, 91}, {311, 410, 466, 532}, {277, 256, 300, 276}, {569, 273, 664, 438}},
    };
    const Layout* layout = nullptr;
    for (const Layout& l : layouts)
        if (l.width == width) layout = &l;
    ASSERT_NE(layout, nullptr) << width;

    EXPECT_EQ(scene->role(), QAccessible::Canvas);
    EXPECT_EQ(scene->text(QAccessible::Name), "Machine");
    struct Expected {
        Child child;
        QAccessible::Role role;
        const char* name;
        CRect rect;
        const char* text;
    } parts[] = {
        {kInput, QAccessible::EditableText, "Carte d'entrée", layout->input, "1"},
        {kOutput, QAccessible::StaticText, "Carte de sortie", layout->output, ""},
        {kSolution, QAccessible::Button, "Solution", layout->solution, ""},
        {kCrank, QAccessible::Button, "Manivelle", layout->crank, ""},
    };
    for (const Expected& e : parts) {
        SCOPED_TRACE(e.name);
        QAccessibleInterface* part = Part(e.child);
        ASSERT_NE(part, nullptr);
        EXPECT_TRUE(part->isValid());
        EXPECT_EQ(part->role(), e.role);
        EXPECT_EQ(part->text(QAccessible::Name), QString::fromUtf8(e.name));
        EXPECT_EQ(part->rect(), OnScreen(e.rect));
        EXPECT_EQ(Text(e.child), QString::fromUtf8(e.text));
        EXPECT_EQ(part->parent(), scene);
        EXPECT_EQ(scene->indexOfChild(part), e.child);
        // Only the buttons act; the cards read, none is typed into.
        EXPECT_EQ(part->actionInterface() != nullptr, e.role == QAccessible::Button);
        EXPECT_EQ(part->state().readOnly, e.role != QAccessible::Button);
        EXPECT_FALSE(part->state().editable);
        EXPECT_FALSE(part->state().disabled);
        // Partly cut off by the window's edge is still in view.
        EXPECT_FALSE(part->state().offscreen);
        EXPECT_FALSE(part->state().invisible);
        const QPoint centre = OnScreen(e.rect).center();
        if (OnScreen(e.rect).contains(centre)) {
            EXPECT_EQ(scene->childAt(centre.x(), centre.y()), part);
        }
    }
    EXPECT_EQ(Part(kAnnouncer)->role(), QAccessible::Notification);
}

TEST_F(AccessibleScene, TheCrankActionTurnsAndTheEndOfTheTurnIsAnnounced) {
    Act(kCrank);
    EXPECT_EQ(view->m_nTurnStep, 0);
    // The output card stays empty until the result is on it.
    for (int i = 0; i < 40; ++i) Tick();
    EXPECT_EQ(Text(kOutput), "");
    EXPECT_EQ(Announcement(), "");
    RunToIdle();
    EXPECT_EQ(Text(kInput), "1");
    EXPECT_EQ(Text(kOutput), "2");
    EXPECT_EQ(Announcement(), "1 donne 2");

    // The next turn: the card goes empty while the next pair goes through.
    Act(kCrank);
    EXPECT_EQ(Text(kInput), "2");
    EXPECT_EQ(Text(kOutput), "");
    RunToIdle();
    EXPECT_EQ(Text(kOutput), "4");
    EXPECT_EQ(Announcement(), "2 donne 4");

    // Results that are no number are read as the card shows them.
    view->m_nFunctionType = FT_INVERSE;
    view->m_dStartValue = 0;
    view->m_bFreshStart = true;
    view->RestartFromStart();
    EXPECT_EQ(Text(kOutput), "");  // a restart: the last pair no longer stands
    Act(kCrank);
    RunToIdle();
    EXPECT_EQ(Announcement(), "0 donne IMPOSSIBLE");
    EXPECT_EQ(Text(kOutput), "IMPOSSIBLE");
}

TEST_F(AccessibleScene, TheSolutionActionShowsTheFormulaWhileThePanelIsOpen) {
    view->m_nFunctionType = FT_SQUARE;
    view->m_strA = "2";
    view->m_strB = "3";
    Act(kSolution);
    EXPECT_EQ(view->m_nSolutionStep, 0);
    int ticks = 0;
    while (view->m_nSolutionStep < 20 && ticks++ < 200) Tick();
    EXPECT_EQ(Text(kSolution), "");
    EXPECT_EQ(Announcement(), "");
    Tick();  // step 21: the panel is open and shows the formula
    const QString formula = QString::fromUtf8("f(x) = 2x² + 3");
    EXPECT_EQ(Text(kSolution), formula);
    EXPECT_EQ(Announcement(), formula);
    while (view->m_nSolutionStep < 99 && ticks++ < 200) Tick();
    EXPECT_EQ(Text(kSolution), "");
    RunToIdle();
    EXPECT_TRUE(view->IsIdle());
}

TEST_F(AccessibleScene, ActionsThatWaitForAnAnimationSaySo) {
    // Whether the crank and the Solution switch say that their action waits.
    const auto waiting = [&] {
        return std::pair<bool, bool>(Part(kCrank)->state().disabled, Part(kSolution)->state().disabled);
    };
    // During a turn neither action starts anything, nor restarts the turn.
    Act(kCrank);
    EXPECT_EQ(waiting(), std::pair(true, true));
    for (int i = 0; i < 10; ++i) Tick();
    const double x = view->m_dX;
    Act(kCrank);
    Act(kSolution);
    EXPECT_EQ(view->m_nTurnStep, 10);
    EXPECT_EQ(view->m_nSolutionStep, -1);
    EXPECT_EQ(view->m_dX, x);
    RunToIdle();
    EXPECT_EQ(waiting(), std::pair(false, false));

    // While the panel runs, the crank waits too; afterwards both work.
    Act(kSolution);
    EXPECT_EQ(waiting(), std::pair(true, true));
    Tick();
    Act(kCrank);
    Act(kSolution);
    EXPECT_EQ(view->m_nTurnStep, -1);
    EXPECT_EQ(view->m_nSolutionStep, 1);
    RunToIdle();
    EXPECT_EQ(waiting(), std::pair(false, false));
    Act(kCrank);
    EXPECT_EQ(view->m_nTurnStep, 0);

    // While the pupil types, the Solution action ends the typing whatever
    // runs: it does not wait.
    QTest::mouseDClick(widget(), Qt::LeftButton, {}, Centre(view->m_rectInputCard));
    Flush();
    ASSERT_TRUE(view->m_bEditing);
    EXPECT_EQ(waiting(), std::pair(true, false));
}

TEST_F(AccessibleScene, TypingKeepsTheInputCardAnEditableTextAndItsEndIsAnnounced) {
    QAccessibleInterface* input = Part(kInput);
    EXPECT_EQ(input->role(), QAccessible::EditableText);
    EXPECT_TRUE(input->state().readOnly);
    QTest::mouseDClick(widget(), Qt::LeftButton, {}, Centre(view->m_rectInputCard));
    Flush();
    ASSERT_TRUE(view->m_bEditing);
    EXPECT_EQ(input->role(), QAccessible::EditableText);
    EXPECT_TRUE(input->state().focused);
    EXPECT_TRUE(input->state().editable);
    EXPECT_FALSE(input->state().readOnly);
    EXPECT_EQ(scene->focusChild(), input);
    EXPECT_EQ(Text(kInput), "");
    for (Qt::Key key : {Qt::Key_2, Qt::Key_Comma, Qt::Key_7, Qt::Key_Backspace, Qt::Key_5})
        QTest::keyClick(widget(), key);
    Flush();
    EXPECT_EQ(Text(kInput), "2,5");
    EXPECT_EQ(input->role(), QAccessible::EditableText);
    EXPECT_EQ(input->textInterface()->cursorPosition(), 3);
    // A magnifier follows the caret.
    EXPECT_EQ(input->textInterface()->characterRect(3), OnScreen(view->CaretRect()));

    // Enter: the card reads its new start value, which is announced.
    QTest::keyClick(widget(), Qt::Key_Return);
    Flush();
    EXPECT_FALSE(view->m_bEditing);
    EXPECT_EQ(input->role(), QAccessible::EditableText);
    EXPECT_TRUE(input->state().readOnly);
    EXPECT_FALSE(input->state().focused);
    EXPECT_EQ(scene->focusChild(), nullptr);
    EXPECT_EQ(Text(kInput), "2,5");
    EXPECT_EQ(Announcement(), "2,5");
}

TEST_F(AccessibleScene, TheSolutionActionWhileTypingOnlyEndsTheTyping) {
    QTest::mouseDClick(widget(), Qt::LeftButton, {}, Centre(view->m_rectInputCard));
    QTest::keyClick(widget(), Qt::Key_4);
    Flush();
    ASSERT_TRUE(view->m_bEditing);
    // As a press on the knob.
    Act(kSolution);
    EXPECT_FALSE(view->m_bEditing);
    EXPECT_EQ(view->m_nSolutionStep, -1);
    EXPECT_EQ(Text(kInput), "4");
    EXPECT_EQ(Announcement(), "4");
}

TEST_F(AccessibleScene, PartsOutsideTheWindowAreNotInView) {
    const auto outside = [&] {
        std::vector<Child> out;
        for (Child c : {kInput, kOutput, kSolution, kCrank})
            if (Part(c)->state().offscreen) out.push_back(c);
        return out;
    };
    // A window that shows only the top left of the scene.
    widget()->resize(300, 200);
    Flush();
    EXPECT_EQ(outside(), (std::vector<Child>{kOutput, kSolution, kCrank}));
    widget()->resize(windowSize);
    Flush();
    EXPECT_EQ(outside(), std::vector<Child>{});
}

TEST_F(AccessibleScene, AGoneViewLeavesNoPartToAskOrAct) {
    QAccessibleInterface* crank = Part(kCrank);
    const QAccessible::Id id = QAccessible::uniqueId(crank);
    view.reset();
    // The interfaces went with the widget: nothing is left to call.
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
}

TEST_F(AccessibleScene, AFittedSceneGivesItsPartsWhereTheyShowScaled) {
    view->SetFitToWindow(true);
    widget()->resize(1920, 1080);
    Flush();
    ASSERT_TRUE(view->IsFitted());
    ASSERT_GT(view->FitScale(), 1.0);
    for (auto [child, rect] :
         {std::pair{kInput, view->m_rectInputCard}, std::pair{kCrank, view->CrankShown()}}) {
        const QRect shown = OnScreen(view->SceneToClient(rect));
        EXPECT_EQ(Part(child)->rect(), shown);
        EXPECT_GT(shown.width(), rect.Width());
        EXPECT_EQ(scene->childAt(shown.center().x(), shown.center().y()), Part(child));
    }
}
