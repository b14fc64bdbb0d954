// Starts the program as a separate process, offscreen, with its own profile
// directory, and waits until its window is up.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

#include <csignal>

struct ProgramRun {
    QProcess process;
    QString diagnostic;  // the program's line about its window and its sound

    bool Start(const QString& exe, const QString& workDir, const QString& configHome,
               const QStringList& args = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", configHome);
        env.insert("NUVRA_DEBUG_SOUND", "1");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(workDir);
        process.start(exe, args);
        if (!process.waitForStarted(10000))
            return false;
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
        const int at = err.indexOf("nuvra: window");
        if (at >= 0)
            diagnostic = QString::fromUtf8(err.mid(at, err.indexOf('\n', at) - at));
        return ready && at >= 0;
    }

    // Sends the signal and waits for a normal exit; the exit code, or -1.
    int StopWith(int sig) {
        ::kill(static_cast<pid_t>(process.processId()), sig);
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
};
