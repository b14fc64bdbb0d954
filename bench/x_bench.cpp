// SPDX-License-Identifier: GPL-3.0-or-later
// Paints and turns of the program on a real X server, the server's own work
// counted: every timed paint ends with a round trip to the server, which
// answers only once it has put the pixels on its screen.
//
//   nuvra_xbench paints [--repetitions N]   whole-window paints, the first
//                                           frame of a turn and its tick
//                                           paints, in microseconds
//   nuvra_xbench key-turn [--fit] [--turns N]
//                                           turns started by a key press at
//                                           120 images per second, the scene
//                                           fitted or not: CPU time, key to
//                                           first frame shown, the longest
//                                           gap between frames, own memory
//   nuvra_xbench turn [--turns N]           whole turns on the real timer,
//                                           each followed by a turn of a
//                                           plain widget that fills the same
//                                           boxes on the same timer: CPU time
//                                           of the process and of the server
//
// Prints "name value" lines, a name once per sample. The X server's process
// id comes from NUVRA_BENCH_XSERVER_PID; without it its CPU time is not read.
#include "app/NuvraApp.h"
#include "scene/NuvraView.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <utility>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double UsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// A round trip: the server has handled everything sent before it.
void SyncWithServer() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void Settle() {
    bench::Settle();
    SyncWithServer();
}

// Until condition holds, the event loop running as the program's does.
// Looked at every few milliseconds, so that waiting costs next to nothing.
template <class Condition>
void RunUntil(Condition condition, int timeoutMs = 60000) {
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition() || t.elapsed() > timeoutMs) loop.quit();
    });
    check.start(5);
    if (!condition()) loop.exec();
}

double ProcessCpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// User and system time of the X server so far, from /proc.
double ServerCpuUs() {
    const QByteArray pid = qgetenv("NUVRA_BENCH_XSERVER_PID");
    if (pid.isEmpty()) return 0;
    QFile stat("/proc/" + QString::fromLatin1(pid) + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13) return 0;
    const double ticks = f[11].toDouble() + f[12].toDouble();  // utime, stime
    return ticks * 1e6 / double(sysconf(_SC_CLK_TCK));
}

int IntArg(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

void Print(const char* name, double value) { std::printf("%s %.1f\n", name, value); }

// The program as its main starts it, once its window has been painted and
// its idle work done.
struct Program {
    CNuvraApp app;

    bool Start() {
        app.ParseCommandLine({});
        if (!app.InitInstance()) return false;
        CNuvraView* view = app.GetView();
        if (!view) return false;
        RunUntil([view] { return !view->m_bLayoutPending; });
        QElapsedTimer idle;
        idle.start();
        RunUntil([&] { return idle.elapsed() > 300; });
        Settle();
        return true;
    }
    CNuvraView& View() { return *app.GetView(); }
};

int RunPaints(int repetitions) {
    Program program;
    if (!program.Start()) return 1;
    CNuvraView& view = program.View();
    QWidget* widget = view.GetWidget();
    Print("client_width", widget->width());
    Print("client_height", widget->height());

    for (int i = 0; i < repetitions; ++i) {
        // What Qt asks for when the window's pixels are gone (shown,
        // resized): the whole client area.
        auto t0 = Clock::now();
        widget->repaint();
        SyncWithServer();
        Print("whole_window_us", UsSince(t0));
        Settle();

        // A turn, its ticks driven: the first frame comes from the turn's
        // own invalidation, then one paint per tick.
        view.OnTurnCrank();
        view.KillTimer(1);
        t0 = Clock::now();
        view.UpdateWindow();
        SyncWithServer();
        Print("first_frame_us", UsSince(t0));
        for (int step = 1; step <= 50; ++step) {
            t0 = Clock::now();
            view.OnTimer(1);
            view.UpdateWindow();
            SyncWithServer();
            Print("tick_us", UsSince(t0));
        }
        view.OnTimer(1);  // the tick that ends the turn
        Settle();
    }
    return 0;
}

// The boxes of the paints of a turn, and the CPU time the paints took.
class PaintBoxes : public QObject {
public:
    explicit PaintBoxes(QWidget* watched) : m_watched(watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object != m_watched || event->type() != QEvent::Paint || m_inPaint) return false;
        const QRect r = static_cast<QPaintEvent*>(event)->region().boundingRect();
        m_boxes.push_back(r);
        // The paint itself, handed on from here to be timed.
        m_inPaint = true;
        const double t0 = ThreadCpuUs();
        QCoreApplication::sendEvent(object, event);
        paintCpuUs += ThreadCpuUs() - t0;
        m_inPaint = false;
        return true;
    }
    std::vector<QRect> Take() { return std::exchange(m_boxes, {}); }
    double paintCpuUs = 0;

private:
    static double ThreadCpuUs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
    }
    QWidget* m_watched;
    std::vector<QRect> m_boxes;
    bool m_inPaint = false;
};

// What a turn's paints cost at the least: a widget that fills each box
// with one colour.
class PlainWidget : public QWidget {
public:
    PlainWidget() {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    QColor colour = Qt::white;

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.fillRect(e->rect(), colour);
    }
};

// The plain widget's turn: the boxes of the program's turn, the first with
// the start as the turn's own invalidation, the others one a tick.
void PlainTurn(PlainWidget& widget, const std::vector<QRect>& boxes, int period) {
    std::size_t next = 0;
    widget.colour = widget.colour == Qt::white ? Qt::lightGray : Qt::white;
    widget.update(boxes[next++]);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    bool done = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (next < boxes.size()) {
            widget.update(boxes[next++]);
        } else {
            timer.stop();
            done = true;
        }
    });
    timer.start(period);
    RunUntil([&] { return done; });
}

// Whole turns as the toolbar button starts them, on the real timer, from
// the command to the idle machine; each followed by a turn of the plain
// widget over the same boxes on the same timer, in the same process, so
// that both meet the same load. The program's window is uncovered while it
// turns, the plain widget's while that does. The X server's CPU time is
// summed over the turns: its clock ticks are coarse.
int RunTurns(int turns) {
    Program program;
    if (!program.Start()) return 1;
    CNuvraView& view = program.View();
    const int period = view.m_nTimerParameter > 0 ? view.m_nTimerParameter : 10;
    PaintBoxes boxes(view.GetWidget());
    PlainWidget plain;
    if (QScreen* screen = QGuiApplication::primaryScreen()) plain.setGeometry(screen->availableGeometry());
    double serverProgram = 0, serverPlain = 0;
    std::vector<QRect> turnBoxes;
    for (int i = 0; i < turns; ++i) {
        plain.hide();
        Settle();
        boxes.Take();
        boxes.paintCpuUs = 0;
        double cpu0 = ProcessCpuUs(), server0 = ServerCpuUs();
        view.OnTurnCrank();
        RunUntil([&view] { return view.IsIdle(); });
        SyncWithServer();
        Print("turn_cpu_us", ProcessCpuUs() - cpu0);
        serverProgram += ServerCpuUs() - server0;
        Print("turn_paint_cpu_us", std::exchange(boxes.paintCpuUs, 0.0));
        if (turnBoxes.empty()) turnBoxes = boxes.Take();
        if (turnBoxes.empty()) return 1;

        plain.showMaximized();
        RunUntil([&] { return plain.isVisible(); });
        Settle();
        cpu0 = ProcessCpuUs();
        server0 = ServerCpuUs();
        PlainTurn(plain, turnBoxes, period);
        SyncWithServer();
        Print("plain_cpu_us", ProcessCpuUs() - cpu0);
        serverPlain += ServerCpuUs() - server0;
    }
    if (!qgetenv("NUVRA_BENCH_XSERVER_PID").isEmpty()) {
        Print("turn_server_cpu_us", serverProgram / turns);
        Print("plain_server_cpu_us", serverPlain / turns);
    }
    return 0;
}

// The end of each frame the window sends to the server: Qt paints and
// flushes a window's frame in one update request.
class FrameEnds : public QObject {
public:
    FrameEnds(QWidget* window, QWidget* view) : m_window(window), m_view(view) {
        window->installEventFilter(this);
        view->installEventFilter(this);
    }
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == m_view && event->type() == QEvent::Paint) m_painted = true;
        if (object != m_window || event->type() != QEvent::UpdateRequest || m_inUpdate) return false;
        m_inUpdate = true;
        m_painted = false;
        QCoreApplication::sendEvent(object, event);
        m_inUpdate = false;
        if (m_painted) {
            // The first frame is timed until the server has it.
            if (ends.empty()) SyncWithServer();
            ends.push_back(Clock::now());
        }
        return true;
    }
    std::vector<Clock::time_point> ends;

private:
    QWidget* m_window;
    QWidget* m_view;
    bool m_inUpdate = false;
    bool m_painted = false;
};

long OwnMemoryKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:")) return std::atol(line.mid(8).trimmed().constData());
    return 0;
}

// Turns as a pupil starts them, with a key, at 120 images per second, the
// scene fitted to the whole window or not.
int RunKeyTurns(int turns, bool fit) {
    Program program;
    if (!program.Start()) return 1;
    CNuvraView& view = program.View();
    QWidget* widget = view.GetWidget();
    view.m_nImagesPerSecond = 120;
    view.m_nTimerParameter = 1000 / 120;
    if (fit) {
        view.SetFitToWindow(true);
        view.UpdateWindow();
        Settle();
    }
    FrameEnds frames(widget->window(), widget);
    for (int i = 0; i < turns; ++i) {
        Settle();
        frames.ends.clear();
        const double cpu0 = ProcessCpuUs();
        const auto t0 = Clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
        RunUntil([&view] { return view.IsIdle(); });
        SyncWithServer();
        Print("turn_cpu_us", ProcessCpuUs() - cpu0);
        if (frames.ends.empty()) return 1;
        Print("key_frame_us", std::chrono::duration<double, std::micro>(frames.ends.front() - t0).count());
        double gap = 0;
        for (std::size_t k = 1; k < frames.ends.size(); ++k)
            gap = std::max(
                gap, std::chrono::duration<double, std::micro>(frames.ends[k] - frames.ends[k - 1]).count());
        Print("longest_gap_us", gap);
        Print("frames", double(frames.ends.size()));
    }
    Print("own_kb", double(OwnMemoryKb()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const int repetitions = IntArg(argc, argv, "--repetitions", 10);
    const int turns = IntArg(argc, argv, "--turns", 5);
    int qargc = 1;
    QApplication qapp(qargc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "nuvra_xbench runs on an X server (QT_QPA_PLATFORM=xcb)\n");
        return 2;
    }
    if (mode == "paints") return RunPaints(repetitions);
    if (mode == "turn") return RunTurns(turns);
    if (mode == "key-turn") {
        bool fit = false;
        for (int i = 2; i < argc; ++i) fit = fit || std::strcmp(argv[i], "--fit") == 0;
        return RunKeyTurns(turns, fit);
    }
    std::fprintf(stderr,
                 "usage: %s paints [--repetitions N] | turn [--turns N] | key-turn [--fit] [--turns N]\n",
                 argv[0]);
    return 2;
}
