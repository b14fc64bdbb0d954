// SPDX-License-Identifier: GPL-3.0-or-later
// Runs every benchmark several times and prints one table: the median and
// the spread (lowest to highest run) of each measure, its goal, and whether
// the median meets it.
//
//   nuvra_bench_report [--repetitions N] [--starts N] [--turns N] [--no-x]
//
// The benchmarks are the executables beside this one. Each child runs
// headless with a fresh, empty home, so no run reads or writes the user's
// own settings.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

namespace {

struct Stats {
    double median = 0, low = 0, high = 0;
};

Stats Summarise(std::vector<double> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.low = v.front();
    s.high = v.back();
    return s;
}

struct Row {
    QString name;
    QString median;
    QString spread;
    QString goal;
    QString met;  // "yes", "NO" or "" without a goal
};

QString Ms(double us) { return QString::number(us / 1000.0, 'f', 3) + " ms"; }
QString Mb(double kb) { return QString::number(kb / 1024.0, 'f', 1) + " MB"; }

class Runner {
public:
    Runner() {
        m_dir = QCoreApplication::applicationDirPath();
        QDir(m_home.path()).mkpath(".config");
        QDir(m_home.path()).mkpath("run");
        QFile::setPermissions(m_home.filePath("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // A classroom screen wider than 1000 pixels, the same for every child.
        const QString screen = bench::WriteScreenConfig(m_home, QSize(1280, 1024), 1);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + screen);
        m_env.insert("HOME", m_home.path());
        m_env.insert("XDG_CONFIG_HOME", m_home.filePath(".config"));
        m_env.insert("XDG_RUNTIME_DIR", m_home.filePath("run"));
        // No session bus: the children never meet the user's own window.
        m_env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_home.filePath("run/no-bus"));
    }

    // Runs a child to its end; its standard output, or nothing when it
    // failed. elapsedUs gets the wall-clock time from start to end.
    std::optional<QByteArray> Run(const QString& exe, const QStringList& args, double* elapsedUs = nullptr,
                                  int timeoutMs = 600000) {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.setWorkingDirectory(m_dir);
        p.setProcessChannelMode(QProcess::SeparateChannels);
        QProcessEnvironment env = m_env;
        const auto t0 = std::chrono::steady_clock::now();
        env.insert("NUVRA_PROBE_T0_NS",
                   QString::number(
                       std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count()));
        p.setProcessEnvironment(env);
        p.start(QDir(m_dir).filePath(exe), args);
        if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "%s %s failed: %s\n%s\n", qPrintable(exe), qPrintable(args.join(' ')),
                         qPrintable(p.errorString()), p.readAllStandardError().constData());
            return std::nullopt;
        }
        if (elapsedUs)
            *elapsedUs =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        return p.readAllStandardOutput();
    }

    // Set for every child from now on.
    void SetEnv(const QString& name, const QString& value) { m_env.insert(name, value); }

    // "name value" lines, every value of a name kept in order.
    static QMap<QString, std::vector<double>> Samples(const QByteArray& out) {
        QMap<QString, std::vector<double>> samples;
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            bool ok = false;
            const double v = parts.size() == 2 ? parts[1].toDouble(&ok) : 0;
            if (ok) samples[QString::fromLatin1(parts[0])].push_back(v);
        }
        return samples;
    }

    // "name value" lines of a probe.
    static QMap<QString, double> Values(const QByteArray& out) {
        QMap<QString, double> values;
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() == 2) values[QString::fromLatin1(parts[0])] = parts[1].toDouble();
        }
        return values;
    }

    QString Home() const { return m_home.path(); }

private:
    QString m_dir;
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
};

struct Goal {
    const char* prefix;  // benchmark name prefix
    const char* label;
    double limitUs;  // 0: no goal
    const char* goalText;
};

constexpr Goal kGoals[] = {
    {"TickPaints/turn_00_14", "tick paint, turn 1-14 (card slides right)", 500, "<= 0.5 ms"},
    {"TickPaints/turn_15_26", "tick paint, turn 15-26 (card slides down, sound)", 500, "<= 0.5 ms"},
    {"TickPaints/turn_27_34", "tick paint, turn 27-34 (into the slot, crank)", 500, "<= 0.5 ms"},
    {"TickPaints/turn_35_42", "tick paint, turn 35-42 (crank)", 500, "<= 0.5 ms"},
    {"TickPaints/turn_43_50", "tick paint, turn 43-50 (output card)", 500, "<= 0.5 ms"},
    {"TickPaints/panel_sliding/", "tick paint, panel sliding out (1-20)", 500, "<= 0.5 ms"},
    {"TickPaints/panel_sliding_back", "tick paint, panel sliding in (99-119)", 500, "<= 0.5 ms"},
    {"TickPaints/panel_open", "tick paint, panel open with formula (21-98)", 500, "<= 0.5 ms"},
    {"BM_WholeScenePaint", "whole-scene paint (1000 x 1500)", 3000, "<= 3 ms"},
    {"BM_StepWarm", "Step with FitCardTexts, warm", 2000, "<= 2 ms"},
    {"BM_TypingPaint", "paint while typing (edit text fitted)", 0, "(frame budget 8.3 ms)"},
    {"MemoryFloor/whole_surface", "  floor: 1 fill + 1 copy, whole surface", 0, "(no drawing)"},
    {"MemoryFloor/crank_box", "  floor: 1 fill + 1 copy, crank box", 0, "(no drawing)"},
    {"MemoryFloor/output_card_box", "  floor: 1 fill + 1 copy, output-card tick box", 0, "(no drawing)"},
    {"SceneTickPanelNeverShown", "tick paint, turn 1-50, in the window, pairs panel never shown", 500,
     "<= 0.5 ms"},
    {"SceneTickPanelShownHidden/manual_time/shown_us", "  pairs panel shown, 10,000 pairs (turns alternate)",
     500, "<= 0.5 ms"},
    {"SceneTickPanelShownHidden/manual_time/hidden_us", "  pairs panel hidden (turns alternate)", 500,
     "<= 0.5 ms"},
    {"PanelAfterTurn", "  pairs panel's own work after a turn (not in a paint)", 0, "(10,000 pairs)"},
    {"Fitted/1920x1080/turn_tick", "fitted 1920 x 1080: tick paint, turn 1-50", 2075,
     "<= 2.1 ms (25 % of 8.3)"},
    {"Fitted/1920x1080/whole_scene", "fitted 1920 x 1080: whole-scene paint", 0, "(frame budget 8.3 ms)"},
    {"Fitted/3840x2160_dpr2/turn_tick", "fitted 3840 x 2160, DPR 2: tick paint, turn 1-50", 2075,
     "<= 2.1 ms (25 % of 8.3)"},
    {"Fitted/3840x2160_dpr2/whole_scene", "fitted 3840 x 2160, DPR 2: whole-scene paint", 0,
     "(frame budget 8.3 ms)"},
};

// The fitted screens: each its own process, as its pixel ratio is fixed
// when the application starts.
const QStringList kFittedScreens[] = {{"--screen", "1920x1080", "--dpr", "1"},
                                      {"--screen", "3840x2160", "--dpr", "2"}};

void Print(const std::vector<Row>& rows) {
    int w[4] = {7, 6, 6, 4};
    for (const Row& r : rows) {
        w[0] = std::max(w[0], int(r.name.size()));
        w[1] = std::max(w[1], int(r.median.size()));
        w[2] = std::max(w[2], int(r.spread.size()));
        w[3] = std::max(w[3], int(r.goal.size()));
    }
    QTextStream out(stdout);
    auto line = [&](const QString& a, const QString& b, const QString& c, const QString& d,
                    const QString& e) {
        out << "| " << a.leftJustified(w[0]) << " | " << b.rightJustified(w[1]) << " | "
            << c.rightJustified(w[2]) << " | " << d.leftJustified(w[3]) << " | " << e << "\n";
    };
    line("measure", "median", "spread", "goal", "met");
    out << "|" << QString(w[0] + 2, '-') << "|" << QString(w[1] + 2, '-') << "|" << QString(w[2] + 2, '-')
        << "|" << QString(w[3] + 2, '-') << "|-----\n";
    for (const Row& r : rows) line(r.name, r.median, r.spread, r.goal, r.met);
}

// The ratios x[i] / y[i] of runs made in the same round, their median
// against the goal.
Row RoundByRound(const QString& label, const std::vector<double>& x, const std::vector<double>& y,
                 double goal) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i)
        if (y[i] > 0) ratios.push_back(x[i] / y[i]);
    const Stats r = Summarise(ratios);
    const QString spread = QString::number(r.low, 'f', 2) + " - " + QString::number(r.high, 'f', 2);
    if (goal <= 0) return Row{label, QString::number(r.median, 'f', 2), spread, "", ""};
    return Row{label, QString::number(r.median, 'f', 2), spread, "<= " + QString::number(goal, 'f', 2),
               r.median <= goal ? "yes" : "NO"};
}

Row SpreadRow(const QString& label, const std::vector<double>& v, QString (*unit)(double),
              const QString& goal = {}, double limit = 0) {
    const Stats s = Summarise(v);
    return Row{label, unit(s.median), unit(s.low) + " - " + unit(s.high), goal,
               limit > 0 ? (s.median <= limit ? "yes" : "NO") : QString()};
}

int IntArg(const QStringList& args, const QString& name, int fallback) {
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? std::max(1, args[i + 1].toInt()) : fallback;
}

// A virtual X server of the given size, for the paints as users see them;
// stopped when it goes.
class XServer {
public:
    bool Start(const QString& size) {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty()) return false;
        // -displayfd 1: the server picks a free display and prints its number.
        m_server.start(xvfb,
                       {"-displayfd", "1", "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset"});
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains('\n') && m_server.state() != QProcess::NotRunning && t.elapsed() < 10000) {
            m_server.waitForReadyRead(50);
            out += m_server.readAllStandardOutput();
        }
        if (!out.contains('\n')) return false;
        display = ":" + QString::fromLatin1(out.trimmed());
        return true;
    }
    qint64 Pid() const { return m_server.processId(); }
    ~XServer() {
        if (m_server.state() == QProcess::NotRunning) return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) m_server.kill();
        m_server.waitForFinished();
    }
    QString display;

private:
    QProcess m_server;
};

// Turns started by a key at 120 images per second, the scene fitted to the
// whole window or not, in processes of their own taken in turn (unfitted,
// fitted), so that a change of machine load touches both: CPU of the whole
// turn, compared round by round, key press to the first frame shown, the
// longest gap between frames, own memory.
bool FittedTurnRows(Runner& x, const QString& at, int repetitions, std::vector<Row>* rows) {
    constexpr double kPeriodUs = 1e6 / 120;
    const int rounds = std::max(8, repetitions);
    QMap<QString, std::vector<double>> off, on;
    std::vector<double> offCpu, onCpu;  // each round's median
    // A round's samples added to all of them; the median CPU of its turns.
    const auto add = [](QMap<QString, std::vector<double>>& all, const QByteArray& out) {
        const auto v = Runner::Samples(out);
        for (auto it = v.begin(); it != v.end(); ++it)
            all[it.key()].insert(all[it.key()].end(), it->begin(), it->end());
        return Summarise(v.value("turn_cpu_us")).median;
    };
    for (int i = 0; i < rounds; ++i) {
        const auto plain = x.Run("nuvra_xbench", {"key-turn", "--turns", "3"});
        const auto fitted = x.Run("nuvra_xbench", {"key-turn", "--fit", "--turns", "3"});
        if (!plain || !fitted) return false;
        offCpu.push_back(add(off, *plain));
        onCpu.push_back(add(on, *fitted));
    }
    rows->push_back(
        SpreadRow(at + "CPU of a key-started turn at 120/s, unfitted", off.value("turn_cpu_us"), Ms));
    rows->push_back(SpreadRow(at + "  fitted to the window", on.value("turn_cpu_us"), Ms));
    rows->push_back(RoundByRound(at + "  CPU ratio, fitted / unfitted, round by round", onCpu, offCpu, 1.5));
    rows->push_back(
        SpreadRow(at + "  key press to first frame shown, unfitted", off.value("key_frame_us"), Ms));
    rows->push_back(SpreadRow(at + "  key press to first frame shown, fitted", on.value("key_frame_us"), Ms,
                              "<= 1 period = " + Ms(kPeriodUs), kPeriodUs));
    rows->push_back(SpreadRow(at + "  longest gap between frames of a turn, fitted",
                              on.value("longest_gap_us"), Ms, "<= 1.5 periods = " + Ms(1.5 * kPeriodUs),
                              1.5 * kPeriodUs));
    const double ownOff = Summarise(off.value("own_kb")).median;
    rows->push_back(SpreadRow(at + "  own memory after the turns, unfitted", off.value("own_kb"), Mb));
    rows->push_back(SpreadRow(at + "  own memory after the turns, fitted", on.value("own_kb"), Mb,
                              "<= unfitted + 16 MB = " + Mb(ownOff + 16 * 1024), ownOff + 16 * 1024));
    return true;
}

// Start-up to the first frame on the X server, seen from outside through
// its DAMAGE extension (nuvra_xstart): the program on a first run and with
// a stored set, the empty window of the same size and the reference window,
// each round in an order of its own; ratios are taken round by round, so
// that a change of machine load touches both sides of each.
bool XStartRows(Runner& x, const QString& display, const QString& at, int starts, std::vector<Row>* rows) {
    Runner stored;
    stored.SetEnv("DISPLAY", display);
    stored.SetEnv("QT_QPA_PLATFORM", "xcb");
    if (!stored.Run("nuvra_probe", {"nuvra", "--save"})) return false;
    struct Kind {
        Runner* runner;
        QStringList args;
        QMap<QString, std::vector<double>> samples;
    };
    Kind kinds[] = {{&x, {"nuvra_probe", "nuvra"}, {}},
                    {&stored, {"nuvra_probe", "nuvra"}, {}},
                    {&x, {"nuvra_probe_empty", "empty"}, {}},
                    {&x, {"nuvra_probe", "frame"}, {}}};
    enum { kFirst, kStored, kEmpty, kReference };
    std::vector<std::size_t> order{0, 1, 2, 3};
    std::mt19937 shuffle(27);
    const int rounds = std::max(12, starts);
    for (int i = 0; i < rounds; ++i) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (std::size_t k : order) {
            Kind& kind = kinds[k];
            QStringList args = kind.args;
            args[0] = QDir(QCoreApplication::applicationDirPath()).filePath(args[0]);
            const auto out = kind.runner->Run("nuvra_xstart", args);
            if (!out) return false;
            const auto v = Runner::Samples(*out);
            if (v.value("frame_us").empty()) return false;
            for (auto it = v.begin(); it != v.end(); ++it) kind.samples[it.key()].push_back(it->front());
        }
    }
    const char* names[] = {"program, first run", "program, stored set", "empty window, same size",
                           "reference window (same menus and toolbar, no scene)"};
    for (int k = 0; k < 4; ++k)
        rows->push_back(SpreadRow(at + (k ? "  " : "") + "start-up to first frame shown, " + names[k],
                                  kinds[k].samples.value("frame_us"), Ms));
    const auto frames = [&kinds](int k) { return kinds[k].samples.value("frame_us"); };
    rows->push_back(RoundByRound(at + "  ratio, program (first run) / empty window, round by round",
                                 frames(kFirst), frames(kEmpty), 1.3));
    rows->push_back(RoundByRound(at + "  ratio, program (stored set) / empty window, round by round",
                                 frames(kStored), frames(kEmpty), 1.3));
    rows->push_back(RoundByRound(at + "  ratio, program (first run) / reference window, round by round",
                                 frames(kFirst), frames(kReference), 1.15));
    rows->push_back(RoundByRound(at + "  ratio, program (stored set) / reference window, round by round",
                                 frames(kStored), frames(kReference), 1.15));
    // Where the time goes: the window mapped, the first paint handled in
    // the process, its pixels on the server.
    for (int k : {kFirst, kEmpty, kReference}) {
        const auto& v = kinds[k].samples;
        std::vector<double> paint;
        for (double ms : v.value("paint_ms")) paint.push_back(ms * 1000);
        rows->push_back({at + "  " + names[k] + ": mapped / first paint done / frame shown",
                         Ms(Summarise(v.value("map_us")).median) + " / " + Ms(Summarise(paint).median) +
                             " / " + Ms(Summarise(v.value("frame_us")).median),
                         "", "", ""});
    }
    return true;
}

// The program on an X server at two screen sizes: its paints, each until
// the server has shown it, and the CPU time of whole turns on the real
// timer against a plain widget filling the same boxes on the same timer.
bool XRows(std::vector<Row>* rows, int repetitions, int starts) {
    constexpr double kFrameUs = 1e6 / 120;  // the frame budget at 120 images per second
    bool ok = true;
    for (const QString size : {"1920x1080", "3840x2160"}) {
        XServer server;
        if (!server.Start(size)) {
            std::fprintf(stderr, "no X server (Xvfb) at %s\n", qPrintable(size));
            return false;
        }
        std::fprintf(stderr, "on X at %s...\n", qPrintable(size));
        Runner x;
        x.SetEnv("DISPLAY", server.display);
        x.SetEnv("QT_QPA_PLATFORM", "xcb");
        x.SetEnv("NUVRA_BENCH_XSERVER_PID", QString::number(server.Pid()));
        const QString at = "X " + size + ": ";
        if (auto out = x.Run("nuvra_xbench", {"paints", "--repetitions", QString::number(repetitions)})) {
            const auto v = Runner::Samples(*out);
            const bool large = size.startsWith("3840");
            const double limit = kFrameUs / 2;
            rows->push_back(
                SpreadRow(at + "whole-scene change (first frame of a turn)", v.value("first_frame_us"), Ms,
                          large ? "<= 50 % of 8.3 ms = " + Ms(limit) : QString(), large ? limit : 0));
            rows->push_back(SpreadRow(at + "  whole client area (shown, resized, uncovered)",
                                      v.value("whole_window_us"), Ms));
            rows->push_back(SpreadRow(at + "  tick paints of a turn, 1-50", v.value("tick_us"), Ms,
                                      "<= 8.3 ms", kFrameUs));
        } else {
            ok = false;
        }
        ok = XStartRows(x, server.display, at, starts, rows) && ok;
        if (size.startsWith("3840")) ok = FittedTurnRows(x, at, repetitions, rows) && ok;
        const QString turns = QString::number(std::max(20, 2 * repetitions));
        const auto out = x.Run("nuvra_xbench", {"turn", "--turns", turns});
        if (!out) {
            ok = false;
            continue;
        }
        const auto v = Runner::Samples(*out);
        const std::vector<double> cpu = v.value("turn_cpu_us"), plainCpu = v.value("plain_cpu_us");
        if (cpu.empty() || plainCpu.empty()) {
            ok = false;
            continue;
        }
        rows->push_back(SpreadRow(at + "CPU time of a whole turn, program", cpu, Ms));
        rows->push_back(SpreadRow(at + "  of which in its paints", v.value("turn_paint_cpu_us"), Ms));
        rows->push_back(
            SpreadRow(at + "  CPU time of a turn, plain widget filling the same boxes", plainCpu, Ms));
        // Turn by turn: each program turn with the plain widget's right after
        // it, so that a change of machine load touches both.
        std::vector<double> pairs;
        for (std::size_t i = 0; i < std::min(cpu.size(), plainCpu.size()); ++i)
            if (plainCpu[i] > 0) pairs.push_back(cpu[i] / plainCpu[i]);
        const Stats r = Summarise(pairs);
        rows->push_back({at + "  CPU ratio, program / plain widget, turn by turn",
                         QString::number(r.median, 'f', 2),
                         QString::number(r.low, 'f', 2) + " - " + QString::number(r.high, 'f', 2), "<= 1.50",
                         r.median <= 1.5 ? "yes" : "NO"});
        for (const char* key : {"turn_server_cpu_us", "plain_server_cpu_us"})
            if (!v.value(key).empty())
                rows->push_back(
                    {at + (QString(key).startsWith("turn") ? "  X server's CPU per turn, program"
                                                           : "  X server's CPU per turn, plain widget"),
                     Ms(v.value(key).front()), "", "", ""});
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int repetitions = IntArg(args, "--repetitions", 10);
    const int starts = IntArg(args, "--starts", 20);
    const int turns = IntArg(args, "--turns", 1000);
    Runner runner;
    std::vector<Row> rows;
    bool failed = false;

    // Paints and steps: each benchmark repeated, every repetition kept.
    std::fprintf(stderr, "paints and steps (%d repetitions)...\n", repetitions);
    QMap<QString, std::vector<double>> runs;
    std::vector<std::pair<QString, QStringList>> benches = {{"nuvra_bench", {}}, {"nuvra_panel_bench", {}}};
    for (const QStringList& screen : kFittedScreens) benches.push_back({"nuvra_fitted_bench", screen});
    for (const auto& [exe, extra] : benches) {
        if (auto out =
                runner.Run(exe, extra + QStringList{QString("--benchmark_repetitions=%1").arg(repetitions),
                                                    "--benchmark_min_time=0.2", "--benchmark_format=json"})) {
            const QJsonArray benchmarks = QJsonDocument::fromJson(*out).object()["benchmarks"].toArray();
            for (const QJsonValue& b : benchmarks) {
                const QJsonObject o = b.toObject();
                if (o["run_type"].toString() != "iteration") continue;
                double t = o["real_time"].toDouble();
                const QString unit = o["time_unit"].toString();
                if (unit == "ns") t /= 1000.0;
                if (unit == "ms") t *= 1000.0;
                runs[o["run_name"].toString()].push_back(t);
                // Measures kept as counters, in microseconds.
                for (const char* counter : {"shown_us", "hidden_us"})
                    if (o.contains(counter))
                        runs[o["run_name"].toString() + "/" + counter].push_back(o[counter].toDouble());
            }
        } else {
            failed = true;
        }
    }
    for (const Goal& g : kGoals) {
        for (auto it = runs.begin(); it != runs.end(); ++it) {
            if (!it.key().startsWith(g.prefix)) continue;
            const Stats s = Summarise(it.value());
            rows.push_back({g.label, Ms(s.median), Ms(s.low) + " - " + Ms(s.high), g.goalText,
                            g.limitUs > 0 ? (s.median <= g.limitUs ? "yes" : "NO") : ""});
        }
    }
    // The pairs panel adds nothing to the scene's tick paints: shown against
    // hidden over the same stretch of time, and hidden against never shown.
    auto runsOf = [&runs](const QString& prefix) {
        for (auto it = runs.begin(); it != runs.end(); ++it)
            if (it.key().startsWith(prefix)) return it.value();
        return std::vector<double>{};
    };
    const std::vector<double> shown = runsOf("SceneTickPanelShownHidden/manual_time/shown_us"),
                              hidden = runsOf("SceneTickPanelShownHidden/manual_time/hidden_us"),
                              never = runsOf("SceneTickPanelNeverShown");
    auto panelRatio = [&rows](const QString& label, const std::vector<double>& a,
                              const std::vector<double>& b) {
        if (a.empty() || b.empty()) return;
        const Stats x = Summarise(a), y = Summarise(b);
        const double ratio = x.median / y.median;
        rows.push_back(
            {label, QString::number(ratio, 'f', 2),
             QString::number(x.low / y.high, 'f', 2) + " - " + QString::number(x.high / y.low, 'f', 2),
             "<= 1.05", ratio <= 1.05 ? "yes" : "NO"});
    };
    panelRatio("  ratio, tick paint with the panel shown / hidden", shown, hidden);
    panelRatio("  ratio, tick paint with the panel hidden / never shown", hidden, never);

    // The first Step of a fresh process.
    std::fprintf(stderr, "cold steps (%d processes)...\n", starts);
    std::vector<double> cold;
    for (int i = 0; i < starts; ++i)
        if (auto out = runner.Run("nuvra_bench", {"--cold-step"})) cold.push_back(out->trimmed().toDouble());
    if (!cold.empty()) {
        const Stats s = Summarise(cold);
        rows.push_back({"Step with FitCardTexts, cold (fresh process)", Ms(s.median),
                        Ms(s.low) + " - " + Ms(s.high), "", ""});
    }

    // Real turns at 120 images per second, fitted: every tick's frame painted.
    std::fprintf(stderr, "real fitted turns (%d of each)...\n", repetitions);
    for (const QStringList& screen : kFittedScreens) {
        int least = 51, all = 0, done = 0;
        for (int i = 0; i < repetitions; ++i)
            if (auto out = runner.Run("nuvra_fitted_bench", screen + QStringList{"--real-turn"})) {
                const int frames = out->trimmed().toInt();
                least = std::min(least, frames);
                all += frames;
                ++done;
            }
        if (done == 0) continue;
        rows.push_back({"fitted " + screen[1] + (screen[3] == "1" ? "" : ", DPR " + screen[3]) +
                            ": frames painted of a real turn at 120/s",
                        QString::number(double(all) / done, 'f', 1), QString::number(least) + " at least",
                        "51 of 51", least == 51 ? "yes" : "NO"});
    }

    // Start-up to the first paint, the four kinds interleaved so that a
    // change of machine load touches them alike.
    std::fprintf(stderr, "start-ups (%d of each)...\n", starts);
    std::vector<double> tProgram, tEmpty, tEmptySame, tMenuBar, tStored, tFrame;
    // The second and every later run: the program reads a set it stored.
    Runner stored;
    if (!stored.Run("nuvra_probe", {"nuvra", "--save"}) ||
        !QFile::exists(stored.Home() + "/.config/nuvra/nuvra.ini")) {
        std::fprintf(stderr, "the program stored no set\n");
        failed = true;
    }
    std::vector<double> hwmProgram, hwmEmpty, anonEmpty, fileEmpty;
    // Stages of each start, in ms from the start of the process.
    QMap<QString, std::vector<double>> stagesProgram, stagesEmpty;
    auto keepStages = [](const QMap<QString, double>& v, QMap<QString, std::vector<double>>* stages) {
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.key().endsWith("_ms")) (*stages)[it.key()].push_back(it.value() * 1000.0);
    };
    // A start is slower right after a larger process has ended (its memory
    // is still being given back): each round starts the windows in an order
    // of its own, shuffled the same way from one report to the next, so
    // that none always follows the same other.
    const std::vector<std::function<void()>> startOnce = {
        [&] {
            double us = 0;
            if (auto out = runner.Run("nuvra_probe", {"nuvra"}, &us)) {
                tProgram.push_back(us);
                const auto v = Runner::Values(*out);
                hwmProgram.push_back(v.value("start_hwm"));
                keepStages(v, &stagesProgram);
            }
        },
        [&] {
            double us = 0;
            if (auto out = runner.Run("nuvra_probe_empty", {"empty"}, &us)) {
                tEmpty.push_back(us);
                const auto v = Runner::Values(*out);
                hwmEmpty.push_back(v.value("start_hwm"));
                anonEmpty.push_back(v.value("start_anon"));
                fileEmpty.push_back(v.value("start_file"));
                keepStages(v, &stagesEmpty);
            }
        },
        [&] {
            double us = 0;
            if (runner.Run("nuvra_probe", {"empty"}, &us)) tEmptySame.push_back(us);
        },
        [&] {
            double us = 0;
            if (runner.Run("nuvra_probe_empty", {"menubar"}, &us)) tMenuBar.push_back(us);
        },
        [&] {
            double us = 0;
            if (stored.Run("nuvra_probe", {"nuvra"}, &us)) tStored.push_back(us);
        },
        [&] {
            double us = 0;
            if (runner.Run("nuvra_probe", {"frame"}, &us)) tFrame.push_back(us);
        },
    };
    std::vector<std::size_t> order(startOnce.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::mt19937 shuffle(18);
    for (int i = 0; i < starts; ++i) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (std::size_t k : order) startOnce[k]();
    }
    if (!tProgram.empty() && !tEmpty.empty()) {
        const Stats p = Summarise(tProgram), e = Summarise(tEmpty), es = Summarise(tEmptySame);
        rows.push_back(
            {"start-up to first paint, program", Ms(p.median), Ms(p.low) + " - " + Ms(p.high), "", ""});
        rows.push_back(
            {"start-up to first paint, empty window", Ms(e.median), Ms(e.low) + " - " + Ms(e.high), "", ""});
        // A ratio of medians, its spread from the extremes of both.
        auto ratioRow = [&e](const QString& label, const Stats& x, const QString& goal, const QString& met) {
            return Row{
                label, QString::number(x.median / e.median, 'f', 2),
                QString::number(x.low / e.high, 'f', 2) + " - " + QString::number(x.high / e.low, 'f', 2),
                goal, met};
        };
        // No goal: any text costs the font configuration, which an empty
        // window never loads; the goal is against the reference window below.
        rows.push_back(ratioRow("start-up ratio, program / empty window", p, "", ""));
        if (!tEmptySame.empty())
            rows.push_back({"  (empty window in the program's executable)", Ms(es.median),
                            Ms(es.low) + " - " + Ms(es.high), "", ""});
        if (!tFrame.empty() && !tStored.empty()) {
            // The floor for this interface: the same main window, menu bar
            // and toolbar, started from the same executable, with no scene.
            const Stats f = Summarise(tFrame), st = Summarise(tStored);
            rows.push_back({"start-up to first paint, program with a stored set", Ms(st.median),
                            Ms(st.low) + " - " + Ms(st.high), "", ""});
            rows.push_back({"start-up to first paint, reference window (same menus and toolbar, no scene)",
                            Ms(f.median), Ms(f.low) + " - " + Ms(f.high), "", ""});
            // Round by round: the starts of a round met the same load. No
            // goal: this is the first paint inside the process, not the
            // frame a pupil sees, and it sits on 1.15 from run to run; the
            // goal is on the first frame shown on X (nuvra_xstart).
            rows.push_back(
                RoundByRound("start-up ratio, program (first run) / reference window, round by round",
                             tProgram, tFrame, 0));
            rows.push_back(
                RoundByRound("start-up ratio, program (stored set) / reference window, round by round",
                             tStored, tFrame, 0));
        }
        if (!tMenuBar.empty()) {
            // Showing any text costs the font configuration's loading.
            const Stats m = Summarise(tMenuBar);
            rows.push_back({"  (window with one menu, same Qt only)", Ms(m.median),
                            Ms(m.low) + " - " + Ms(m.high), "", ""});
            rows.push_back(ratioRow("  ratio, window with one menu / empty window", m, "", ""));
        }
        // Where the time goes: from the process start to main, to the
        // application object, to the end of InitInstance, to the paint.
        const struct {
            const char* key;
            const char* label;
        } stages[] = {{"main_ms", "in main"},
                      {"qapp_ms", "QApplication made"},
                      {"init_ms", "InitInstance done"},
                      {"paint_ms", "first paint done"}};
        for (const auto& st : stages) {
            for (const auto* which : {&stagesProgram, &stagesEmpty}) {
                if (!which->contains(st.key)) continue;
                const Stats x = Summarise(which->value(st.key));
                rows.push_back(
                    {QString("  %1, %2").arg(which == &stagesProgram ? "program" : "empty window", st.label),
                     Ms(x.median), Ms(x.low) + " - " + Ms(x.high), "", ""});
            }
        }
    } else {
        failed = true;
    }

    // Peak memory: after start-up, then over the turns.
    std::vector<double> hwmStart, hwm1, hwm100, hwmTurns, anonTurns, fileTurns;
    // After the idle work that follows the first paint, and after the
    // first turn: of the program on a first run and with a stored set, of
    // the empty window and of the reference window.
    QMap<QString, std::vector<double>> mem;
    const int memoryRuns = std::max(1, std::min(starts, 3));
    std::fprintf(stderr, "memory over %d turns (%d runs)...\n", turns, memoryRuns);
    auto keepMemory = [&mem](const QString& who, const QMap<QString, double>& v) {
        for (const char* key :
             {"idle_hwm", "idle_anon", "idle_file", "turns1_hwm", "turns1_anon", "turns1_file"})
            if (v.contains(key)) mem[who + "/" + key].push_back(v.value(key));
    };
    for (int i = 0; i < memoryRuns; ++i) {
        if (auto out = runner.Run("nuvra_probe_empty", {"empty", "--idle"}))
            keepMemory("empty", Runner::Values(*out));
        if (auto out = runner.Run("nuvra_probe", {"frame", "--idle"}))
            keepMemory("frame", Runner::Values(*out));
        if (auto out = stored.Run("nuvra_probe", {"nuvra", "--idle", "--turns", "1"}))
            keepMemory("stored", Runner::Values(*out));
        if (auto out = runner.Run("nuvra_probe", {"nuvra", "--idle", "--turns", QString::number(turns)})) {
            const auto v = Runner::Values(*out);
            keepMemory("program", v);
            hwmStart.push_back(v.value("start_hwm"));
            hwm1.push_back(v.value("turns1_hwm"));
            hwm100.push_back(v.value(turns >= 200 ? "turns100_hwm" : "turns1_hwm"));
            hwmTurns.push_back(v.value("turns_hwm"));
            anonTurns.push_back(v.value("turns_anon"));
            fileTurns.push_back(v.value("turns_file"));
        }
    }
    if (!hwmProgram.empty() && !hwmEmpty.empty()) {
        const Stats p = Summarise(hwmProgram), e = Summarise(hwmEmpty);
        // The peaks count clean pages mapped from files (libraries, the
        // pictures used in place); the goal is on the process's own memory.
        rows.push_back({"peak memory, empty window", Mb(e.median), Mb(e.low) + " - " + Mb(e.high), "", ""});
        rows.push_back(
            {"peak memory, program after start-up", Mb(p.median), Mb(p.low) + " - " + Mb(p.high), "", ""});
        if (!hwmTurns.empty()) {
            const Stats t = Summarise(hwmTurns);
            rows.push_back({QString("peak memory, program after %1 turns").arg(turns), Mb(t.median),
                            Mb(t.low) + " - " + Mb(t.high), "", ""});
            std::vector<double> first, growth, late;
            for (std::size_t i = 0; i < hwmTurns.size(); ++i) {
                first.push_back(hwm1[i] - hwmStart[i]);
                growth.push_back(hwmTurns[i] - hwmStart[i]);
                late.push_back(hwmTurns[i] - hwm100[i]);
            }
            const Stats f1 = Summarise(first), g = Summarise(growth), l = Summarise(late);
            rows.push_back({"  growth, start-up to end of turn 1", Mb(f1.median),
                            Mb(f1.low) + " - " + Mb(f1.high), "", ""});
            rows.push_back({QString("  growth, start-up to turn %1").arg(turns), Mb(g.median),
                            Mb(g.low) + " - " + Mb(g.high), "", ""});
            rows.push_back({QString("  growth, turn %1 to turn %2").arg(turns >= 200 ? 100 : 1).arg(turns),
                            Mb(l.median), Mb(l.low) + " - " + Mb(l.high), "flat: <= 0.5 MB",
                            l.median <= 512 ? "yes" : "NO"});
            // What the peak is made of: memory of the process's own, and
            // pages mapped from files (libraries, and the pictures drawn
            // in place from the executable), which the system can drop.
            const struct {
                const char* label;
                const std::vector<double>* values;
            } parts[] = {{"  resident own memory, empty window", &anonEmpty},
                         {"  resident own memory, program after the turns", &anonTurns},
                         {"  resident file pages, empty window", &fileEmpty},
                         {"  resident file pages, program after the turns", &fileTurns}};
            for (const auto& part : parts) {
                if (part.values->empty()) continue;
                const Stats x = Summarise(*part.values);
                rows.push_back({part.label, Mb(x.median), Mb(x.low) + " - " + Mb(x.high), "", ""});
            }
        }
    } else {
        failed = true;
    }
    if (!mem.value("empty/idle_anon").empty() && !mem.value("program/turns1_anon").empty()) {
        const double ownLimit = Summarise(mem.value("empty/idle_anon")).median + 6 * 1024;
        const struct {
            const char* key;
            const char* label;
            bool goal;
        } memoryRows[] = {
            {"empty/idle_hwm", "peak memory after the idle work, empty window", false},
            {"frame/idle_hwm", "peak memory after the idle work, reference window", false},
            {"program/idle_hwm", "peak memory after the idle work, program (first run)", false},
            {"stored/idle_hwm", "peak memory after the idle work, program (stored set)", false},
            {"program/turns1_hwm", "peak memory after the first turn, program (first run)", false},
            {"stored/turns1_hwm", "peak memory after the first turn, program (stored set)", false},
            {"empty/idle_anon", "  own memory, empty window", false},
            {"frame/idle_anon", "  own memory, reference window", false},
            {"program/idle_anon", "  own memory, program after the idle work", false},
            {"program/turns1_anon", "  own memory, program after the first turn (first run)", true},
            {"stored/turns1_anon", "  own memory, program after the first turn (stored set)", true},
            {"empty/idle_file", "  file pages, empty window", false},
            {"frame/idle_file", "  file pages, reference window", false},
            {"program/idle_file", "  file pages, program after the idle work", false},
            {"program/turns1_file", "  file pages, program after the first turn", false},
        };
        for (const auto& r : memoryRows) {
            if (mem.value(r.key).empty()) continue;
            rows.push_back(r.goal ? SpreadRow(r.label, mem.value(r.key), Mb,
                                              "<= empty + 6 MB = " + Mb(ownLimit), ownLimit)
                                  : SpreadRow(r.label, mem.value(r.key), Mb));
        }
    } else {
        failed = true;
    }

    if (!args.contains("--no-x")) failed = !XRows(&rows, repetitions, starts) || failed;

    Print(rows);
    return failed ? 1 : 0;
}
