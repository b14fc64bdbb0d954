// SPDX-License-Identifier: GPL-3.0-or-later
// Random pointer and key events on the real view, with timer ticks and
// paints between them so that turns, the Solution panel and typing really
// run, checking after every event what must always hold. The sequence is
// seeded (NUVRA_RANDOM_SEED overrides the default) and reproducible: the
// view's own timer is held, every tick is delivered by the test.
#include "SceneFixture.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace {

constexpr int kEvents = 20000;

// Timer 1 still starts and stops as the view asks, but only the test's own
// ticks reach the handler, so a run does not depend on the clock.
class HeldTimerView : public CNuvraView {
public:
    bool tickByTest = false;
    void OnTimer(UINT_PTR id) override {
        if (tickByTest) CNuvraView::OnTimer(id);
    }
    void Tick() {
        tickByTest = true;
        OnTimer(1);
        tickByTest = false;
    }
};

// What must hold after every event; empty when it does.
std::string BrokenRule(const HeldTimerView& v) {
    std::ostringstream why;
    if (v.m_strEdit.size() > 5) why << "edit buffer \"" << v.m_strEdit << "\" is longer than 5; ";
    for (char c : v.m_strEdit)
        if (!((c >= '0' && c <= '9') || c == ',' || c == '-'))
            why << "edit buffer \"" << v.m_strEdit << "\" holds a character no key types; ";
    if (v.m_nTurnStep >= 0 && v.m_nSolutionStep >= 0)
        why << "turn " << v.m_nTurnStep << " and panel " << v.m_nSolutionStep << " both run; ";
    if (v.m_nTurnStep < -1 || v.m_nTurnStep > 50) why << "turn step " << v.m_nTurnStep << "; ";
    if (v.m_nSolutionStep < -1 || v.m_nSolutionStep > 120) why << "panel step " << v.m_nSolutionStep << "; ";
    if (v.m_strInput != CNuvraMachine::FormatValue(v.m_dX))
        why << "input card \"" << v.m_strInput << "\" for x = " << v.m_dX << "; ";
    // A running animation with no timer would leave the machine stuck.
    if (!v.IsIdle() && v.TimerPeriod(1) <= 0) why << "an animation runs without timer 1; ";
    if (v.m_bDragging != (GetCapture() == &v))
        why << "dragging " << v.m_bDragging << " but capture " << (GetCapture() == &v) << "; ";
    return why.str();
}

class RandomEvents : public SceneFixtureFor<HeldTimerView> {
protected:
    RandomEvents() { windowSize = QSize(800, 600); }

    // Two rounds are enough between random events, and keep the run short.
    void Flush() {
        for (int i = 0; i < 2; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
};

// Memories as a hand-edited store can leave them: every kind, a kind out
// of range, results too large for the card, NaN and infinity, tiny and
// negative increments.
void FillStrangeMemories(CNuvraMachine& m) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int kind;
        double a, b, start, increase;
    } memories[] = {
        {FT_AFFINE, 1, 1, 1, 1},
        {FT_ROOT, 3, -1, 2, -0.5},
        {FT_INVERSE, 1, 0, -1, 0.25},
        {FT_CUBE, 1e100, 0, 1, 1},
        {FT_CONSTANT, -7.5, 0, 0, 0},
        {FT_SQUARE, 0.001, 2, -3, 1e-3},
        {7, 1, 1, 1, 1},
        {-1, 2, 2, 5, -1},
        {FT_LINEAR, inf, 0, 1e15, 1e14},
        {FT_AFFINE, nan, 1, 2147483.6, nan},
    };
    for (int i = 1; i <= kMemorySlots; ++i) {
        const auto& s = memories[i - 1];
        m.m_nMemoFunctionType_[i] = s.kind;
        m.m_dMemoA_[i] = s.a;
        m.m_dMemoB_[i] = s.b;
        m.m_dMemoStartValue_[i] = s.start;
        m.m_dMemoIncrease_[i] = s.increase;
    }
}

TEST_F(RandomEvents, EveryRuleHoldsAfterEachOf20000PointerKeyAndTimerEvents) {
    std::uint32_t seed = 20240611u;
    if (const char* env = std::getenv("NUVRA_RANDOM_SEED"))
        seed = static_cast<std::uint32_t>(std::strtoul(env, nullptr, 10));
    SCOPED_TRACE("seed " + std::to_string(seed) + " (set NUVRA_RANDOM_SEED to replay)");
    std::mt19937 rng(seed);
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };

    FillStrangeMemories(*view);
    QWidget* w = view->GetWidget();
    std::deque<std::string> recent;  // the last events, shown when a rule breaks
    auto note = [&](std::string what) {
        recent.push_back(std::move(what));
        if (recent.size() > 24) recent.pop_front();
    };
    // What the run went through, seen from one check to the next.
    struct Seen {
        int turnsByCrank = 0, turnsByDrop = 0, turnsEnded = 0, panelsEnded = 0, entries = 0,
            typedWhileAnimating = 0;
    } seen;
    int lastTurn = view->m_nTurnStep, lastPanel = view->m_nSolutionStep;
    bool lastEditing = view->m_bEditing;
    std::size_t lastEdit = view->m_strEdit.size();
    auto observe = [&] {
        const HeldTimerView& v = *view;
        if (v.m_nTurnStep == 0 && lastTurn != 0) ++seen.turnsByCrank;
        if (v.m_nTurnStep == 27 && lastTurn != 26 && lastTurn != 27) ++seen.turnsByDrop;
        if (v.m_nTurnStep < 0 && lastTurn == 50) ++seen.turnsEnded;
        if (v.m_nSolutionStep < 0 && lastPanel == 120) ++seen.panelsEnded;
        if (lastEditing && !v.m_bEditing) ++seen.entries;
        if (v.m_bEditing && v.m_strEdit.size() > lastEdit && !v.IsIdle()) ++seen.typedWhileAnimating;
        lastTurn = v.m_nTurnStep;
        lastPanel = v.m_nSolutionStep;
        lastEditing = v.m_bEditing;
        lastEdit = v.m_strEdit.size();
    };
    auto check = [&](int event) {
        observe();
        const std::string broken = BrokenRule(*view);
        if (broken.empty()) return true;
        std::string trail;
        for (const std::string& e : recent) trail += "\n  " + e;
        ADD_FAILURE() << "after event " << event << ": " << broken << "\nlast events:" << trail;
        return false;
    };

    auto pointIn = [&](const CRect& r) {
        return QPoint(r.left + below(std::max(1, r.Width())), r.top + below(std::max(1, r.Height())));
    };
    // Biased to where things happen; now and then outside the window, where
    // only a held card still follows the pointer.
    auto randomPoint = [&] {
        const int where = below(100);
        if (where < 30) return pointIn(view->m_rectInputCard);
        if (where < 50) return pointIn(view->m_rectDropZone);
        if (where < 65) return pointIn(view->m_rectSolutionSwitch);
        if (where < 72) return pointIn(view->m_rectCrank);
        if (where < 95) return QPoint(below(1000), below(800));
        return QPoint(below(1400) - 200, below(1200) - 200);
    };

    bool buttonDown = false;
    bool shiftDown = false;
    auto mouse = [&](QEvent::Type type, QPoint p) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) buttonDown = true;
        if (type == QEvent::MouseButtonRelease) buttonDown = false;
        const Qt::MouseButtons buttons = buttonDown ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons,
                      shiftDown ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods, const char* name) {
        if (shiftDown) mods |= Qt::ShiftModifier;
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods);
        QApplication::sendEvent(w, &release);
        note(std::string("key ") + name);
    };

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* name;
    } keys[] = {
        {Qt::Key_0, {}, "0"},
        {Qt::Key_1, {}, "1"},
        {Qt::Key_2, {}, "2"},
        {Qt::Key_5, {}, "5"},
        {Qt::Key_6, {}, "6"},
        {Qt::Key_9, {}, "9"},
        {Qt::Key_Comma, {}, ","},
        {Qt::Key_Period, {}, "."},
        {Qt::Key_3, Qt::KeypadModifier, "keypad 3"},
        {Qt::Key_7, Qt::KeypadModifier, "keypad 7"},
        {Qt::Key_Period, Qt::KeypadModifier, "keypad ."},
        {Qt::Key_Minus, Qt::KeypadModifier, "keypad -"},
        {Qt::Key_Enter, Qt::KeypadModifier, "keypad Enter"},
        {Qt::Key_Return, {}, "Enter"},
        {Qt::Key_Backspace, {}, "Backspace"},
        {Qt::Key_A, {}, "A"},
        {Qt::Key_C, {}, "C"},
        {Qt::Key_D, {}, "D"},
        {Qt::Key_G, {}, "G"},
        {Qt::Key_H, {}, "H"},
        {Qt::Key_I, {}, "I"},
        {Qt::Key_J, {}, "J"},
        {Qt::Key_Space, {}, "space"},
        {Qt::Key_K, {}, "K"},
        {Qt::Key_Z, {}, "Z"},
        {Qt::Key_Left, {}, "Left"},
        {Qt::Key_Escape, {}, "Escape"},
        {Qt::Key_Tab, {}, "Tab"},
        {Qt::Key_F5, {}, "F5"},
        {Qt::Key_Minus, {}, "-"},
        {Qt::Key_Delete, {}, "Delete"},
    };
    constexpr int kKeyCount = static_cast<int>(sizeof keys / sizeof keys[0]);

    for (int event = 0; event < kEvents; ++event) {
        if (chance(55)) {
            const QPoint p = randomPoint();
            const std::string at = " at " + std::to_string(p.x()) + "," + std::to_string(p.y());
            if (buttonDown) {
                if (chance(3)) {
                    // A modal dialog swallowed the release: the view never sees it.
                    buttonDown = false;
                    note("release lost");
                } else if (chance(65)) {
                    mouse(QEvent::MouseMove, p);
                    note("move" + at);
                } else {
                    mouse(QEvent::MouseButtonRelease, p);
                    note("release" + at);
                }
            } else {
                const int kind = below(100);
                if (kind < 40) {
                    mouse(QEvent::MouseButtonPress, p);
                    note("press" + at);
                } else if (kind < 80) {
                    mouse(QEvent::MouseMove, p);
                    note("move" + at);
                } else {
                    // As the window system delivers a double-click.
                    mouse(QEvent::MouseButtonPress, p);
                    if (!check(event)) return;
                    mouse(QEvent::MouseButtonRelease, p);
                    if (!check(event)) return;
                    mouse(QEvent::MouseButtonDblClick, p);
                    if (!check(event)) return;
                    mouse(QEvent::MouseButtonRelease, p);
                    note("double-click" + at);
                }
            }
        } else if (chance(10)) {
            shiftDown = !shiftDown;
            QKeyEvent e(shiftDown ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Shift,
                        shiftDown ? Qt::ShiftModifier : Qt::NoModifier);
            QApplication::sendEvent(w, &e);
            note(shiftDown ? "Shift down" : "Shift up");
        } else {
            const auto& k = keys[below(kKeyCount)];
            key(k.key, k.mods, k.name);
        }
        if (!check(event)) return;
        // Input often comes faster than paints: the window system then
        // merges what it invalidated into one paint.
        if (chance(35)) {
            Flush();
            if (!check(event)) return;
        }

        // Mostly a few ticks, now and then enough to finish a turn or the
        // whole panel; each tick is followed by its paint.
        const int roll = below(100);
        const int n = roll < 55 ? 0 : roll < 85 ? 1 : roll < 97 ? 2 + below(5) : 10 + below(30);
        if (n > 0) note(std::to_string(n) + " ticks");
        for (int t = 0; t < n; ++t) {
            view->Tick();
            Flush();
            if (!check(event)) return;
        }
    }
    EXPECT_TRUE(messages.empty());
    // The run went through what it is meant to try, not around it.
    EXPECT_GE(seen.turnsByCrank, 100);
    EXPECT_GE(seen.turnsByDrop, 30);
    EXPECT_GE(seen.turnsEnded, 100);
    EXPECT_GE(seen.panelsEnded, 5);
    EXPECT_GE(seen.entries, 100);
    EXPECT_GE(seen.typedWhileAnimating, 30);
    // Every drop starts the sound, and so do the frames on the way down.
    EXPECT_GT(int(sound.played.size()), seen.turnsByDrop);

    // Whatever state the events left, the machine still makes a whole turn.
    if (buttonDown) mouse(QEvent::MouseButtonRelease, QPoint(5, 5));
    if (view->m_bEditing) key(Qt::Key_Return, {}, "Enter");
    for (int t = 0; t < 200 && !view->IsIdle(); ++t) view->Tick();
    ASSERT_TRUE(view->IsIdle());
    view->OnTurnCrank();
    EXPECT_EQ(view->m_nTurnStep, 0);
    int turnTicks = 0;
    while (!view->IsIdle() && turnTicks < 100) {
        view->Tick();
        Flush();
        ++turnTicks;
    }
    EXPECT_EQ(turnTicks, 51);
    EXPECT_TRUE(BrokenRule(*view).empty()) << BrokenRule(*view);
}

// A modal dialog opened while the card is held swallows the release, so the
// view still drags when the dialog is gone. A press on the switch then opens
// the panel; releasing that press over the drop zone must not start a turn
// beside it.
TEST_F(RandomEvents, AReleaseLostToADialogNeverRunsTheTurnBesideThePanel) {
    QWindow* win = view->GetWidget()->windowHandle();
    ASSERT_NE(win, nullptr);
    auto centre = [](const CRect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
    QTest::mousePress(win, Qt::LeftButton, {}, centre(view->m_rectInputCard));
    ASSERT_TRUE(view->m_bDragging);
    {
        QDialog dialog;
        dialog.setModal(true);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseRelease(win, Qt::LeftButton, {}, centre(view->m_rectDropZone));
        Flush();
    }
    Flush();
    QTest::mousePress(win, Qt::LeftButton, {}, centre(view->m_rectSolutionSwitch));
    EXPECT_EQ(view->m_nSolutionStep, 0);
    QTest::mouseMove(win, centre(view->m_rectDropZone));
    QTest::mouseRelease(win, Qt::LeftButton, {}, centre(view->m_rectDropZone));
    Flush();
    EXPECT_EQ(view->m_nTurnStep, -1);
    EXPECT_EQ(view->m_nSolutionStep, 0);
    EXPECT_FALSE(view->m_bDragging);
    EXPECT_TRUE(BrokenRule(*view).empty()) << BrokenRule(*view);
}

}  // namespace
