// SPDX-License-Identifier: GPL-3.0-or-later
// The scene fitted to a large window: tick paints of a turn and whole-scene
// paints, from the invalidation to the pixels in Qt's backing store, and
// whether a real turn at 120 images per second gets every one of its
// frames painted. The device pixel ratio is fixed when the application
// starts, so each screen is its own run:
//
//   nuvra_fitted_bench --screen WxH --dpr N [google benchmark flags]
//   nuvra_fitted_bench --screen WxH --dpr N --real-turn
//                          the frames painted of one real turn, on stdout
//
// The window's size is the screen's size divided by its pixel ratio.
#include "platform/app.h"
#include "platform/sound.h"
#include "scene/NuvraView.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

QString g_label;  // "1920x1080" or "3840x2160 DPR 2"

class CountingView : public CNuvraView {
public:
    int paints = 0;
    void OnPaint() override {
        ++paints;
        CNuvraView::OnPaint();
    }
};

using bench::Settle;

// The view fitted into the whole screen, as in full screen.
struct Fitted {
    Fitted(QSize window) {
        app = std::make_unique<CWinApp>("Nuvra");
        app->SetProfilePath(dir.filePath("nuvra.ini").toStdString());
        SetSoundFallbackDirs({QCoreApplication::applicationDirPath().toStdString()});
        view = std::make_unique<CountingView>();
        view->OnInitialUpdate();
        view->SetFitToWindow(true);
        view->GetWidget()->resize(window);
        view->GetWidget()->show();
        Settle();
        view->UpdateWindow();
        Settle();
    }
    ~Fitted() {
        view.reset();
        app.reset();
    }
    QTemporaryDir dir;
    std::unique_ptr<CWinApp> app;
    std::unique_ptr<CountingView> view;
};

Fitted* g_fitted = nullptr;

// Every tick of one turn in order, the turn started again out of the
// timing whenever it ends.
void BM_FittedTurnTick(benchmark::State& state) {
    CNuvraView& v = *g_fitted->view;
    for (auto _ : state) {
        if (v.m_nTurnStep < 0 || v.m_nTurnStep >= 50) {
            v.m_nTurnStep = -1;
            v.OnTurnCrank();
            v.KillTimer(1);
            v.UpdateWindow();
        }
        const auto t0 = Clock::now();
        v.OnTimer(1);
        v.UpdateWindow();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    v.KillTimer(1);
    v.m_nTurnStep = -1;
}

void BM_FittedWholeScenePaint(benchmark::State& state) {
    CNuvraView& v = *g_fitted->view;
    for (auto _ : state) {
        v.Invalidate(FALSE);
        v.UpdateWindow();
    }
}

// A real turn on the real timer at 120 images per second: 51 ticks, and a
// frame is lost when two ticks come before one paint.
int FramesOfARealTurn() {
    CountingView& v = *g_fitted->view;
    v.m_nImagesPerSecond = 120;
    v.m_nTimerParameter = 1000 / 120;
    const int before = v.paints;
    v.OnTurnCrank();
    QElapsedTimer t;
    t.start();
    while (!v.IsIdle() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return v.paints - before;
}

void RegisterFor(const QString& label) {
    const std::string base = "Fitted/" + label.toStdString();
    benchmark::RegisterBenchmark((base + "/turn_tick").c_str(), BM_FittedTurnTick)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((base + "/whole_scene").c_str(), BM_FittedWholeScenePaint)
        ->Unit(benchmark::kMicrosecond);
}

QString Option(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return QString::fromLocal8Bit(argv[i + 1]);
    return QString::fromLatin1(fallback);
}

}  // namespace

int main(int argc, char** argv) {
    const QString screen = Option(argc, argv, "--screen", "1920x1080");
    const int dpr = std::max(1, Option(argc, argv, "--dpr", "1").toInt());
    const QStringList wh = screen.split('x');
    const QSize device(wh.value(0).toInt(), wh.value(1).toInt());
    QTemporaryDir configDir;
    const QString config =
        bench::WriteScreenConfig(configDir, QSize(device.width() / dpr, device.height() / dpr), dpr);
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    QApplication qapp(argc, argv);
    g_label = dpr == 1 ? screen : screen + "_dpr" + QString::number(dpr);

    // Google Benchmark must not see our own flags.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if ((std::strcmp(argv[i], "--screen") == 0 || std::strcmp(argv[i], "--dpr") == 0) && i + 1 < argc) {
            ++i;
            continue;
        }
        args.push_back(argv[i]);
    }
    Fitted fitted(device / dpr);
    g_fitted = &fitted;
    for (char* a : args)
        if (std::strcmp(a, "--real-turn") == 0) {
            std::printf("%d\n", FramesOfARealTurn());
            return 0;
        }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    RegisterFor(g_label);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fitted = nullptr;
    return 0;
}
