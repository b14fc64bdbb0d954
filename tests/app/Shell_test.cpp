// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AboutDlg.h"
#include "app/MainFrame.h"
#include "app/MenuItem.h"
#include "app/NuvraApp.h"
#include "app/NuvraDoc.h"
#include "app/QuitSignals.h"
#include "app/ProgramRun.h"
#include "app/StoreReader.h"
#include "panels/PairsPanel.h"
#include "platform/app.h"
#include "platform/sound.h"
#include "scene/NuvraView.h"
#include "settings/MachineFile.h"
#include "support/FileBytes.h"

#include <QAction>
#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionToolBar>
#include <QMouseEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

// A view that records the codes its key handler receives.
class SpyView : public CNuvraView {
public:
    // Noted before the call goes on to the real handler, so the machine still reacts as it does in
    // the program and the tests can check both.
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override {
        codes.push_back(nChar);
        CNuvraView::OnKeyDown(nChar, nRepCnt, nFlags);
    }
    // Windows virtual-key codes, oldest first. Start empties the list, and a test may empty it
    // between its cases.
    std::vector<UINT> codes;
};

// The application with one change: the view it creates is a SpyView, so the window, the menus and
// the shortcuts under test are the real ones.
class TestApp : public CNuvraApp {
public:
    // Does not own the view. It is null until CreateView has run and must not be used once the
    // window has closed, as the view is destroyed then.
    SpyView* spy = nullptr;

protected:
    std::unique_ptr<CNuvraView> CreateView() override {
        auto view = std::make_unique<SpyView>();
        // Taken before the return, which hands the ownership over to the caller.
        spy = view.get();
        return view;
    }
};

// A copy of the state a key could change: the two cards, the running turn or solution, the typed
// entry and the function. Being values, a tuple taken before a key can be compared with one taken
// after it.
auto MachineState(const CNuvraView& v) {
    return std::make_tuple(v.m_strInput, v.m_strOutput, v.m_dX, v.m_dResult, v.m_nTurnStep, v.m_nSolutionStep,
                           v.m_bEditing, v.m_strEdit, v.m_bFreshStart, v.m_bStepTaken, v.m_nFunctionType,
                           v.m_dA, v.m_dB, v.m_dStartValue, v.m_dIncrease);
}

// One key press with its modifiers already held, delivered as the keyboard
// delivers it: shortcuts first, then the focused widget.
void PressKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    // True when a shortcut took the key. The widget then gets neither the press nor the release,
    // which is what the tests rely on to show that a key stayed out of the view.
    if (qt_sendShortcutOverrideEvent(w, press.timestamp(), key, mods)) return;
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

// Runs the real application in the test's process, with its store in a temporary home. The message
// box and the file dialog are replaced by hooks, so that no modal box waits for a user and the
// tests can read what would have been shown.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // Set before Start builds the application, so that it reads and writes its store here and
        // not in the user's own directory.
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        SetMessageBoxHook([this](const CString& text) { messages.push_back(text); });
        // Called for saving as well as for opening, but counted for opening alone; both get the
        // path in fileToOpen, empty unless the test sets it.
        CMainFrame::SetMachineFileHook([this](bool saving) {
            if (!saving) ++openDialogs;
            return fileToOpen;
        });
    }
    // The application goes first, while the hooks are still in place for what its end may call.
    // They are removed after it because they point at this fixture, which is about to go.
    void TearDown() override {
        app.reset();
        SetMessageBoxHook({});
        CMainFrame::SetMachineFileHook({});
    }

    // Brings the program to the state the tests begin from: window active, keys in the scene,
    // first paint done. A test may call it again after app.reset() to play the next run on the
    // same home.
    void Start(const QStringList& args = {}) {
        app = std::make_unique<TestApp>();
        app->ParseCommandLine(args);
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(app->spy, nullptr);
        // Shortcuts work in the active window, so the tests' keys would be lost if this were not
        // waited for.
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        view()->GetWidget()->setFocus();
        // The first paint shows the start value.
        ASSERT_TRUE(QTest::qWaitFor([this] { return view()->m_strInput == "1"; }, 5000));
        // Emptied last, so that what a test finds here comes from its own keys.
        app->spy->codes.clear();
    }

    SpyView* view() const { return app->spy; }
    QWidget* viewWidget() const { return view()->GetWidget(); }
    std::string StorePath() const { return StoreIn(home.path()).toStdString(); }
    // The file closes when f goes out of scope, so its content is on the disk when the path is
    // returned.
    QString MakeFile(const QString& name, const QByteArray& content) {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    QTemporaryDir home;
    QTemporaryDir files;
    std::unique_ptr<TestApp> app;
    CMainFrame* frame = nullptr;
    std::vector<CString> messages;
    QString fileToOpen;
    int openDialogs = 0;
};

TEST_F(ShellTest, MenusHoldTheirCommandsInOrder) {
    Start();
    // The menus from left to right with their items from top to bottom; an empty string stands for
    // a separator, and what follows a tab is the shortcut.
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"&Fichier",
         {"&Exporter la machine…", "&Importer une machine…", "Exporter un &défi…", "", "&Quitter"}},
        {"&Machine", {"&Saisir un nombre sur la carte\tF2", "&Montrer la solution\tF4"}},
        {"&Options",
         {"&Paramètres", "&Vitesse de l'animation", "&Défi : trouver la fonction…\tCtrl+D", "",
          "&Tableau des valeurs", "", "&Ajuster à la fenêtre"}},
        {"&?", {"&A propos de Nuvra..."}},
    };
    const QList<QAction*> menus = frame->menuBar()->actions();
    ASSERT_EQ(menus.size(), static_cast<int>(expected.size()));
    // Every menu and item has its Alt letter, none taken twice in one menu.
    const auto mnemonic = [](const QString& text) {
        // The letter after the first &, in lower case as Alt letters ignore case: "Exporter un
        // &défi…" gives d. A text with no & gives a null character, which the counts below look
        // for.
        const qsizetype at = text.indexOf(u'&');
        return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
    };
    std::set<QChar> bar;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first.toStdString());
        EXPECT_EQ(menus[i]->text(), expected[i].first);
        // The insertion reports false for a letter already in the set, so a letter used twice
        // fails at its second menu.
        EXPECT_TRUE(bar.insert(mnemonic(menus[i]->text())).second);
        ASSERT_NE(menus[i]->menu(), nullptr);
        QStringList items;
        std::set<QChar> letters;
        for (QAction* a : menus[i]->menu()->actions()) {
            // As the menu shows it: the text, then the shortcut.
            const QString keys = a->shortcut().toString(QKeySequence::NativeText);
            items << (keys.isEmpty() ? a->text() : a->text() + "\t" + keys);
            // Separators have no letter: without this test, the one in Fichier would put the null
            // character in the set and fail the count.
            if (!a->isSeparator()) {
                EXPECT_TRUE(letters.insert(mnemonic(a->text())).second) << a->text().toStdString();
            }
        }
        EXPECT_EQ(items, expected[i].second);
        // A null character in the set means that an item came without its Alt letter.
        EXPECT_EQ(letters.count(QChar()), 0u);
    }
    EXPECT_EQ(bar.count(QChar()), 0u);
}

// After its first paint the program gets its sound ready in idle time, so
// that the first turn does not wait for the audio system.
TEST_F(ShellTest, TheSoundIsMadeReadyOnceTheWindowIsPainted) {
    // Takes the place of the sound player and notes the paths it is given, keeping what is made
    // ready apart from what is played.
    struct Recorder : ISoundPlayer {
        void Prepare(const std::string& p) override { prepared.push_back(p); }
        void Play(const std::string& p) override { played.push_back(p); }
        std::vector<std::string> prepared, played;
    } rec;
    SetSoundPlayer(&rec);
    const QString saved = QDir::currentPath();
    MakeFile("machine.wav", QByteArray("RIFF\0\0\0\0WAVE"));
    // The current directory belongs to the whole process: it is changed so that machine.wav is
    // found here, and put back at the end for the other tests.
    QDir::setCurrent(files.path());
    Start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rec.prepared.empty(); }, 2000));
    // One entry exactly: the sound is made ready once, under the path the program itself resolves.
    EXPECT_EQ(rec.prepared, (std::vector<std::string>{ResolveSoundFile("machine.wav")}));
    EXPECT_TRUE(rec.played.empty());
    QDir::setCurrent(saved);
    // The recorder lives in this function, so the pointer to it is cleared before it goes.
    SetSoundPlayer(nullptr);
}

TEST_F(ShellTest, WindowIsMaximisedWithTitleIconToolbarAtTopAndNoStatusBar) {
    Start();
    EXPECT_EQ(frame->windowTitle(), "Nuvra - Sans titre");
    EXPECT_TRUE(frame->windowState() & Qt::WindowMaximized);
    // Set in idle time after the first paint.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !frame->windowIcon().isNull(); }, 2000));
    // The scene's widget is the window's centre itself, with nothing wrapped around it.
    EXPECT_EQ(frame->centralWidget(), viewWidget());
    EXPECT_EQ(frame->findChild<QStatusBar*>(), nullptr);

    QToolBar* bar = frame->GetToolBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(frame->toolBarArea(bar), Qt::TopToolBarArea);
    EXPECT_EQ(bar->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_TRUE(bar->isMovable());
    EXPECT_TRUE(bar->isFloatable());
    EXPECT_FALSE(bar->isFloating());
    EXPECT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->iconSize(), QSize(63, 25));
}

TEST_F(ShellTest, ToolbarDragsOffIntoItsOwnWindow) {
    Start();
    QToolBar* bar = frame->GetToolBar();
    // Asks the style where it draws the bar's handle, with an option filled as for a movable
    // horizontal bar. The drag has to begin on that handle, whose place depends on the style.
    QStyleOptionToolBar option;
    option.initFrom(bar);
    option.features = QStyleOptionToolBar::Movable;
    option.state |= QStyle::State_Horizontal;
    const QPoint grip = bar->style()->subElementRect(QStyle::SE_ToolBarHandle, &option, bar).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    // Ten moves of 20 across and 30 down end at 200 and 300 from the grip, far out of the toolbar
    // area and where the button is released.
    for (int step = 1; step <= 10; ++step) {
        const QPoint at = grip + QPoint(20 * step, 30 * step);
        // A move has no button of its own; the left one is given as held down, without which it
        // would not count as a drag.
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(200, 300));
    EXPECT_TRUE(bar->isFloating());
    EXPECT_TRUE(bar->isWindow());
}

TEST_F(ShellTest, AcceleratorsNeverReachTheView) {
    Start();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool changesMachine;  // New and Open restart the machine
    };
    const Case cases[] = {
        {Qt::Key_N, Qt::ControlModifier, true},     {Qt::Key_O, Qt::ControlModifier, false},
        {Qt::Key_S, Qt::ControlModifier, false},    {Qt::Key_Z, Qt::ControlModifier, false},
        {Qt::Key_X, Qt::ControlModifier, false},    {Qt::Key_C, Qt::ControlModifier, false},
        {Qt::Key_V, Qt::ControlModifier, false},    {Qt::Key_Backspace, Qt::AltModifier, false},
        {Qt::Key_Delete, Qt::ShiftModifier, false}, {Qt::Key_Insert, Qt::ControlModifier, false},
        {Qt::Key_Insert, Qt::ShiftModifier, false}, {Qt::Key_F6, Qt::NoModifier, false},
        {Qt::Key_F6, Qt::ShiftModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.mods | c.key).toString().toStdString());
        const auto before = MachineState(*view());
        PressKey(viewWidget(), c.key, c.mods);
        // Leaves time for work the shortcut may have queued, so that a late change is seen by the
        // checks below.
        QTest::qWait(30);
        EXPECT_TRUE(view()->codes.empty());
        // Ctrl+N alone is marked as changing the machine. Ctrl+O runs too, but here the hook gives
        // an empty path, and the state must stay as it was.
        if (!c.changesMachine) {
            EXPECT_EQ(MachineState(*view()), before);
        }
        // -1 means that no turn is running, so this holds for Ctrl+N as well.
        EXPECT_EQ(view()->m_nTurnStep, -1);
        view()->codes.clear();
    }
    // One of the cases is Ctrl+O. The count shows that its command ran, and that the key was not
    // merely lost on its way to the view.
    EXPECT_EQ(openDialogs, 1);

    // Other combinations do reach it: Ctrl+K turns the crank.
    PressKey(viewWidget(), Qt::Key_K, Qt::ControlModifier);
    // 0x4B is the code of the letter K, the same with Ctrl held as without.
    EXPECT_EQ(view()->codes, std::vector<UINT>{0x4B});
    EXPECT_GE(view()->m_nTurnStep, 0);
}

// Runs a turn or the Solution panel to its end at once.
void RunToIdle(CNuvraView* v) {
    // Calls the timer's handler directly instead of waiting for its ticks. The limit of 200 steps
    // ends the loop if the view never becomes idle, and the caller's next check then fails.
    for (int i = 0; i < 200 && !v->IsIdle(); ++i) v->OnTimer(1);
}

// Ctrl, Alt, AltGr, the logo keys and Caps Lock pressed alone leave the
// crank; every other key of the table still turns it.
TEST_F(ShellTest, ModifierKeysAloneLeaveTheCrankOtherKeysTurnIt) {
    Start();
    // Seven keys that must leave the machine alone, then eleven that must start a turn. Ctrl+Tab
    // is among the latter, though Tab without Ctrl moves the focus instead.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool turns;
    } cases[] = {
        {Qt::Key_Control, Qt::ControlModifier, false},
        {Qt::Key_Alt, Qt::AltModifier, false},
        {Qt::Key_AltGr, Qt::GroupSwitchModifier, false},
        {Qt::Key_Super_L, Qt::MetaModifier, false},
        {Qt::Key_Super_R, Qt::MetaModifier, false},
        {Qt::Key_Meta, Qt::MetaModifier, false},
        {Qt::Key_CapsLock, {}, false},
        {Qt::Key_Space, {}, true},
        {Qt::Key_Return, {}, true},
        {Qt::Key_Left, {}, true},
        {Qt::Key_Down, {}, true},
        {Qt::Key_K, {}, true},
        {Qt::Key_Z, {}, true},
        {Qt::Key_7, {}, true},
        {Qt::Key_Escape, {}, true},
        {Qt::Key_F5, {}, true},
        {Qt::Key_Tab, Qt::ControlModifier, true},
        {Qt::Key_Menu, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        const auto before = MachineState(*view());
        PressKey(viewWidget(), c.key, c.mods);
        EXPECT_EQ(view()->m_nTurnStep >= 0, c.turns);
        // A turn changes the state, so the full comparison is made for the keys that leave the
        // crank.
        if (!c.turns) {
            EXPECT_EQ(MachineState(*view()), before);
        }
        // Ends the turn before the next key, which would otherwise find a turn step already at 0
        // or more and seem to have started one.
        RunToIdle(view());
    }
}

// Tab and Shift+Tab take the keys out of the scene to the toolbar's
// button, the table and its Copier button when the panel is shown, and back,
// without a turn; back in the scene by Tab, a frame shows where the keys
// go, until the pointer is used there.
TEST_F(ShellTest, TabGoesThroughTheWindowAndBackWithoutTurningTheCrank) {
    Start();
    // What the screen gets at the scene's left edge.
    const QRgb highlight = viewWidget()->palette().color(QPalette::Highlight).rgb();
    // Reads a pixel from the window's backing store, at the scene's left edge and 200 down, so it
    // sees what was really painted. The place is first mapped to the window, as the store covers
    // the toolbar and the menus too.
    const auto edge = [this] {
        QWidget* w = viewWidget();
        const auto* store = static_cast<const QImage*>(w->window()->backingStore()->paintDevice());
        return store->pixel(w->mapTo(w->window(), QPoint(0, 200)));
    };
    EXPECT_NE(edge(), highlight) << "a frame before any Tab";
    QWidget* button = frame->GetToolBar()->widgetForAction(frame->GetTurnAction());
    const auto before = MachineState(*view());
    // Presses the key n times and notes where the focus is after each press. The key goes to the
    // widget that has the focus at that moment, as a keyboard's would; going back is sent as
    // Backtab with Shift.
    const auto tabs = [](int n, bool back) {
        std::vector<QWidget*> reached;
        for (int i = 0; i < n; ++i) {
            PressKey(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                     back ? Qt::ShiftModifier : Qt::NoModifier);
            reached.push_back(QApplication::focusWidget());
        }
        return reached;
    };
    // Two presses come back to the scene, so the walk in the other direction starts from the same
    // place.
    EXPECT_EQ(tabs(2, false), (std::vector<QWidget*>{button, viewWidget()}));
    EXPECT_EQ(tabs(2, true), (std::vector<QWidget*>{button, viewWidget()}));

    frame->GetPairsAction()->trigger();
    CPairsPanel* panel = frame->GetPairsPanel();
    ASSERT_NE(panel, nullptr);
    QWidget* table = panel->GetTableView();
    QWidget* copy = panel->GetCopyButton();
    // With the panel shown the circle has four stops, and going back meets them in the opposite
    // order, both walks ending in the scene.
    EXPECT_EQ(tabs(4, false), (std::vector<QWidget*>{button, table, copy, viewWidget()}));
    EXPECT_EQ(tabs(4, true), (std::vector<QWidget*>{copy, table, button, viewWidget()}));
    // Looked at after the twelve presses: none reached the key handler and the machine has not
    // moved.
    EXPECT_TRUE(view()->codes.empty());
    EXPECT_EQ(MachineState(*view()), before);

    // Painting comes later through the event loop, so the pixel is polled for up to two seconds;
    // the same goes for the frame's removal below.
    EXPECT_TRUE(QTest::qWaitFor([&] { return edge() == highlight; }, 2000));
    // Inside the scene, at a point where a click does nothing to the machine, as the last check
    // confirms.
    QTest::mouseClick(viewWidget(), Qt::LeftButton, {}, QPoint(20, 200));
    EXPECT_TRUE(QTest::qWaitFor([&] { return edge() != highlight; }, 2000));
    EXPECT_EQ(MachineState(*view()), before);
}

// F2 starts typing on the input card wherever the keys were, as a double-
// click on the card does; F4 runs the Solution switch as a press on its
// knob does (and so ends a typed entry). Neither reaches the key handler.
TEST_F(ShellTest, F2TypesAStartValueAndF4RunsTheSolutionSwitch) {
    Start();
    QWidget* button = frame->GetToolBar()->widgetForAction(frame->GetTurnAction());
    // Puts the keys on the toolbar first, to show that F2 works from there and brings the focus
    // back to the scene.
    button->setFocus(Qt::TabFocusReason);
    PressKey(button, Qt::Key_F2, {});
    EXPECT_TRUE(view()->m_bEditing);
    ASSERT_TRUE(viewWidget()->hasFocus());
    for (Qt::Key key : {Qt::Key_4, Qt::Key_Comma, Qt::Key_5, Qt::Key_Return}) PressKey(viewWidget(), key, {});
    EXPECT_FALSE(view()->m_bEditing);
    // Typed as 4, comma, 5 and Enter: the entry is read with a decimal comma, giving 4.5, and the
    // card keeps the comma.
    EXPECT_EQ(view()->m_dStartValue, 4.5);
    EXPECT_EQ(view()->m_strInput, "4,5");
    // The codes of 4, comma, 5 and Enter. The F2 that came first is not among them, so it was
    // taken as a shortcut.
    EXPECT_EQ(view()->codes, (std::vector<UINT>{0x34, 0xBC, 0x35, VK_RETURN}));

    PressKey(viewWidget(), Qt::Key_F4, {});
    // The panel's first step; -1 means that it is not running.
    EXPECT_EQ(view()->m_nSolutionStep, 0);
    PressKey(viewWidget(), Qt::Key_F2, {});
    EXPECT_FALSE(view()->m_bEditing) << "typing starts while the Solution panel runs";
    // The panel is run to its end, because F2 is refused until then.
    RunToIdle(view());

    PressKey(viewWidget(), Qt::Key_F2, {});
    PressKey(viewWidget(), Qt::Key_7, {});
    // Pressed while 7 is being typed, F4 does what Enter would, so the start value becomes 7, and
    // the panel waits for another press.
    PressKey(viewWidget(), Qt::Key_F4, {});
    EXPECT_FALSE(view()->m_bEditing);
    EXPECT_EQ(view()->m_dStartValue, 7);
    EXPECT_EQ(view()->m_nSolutionStep, -1) << "the press that ends typing opens nothing";
    // 0x37 is the digit 7, the last key typed: the F4 after it left no code.
    EXPECT_EQ(view()->codes.back(), 0x37u);

    // In full screen, the menu bar hidden, the keys still work.
    PressKey(viewWidget(), Qt::Key_F11, {});
    ASSERT_TRUE(frame->IsFullScreen());
    PressKey(viewWidget(), Qt::Key_F4, {});
    EXPECT_EQ(view()->m_nSolutionStep, 0);
    RunToIdle(view());
    PressKey(viewWidget(), Qt::Key_F2, {});
    EXPECT_TRUE(view()->m_bEditing);
    // Leaves full screen, so the test ends with the window as it began.
    PressKey(viewWidget(), Qt::Key_F11, {});
}

TEST_F(ShellTest, ToolbarButtonTurnsTheCrankAndShowsNoTooltip) {
    Start();
    QToolBar* bar = frame->GetToolBar();
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(frame->GetTurnAction()));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->icon().isNull());

    // The event is sent to the button and to the bar around it, since either could answer with a
    // text of its own.
    for (QWidget* w : {static_cast<QWidget*>(button), static_cast<QWidget*>(bar)}) {
        const QPoint at(w->width() / 2, w->height() / 2);
        QHelpEvent help(QEvent::ToolTip, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &help);
        QTest::qWait(20);
        EXPECT_FALSE(QToolTip::isVisible());
        EXPECT_TRUE(QToolTip::text().isEmpty());
    }

    // A screen reader still has a name to read.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), "Tourner la manivelle");

    ASSERT_EQ(view()->m_nTurnStep, -1);
    QTest::mouseClick(button, Qt::LeftButton);
    // Step 0 is the first of a turn, so the click has started one just as a key does.
    EXPECT_EQ(view()->m_nTurnStep, 0);
}

TEST_F(ShellTest, AboutBoxShowsIconLineAndOkAndClosesWithEnterOrEscape) {
    Start();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        bool inspected = false;
        // Queued before the box opens and run by the box's own event loop: OnAbout does not return
        // until the box is closed, so nothing after that call could look at it.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves this function alone, not the test. The inspected flag tells
            // the test, once OnAbout has returned, whether the box was found at all.
            ASSERT_NE(dialog, nullptr);
            inspected = true;
            EXPECT_EQ(dialog->windowTitle(), "A propos de Nuvra");
            QStringList texts;
            int pictures = 0;
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                // The icon's label has a picture and no text, the line's label the reverse, so the
                // two are told apart without relying on their order.
                if (!label->text().isEmpty()) texts << label->text();
                if (!label->pixmap().isNull()) ++pictures;
            }
            EXPECT_EQ(texts, QStringList{"La nuvra à fonctions          version 1.1"});
            EXPECT_EQ(pictures, 1);
            const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
            ASSERT_EQ(buttons.size(), 1);
            EXPECT_EQ(buttons[0]->text(), "OK");
            EXPECT_TRUE(buttons[0]->isDefault());
            QTest::keyClick(dialog, key);
        });
        // Should the key fail to close the box, this ends it and the test fails.
        QTimer guard;
        guard.setSingleShot(true);
        bool forced = false;
        QObject::connect(&guard, &QTimer::timeout, [&] {
            // Rejecting the box lets OnAbout return, so a key that does not work costs three
            // seconds and a failed check rather than a test that hangs.
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                forced = true;
                d->reject();
            }
        });
        guard.start(3000);
        app->OnAbout();
        EXPECT_TRUE(inspected);
        EXPECT_FALSE(forced);
    }
}

TEST_F(ShellTest, AboutTemplateIsDialog100) {
    // A static call that needs no running program, so this test does not call Start.
    const DialogTemplate t = CAboutDlg::MakeTemplate();
    EXPECT_EQ(t.id, 100);
    // Compared as one tuple, so a failure shows the four values together.
    EXPECT_EQ(std::make_tuple(t.cx, t.cy, t.fontFace, t.fontPointSize),
              std::make_tuple(235, 60, CString("MS Sans Serif"), 8));
    ASSERT_EQ(t.controls.size(), 3u);
    const DialogControl& text = t.controls[1];
    EXPECT_TRUE(text.style & CS_NOPREFIX);
    EXPECT_EQ(std::make_tuple(text.x, text.y, text.cx, text.cy), std::make_tuple(40, 10, 119, 8));
    const DialogControl& ok = t.controls[2];
    EXPECT_EQ(ok.kind, DialogControl::DefPushButton);
    EXPECT_EQ(std::make_tuple(ok.id, ok.x, ok.y, ok.cx, ok.cy), std::make_tuple(1, 178, 39, 50, 14));
    EXPECT_EQ(t.controls[0].kind, DialogControl::StaticIcon);
    EXPECT_EQ(std::make_tuple(t.controls[0].resourceId, t.controls[0].x, t.controls[0].y),
              std::make_tuple(128, 7, 7));
}

TEST_F(ShellTest, NewDocumentRerunsTheInitialUpdateAndShowsTheUntitledName) {
    Start();
    PressKey(viewWidget(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(frame->windowTitle(), "Nuvra - Sans titre");
    // The restart of the settings load alone: one increment before the start.
    EXPECT_EQ(view()->m_strInput, "0");
    EXPECT_TRUE(view()->codes.empty());
}

// Ctrl+O is the import of a machine: a file that is none is refused and
// names nothing; Ctrl+S writes nothing anywhere.
TEST_F(ShellTest, OpenIsTheImportAndSaveWritesNothing) {
    Start();
    const QByteArray content = "ne pas toucher\n";
    // Its content is plain text and no machine, so the import has to refuse it, and the message
    // must name the file.
    fileToOpen = MakeFile("lecon.nvr", content);
    PressKey(viewWidget(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(openDialogs, 1);
    EXPECT_EQ(frame->windowTitle(), "Nuvra - Sans titre");
    // The card still shows the start value: unlike Ctrl+N, a refused import does not restart the
    // machine.
    EXPECT_EQ(view()->m_strInput, "1");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].find("lecon.nvr") != std::string::npos) << messages[0];
    messages.clear();

    // The names in both directories, hidden ones included, are taken before Ctrl+S, so that a file
    // appearing in either of them is noticed.
    const QStringList filesBefore = QDir(files.path()).entryList(QDir::AllEntries | QDir::Hidden);
    const QStringList homeBefore = QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden);
    PressKey(viewWidget(), Qt::Key_S, Qt::ControlModifier);
    QTest::qWait(30);
    EXPECT_EQ(ReadContents(fileToOpen), content);
    EXPECT_EQ(QDir(files.path()).entryList(QDir::AllEntries | QDir::Hidden), filesBefore);
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden), homeBefore);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ShellTest, QuitClosesTheWindowAndTheViewSavesTheSettings) {
    Start();
    QAction* quit = MenuItem(frame->menuBar(), "&Quitter", "&Fichier");
    ASSERT_NE(quit, nullptr);
    // Nothing is stored while the program has just started, so the file found below was written by
    // the closing.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(StorePath())));
    quit->trigger();
    EXPECT_FALSE(frame->isVisible());
    // The view is destroyed with the window's closing. From here on the fixture's spy pointer must
    // not be used.
    EXPECT_EQ(app->GetView(), nullptr);
    app.reset();
    const auto stored = ReadSettings(StorePath());
    // As many entries as there are keys: the whole set is stored, with nothing else in its
    // section.
    EXPECT_EQ(stored.size(), StoreKeys().size());
    EXPECT_EQ(stored.at("m_nFirstUse"), "1");
}

// The lines of one section of the store file.
QStringList SectionLines(const QString& path, const QString& section) {
    QStringList lines;
    bool in = false;
    for (const QByteArray& raw : ReadContents(path).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // A header decides for the lines after it: at "[Affichage]" the flag is set if that is the
        // section asked for, and the next header clears it. The header itself is not collected,
        // nor are blank lines.
        if (line.startsWith('['))
            in = line == '[' + section + ']';
        else if (in && !line.isEmpty())
            lines << line;
    }
    return lines;
}

TEST_F(ShellTest, FitToWindowIsATickedItemKeptInASectionOfItsOwn) {
    Start();
    QAction* fit = MenuItem(frame->menuBar(), "Ajuster à la fenêtre", "Options");
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(frame->GetFitAction(), fit);
    EXPECT_TRUE(fit->isCheckable());
    EXPECT_FALSE(fit->isChecked());
    EXPECT_FALSE(view()->IsFitted());

    fit->trigger();
    EXPECT_TRUE(view()->IsFitToWindow());
    EXPECT_TRUE(view()->IsFitted());
    const QString path = QString::fromStdString(StorePath());
    // Looked at while the program still runs: ticking the item stores the choice at once, without
    // waiting for the end.
    EXPECT_EQ(SectionLines(path, "Affichage"), QStringList{"AjusterFenetre=1"});
    app.reset();
    // The machine's settings are written when the program ends. Their count shows that the display
    // choice did not slip in among them.
    EXPECT_EQ(ReadSettings(StorePath()).size(), StoreKeys().size());
    EXPECT_EQ(SectionLines(path, "NuvraFonction").size(), qsizetype(StoreKeys().size()));

    // The next start is fitted from its first paint; unticking is kept too.
    Start();
    ASSERT_TRUE(frame->GetFitAction()->isChecked());
    EXPECT_TRUE(view()->IsFitted());
    // The card's place once the scene is fitted. It follows from the window's size, so another
    // test screen would need other numbers.
    EXPECT_EQ(view()->m_rectInputCard, CRect(303, 44, 397, 121));
    frame->GetFitAction()->trigger();
    EXPECT_FALSE(view()->IsFitted());
    // Written as 0 rather than removed, so the section still has its one line.
    EXPECT_EQ(SectionLines(path, "Affichage"), QStringList{"AjusterFenetre=0"});
}

TEST_F(ShellTest, F11ShowsTheViewAloneAndF11OrEscapeLeaves) {
    Start();
    QToolBar* bar = frame->GetToolBar();
    // One round trip: F11 goes in, the given key comes out, and both sides are checked in full, so
    // the two calls below differ in the way out alone.
    const auto leave = [&](Qt::Key key) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        PressKey(viewWidget(), Qt::Key_F11, {});
        EXPECT_TRUE(frame->IsFullScreen());
        EXPECT_TRUE(frame->windowState() & Qt::WindowFullScreen);
        EXPECT_FALSE(frame->menuBar()->isVisible());
        EXPECT_FALSE(bar->isVisible());
        EXPECT_TRUE(viewWidget()->isVisible());
        PressKey(viewWidget(), key, {});
        EXPECT_FALSE(frame->IsFullScreen());
        // Back to the maximised window the program started with, not to one of normal size.
        EXPECT_TRUE(frame->windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(frame->menuBar()->isVisible());
        EXPECT_TRUE(bar->isVisible());
        // Neither F11 nor the Escape that leaves full screen has reached the view.
        EXPECT_TRUE(view()->codes.empty());
    };
    leave(Qt::Key_F11);
    leave(Qt::Key_Escape);
    // Outside full screen Escape is the view's like any other key.
    PressKey(viewWidget(), Qt::Key_Escape, {});
    EXPECT_EQ(view()->codes, std::vector<UINT>{VK_ESCAPE});
}

TEST_F(ShellTest, TerminationSignalCancelsTheOpenDialogThenQuits) {
    Start();
    // Turns a signal sent to this process into a call of CloseMainWindow. It has to be in place
    // before the signal is raised, or SIGTERM would end the test program itself.
    CQuitSignals quitSignals([this] { app->CloseMainWindow(); });
    ASSERT_TRUE(quitSignals.IsInstalled());
    bool dialogWasOpen = false;
    // Runs inside the box's event loop, so the signal arrives while the box is open and OnAbout
    // has not yet returned.
    QTimer::singleShot(0, [&] {
        dialogWasOpen = QApplication::activeModalWidget() != nullptr;
        std::raise(SIGTERM);
    });
    app->OnAbout();  // returns once the signal has cancelled the box
    EXPECT_TRUE(dialogWasOpen);
    // The dialog's caller finishes before the view goes.
    EXPECT_NE(app->GetView(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->GetView() == nullptr; }, 5000));
    EXPECT_FALSE(frame->isVisible());
    app.reset();
    EXPECT_EQ(ReadSettings(StorePath()).size(), StoreKeys().size());
}

// The built program, closed by a termination signal or Ctrl+C, saves its
// set, and the next run starts from the stored set.
TEST(ProgramTest, SignalsSaveTheSettingsAndTheNextRunUsesThem) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        // New directories for each signal, so that a set stored under one cannot pass for the work
        // of the next.
        QTemporaryDir config;
        QTemporaryDir work;
        const std::string ini = StoreIn(config.path()).toStdString();
        {
            ProgramRun run;
            ASSERT_TRUE(run.Start(NUVRA_EXE, work.path(), config.path())) << run.diagnostic.toStdString();
            EXPECT_EQ(run.StopWith(sig), 0);
        }
        auto stored = ReadSettings(ini);
        ASSERT_EQ(stored.size(), StoreKeys().size());
        EXPECT_EQ(stored["m_nFirstUse"], "1");
        // The value a fresh machine starts with, stored with six decimals.
        EXPECT_EQ(stored["valeur a"], "2.000000");

        // Values that differ from the defaults: finding them again after the second run shows that
        // it loaded them and did not store a fresh set over them.
        WriteSettings(
            ini, {{"m_nFirstUse", "7"}, {"valeur a", "3.500000"}, {"TypeFonction", "4"}, {"strA", "3,5"}});
        {
            ProgramRun run;
            ASSERT_TRUE(run.Start(NUVRA_EXE, work.path(), config.path()));
            EXPECT_EQ(run.StopWith(sig), 0);
        }
        stored = ReadSettings(ini);
        EXPECT_EQ(stored["m_nFirstUse"], "7");
        EXPECT_EQ(stored["valeur a"], "3.500000");
        EXPECT_EQ(stored["TypeFonction"], "4");
        EXPECT_EQ(stored["strA"], "3,5");
    }
}

// A machine file opened while the program runs in another session of the
// same user (each run has a runtime directory of its own) opens a second
// window, which stores the file's set when it closes; the first window, closed
// after it with its set unchanged, leaves that set stored.
TEST(ProgramTest, AWindowClosedLastKeepsTheSetOfAMachineFileOpenedMeanwhile) {
    QTemporaryDir config;
    QTemporaryDir work;
    const std::string ini = StoreIn(config.path()).toStdString();
    CNuvraMachine lesson;
    lesson.m_dA = 7;
    lesson.m_strA = "7";
    lesson.m_nFunctionType = 3;
    const QString file = work.filePath("lesson.nuvra");
    // The file is made by the program's own export code, so it has the format the import expects.
    ASSERT_TRUE(ExportMachineFile(lesson, file.toStdString()).ok);

    ProgramRun first;
    // Started before the second window, so it holds the default set in memory, with 2 for a, when
    // the file's set is stored.
    ASSERT_TRUE(first.Start(NUVRA_EXE, work.path(), config.path())) << first.diagnostic.toStdString();
    {
        ProgramRun second;
        ASSERT_TRUE(second.Start(NUVRA_EXE, work.path(), config.path(), {file}));
        EXPECT_EQ(second.StopWith(SIGTERM), 0);
    }
    // Read between the two closings: the second window has stored the 7 of the file, which the
    // first one could now overwrite.
    EXPECT_EQ(ReadSettings(ini)["valeur a"], "7.000000");
    EXPECT_EQ(first.StopWith(SIGTERM), 0);
    auto stored = ReadSettings(ini);
    EXPECT_EQ(stored["valeur a"], "7.000000");
    EXPECT_EQ(stored["TypeFonction"], "3");
    EXPECT_EQ(stored["strA"], "7");
}

// Started ignoring Ctrl+C and hangups (a script's background job, nohup),
// the program keeps running through them.
TEST(ProgramTest, SignalsIgnoredAtStartStayIgnored) {
    QTemporaryDir config;
    QTemporaryDir work;
    ProgramRun run;
    // Must be filled before Start, which applies it in the child just before the program begins.
    run.ignoredSignals = {SIGINT, SIGHUP};
    ASSERT_TRUE(run.Start(NUVRA_EXE, work.path(), config.path())) << run.diagnostic.toStdString();
    const auto pid = static_cast<pid_t>(run.process.processId());
    // A pid of 0 given to kill would send the signals to the test's own process group.
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGINT);
    ::kill(pid, SIGHUP);
    // False after 1.5 seconds means that the program is still running, which is what is wanted
    // here.
    EXPECT_FALSE(run.process.waitForFinished(1500));
    // SIGTERM was not among the ignored signals, so it still closes the program, which then saves
    // its set.
    EXPECT_EQ(run.StopWith(SIGTERM), 0);
    EXPECT_EQ(ReadSettings(StoreIn(config.path()).toStdString()).size(), StoreKeys().size());
}

}  // namespace

// Asked from a terminal, even one without a display, --help and --version
// answer and end; they are no document's name.
TEST(ShellCommandLine, HelpAndVersionAnswerWithoutADisplay) {
    // The start of each answer is compared and not the whole, so the version may go on after "1."
    // as it likes.
    const struct {
        const char* arg;
        const char* starts;
    } cases[] = {{"--help", "Utilisation : nuvra [FICHIER]"},
                 {"-h", "Utilisation : nuvra [FICHIER]"},
                 {"--version", "nuvra 1."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        // Started directly rather than with ProgramRun, which would give it the offscreen
        // platform; here the variables that could lead to a display are taken away.
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        run.setProcessEnvironment(env);
        run.start(NUVRA_EXE, {c.arg});
        ASSERT_TRUE(run.waitForFinished(10000));
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0);
        // Standard output alone is read: an answer on the error channel would fail.
        EXPECT_TRUE(run.readAllStandardOutput().startsWith(c.starts));
    }
}

// A command line the program cannot take is answered on standard error,
// with what was wrong and the usage, and exit status 2, before any display
// is opened: no window, no box, the store untouched.
TEST(ShellCommandLine, MistakesAreToldOnStandardErrorWithStatusTwoAndNoWindow) {
    QTemporaryDir dir;
    const QString file = dir.filePath("lecon.nuvra");
    ASSERT_TRUE(WriteFile(file, "[NuvraMachine]\n"));
    const QString locked = dir.filePath("ferme.nuvra");
    QFile::copy(file, locked);
    // Takes away the right to read from the owner too, so that opening the file is refused.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    struct Case {
        QStringList args;
        QString says;
    };
    std::vector<Case> cases = {
        {{"--bogus"}, "option inconnue «\u00a0--bogus\u00a0»"},
        {{"-x", file}, "option inconnue «\u00a0-x\u00a0»"},
        {{dir.path()}, "«\u00a0" + dir.path() + "\u00a0» est un dossier"},
        {{dir.filePath("absent.nuvra")}, "«\u00a0" + dir.filePath("absent.nuvra") + "\u00a0» n'existe pas"},
        {{file + "/sous"}, "n'existe pas"},
        {{file, file}, "un seul fichier à la fois (2 donnés)"},
        {{file, "--", "-fichier"}, "un seul fichier à la fois (2 donnés)"},
    };
    // Nothing is unreadable for the superuser.
    if (::geteuid() != 0) cases.push_back({{locked}, "ne peut pas être lu (accès refusé)"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QTemporaryDir config;
        ProgramRun run;
        // These replace the offscreen platform that Launch sets, as its overrides go in last: a
        // program that tried to open a window would fail here with a message of another kind.
        QProcessEnvironment noDisplay;
        noDisplay.insert("QT_QPA_PLATFORM", "xcb");  // a window would need a display
        noDisplay.insert("DISPLAY", ":nowhere");
        // Launch and not Start, since Start would wait for a window that must not come.
        ASSERT_TRUE(run.Launch(NUVRA_EXE, dir.path(), config.path(), c.args, noDisplay));
        ASSERT_TRUE(run.process.waitForFinished(10000));
        const QString err = QString::fromUtf8(run.process.readAllStandardError());
        EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process.exitCode(), 2) << err.toStdString();
        EXPECT_TRUE(err.startsWith("nuvra : ")) << err.toStdString();
        EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
        EXPECT_TRUE(err.contains("Utilisation : nuvra [FICHIER]")) << err.toStdString();
        EXPECT_FALSE(err.contains("nuvra: window")) << err.toStdString();
        EXPECT_TRUE(run.process.readAllStandardOutput().isEmpty());
        // The program ended before it got as far as writing its settings.
        EXPECT_FALSE(QFile::exists(StoreIn(config.path())));
    }
}

// A readable file that is not a machine is the import's to refuse: the
// window opens on the machine as it was, and the import's message is told
// on standard error too; Qt's own options stay Qt's.
TEST(ShellCommandLine, AFileThatIsNoMachineIsRefusedWithTheImportsMessage) {
    QTemporaryDir dir, config;
    const QString notes = dir.filePath("notes.txt");
    ASSERT_TRUE(WriteFile(notes, "bonjour\n"));
    ProgramRun run;
    // Qt takes "-platform offscreen" for itself, so the notes are the one file left. Were those
    // two words counted as well, the program would answer with its usage and open no window.
    ASSERT_TRUE(run.Start(NUVRA_EXE, dir.path(), config.path(), {"-platform", "offscreen", notes}))
        << run.diagnostic.toStdString();
    EXPECT_TRUE(run.diagnostic.contains("window shown"));
    EXPECT_EQ(run.StopWith(SIGTERM), 0);
    // Start has already read the error output up to the window's line, and the rest is still with
    // the process. The two are joined because the message may come before that line or after it.
    const QString err = QString::fromUtf8(run.startErr + run.process.readAllStandardError());
    EXPECT_TRUE(err.contains("nuvra : Le fichier «\u00a0notes.txt\u00a0» ne peut pas être importé"))
        << err.toStdString();
    // The stored set is the default one: the refused file changed nothing.
    EXPECT_EQ(ReadSettings(StoreIn(config.path()).toStdString())["valeur a"], "2.000000");
}
