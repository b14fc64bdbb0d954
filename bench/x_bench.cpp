// Paints and turns of the program on a real X server, the server's own work
// counted: every timed paint ends with a round trip to the server, which
// answers only once it has put the pixels on its screen.
//
//   nuvra_xbench paints [--repetitions N]   whole-window paints, the first
//                                           frame of a turn and its tick
//                                           paints, in microseconds
//   nuvra_xbench turn [--turns N]           whole turns on the real timer:
//                                           CPU time of the process and of
//                                           the X server, and the boxes the
//                                           turn painted
//   nuvra_xbench plain BOXES [--turns N]    the same for a plain widget that
//                                           fills those boxes on the same
//                                           timer
//
// Prints "name value" lines, a name once per sample. The X server's process
// id comes from NUVRA_BENCH_XSERVER_PID; without it its CPU time is not read.
#include "app/NuvraApp.h"
#include "scene/NuvraView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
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
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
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

// The boxes of each paint of a turn, as "l,t,r,b;..." in client pixels.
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

std::string Encode(const std::vector<QRect>& boxes) {
    std::string s;
    for (const QRect& r : boxes)
        s += std::to_string(r.left()) + "," + std::to_string(r.top()) + "," + std::to_string(r.right() + 1) + "," +
             std::to_string(r.bottom() + 1) + ";";
    return s;
}

std::vector<QRect> Decode(const char* text) {
    std::vector<QRect> boxes;
    for (const QByteArray& part : QByteArray(text).split(';')) {
        const QList<QByteArray> v = part.split(',');
        if (v.size() == 4)
            boxes.push_back(QRect(QPoint(v[0].toInt(), v[1].toInt()), QPoint(v[2].toInt() - 1, v[3].toInt() - 1)));
    }
    return boxes;
}

// The server's CPU time is read over all the turns: its clock ticks are
// coarse.
void PrintServerCpu(double server0) {
    if (!qgetenv("NUVRA_BENCH_XSERVER_PID").isEmpty()) Print("turns_server_cpu_us", ServerCpuUs() - server0);
}

// Whole turns as the toolbar button starts them, on the real timer, from
// the command to the idle machine.
int RunTurns(int turns) {
    Program program;
    if (!program.Start()) return 1;
    CNuvraView& view = program.View();
    PaintBoxes boxes(view.GetWidget());
    Print("period_ms", view.m_nTimerParameter > 0 ? view.m_nTimerParameter : 10);
    const double server0 = ServerCpuUs();
    for (int i = 0; i < turns; ++i) {
        Settle();
        boxes.Take();
        boxes.paintCpuUs = 0;
        const double cpu0 = ProcessCpuUs();
        view.OnTurnCrank();
        RunUntil([&view] { return view.IsIdle(); });
        SyncWithServer();
        Print("turn_cpu_us", ProcessCpuUs() - cpu0);
        Print("turn_paint_cpu_us", std::exchange(boxes.paintCpuUs, 0.0));
        const std::vector<QRect> painted = boxes.Take();
        if (i == 0) std::printf("boxes %s\n", Encode(painted).c_str());
    }
    PrintServerCpu(server0);
    return 0;
}

// What a turn's paints cost at the least: a widget that fills each box
// with one colour, on a timer of the same period.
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

int RunPlain(const std::vector<QRect>& boxes, int period, int turns) {
    if (boxes.empty()) return 1;
    PlainWidget widget;
    if (QScreen* screen = QGuiApplication::primaryScreen()) widget.setGeometry(screen->availableGeometry());
    widget.showMaximized();
    RunUntil([&] { return widget.isVisible(); });
    QElapsedTimer shown;
    shown.start();
    RunUntil([&] { return shown.elapsed() > 300; });
    const double server0 = ServerCpuUs();
    for (int i = 0; i < turns; ++i) {
        Settle();
        const double cpu0 = ProcessCpuUs();
        // The first box comes with the start, as the turn's own invalidation.
        std::size_t next = 0;
        widget.colour = i % 2 ? Qt::white : Qt::lightGray;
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
        SyncWithServer();
        Print("turn_cpu_us", ProcessCpuUs() - cpu0);
    }
    PrintServerCpu(server0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const int repetitions = IntArg(argc, argv, "--repetitions", 10);
    const int turns = IntArg(argc, argv, "--turns", 5);
    const int period = IntArg(argc, argv, "--period", 20);
    int qargc = 1;
    QApplication qapp(qargc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "nuvra_xbench runs on an X server (QT_QPA_PLATFORM=xcb)\n");
        return 2;
    }
    if (mode == "paints") return RunPaints(repetitions);
    if (mode == "turn") return RunTurns(turns);
    if (mode == "plain" && argc > 2) return RunPlain(Decode(argv[2]), period, turns);
    std::fprintf(stderr, "usage: %s paints | turn | plain BOXES [--turns N] [--period MS]\n", argv[0]);
    return 2;
}
