// SPDX-License-Identifier: GPL-3.0-or-later
// Starts the program as a separate process, offscreen, with its own profile
// directory, and waits until its window is up (or only launches it).
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <vector>

struct ProgramRun {
    QProcess process;
    QString diagnostic;  // the program's line about its window and its sound
    QByteArray startErr;  // its standard error up to that line, read by Start
    // Started as from a terminal, whatever the test runner ignores, then
    // with these signals ignored, as a script's background job or nohup
    // has them. A modifier already set on the process runs after that.
    std::vector<int> ignoredSignals;

    // Starts the program without waiting for its window; overrides:
    // variables set last (another display platform, say).
    bool Launch(const QString& exe, const QString& workDir, const QString& configHome,
                const QStringList& args = {}, const QProcessEnvironment& overrides = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", configHome);
        env.insert("NUVRA_DEBUG_SOUND", "1");
        // A session of its own, unless the test shares one: a run never hands
        // its start over to another test's window, nor to the user's.
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_runtime.filePath("no-bus"));
        env.insert(overrides);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(workDir);
        process.setChildProcessModifier([ignored = ignoredSignals, own = process.childProcessModifier()] {
            for (int sig : {SIGINT, SIGHUP, SIGTERM}) std::signal(sig, SIG_DFL);
            for (int sig : ignored) std::signal(sig, SIG_IGN);
            if (own) own();
        });
        process.start(exe, args);
        return process.waitForStarted(10000);
    }

    // Launches the program and waits until its window is up.
    bool Start(const QString& exe, const QString& workDir, const QString& configHome,
               const QStringList& args = {}, const QProcessEnvironment& overrides = {}) {
        return Launch(exe, workDir, configHome, args, overrides) && WaitForWindow();
    }

    // After Launch: waits until the window is up.
    bool WaitForWindow() {
        QByteArray err;
        const bool ready = QTest::qWaitFor(
            [&] {
                process.waitForReadyRead(50);
                err += process.readAllStandardError();
                const int marker = err.indexOf("nuvra: window");
                return (marker >= 0 && err.indexOf('\n', marker) > 0) ||
                       process.state() == QProcess::NotRunning;
            },
            30000);
        startErr = err;
        const int at = err.indexOf("nuvra: window");
        if (at >= 0) diagnostic = QString::fromUtf8(err.mid(at, err.indexOf('\n', at) - at));
        return ready && at >= 0;
    }

    // A process that has already ended has no id: kill(0) would signal the
    // test's own process group.
    void Signal(int sig) {
        const auto pid = static_cast<pid_t>(process.processId());
        if (pid > 0) ::kill(pid, sig);
    }

    // Sends the signal and waits for a normal exit; the exit code, or -1.
    int StopWith(int sig) {
        Signal(sig);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    ~ProgramRun() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

private:
    QTemporaryDir m_runtime;  // made private to the user, as a session's is
};
