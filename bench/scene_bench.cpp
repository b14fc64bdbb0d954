// SPDX-License-Identifier: GPL-3.0-or-later
// Paint, step and fitting costs of the real view under the offscreen
// platform: every timing is the work a message causes, from the invalidation
// to the pixels in the window's frame.
//
//   nuvra_bench [google benchmark flags]   the benchmarks
//   nuvra_bench --cold-step                one first Step of a fresh process,
//                                          in microseconds on stdout
#include "platform/app.h"
#include "platform/sound.h"
#include "scene/NuvraView.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <QtGui/qrgb.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using bench::Settle;

// What an animation frame starts from; restoring it replays a tick.
struct AnimationState {
    int turnStep, solutionStep;
    CRect movingCard, movingCardOld, movingText, movingOutputText, redraw;
    CPoint panel[4];

    static AnimationState Of(const CNuvraView& v) {
        AnimationState s{
            v.m_nTurnStep,      v.m_nSolutionStep,        v.m_rectMovingCard, v.m_rectMovingCardOld,
            v.m_rectMovingText, v.m_rectMovingOutputText, v.m_rectRedraw,     {}};
        for (int i = 0; i < 4; ++i) s.panel[i] = v.m_ptPanel[i];
        return s;
    }
    void ApplyTo(CNuvraView& v) const {
        v.m_nTurnStep = turnStep;
        v.m_nSolutionStep = solutionStep;
        v.m_rectMovingCard = movingCard;
        v.m_rectMovingCardOld = movingCardOld;
        v.m_rectMovingText = movingText;
        v.m_rectMovingOutputText = movingOutputText;
        v.m_rectRedraw = redraw;
        for (int i = 0; i < 4; ++i) v.m_ptPanel[i] = panel[i];
    }
};

// The view as the program shows it, the whole surface visible, its profile
// store in a temporary directory.
class Scene {
public:
    Scene() {
        m_app = std::make_unique<CWinApp>("Nuvra");
        m_app->SetProfilePath(m_dir.filePath("nuvra.ini").toStdString());
        SetSoundFallbackDirs({QCoreApplication::applicationDirPath().toStdString()});
        view = std::make_unique<CNuvraView>();
        view->OnInitialUpdate();
        QWidget* w = view->GetWidget();
        w->resize(kSurfaceWidth, kSurfaceHeight);
        w->show();
        Settle();
        view->Invalidate(FALSE);
        view->UpdateWindow();  // the first paint: layout and first step
        Settle();
        RecordTurn();
        RecordPanel();
    }
    ~Scene() {
        view.reset();
        m_app.reset();
    }

    // One tick of a recorded animation: the invalidation and the paint.
    double TimedTick(const AnimationState& before) {
        before.ApplyTo(*view);
        const auto t0 = Clock::now();
        view->OnTimer(1);
        view->UpdateWindow();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }

    // State before the tick that draws step k (1..50 of a turn, 1..120 of
    // the panel).
    std::vector<AnimationState> turnTicks, panelTicks;
    std::unique_ptr<CNuvraView> view;

private:
    void Idle() {
        view->KillTimer(1);
        view->m_nTurnStep = -1;
        view->m_nSolutionStep = -1;
        Settle();
    }
    // Ticks an animation started by the caller to its end, noting each
    // frame's starting state. The real timer is held: ticks are driven.
    void Record(std::vector<AnimationState>* ticks, int last) {
        view->KillTimer(1);
        view->UpdateWindow();  // frame 0, from the start's full invalidation
        // Index k: the state the tick that draws frame k starts from; no
        // tick draws frame 0.
        ticks->assign(1, AnimationState::Of(*view));
        for (int k = 1; k <= last; ++k) {
            ticks->push_back(AnimationState::Of(*view));
            view->OnTimer(1);
            view->UpdateWindow();
        }
        Idle();
    }
    void RecordTurn() {
        view->OnTurnCrank();
        Record(&turnTicks, 50);
    }
    void RecordPanel() {
        const CRect& knob = view->m_rectSolutionSwitch;
        view->OnLButtonDown(0, CPoint((knob.left + knob.right) / 2, (knob.top + knob.bottom) / 2));
        Record(&panelTicks, 120);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CWinApp> m_app;
};

Scene* g_scene = nullptr;

// Tick paints over frames [first, last] of a recorded animation, one frame
// per iteration in turn.
void TickPaints(benchmark::State& state, std::vector<AnimationState> Scene::*ticks, int first, int last) {
    Scene& s = *g_scene;
    const std::vector<AnimationState>& recorded = s.*ticks;
    int k = first;
    for (auto _ : state) {
        state.SetIterationTime(s.TimedTick(recorded[std::size_t(k)]));
        k = k == last ? first : k + 1;
    }
    s.view->m_nTurnStep = -1;
    s.view->m_nSolutionStep = -1;
}

void BM_WholeScenePaint(benchmark::State& state) {
    CNuvraView& v = *g_scene->view;
    for (auto _ : state) {
        v.Invalidate(FALSE);
        v.UpdateWindow();
    }
}

// The paint a key causes while typing: the edit text is fitted again.
void BM_TypingPaint(benchmark::State& state) {
    CNuvraView& v = *g_scene->view;
    v.m_bEditing = true;
    v.m_strEdit = "12,5";
    for (auto _ : state) {
        v.InvalidateRect(&v.m_rectInputCard, FALSE);
        v.UpdateWindow();
    }
    v.EndCaret();
    v.m_bEditing = false;
    v.m_strEdit.clear();
}

// Step with its fitting of both card texts, every size already realised.
void BM_StepWarm(benchmark::State& state) {
    CNuvraView& v = *g_scene->view;
    v.Step();
    for (auto _ : state) {
        // Texts of the same kind all along: the sequence starts again now
        // and then, out of the timing.
        if (v.m_dX > 1000) {
            state.PauseTiming();
            v.m_dX = 0;
            state.ResumeTiming();
        }
        v.Step();
    }
}

// What this machine's memory allows: the least a paint of a box must move,
// every pixel of the off-screen surface written once and copied once into
// the window's frame, without drawing anything.
void MemoryFloor(benchmark::State& state, CRect box) {
    std::vector<QRgb> surface(std::size_t(kSurfaceWidth) * kSurfaceHeight, 0), store(surface.size(), 0);
    QRgb colour = 0;
    for (auto _ : state) {
        ++colour;
        for (int y = box.top; y < box.bottom; ++y) {
            QRgb* row = surface.data() + std::size_t(y) * kSurfaceWidth;
            std::fill(row + box.left, row + box.right, colour);
        }
        for (int y = box.top; y < box.bottom; ++y) {
            const std::size_t at = std::size_t(y) * kSurfaceWidth + std::size_t(box.left);
            std::memcpy(store.data() + at, surface.data() + at, std::size_t(box.Width()) * sizeof(QRgb));
        }
        benchmark::DoNotOptimize(store.data());
        benchmark::ClobberMemory();
    }
}

// The first Step of a fresh process: every size tried is realised for the
// first time.
int ColdStep() {
    QTemporaryDir dir;
    CWinApp app("Nuvra");
    app.SetProfilePath(dir.filePath("nuvra.ini").toStdString());
    auto view = std::make_unique<CNuvraView>();
    view->OnInitialUpdate();
    view->LayoutScene();
    const auto t0 = Clock::now();
    view->Step();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    std::printf("%.1f\n", us);
    return 0;
}

}  // namespace

#define TICKS(name, ticks, first, last)                             \
    BENCHMARK_CAPTURE(TickPaints, name, &Scene::ticks, first, last) \
        ->UseManualTime()                                           \
        ->Unit(benchmark::kMicrosecond)

TICKS(turn_00_14_slide_right, turnTicks, 1, 14);
TICKS(turn_15_26_slide_down, turnTicks, 15, 26);
TICKS(turn_27_34_into_slot, turnTicks, 27, 34);
TICKS(turn_35_42_crank, turnTicks, 35, 42);
TICKS(turn_43_50_output_card, turnTicks, 43, 50);
TICKS(panel_sliding, panelTicks, 1, 20);
TICKS(panel_sliding_back, panelTicks, 99, 119);
TICKS(panel_open_formula, panelTicks, 21, 98);
BENCHMARK(BM_WholeScenePaint)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MemoryFloor, whole_surface, CRect(0, 0, kSurfaceWidth, kSurfaceHeight))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MemoryFloor, crank_box, CRect(591, 153, 897, 552))->Unit(benchmark::kMicrosecond);
// The box of the last output-card tick: the card's path and the crank.
BENCHMARK_CAPTURE(MemoryFloor, output_card_box, CRect(421, 153, 897, 610))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypingPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepWarm)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QTemporaryDir configDir;
    // A classroom screen wider than 1000 pixels: the scene origin is (0, 0).
    // The offscreen platform takes its screen from a file.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM",
                ("offscreen:configfile=" + bench::WriteScreenConfig(configDir, QSize(1280, 1024), 1))
                    .toLocal8Bit());
    QApplication qapp(argc, argv);

    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--cold-step") == 0) return ColdStep();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int result = 0;
    {
        Scene scene;
        g_scene = &scene;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_scene = nullptr;
    }
    return result;
}
