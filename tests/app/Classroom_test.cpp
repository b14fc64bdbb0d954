// SPDX-License-Identifier: GPL-3.0-or-later
// A classroom of machines on the application object: a set exported by the
// teacher and opened by a pupil's double-click, machine files refused from
// the menu or the command line, the lab's defaults, and the teacher lock.
#include "app/MainFrame.h"
#include "app/MenuItem.h"
#include "app/NuvraApp.h"
#include "app/StoreReader.h"
#include "support/FileBytes.h"
#include "platform/app.h"
#include "platform/configdirs.h"
#include "scene/NuvraView.h"
#include "settings/MachineFile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Set = std::map<std::string, std::string>;

// The teacher's set with a marker of 1, as a pupil's first run writes it.
Set Teacher() { return TeacherSet(1); }

// A snapshot of what a pupil sees, to compare before and after an action. The numbers and strings
// are copied into the tuple, so a later change to the view leaves the snapshot as it was. The
// speed and the b values of the memories are not in it: equal snapshots say nothing about those.
auto Shown(const CNuvraView& v) {
    return std::make_tuple(v.m_strInput, v.m_strOutput, v.m_nFunctionType, v.m_dA, v.m_dB, v.m_dStartValue,
                           v.m_dIncrease, v.m_strA, v.m_strB, v.m_dMemoA_, v.m_nMemoFunctionType_);
}

// Each test gets a temporary root with one configuration directory per user and one for the lab.
// Hooks stand in for the message box and the file dialogs, so nothing waits for a click. A test
// writes its stores and lab files first, then calls Start, looks at the view, calls Quit and reads
// the store back.
class ClassroomTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        m_savedHome = qgetenv("XDG_CONFIG_HOME");
        m_savedDirs = qgetenv("XDG_CONFIG_DIRS");
        // Sets home, which Store() needs, so it comes before any test body writes a store.
        UseUser("teacher");
        // This directory does not exist until SystemFile makes it: a test that does not call that
        // has no lab file here.
        qputenv("XDG_CONFIG_DIRS", root.filePath("system").toLocal8Bit());
        SetMessageBoxHook([this](const CString& text) { messages.push_back(text); });
        // Stands for both file dialogs and counts them apart. It returns whatever chosen holds at
        // that moment, so a test sets chosen before it triggers the item; an empty path is a
        // cancelled dialog.
        CMainFrame::SetMachineFileHook([this](bool saving) {
            ++(saving ? exportDialogs : importDialogs);
            return chosen;
        });
    }
    void TearDown() override {
        // The program goes first, while the hooks and the redirected directories are still in
        // place.
        app.reset();
        // The administrator's directory is not under root, so the temporary directory does not
        // take it away. A lock left there would hold in the tests that follow.
        QDir(AdministratorDir() + "/nuvra").removeRecursively();
        SetMessageBoxHook({});
        CMainFrame::SetMachineFileHook({});
        qputenv("XDG_CONFIG_HOME", m_savedHome);
        qputenv("XDG_CONFIG_DIRS", m_savedDirs);
    }

    // Changes the user as a new login would: the running program is destroyed before the
    // environment moves, and Store() then names the new user's file.
    void UseUser(const QString& name) {
        app.reset();
        home = root.filePath(name);
        qputenv("XDG_CONFIG_HOME", home.toLocal8Bit());
    }
    std::string Store() const { return StoreIn(home).toStdString(); }
    // Writes a file below root and returns its full path. It makes no directory, so the parent
    // must exist. The QFile closes on return, so the content is on disk before the caller uses the
    // path.
    QString File(const QString& name, const QByteArray& content) const {
        const QString path = root.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        return path;
    }
    void SystemFile(const QByteArray& content) {
        QDir().mkpath(root.filePath("system/nuvra"));
        File("system/nuvra/nuvra.ini", content);
    }
    // /etc/xdg for the program.
    static QString AdministratorDir() { return QString::fromStdString(FixedSystemConfigDir()); }
    // For the fixed directory that XDG_CONFIG_DIRS does not move. A failed write is recorded but
    // leaves only this helper, not the test.
    static void AdministratorFile(const QByteArray& content) {
        ASSERT_TRUE(WriteFile(AdministratorDir() + "/nuvra/nuvra.ini", content));
    }

    // Up to the first paint, whose step shows the start value.
    void Start(const QStringList& args = {}) {
        // The new object is built before the assignment destroys an old one, so a second Start in
        // a test needs Quit or UseUser first; otherwise two programs would exist for a moment.
        app = std::make_unique<CNuvraApp>();
        app->ParseCommandLine(args);
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !view()->m_bLayoutPending; }, 10000));
        // Qt matches window shortcuts such as Ctrl+O and Alt+F in the active window, so the key
        // tests need the window active before they begin.
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    }
    // Closed as by Quitter: the view saves the set.
    void Quit() {
        // After this, frame points to a destroyed window and view() has no program to ask, until
        // the next Start. The messages and the dialog counts stay, as they belong to the fixture.
        MenuItem(frame->menuBar(), "&Quitter")->trigger();
        app.reset();
    }
    CNuvraView* view() const { return app->GetView(); }

    // Declared first and so destroyed last: the directory outlives the program that writes in it.
    QTemporaryDir root;
    QString home;
    std::unique_ptr<CNuvraApp> app;
    // Not owned; Start sets it, and it is valid only while app lives.
    CMainFrame* frame = nullptr;
    // Gathers over every Start of a test unless the test clears it, and so do the two dialog
    // counts below.
    std::vector<CString> messages;
    QString chosen;
    int exportDialogs = 0;
    int importDialogs = 0;

private:
    QByteArray m_savedHome, m_savedDirs;
};

TEST_F(ClassroomTest, FileExportedByTheTeacherOpensOnAFreshUserWithTheTeachersMachine) {
    WriteSettings(Store(), Teacher());
    Start();
    chosen = root.filePath("4e B.nuvra");
    MenuItem(frame->menuBar(), "Exporter la machine…")->trigger();
    EXPECT_EQ(exportDialogs, 1);
    EXPECT_TRUE(messages.empty());
    Quit();

    UseUser("pupil");
    Start({root.filePath("4e B.nuvra")});
    EXPECT_EQ(view()->m_strInput, "2");
    // The outputs fit 3.5x³ - 1: at 2, 28 - 1 = 27; at 2.5, 54.6875 - 1 = 53.6875, shown as 53,69.
    EXPECT_EQ(view()->m_strOutput, "27");
    EXPECT_EQ(frame->windowTitle(), "Nuvra - Sans titre");
    // The next card is the second of the sequence.
    view()->Step();
    EXPECT_EQ(view()->m_strInput, "2,5");
    EXPECT_EQ(view()->m_strOutput, "53,69");
    Quit();
    EXPECT_TRUE(messages.empty());

    // A machine file does not carry the animation speed. This user had no store and the lab gives
    // no defaults, so the speed is the machine's own: 50 images per second, a period of 1000 / 50
    // = 20 ms.
    Set expected = Teacher();
    expected["m_nTimerParameter"] = "20";  // the pupil's own speed
    expected["m_nImagesPerSecond"] = "50";
    EXPECT_EQ(ReadSettings(Store()), expected);
}

TEST_F(ClassroomTest, ImportFromTheMenuRestartsAtTheStartValueOrShowsWhyAndChangesNothing) {
    WriteSettings(Store(), Teacher());
    Start();
    // Moves off the start value, so that a refused file that still restarted the sequence would
    // show 2 instead of 2,5.
    view()->Step();
    ASSERT_EQ(view()->m_strInput, "2,5");
    const auto before = Shown(*view());

    chosen = File("notes.nuvra", "[NuvraMachine]\nvaleur a=deux\n");
    MenuItem(frame->menuBar(), "Importer une machine…")->trigger();
    EXPECT_EQ(importDialogs, 1);
    // Comparing the whole vector also checks that there was exactly one message.
    EXPECT_EQ(messages, std::vector<CString>{
                            "Le fichier «\u00a0notes.nuvra\u00a0» ne peut pas être importé\u00a0: la valeur "
                            "«\u00a0valeur\u00a0a\u00a0» n'est pas un nombre écrit avec un point décimal "
                            "(«\u00a0deux\u00a0»).\nLa machine n'a pas été modifiée."});
    EXPECT_EQ(Shown(*view()), before);

    // A cancelled dialog does nothing either.
    chosen.clear();
    MenuItem(frame->menuBar(), "Importer une machine…")->trigger();
    EXPECT_EQ(Shown(*view()), before);
    // Still the one refusal from above: cancelling says nothing.
    EXPECT_EQ(messages.size(), 1u);

    Quit();
    // The step to 2,5 leaves no trace either, since the store holds the start value and not the
    // current card.
    EXPECT_EQ(ReadSettings(Store()), Teacher());

    // A good file restarts the sequence, as OK in the parameters dialog does.
    Start();
    view()->Step();
    CNuvraMachine seven;
    // A constant gives 7 for any input, so the input of 10 is what shows that the sequence
    // restarted.
    seven.m_nFunctionType = FT_CONSTANT;
    seven.m_dA = 7.0;
    seven.m_strA = "7";
    seven.m_dStartValue = 10.0;
    chosen = File("sept.nuvra", QByteArray::fromStdString(MachineFileText(seven)));
    MenuItem(frame->menuBar(), "Importer une machine…")->trigger();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(view()->m_strInput, "10");
    EXPECT_EQ(view()->m_strOutput, "7");
    view()->OnTurnCrank();
    EXPECT_EQ(view()->m_strInput, "10");  // the fresh start sends the start value through
    Quit();
    const Set stored = ReadSettings(Store());
    EXPECT_EQ(stored.at("TypeFonction"), "0");
    EXPECT_EQ(stored.at("valeur a"), "7.000000");
    EXPECT_EQ(stored.at("start"), "10.000000");
    // The teacher's speed, which the imported file leaves alone, while the values it changed are
    // written in the store's form with six decimals.
    EXPECT_EQ(stored.at("m_nImagesPerSecond"), "40");
}

TEST_F(ClassroomTest, RefusedCommandLineMachineIsToldOnceTheWindowIsUp) {
    WriteSettings(Store(), Teacher());
    // The capitals in the extension do not matter here: the file is refused for its missing
    // section, as the message shows.
    Start({File("classe.NUVRA", "[Desktop Entry]\nName=Autre\n")});
    EXPECT_EQ(view()->m_strInput, "2");
    EXPECT_EQ(frame->windowTitle(), "Nuvra - Sans titre");
    // The refusal may come after Start has returned, so the test waits for it before comparing the
    // text.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !messages.empty(); }, 5000));
    EXPECT_EQ(messages,
              std::vector<CString>{
                  "Le fichier «\u00a0classe.NUVRA\u00a0» ne peut pas être importé\u00a0: ce n'est pas "
                  "une machine Nuvra (il n'a pas de section [NuvraMachine]).\nLa "
                  "machine n'a pas été modifiée."});
    Quit();
    EXPECT_EQ(ReadSettings(Store()), Teacher());
}

TEST_F(ClassroomTest, LabDefaultsSeedAFreshUserWhoseOwnStoreThenWins) {
    // With kind 6 the output fits a / x + b: 12 / 4 + 0.5 = 3.5. The texts strA and strB are keys
    // of their own, with a decimal comma, beside the numbers.
    SystemFile(
        "[NuvraFonction]\nTypeFonction=6\nvaleur a=12\nvaleur b=0.5\nstart=4\nstrA=12\n"
        "strB=0,5\n");
    UseUser("pupil");
    Start();
    EXPECT_EQ(view()->m_strInput, "4");
    EXPECT_EQ(view()->m_strOutput, "3,5");
    Quit();
    Set stored = ReadSettings(Store());
    EXPECT_EQ(stored.at("TypeFonction"), "6");
    EXPECT_EQ(stored.at("valeur a"), "12.000000");
    EXPECT_EQ(stored.at("m_nFirstUse"), "1");

    // Only the number changes, as by a hand edit. The next start must give 24 / 4 + 0.5 = 6.5; the
    // lab's 12 would give 3,5 again.
    stored["valeur a"] = "24.000000";
    WriteSettings(Store(), stored);
    Start();
    EXPECT_EQ(view()->m_strOutput, "6,5");
}

// The items the lock keeps from pupils.
const QStringList kLocked = {"Exporter la machine…", "Importer une machine…", "Paramètres",
                             "Vitesse de l'animation"};

// The actions the keyboard makes current while it walks the menu bar from
// the Fichier menu to the right, each menu from top to bottom and round.
QList<QAction*> KeyboardWalk(CMainFrame* frame) {
    // May hold an action twice, as the walk goes round each menu; the callers only ask whether an
    // action is in it.
    QList<QAction*> reached;
    QTest::keyClick(frame, Qt::Key_F, Qt::AltModifier);
    for (int menu = 0; menu < frame->menuBar()->actions().size(); ++menu) {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) break;
        // One look more than the menu has entries, because a menu can open with no entry current.
        for (int i = 0; i <= popup->actions().size(); ++i) {
            if (popup->activeAction()) reached << popup->activeAction();
            QTest::keyClick(popup, Qt::Key_Down);
        }
        QTest::keyClick(popup, Qt::Key_Right);
    }
    while (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
    return reached;
}

// Dropped on the window with the mouse.
void DropFiles(QWidget* window, const QList<QUrl>& urls, bool* entered) {
    // Lives on the stack: sendEvent returns once the event is handled, so the data outlasts both
    // events.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    *entered = enter.isAccepted();
    // As in a real drag, a window that refused the enter gets no drop.
    if (!*entered) return;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    // Lets the event loop run, so that work the drop left queued is done before the caller looks.
    QTest::qWait(20);
}

// Ctrl+O, Importer une machine… and a machine file dropped on the window
// are one import: the same dialog, the same refusals, the same lock.
TEST_F(ClassroomTest, CtrlOAndADroppedFileAreTheImportOfAMachine) {
    CNuvraMachine seven;
    seven.m_nFunctionType = FT_CONSTANT;
    seven.m_dA = 7.0;
    seven.m_strA = "7";
    seven.m_dStartValue = 10.0;
    const QString machine = File("sept.nuvra", QByteArray::fromStdString(MachineFileText(seven)));
    const QString notes = File("notes.txt", "bonjour\n");
    WriteSettings(Store(), Teacher());
    Start();
    chosen = machine;
    QTest::keyClick(frame, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(importDialogs, 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(view()->m_strInput, "10");
    EXPECT_EQ(view()->m_strOutput, "7");
    EXPECT_EQ(frame->windowTitle(), "Nuvra - Sans titre");

    // Another file is refused and changes nothing, not even the title.
    const auto imported = Shown(*view());
    chosen = notes;
    QTest::keyClick(frame, Qt::Key_O, Qt::ControlModifier);
    // An assertion, since messages[0] below needs an element.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].find("«\u00a0notes.txt\u00a0» ne peut pas être importé") != std::string::npos)
        << messages[0];
    EXPECT_EQ(Shown(*view()), imported);
    EXPECT_EQ(frame->windowTitle(), "Nuvra - Sans titre");
    Quit();
    EXPECT_EQ(ReadSettings(Store()).at("valeur a"), "7.000000");

    // The import above left 7 in the store. With the teacher's set put back, a 7 after the drop
    // can come only from the drop.
    WriteSettings(Store(), Teacher());
    Start();
    bool entered = false;
    DropFiles(frame, {QUrl::fromLocalFile(machine), QUrl::fromLocalFile(notes)}, &entered);
    EXPECT_FALSE(entered) << "two files at once are no machine";
    DropFiles(frame, {QUrl("https://example.org/sept.nuvra")}, &entered);
    EXPECT_FALSE(entered);
    DropFiles(frame, {QUrl::fromLocalFile(machine)}, &entered);
    EXPECT_TRUE(entered);
    EXPECT_EQ(view()->m_strOutput, "7");
    Quit();
    EXPECT_EQ(ReadSettings(Store()).at("valeur a"), "7.000000");

    // The refusal and the two dialogs from the unlocked part would otherwise count in the checks
    // below.
    messages.clear();
    importDialogs = 0;

    // Locked, Ctrl+O is greyed like the import, and opens no dialog.
    WriteSettings(Store(), Teacher());
    SystemFile("[Classe]\nVerrouillage=1\n");
    Start();
    const auto before = Shown(*view());
    QTest::keyClick(frame, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(importDialogs, 0);
    DropFiles(frame, {QUrl::fromLocalFile(machine)}, &entered);
    EXPECT_EQ(messages, std::vector<CString>{
                            "Le fichier «\u00a0sept.nuvra\u00a0» ne peut pas être importé\u00a0: Nuvra est "
                            "verrouillé sur cet ordinateur.\nLa machine n'a pas été modifiée."});
    EXPECT_EQ(Shown(*view()), before);
    // Nor do its keys reach the view, as keys that turn the crank (Ctrl
    // held down before would turn it).
    QKeyEvent press(QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier);
    // Sent straight to the view's widget, so the view itself has to leave the key alone: the crank
    // stays at rest and no dialog opens.
    QApplication::sendEvent(view()->GetWidget(), &press);
    EXPECT_EQ(importDialogs, 0);
    EXPECT_TRUE(view()->IsIdle());
    // Taken by position; the assertion on its shortcut stops the test if the order of the
    // accelerators changes.
    QAction* open = frame->GetAccelerators().at(1);
    ASSERT_EQ(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    for (QAction* item : {open, MenuItem(frame->menuBar(), "&Importer une machine…")}) {
        EXPECT_FALSE(item->isEnabled());
        EXPECT_EQ(item->statusTip(), "Verrouillé par l'administrateur");
    }
    EXPECT_TRUE(MenuItem(frame->menuBar(), "&Quitter")->statusTip().isEmpty());
    Quit();
    EXPECT_EQ(ReadSettings(Store()), Teacher());
}

TEST_F(ClassroomTest, TheLockDisablesTheTeachersItemsFromMenuAndKeyboardAndRefusesFiles) {
    WriteSettings(Store(), Teacher());
    // Unlocked, the keyboard reaches every item, and Enter on the import
    // item opens its dialog.
    Start();
    EXPECT_FALSE(frame->IsTeacherLocked());
    // Shows that the walk does find these items when they are enabled; without it, their absence
    // under the lock would prove nothing.
    const QList<QAction*> open = KeyboardWalk(frame);
    for (const QString& text : kLocked)
        EXPECT_TRUE(open.contains(MenuItem(frame->menuBar(), text))) << text.toStdString();
    QTest::keyClick(frame, Qt::Key_F, Qt::AltModifier);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
    // Checked before Enter is pressed, which would otherwise trigger whichever entry is current.
    // The dialog then returns the empty chosen, a cancel, so the set stays the teacher's.
    ASSERT_EQ(qobject_cast<QMenu*>(QApplication::activePopupWidget())->activeAction(),
              MenuItem(frame->menuBar(), "Importer une machine…"));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
    EXPECT_EQ(importDialogs, 1);
    Quit();

    SystemFile("[Classe]\nVerrouillage=1\n");
    const QString machine = File("classe.nuvra", QByteArray::fromStdString(MachineFileText(CNuvraMachine())));
    Start({machine});
    EXPECT_TRUE(frame->IsTeacherLocked());
    EXPECT_EQ(view()->m_strOutput, "27");  // the file was not taken
    ASSERT_TRUE(QTest::qWaitFor([this] { return !messages.empty(); }, 5000));
    EXPECT_EQ(messages, std::vector<CString>{
                            "Le fichier «\u00a0classe.nuvra\u00a0» ne peut pas être importé\u00a0: Nuvra est "
                            "verrouillé sur cet ordinateur.\nLa machine n'a pas été modifiée."});
    for (const QString& text : kLocked) {
        SCOPED_TRACE(text.toStdString());
        QAction* item = MenuItem(frame->menuBar(), text);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->isEnabled());
    }
    EXPECT_TRUE(MenuItem(frame->menuBar(), "&Quitter")->isEnabled());
    EXPECT_TRUE(MenuItem(frame->menuBar(), "&A propos de Nuvra...")->isEnabled());

    // No keyboard path reaches them, and nothing opens even when the
    // actions are triggered directly.
    const QList<QAction*> locked = KeyboardWalk(frame);
    for (const QString& text : kLocked)
        EXPECT_FALSE(locked.contains(MenuItem(frame->menuBar(), text))) << text.toStdString();
    // A modal dialog would block inside trigger(). The timer still runs in the dialog's own event
    // loop, so it counts the dialog and closes it instead of leaving the test hanging.
    int dialogs = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* modal = QApplication::activeModalWidget()) {
            ++dialogs;
            modal->close();
        }
    });
    watch.start(10);
    for (const QString& text : kLocked) MenuItem(frame->menuBar(), text)->trigger();
    QTest::qWait(50);
    EXPECT_EQ(dialogs, 0);
    // The one dialog is the import opened before the lock, and the one message is the refusal of
    // the command-line file.
    EXPECT_EQ(importDialogs + exportDialogs, 1);
    EXPECT_EQ(messages.size(), 1u);
    Quit();
    EXPECT_EQ(ReadSettings(Store()), Teacher());
}

// Each key A to J once, the turn its key may start run to its end.
void PressMemoryKeys(CNuvraView* view, const std::function<void(int slot)>& after) {
    // Slot 1 is A and slot 10 is J. The callback runs once the machine is at rest; if it is not
    // within 10 seconds, the remaining keys are not pressed.
    for (int slot = 1; slot <= 10; ++slot) {
        QTest::keyClick(view->GetWidget(), static_cast<Qt::Key>(Qt::Key_A + slot - 1));
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->IsIdle(); }, 10000));
        after(slot);
    }
}

TEST_F(ClassroomTest, UnderTheLockTheKeysAToJTurnTheCrankUnlessTheLabKeepsTheMemories) {
    Set quick = Teacher();
    quick["m_nTimerParameter"] = "1";  // turns that end at once
    WriteSettings(Store(), quick);
    SystemFile("[Classe]\nVerrouillage=1\n");
    Start();
    // The input is left out, because it must move: the turns send 2, 2.5 and so on up to 6.5 for
    // the tenth key.
    const auto set = std::make_tuple(view()->m_nFunctionType, view()->m_dA, view()->m_dB, view()->m_strA,
                                     view()->m_strB, view()->m_dStartValue, view()->m_dIncrease);
    PressMemoryKeys(view(), [&](int slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(std::make_tuple(view()->m_nFunctionType, view()->m_dA, view()->m_dB, view()->m_strA,
                                  view()->m_strB, view()->m_dStartValue, view()->m_dIncrease),
                  set);
        // The key turned the crank, as any other key does; the first turn
        // sends the start value through.
        EXPECT_EQ(view()->m_strInput, CNuvraMachine::FormatValue(2.0 + 0.5 * (slot - 1)));
    });
    // Asked directly, without a key, the recall is refused too: slot 3 holds 3.25, as the second
    // half shows, and a stays 3.5.
    view()->RecallMemory(3);
    EXPECT_EQ(view()->m_dA, 3.5);
    Quit();
    EXPECT_EQ(ReadSettings(Store()), quick);

    // A teacher who prepared ten machines keeps them under the lock.
    SystemFile("[Classe]\nVerrouillage=1\nMemoires=1\n");
    Start();
    EXPECT_TRUE(frame->IsTeacherLocked());
    PressMemoryKeys(view(), [&](int slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(view()->m_dA, slot + 0.25);
        // The kinds go round from 0 to 6: slot 7 has kind 0 and slot 10 kind 3.
        EXPECT_EQ(view()->m_nFunctionType, slot % 7);
        EXPECT_EQ(view()->m_strInput, "1");  // the slot's start value
    });
    Quit();
    // A recalled memory becomes the current set, so the last key, J, decides what is saved: 10 +
    // 0.25.
    EXPECT_EQ(ReadSettings(Store()).at("valeur a"), "10.250000");
}

TEST_F(ClassroomTest, AnEmptiedConfigurationPathDoesNotLiftTheAdministratorsLock) {
    // XDG_CONFIG_DIRS=/tmp/empty nuvra classe.nuvra
    WriteSettings(Store(), Teacher());
    AdministratorFile("[Classe]\nVerrouillage=1\n");
    QDir().mkpath(root.filePath("empty"));
    // Replaces the path from SetUp and must come before Start. The directory exists but holds no
    // lab file, so the lock can come only from the administrator's file.
    qputenv("XDG_CONFIG_DIRS", root.filePath("empty").toLocal8Bit());
    CNuvraMachine other;
    // Differs from the teacher's 3.5, so a file taken in spite of the lock would show in a.
    other.m_dA = 9.0;
    other.m_strA = "9";
    const QString machine = File("classe.nuvra", QByteArray::fromStdString(MachineFileText(other)));
    Start({machine});
    EXPECT_TRUE(frame->IsTeacherLocked());
    EXPECT_EQ(view()->m_dA, 3.5);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !messages.empty(); }, 5000));
    EXPECT_EQ(messages, std::vector<CString>{
                            "Le fichier «\u00a0classe.nuvra\u00a0» ne peut pas être importé\u00a0: Nuvra est "
                            "verrouillé sur cet ordinateur.\nLa machine n'a pas été modifiée."});
    for (const QString& text : kLocked) EXPECT_FALSE(MenuItem(frame->menuBar(), text)->isEnabled());
    Quit();
    EXPECT_EQ(ReadSettings(Store()), Teacher());
}

TEST_F(ClassroomTest, ALabFileThatDoesNotReadLocksAndTheProgramSaysWhy) {
    WriteSettings(Store(), Teacher());
    const QString lab = AdministratorDir() + "/nuvra/nuvra.ini";
    // mkpath makes nuvra.ini itself a directory; TearDown removes it with the rest.
    ASSERT_TRUE(QDir().mkpath(lab));  // a directory where the file should be
    // Standard error, into a file while the program starts.
    const QString errors = root.filePath("stderr.txt");
    // Text still buffered goes to the real standard error before the descriptor changes.
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int into = ::open(errors.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Comes before the redirection, so a failure here leaves standard error as it was.
    ASSERT_GE(into, 0);
    ::dup2(into, 2);
    ::close(into);
    // A failed assertion inside Start leaves only Start, so the lines below still give standard
    // error back.
    Start();
    // Flushed before the descriptor is put back, or buffered text would miss the file that is read
    // below.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_TRUE(frame->IsTeacherLocked());
    // Looks for the line among whatever else was written there, since libraries may also use
    // standard error.
    EXPECT_TRUE(ReadContents(errors).contains(
        ("nuvra: " + lab + " : ce n'est pas un fichier ordinaire ; Nuvra est verrouillé.\n").toUtf8()))
        << ReadContents(errors).toStdString();
    Quit();
}

}  // namespace
