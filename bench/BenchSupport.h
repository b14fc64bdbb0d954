// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks share: letting queued work run, and the screen the
// offscreen platform is given.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

namespace bench {

// Posted events and whatever they post in turn, handled before a timing.
inline void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Writes, in dir, the offscreen platform's file for one screen of the given
// size in device-independent pixels; returns its path.
inline QString WriteScreenConfig(const QTemporaryDir& dir, QSize size, int dpr) {
    const QString path = dir.filePath("screen.json");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QString(R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": %1, "height": %2,)"
                           R"( "logicalDpiX": 96, "logicalDpiY": 96, "dpr": %3}]})")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(dpr)
                       .toUtf8());
        file.close();
    }
    return path;
}

}  // namespace bench
