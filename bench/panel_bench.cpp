// SPDX-License-Identifier: GPL-3.0-or-later
// The scene's tick paints in the program's own window with the pairs panel
// never shown, and then shown beside the scene with a full table and hidden
// again, turn by turn so that both meet the same machine load: the panel
// must add nothing to them. Also what the panel itself does after a turn,
// outside the scene's paints.
//
//   nuvra_panel_bench [google benchmark flags]
#include "app/MainFrame.h"
#include "app/NuvraApp.h"
#include "panels/PairsTable.h"
#include "scene/NuvraView.h"

#include "BenchSupport.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

CNuvraApp* g_app = nullptr;

using bench::Settle;

CMainFrame& Frame() { return *g_app->GetMainFrame(); }
CNuvraView& View() { return *g_app->GetView(); }

void ShowPanel(bool shown) {
    QAction* item = Frame().GetPairsAction();
    if (item->isChecked() != shown) item->trigger();
    Settle();
}

// The table as full as it gets: every turn then drops a row and adds one.
void FillTable() {
    CPairsTable& table = *Frame().GetPairsTable();
    for (int i = table.rowCount(); i < CPairsTable::kMaxPairs; ++i)
        table.TurnCompleted({std::to_string(i), std::to_string(2 * i)});
    Settle();
}

// One tick paint of a running turn (steps 1 to 50), from the timer message
// to the scene's pixels in the frame, in microseconds. Out of the timing:
// the start of each turn (then beforeTurn runs), the tick that ends it (it
// paints nothing, and hands the pair to the panel), and whatever else
// asked to be repainted.
template <class BeforeTurn>
double TickPaint(BeforeTurn beforeTurn) {
    CNuvraView& view = View();
    if (view.m_nTurnStep == 50) {
        view.OnTimer(1);
        Settle();
    }
    if (view.IsIdle()) {
        beforeTurn();
        view.OnTurnCrank();
        view.KillTimer(1);
        view.UpdateWindow();
        Settle();
    }
    const auto t0 = Clock::now();
    view.OnTimer(1);
    view.UpdateWindow();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    Settle();
    return us;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void SceneTickPanelNeverShown(benchmark::State& state) {
    if (Frame().GetPairsPanel()) {
        state.SkipWithError("the panel was already shown");
        return;
    }
    FillTable();
    for (auto _ : state) state.SetIterationTime(TickPaint([] {}) / 1e6);
}

// The panel shown for one turn, hidden for the next: the median tick paint
// of each as counters (microseconds).
void SceneTickPanelShownHidden(benchmark::State& state) {
    FillTable();
    std::vector<double> ticks[2];
    bool shown = false;
    for (auto _ : state) {
        const double us = TickPaint([&] { ShowPanel(shown = !shown); });
        ticks[shown].push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    state.counters["shown_us"] = Median(ticks[1]);
    state.counters["hidden_us"] = Median(ticks[0]);
}

// The panel's own work for one turn, at the tick that ends it: a row in,
// the oldest out, the table scrolled and the plot of 10,000 points drawn
// again.
void PanelAfterTurn(benchmark::State& state) {
    FillTable();
    ShowPanel(true);
    CPairsTable& table = *Frame().GetPairsTable();
    int i = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        table.TurnCompleted({std::to_string(i), std::to_string(i % 100)});
        Settle();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        ++i;
    }
}

}  // namespace

// In this order: the panel is not unmade once shown.
BENCHMARK(SceneTickPanelNeverShown)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SceneTickPanelShownHidden)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PanelAfterTurn)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The profile store of a home of its own: the panel starts hidden.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    {
        CNuvraApp app;
        g_app = &app;
        if (!app.InitInstance()) return 1;
        Settle();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_app = nullptr;
    }
    return 0;
}
