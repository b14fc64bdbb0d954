// SPDX-License-Identifier: GPL-3.0-or-later
// A server a test starts for itself (a display, a compositor, a bus): the
// first line it prints, and its end.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QTest>

// Waits for the first line the server prints on its standard output (its
// display number, its address); empty when it ends or says nothing in time.
inline QByteArray FirstLineOf(QProcess& server, int timeoutMs = 10000) {
    QByteArray out;
    (void)QTest::qWaitFor(
        [&] {
            server.waitForReadyRead(50);
            out += server.readAllStandardOutput();
            return out.contains('\n') || server.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return out.contains('\n') ? out.left(out.indexOf('\n')).trimmed() : QByteArray();
}

// Ends the server: asked first, then killed.
inline void StopServer(QProcess& server) {
    if (server.state() == QProcess::NotRunning) return;
    server.terminate();
    if (!server.waitForFinished(5000)) server.kill();
    server.waitForFinished();
}
