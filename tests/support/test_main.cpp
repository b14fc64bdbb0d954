// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry for everything that needs a QApplication: the offscreen
// platform unless the environment names another, and a fresh temporary
// home so that no test reads or writes the user's own settings, nor the
// administrator's in /etc/xdg.
#include "platform/configdirs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// NUVRA_TEST_SCREEN=WIDTHxHEIGHT gives the offscreen platform a screen of
// that size (it has 800 x 800 otherwise). Returns the configuration file,
// which the platform has read once the application exists.
QString ConfigureOffscreenScreen() {
    const QString screen = QString::fromLocal8Bit(qgetenv("NUVRA_TEST_SCREEN"));
    const QString platform = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM"));
    const auto m = QRegularExpression("^(\\d+)x(\\d+)$").match(screen);
    if (!m.hasMatch() || platform != "offscreen") return QString();
    const QString path = QDir::temp().filePath(
        QString("nuvra-screen-%1-%2.json").arg(screen).arg(QCoreApplication::applicationPid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
    file.write(QString("{\"screens\": [{\"name\": \"s\", \"x\": 0, \"y\": 0, \"width\": %1, "
                       "\"height\": %2, \"logicalDpiX\": 96, \"logicalDpiY\": 96, \"dpr\": 1}]}")
                   .arg(m.captured(1), m.captured(2))
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toLocal8Bit());
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString screenConfig = ConfigureOffscreenScreen();
    const QByteArray home = qgetenv("NUVRA_TEST_HOME");
    // The administrator's directory of this run: empty unless a test puts
    // a lab file there.
    SetFixedSystemConfigDir(
        home.isEmpty()
            ? QDir::temp()
                  .filePath(QString("nuvra-test-etc-xdg-%1").arg(QCoreApplication::applicationPid()))
                  .toStdString()
            : QString::fromLocal8Bit(home).toStdString() + "/etc-xdg");
    if (!home.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(home) + "/.config");
        QDir().mkpath(QString::fromLocal8Bit(home) + "/run");
        QFile::setPermissions(QString::fromLocal8Bit(home) + "/run",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QApplication app(argc, argv);
    if (!screenConfig.isEmpty()) QFile::remove(screenConfig);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
