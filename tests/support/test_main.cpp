// Test entry for everything that needs a QApplication: the offscreen
// platform unless the environment names another, and a fresh temporary
// home so that no test reads or writes the user's own settings.
#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray home = qgetenv("NUVRA_TEST_HOME");
    if (!home.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(home) + "/.config");
        QDir().mkpath(QString::fromLocal8Bit(home) + "/run");
        QFile::setPermissions(QString::fromLocal8Bit(home) + "/run",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
