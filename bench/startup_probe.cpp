// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a window and ends the process right after its first paint, for
// start-up times and peak memory measured from outside.
//
//   probe nuvra [--turns N]   the program, created exactly as its main does;
//                             with --turns, N turns of the crank are then
//                             driven as fast as they paint
//   probe frame               the program's main window, its menu bar and
//                             toolbar, with no scene (the program's probe)
//   probe empty               a plain maximised QWidget
//   probe menubar             a maximised main window with one menu
//   --idle                    after the first paint, the idle work that
//                             follows it is let run before going on
//   --save                    the program closes after its first paint as
//                             when the user quits, saving its settings
//   --smaps                   also lists the largest mappings on stderr
//
// Prints "name value" lines (memory in kB) and exits without tearing down,
// so no run saves settings (but with --save) and every window stops at the
// same point.
#ifdef NUVRA_PROBE_PROGRAM
#include "app/MainFrame.h"
#include "app/NuvraApp.h"
#include "app/NuvraDoc.h"
#include "app/QuitSignals.h"
#include "platform/app.h"
#include "scene/NuvraView.h"
#endif

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// VmHWM and VmRSS of this process, and the resident memory of its own
// (anonymous) and that mapped from files (libraries, pictures), in kB.
void PrintMemory(const char* when) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return;
    const struct {
        const char* key;
        const char* name;
    } fields[] = {{"VmHWM:", "hwm"}, {"VmRSS:", "rss"}, {"RssAnon:", "anon"}, {"RssFile:", "file"}};
    for (const QByteArray& line : status.readAll().split('\n')) {
        for (const auto& f : fields) {
            if (!line.startsWith(f.key)) continue;
            const long kb = std::atol(line.mid(int(std::strlen(f.key))).trimmed().constData());
            std::printf("%s_%s %ld\n", when, f.name, kb);
        }
    }
}

// With --smaps: the resident size of each mapping, largest first, to see
// where the memory goes.
bool g_bSmaps = false;
bool g_bIdle = false;
bool g_bSave = false;

// How long the idle work after the first paint is given: it loads the
// sound player and gets the sound ready.
constexpr int kIdleMs = 500;

// Runs then, after the idle work when asked for, the memory noted.
void AfterIdle(std::function<void()> then) {
    if (!g_bIdle) {
        then();
        return;
    }
    QTimer::singleShot(kIdleMs, qApp, [then = std::move(then)] {
        std::printf("idle_ms %d\n", kIdleMs);
        PrintMemory("idle");
        then();
    });
}

void PrintMappings() {
    if (!g_bSmaps) return;
    QFile smaps("/proc/self/smaps");
    if (!smaps.open(QIODevice::ReadOnly)) return;
    std::vector<std::pair<long, QByteArray>> maps;
    QByteArray name;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 5 && f[0].contains('-') && !f[0].endsWith(':')) {
            name = f.size() >= 6 ? f[5] : QByteArray("[anonymous]");
            name += " " + f[1];
        } else if (f.size() >= 2 && f[0] == "Rss:") {
            maps.emplace_back(f[1].toLong(), name);
        }
    }
    std::sort(maps.begin(), maps.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < maps.size() && i < 25; ++i)
        std::fprintf(stderr, "%8ld kB  %s\n", maps[i].first, maps[i].second.constData());
}

// Milliseconds since the runner started this process, when it says when
// (NUVRA_PROBE_T0_NS: its steady clock, which is this one), to split the
// start-up into its stages.
void PrintStage(const char* stage) {
    const QByteArray t0 = qgetenv("NUVRA_PROBE_T0_NS");
    if (t0.isEmpty()) return;
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    std::printf("%s_ms %.3f\n", stage, double(now - t0.toLongLong()) / 1e6);
}

[[noreturn]] void Finish() {
    PrintMappings();
    std::fflush(stdout);
    _exit(0);
}

// Calls done once, after the first paint of the watched widget has been
// handled and the window flushed.
class FirstPaint : public QObject {
public:
    FirstPaint(std::function<QWidget*()> watched, std::function<void()> done)
        : m_watched(std::move(watched)), m_done(std::move(done)) {}
    bool eventFilter(QObject* object, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Paint && object == m_watched()) {
            m_seen = true;
            QMetaObject::invokeMethod(qApp, m_done, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<QWidget*()> m_watched;
    std::function<void()> m_done;
    bool m_seen = false;
};

// Shows the window maximised and ends the process once watched has had its
// first paint.
int RunUntilFirstPaint(QApplication& qapp, QWidget& window, QWidget* watched) {
    FirstPaint first([watched] { return watched; },
                     [] {
                         PrintStage("paint");
                         PrintMemory("start");
                         AfterIdle([] { Finish(); });
                     });
    qapp.installEventFilter(&first);
    if (QScreen* screen = QGuiApplication::primaryScreen()) window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    return qapp.exec();
}

int RunEmpty(QApplication& qapp) {
    QWidget window;
    return RunUntilFirstPaint(qapp, window, &window);
}

// The least window that shows text: one menu in a menu bar. Its first text
// loads the font configuration, as the program's menus do.
int RunMenuBar(QApplication& qapp) {
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&Fichier"));
    auto* central = new QWidget;
    window.setCentralWidget(central);
    return RunUntilFirstPaint(qapp, window, central);
}

#ifdef NUVRA_PROBE_PROGRAM
// The floor of the program's own interface: its main window with the same
// menu bar and toolbar, an empty widget where the scene would be.
int RunFrame(QApplication& qapp) {
    CNuvraDoc doc;
    doc.OnNewDocument();
    CMainFrame frame(&doc, nullptr);
    auto* central = new QWidget;
    frame.setCentralWidget(central);
    return RunUntilFirstPaint(qapp, frame, central);
}

// Turns of the crank as the toolbar button makes them, each tick of the
// animation followed by the paint it causes; the real timer is held.
void DriveTurns(CNuvraView& view, int turns) {
    for (int i = 1; i <= turns; ++i) {
        view.OnTurnCrank();
        view.KillTimer(1);
        view.UpdateWindow();
        while (!view.IsIdle()) {
            view.OnTimer(1);
            view.UpdateWindow();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (i == 1) PrintMemory("turns1");
        if (i == 100) PrintMemory("turns100");
    }
    PrintMemory("turns");
}

int RunProgram(QApplication& qapp, int turns) {
    int result = 0;
    {
        CNuvraApp theApp;
        FirstPaint first(
            [&theApp]() -> QWidget* {
                CNuvraView* view = theApp.GetView();
                return view ? view->GetWidget() : nullptr;
            },
            [&theApp, turns] {
                PrintStage("paint");
                PrintMemory("start");
                if (g_bSave) {
                    theApp.CloseMainWindow();
                    return;
                }
                AfterIdle([&theApp, turns] {
                    if (turns > 0) DriveTurns(*theApp.GetView(), turns);
                    Finish();
                });
            });
        qapp.installEventFilter(&first);
        CQuitSignals quit([&theApp] { theApp.CloseMainWindow(); });
        theApp.ParseCommandLine({});
        if (!theApp.InitInstance()) return 1;
        PrintStage("init");
        result = qapp.exec();
    }
    return result;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    PrintStage("main");
    const std::string mode = argc > 1 ? argv[1] : "";
    [[maybe_unused]] int turns = 0;  // read by the program probe only
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--turns") == 0 && i + 1 < argc) turns = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--smaps") == 0) g_bSmaps = true;
        if (std::strcmp(argv[i], "--idle") == 0) g_bIdle = true;
        if (std::strcmp(argv[i], "--save") == 0) g_bSave = true;
    }
    // Qt sees no argument of the probe's own.
    int qargc = 1;
    QApplication qapp(qargc, argv);
    PrintStage("qapp");
    if (mode == "empty") return RunEmpty(qapp);
    if (mode == "menubar") return RunMenuBar(qapp);
#ifdef NUVRA_PROBE_PROGRAM
    if (mode == "nuvra") return RunProgram(qapp, turns);
    if (mode == "frame") return RunFrame(qapp);
#endif
    std::fprintf(stderr, "usage: %s empty | menubar%s\n", argv[0],
#ifdef NUVRA_PROBE_PROGRAM
                 " | frame | nuvra [--turns N] [--save]"
#else
                 ""
#endif
    );
    return 2;
}
