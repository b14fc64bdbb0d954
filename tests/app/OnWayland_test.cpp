// SPDX-License-Identifier: GPL-3.0-or-later
// The built program as a native Wayland client of a real compositor:
// weston, shown on an X display of the test's own so that xdotool's key
// and button events reach the program through the compositor.
#include "app/ProgramRun.h"
#include "app/StoreReader.h"
#include "app/XServer.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// weston on the X display, with a runtime directory of its own; without
// animations and panel, so that the screen settles on the program alone.
class Weston {
public:
    QString missing;

    bool Start(const XServer& x, const QString& dir, QSize output) {
        const QString weston = QStandardPaths::findExecutable("weston");
        if (weston.isEmpty()) {
            missing = "weston is not installed";
            return false;
        }
        const QString plugin =
            QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/libqwayland-generic.so";
        if (!QFile::exists(plugin)) {
            missing = "Qt's Wayland plugin (qt6-wayland) is not installed";
            return false;
        }
        m_runtime = dir + "/run";
        QDir().mkpath(m_runtime);
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString ini = dir + "/weston.ini";
        if (!WriteFile(ini,
                       "[core]\nidle-time=0\n[shell]\nanimation=none\nstartup-animation=none\n"
                       "panel-position=none\nclose-animation=none\nfocus-animation=none\n"))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(x.Environment());
        env.insert("XDG_RUNTIME_DIR", m_runtime);
        env.remove("WAYLAND_DISPLAY");
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(
            weston, {"--backend=x11-backend.so", "--use-pixman", "--socket=" + kSocket, "--config=" + ini,
                     QString("--width=%1").arg(output.width()), QString("--height=%1").arg(output.height())});
        const QString socket = m_runtime + "/" + kSocket;
        const bool up = QTest::qWaitFor(
            [&] { return QFile::exists(socket) || m_server.state() == QProcess::NotRunning; }, 15000);
        if (!up || m_server.state() != QProcess::Running) {
            missing = "weston did not start: " + QString::fromLocal8Bit(m_server.readAll());
            return false;
        }
        missing.clear();
        return true;
    }

    ~Weston() { StopServer(m_server); }

    // What the program needs to be this compositor's client.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env;
        env.insert("QT_QPA_PLATFORM", "wayland");
        env.insert("WAYLAND_DISPLAY", kSocket);
        env.insert("XDG_RUNTIME_DIR", m_runtime);
        // Built with the sanitizers, the client libraries of Wayland and the
        // graphics drivers they load and unload keep allocations to the end
        // that the leak check cannot name; the program's own leaks are
        // checked by every other test that starts it.
        const QByteArray asan = qgetenv("ASAN_OPTIONS");
        if (!asan.isEmpty()) env.insert("ASAN_OPTIONS", QString::fromLocal8Bit(asan) + ":detect_leaks=0");
        return env;
    }

private:
    inline static const QString kSocket = QStringLiteral("wayland-nuvra-test");
    QProcess m_server;
    QString m_runtime;
};

// The centre of the topmost card on the screen: the input card at home.
QPoint InputCardCentre(const QImage& screen) {
    const QRgb card = qRgb(140, 255, 140);
    int top = -1;
    QRect box;
    for (int y = 0; y < screen.height() && (top < 0 || y < top + 120); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if ((screen.pixel(x, y) & 0xFFFFFF) == (card & 0xFFFFFF)) {
                if (top < 0) top = y;
                box |= QRect(x, y, 1, 1);
            }
    return box.isEmpty() ? QPoint(-1, -1) : box.center();
}

// Started on weston, the program turns the crank on a key, takes the
// keypad's minus on the card, leaves full screen alive and stores at
// SIGTERM the start value typed.
TEST(OnWaylandTest, TurnsTypesTheKeypadMinusSurvivesFullScreenAndStores) {
    QTemporaryDir dir, config, work;
    XServer x;
    // Wider than weston's window: the pointer must enter it for weston to
    // take it (it starts inside).
    if (!x.Start(dir.path(), {1400, 1100})) GTEST_SKIP() << x.missing.toStdString();
    Weston weston;
    if (!weston.Start(x, dir.path(), {1280, 1024})) GTEST_SKIP() << weston.missing.toStdString();
    const std::string ini = StoreIn(config.path()).toStdString();

    ProgramRun run;
    ASSERT_TRUE(run.Start(NUVRA_EXE, work.path(), config.path(), {}, weston.Environment()))
        << run.diagnostic.toStdString();
    EXPECT_TRUE(run.diagnostic.contains("window shown")) << run.diagnostic.toStdString();
    // The pointer into weston's window: the X server gives it the keys.
    x.Tool({"mousemove", "1390", "1090"});
    x.Tool({"mousemove", "640", "1000"});
    const QImage start = x.SettledScreen();
    ASSERT_NE(InputCardCentre(start), QPoint(-1, -1)) << "no input card on the screen";

    x.Tool({"key", "space"});
    const QImage turned = x.SettledScreen(start);
    EXPECT_NE(turned, start) << "the crank did not turn";

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QImage before = x.SettledScreen();
        x.Tool({"key", "F11"});
        const QImage full = x.SettledScreen(before);
        EXPECT_NE(full, before) << "full screen did not show";
        x.Tool({"key", "F11"});
        x.SettledScreen(full);
        ASSERT_EQ(run.process.state(), QProcess::Running)
            << "the program died leaving full screen: " << run.process.readAllStandardError().toStdString();
    }

    const QPoint card = InputCardCentre(x.SettledScreen());
    ASSERT_NE(card, QPoint(-1, -1));
    x.Tool({"mousemove", QString::number(card.x()), QString::number(card.y())});
    x.Tool({"click", "--repeat", "2", "--delay", "80", "1"});
    x.SettledScreen();
    // xdotool presses Num Lock around keypad 3: a key the card ignores.
    for (const char* key : {"KP_Subtract", "KP_3", "Return"}) x.Tool({"key", key});
    x.SettledScreen();

    EXPECT_EQ(run.StopWith(SIGTERM), 0) << run.process.readAllStandardError().toStdString();
    EXPECT_EQ(ReadSettings(ini)["start"], "-3.000000");
}

}  // namespace
