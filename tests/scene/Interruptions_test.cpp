// SPDX-License-Identifier: GPL-3.0-or-later
// Every paint of the view advances a running animation by one frame, so a
// menu, a dialog, the Alt key or a change of focus or activation must not
// paint it: a turn or a Solution panel interrupted by them shows the same
// frames as one left alone.
#include "SceneFixture.h"

#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <functional>

namespace {

// What one paint drew: the state it started from, its box and the
// resulting screen.
struct Frame {
    int turnStep, solutionStep;
    CRect box, movingCard, movingOutputText;
    CPoint panel2;
    size_t screen;
    bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Frame& f) {
    return os << "{turn " << f.turnStep << ", panel " << f.solutionStep << ", box " << f.box.left << ","
              << f.box.top << "-" << f.box.right << "," << f.box.bottom << "}";
}

class Interruptions : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // The view in a main window with a menu bar, as the program has it.
        frame = std::make_unique<QMainWindow>();
        menu = frame->menuBar()->addMenu(QStringLiteral("Options"));
        menu->addAction(QStringLiteral("Vitesse de l'animation"));
        menu->addAction(QStringLiteral("Paramètres"));
        frame->setCentralWidget(widget());
        // A desktop theme may dim inactive windows, which Qt repaints on
        // each change of activation.
        QPalette dimmed = frame->palette();
        dimmed.setColor(QPalette::Inactive, QPalette::Window, Qt::gray);
        frame->setPalette(dimmed);
        frame->resize(windowSize + QSize(0, frame->menuBar()->sizeHint().height()));
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        widget()->setFocus();
        Flush();
        view->afterPaint = [this](const PaintRecord& r) {
            const QImage& s = screen();
            frames.push_back({r.turnStep, r.solutionStep, r.box, r.movingCard, r.movingOutputText, r.panel[2],
                              qHashBits(s.constBits(), size_t(s.sizeInBytes()))});
        };
    }
    void TearDown() override {
        SceneFixture::TearDown();  // the view's widget goes with the view
        frame.reset();
    }

public:
    // The cards back at the start value, painted whole, with nothing
    // recorded yet.
    void Restart() {
        view->m_bFreshStart = true;
        view->RestartFromStart();
        Flush();
        frames.clear();
    }

    // An animation started by `start`, interrupted after `before` ticks by
    // `interruption` (which may tick meanwhile), then run to its end.
    std::vector<Frame> Run(const std::function<void()>& start, int before,
                           const std::function<void()>& interruption) {
        Restart();
        start();
        HoldTimer();
        Flush();
        Ticks(before);
        if (interruption) interruption();
        RunToIdle();
        return frames;
    }

    void Ticks(int n) {
        for (int i = 0; i < n; ++i) Tick();
    }

    using SceneFixture::Flush;
    using SceneFixture::screen;
    using SceneFixture::view;
    using SceneFixture::widget;
    std::unique_ptr<QMainWindow> frame;
    QMenu* menu = nullptr;
    std::vector<Frame> frames;
};

struct Interruption {
    const char* name;
    std::function<void(Interruptions&)> run;
};

// Each interruption ticks the animation three times while it lasts.
std::vector<Interruption> AllInterruptions() {
    return {
        {"a menu opened over the view and closed",
         [](Interruptions& t) {
             t.menu->popup(t.widget()->mapToGlobal(QPoint(300, 250)));
             t.Flush();
             t.Ticks(3);
             t.menu->close();
             t.Flush();
         }},
        {"Alt pressed and released twice",
         [](Interruptions& t) {
             QTest::keyClick(t.widget(), Qt::Key_Alt);
             t.Flush();
             t.Ticks(3);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Alt);
             t.Flush();
         }},
        {"a modal dialog opened and closed",
         [](Interruptions& t) {
             QTimer::singleShot(0, [&t] {
                 t.Flush();
                 t.Ticks(3);
                 if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
             });
             t.view->OnAnimationSpeed();
             // The window system gives the activation back.
             t.frame->activateWindow();
             (void)QTest::qWaitForWindowActive(t.frame.get());
             t.Flush();
         }},
        {"another window activated and closed",
         [](Interruptions& t) {
             QWidget other;
             other.resize(200, 100);
             other.show();
             other.activateWindow();
             (void)QTest::qWaitForWindowActive(&other);
             t.Flush();
             t.Ticks(3);
             other.close();
             t.frame->activateWindow();
             (void)QTest::qWaitForWindowActive(t.frame.get());
             t.Flush();
         }},
        {"the focus taken and given back",
         [](Interruptions& t) {
             t.widget()->clearFocus();
             t.Flush();
             t.Ticks(3);
             t.widget()->setFocus();
             t.Flush();
         }},
    };
}

// Runs the animation once alone, then interrupted by each interruption at
// each of the tick counts given: every run must show the same frames, and
// end on the same screen, with the focus back on the view.
void ExpectFramesOfARunAlone(Interruptions& t, const std::function<void()>& start, size_t frameCount,
                             std::initializer_list<int> interruptedAfter) {
    const std::vector<Frame> alone = t.Run(start, 0, {});
    ASSERT_EQ(alone.size(), frameCount);
    const QImage end = t.screen().copy();
    for (const Interruption& i : AllInterruptions()) {
        SCOPED_TRACE(i.name);
        for (int before : interruptedAfter) {
            SCOPED_TRACE(before);
            EXPECT_EQ(t.Run(start, before, [&] { i.run(t); }), alone);
            EXPECT_TRUE(t.screen() == end);
            EXPECT_TRUE(t.widget()->hasFocus());
        }
    }
}

TEST_F(Interruptions, ATurnShowsTheFramesOfAnUndisturbedTurn) {
    // Once while the card slides, once while the output card comes out.
    ExpectFramesOfARunAlone(*this, [this] { view->OnTurnCrank(); }, 51, {10, 44});
}

TEST_F(Interruptions, TheSolutionPanelShowsItsFramesAndEndsOnTheIdleScene) {
    Restart();
    const QImage idle = screen().copy();
    // While the panel slides out, and while it slides back.
    ExpectFramesOfARunAlone(
        *this,
        [this] { QTest::mouseClick(widget(), Qt::LeftButton, {}, Centre(view->m_rectSolutionSwitch)); }, 121,
        {8, 105});
    EXPECT_TRUE(screen() == idle);
}

}  // namespace
