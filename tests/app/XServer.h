// SPDX-License-Identifier: GPL-3.0-or-later
// A virtual X display of the test's own, for running the program with real
// input events: its screen is a file that the test reads as an image, and
// xdotool types on it. Absent tools leave it unstarted, so that the test
// can skip.
#pragma once

#include "app/ServerProcess.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QtEndian>

#include <cstring>

class XServer {
public:
    // Why the display could not be had; empty once it runs.
    QString missing;

    bool Start(const QString& dir, QSize screen = {1024, 768}) {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty()) {
            missing = "Xvfb or xdotool is not installed";
            return false;
        }
        m_fb = dir + "/Xvfb_screen0";
        // -displayfd 1: the server picks a free display and prints its number.
        m_server.start(xvfb, {"-displayfd", "1", "-screen", "0",
                              QString("%1x%2x24").arg(screen.width()).arg(screen.height()), "-fbdir", dir,
                              "-nolisten", "tcp", "-noreset"});
        const QByteArray number = FirstLineOf(m_server);
        if (number.isEmpty() || m_server.state() != QProcess::Running) {
            missing =
                "the X server did not start: " + QString::fromLocal8Bit(m_server.readAllStandardError());
            return false;
        }
        m_display = ":" + QString::fromLatin1(number);
        missing.clear();
        return true;
    }

    ~XServer() { StopServer(m_server); }

    // What a program needs to show its window here.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env;
        env.insert("DISPLAY", m_display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        return env;
    }

    // Runs xdotool on this display; its output, trimmed.
    QString Tool(const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

    // The screen as it is now, from the server's frame buffer file (an XWD
    // dump of 32-bit pixels, in the byte order of the machine).
    QImage Screen() const {
        QFile f(m_fb);
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray d = f.readAll();
        if (d.size() < 100) return {};
        auto field = [&](int i) { return qFromBigEndian<quint32>(d.constData() + 4 * i); };
        const quint32 headerSize = field(0), width = field(4), height = field(5), bpp = field(11),
                      stride = field(12), colours = field(19);
        const qint64 offset = qint64(headerSize) + qint64(colours) * 12;
        if (bpp != 32 || offset + qint64(stride) * height > d.size()) return {};
        QImage img(int(width), int(height), QImage::Format_RGB32);
        for (quint32 y = 0; y < height; ++y)
            std::memcpy(img.scanLine(int(y)), d.constData() + offset + qint64(y) * stride, width * 4);
        return img;
    }

    // Waits until the screen has not changed for a while and returns it;
    // with `from`, first until it differs from that.
    QImage SettledScreen(const QImage& from = {}, int timeoutMs = 10000) const {
        QElapsedTimer t;
        t.start();
        QImage last = Screen();
        if (!from.isNull())
            while (last == from && t.elapsed() < timeoutMs) {
                QTest::qWait(20);
                last = Screen();
            }
        int same = 0;
        while (same < 6 && t.elapsed() < timeoutMs) {
            QTest::qWait(50);
            const QImage now = Screen();
            same = now == last ? same + 1 : 0;
            last = now;
        }
        return last;
    }

private:
    QProcess m_server;
    QString m_display;
    QString m_fb;
};
