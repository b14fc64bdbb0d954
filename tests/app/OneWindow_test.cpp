// SPDX-License-Identifier: GPL-3.0-or-later
// One window per user, between real processes: a second start hands its
// file to the window that runs and ends at once, over the runtime
// directory's socket and, where there is a session bus, with the desktop's
// org.freedesktop.Application calls too.
#include "app/ProgramRun.h"
#include "app/ServerProcess.h"
#include "app/StoreReader.h"
#include "machine/NuvraMachine.h"
#include "settings/MachineFile.h"
#include "support/FileBytes.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace {

const char* const kSocket = "org.nuvra.Nuvra";

// A machine whose constant function gives `value`.
QString MachineFile(const QString& dir, const QString& name, int value) {
    CNuvraMachine m;
    m.m_nFunctionType = FT_CONSTANT;
    m.m_dA = value;
    m.m_strA = std::to_string(value);
    const QString path = dir + "/" + name;
    EXPECT_TRUE(ExportMachineFile(m, path.toStdString()).ok);
    return path;
}

// Two starts of one user's session: its runtime directory and, when given,
// its session bus.
struct Session {
    QTemporaryDir runtime, config, work, system;
    QString bus;

    QProcessEnvironment Environment() const {
        QProcessEnvironment env;
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("XDG_CONFIG_DIRS", system.path());
        env.insert("DBUS_SESSION_BUS_ADDRESS",
                   bus.isEmpty() ? "unix:path=" + runtime.filePath("no-bus") : bus);
        return env;
    }
    std::string Store() const { return StoreIn(config.path()).toStdString(); }

    // The first window, up and listening.
    bool StartFirst(ProgramRun& first) {
        if (!first.Start(NUVRA_EXE, work.path(), config.path(), {}, Environment())) return false;
        return QTest::qWaitFor([&] { return QFile::exists(runtime.filePath(kSocket)); }, 10000);
    }

    // A second start: its exit status and its standard error.
    std::pair<int, QString> StartSecond(const QStringList& args) const {
        ProgramRun second;
        if (!second.Launch(NUVRA_EXE, work.path(), config.path(), args, Environment())) return {-1, {}};
        if (!second.process.waitForFinished(10000)) return {-1, "still running"};
        return {second.process.exitCode(), QString::fromUtf8(second.process.readAllStandardError())};
    }
};

TEST(OneWindowTest, ASecondStartHandsItsFileToTheWindowAndEnds) {
    Session s;
    const QString seven = MachineFile(s.work.path(), "sept.nuvra", 7);
    ProgramRun first;
    ASSERT_TRUE(s.StartFirst(first)) << first.diagnostic.toStdString();

    // Plain, it only brings the window forward; with a file (named from
    // its own directory) the window imports it.
    auto [status, err] = s.StartSecond({});
    EXPECT_EQ(status, 0) << err.toStdString();
    EXPECT_FALSE(err.contains("nuvra: window")) << err.toStdString();
    std::tie(status, err) = s.StartSecond({"sept.nuvra"});
    EXPECT_EQ(status, 0) << err.toStdString();
    EXPECT_FALSE(err.contains("nuvra: window")) << err.toStdString();
    // A command line that cannot be taken is still answered by the start.
    EXPECT_EQ(s.StartSecond({"--bogus"}).first, 2);

    EXPECT_EQ(first.StopWith(SIGTERM), 0);
    const auto stored = ReadSettings(s.Store());
    EXPECT_EQ(stored.at("valeur a"), "7.000000");
    EXPECT_EQ(stored.at("TypeFonction"), "0");
    EXPECT_FALSE(QFile::exists(s.runtime.filePath(kSocket))) << "the window left its socket";
}

// The lock of the room holds for a file handed over as for any import.
TEST(OneWindowTest, UnderTheLockAHandedFileIsRefused) {
    Session s;
    ASSERT_TRUE(WriteFile(s.system.filePath("nuvra/nuvra.ini"), "[Classe]\nVerrouillage=1\n"));
    const QString seven = MachineFile(s.work.path(), "sept.nuvra", 7);
    ProgramRun first;
    ASSERT_TRUE(s.StartFirst(first)) << first.diagnostic.toStdString();
    EXPECT_EQ(s.StartSecond({seven}).first, 0);
    EXPECT_EQ(first.StopWith(SIGTERM), 0);
    EXPECT_EQ(ReadSettings(s.Store()).at("valeur a"), "2.000000");
}

// A runtime directory that others may enter, or that is someone else's,
// holds no socket: every start then has its own window.
TEST(OneWindowTest, NoSocketInARuntimeDirectoryThatIsNotPrivate) {
    struct Case {
        const char* name;
        QFileDevice::Permissions mode;
        bool otherOwner;
    };
    const auto own = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    std::vector<Case> cases = {
        {"open to others", own | QFileDevice::ReadOther | QFileDevice::ExeOther, false}};
    // Only the superuser can give a directory away.
    if (::geteuid() == 0) cases.push_back({"another user's", own, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        QFile::setPermissions(s.runtime.path(), c.mode);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(s.runtime.path().toLocal8Bit().constData(), 65534, 65534), 0);
        }
        ProgramRun first, second;
        ASSERT_TRUE(first.Start(NUVRA_EXE, s.work.path(), s.config.path(), {}, s.Environment()));
        ASSERT_TRUE(second.Start(NUVRA_EXE, s.work.path(), s.config.path(), {}, s.Environment()))
            << "the second start found no window of its own";
        EXPECT_FALSE(QFile::exists(s.runtime.filePath(kSocket)));
        EXPECT_EQ(second.StopWith(SIGTERM), 0);
        EXPECT_EQ(first.StopWith(SIGTERM), 0);
        if (c.otherOwner) (void)::chown(s.runtime.path().toLocal8Bit().constData(), ::geteuid(), ::getegid());
    }
}

// A session bus of the test's own (dbus-daemon), ended with the test.
// With a configuration, it is a bus of its own that starts the services of
// its service directory in its own environment, as a desktop's bus does.
class SessionBus {
public:
    QString address, missing;
    bool Start(const QString& config = {}, const QProcessEnvironment& env = {}) {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty()) {
            missing = "dbus-daemon is not installed";
            return false;
        }
        if (!env.isEmpty()) m_daemon.setProcessEnvironment(env);
        m_daemon.start(daemon, {config.isEmpty() ? "--session" : "--config-file=" + config, "--nofork",
                                "--print-address=1"});
        address = QString::fromLatin1(FirstLineOf(m_daemon));
        if (address.isEmpty()) missing = "dbus-daemon did not start";
        return !address.isEmpty();
    }
    ~SessionBus() { StopServer(m_daemon); }

private:
    QProcess m_daemon;
};

// With a session bus, the window holds the application's name there and
// answers the desktop's calls: Open imports the file, as a second start
// (through the socket) does.
TEST(OneWindowTest, OnASessionBusTheWindowAnswersTheDesktopsCalls) {
    SessionBus bus;
    if (!bus.Start()) GTEST_SKIP() << bus.missing.toStdString();
    Session s;
    s.bus = bus.address;
    const QString seven = MachineFile(s.work.path(), "sept.nuvra", 7);
    const QString nine = MachineFile(s.work.path(), "neuf.nuvra", 9);
    ProgramRun first;
    ASSERT_TRUE(s.StartFirst(first)) << first.diagnostic.toStdString();
    QDBusConnection desktop = QDBusConnection::connectToBus(bus.address, "desktop");
    ASSERT_TRUE(desktop.isConnected());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return desktop.interface()->isServiceRegistered("org.nuvra.Nuvra").value(); }, 10000));

    EXPECT_EQ(s.StartSecond({seven}).first, 0);
    auto call = [&](const char* method, const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createMethodCall("org.nuvra.Nuvra", "/org/nuvra/Nuvra",
                                                        "org.freedesktop.Application", method);
        m.setArguments(args);
        return desktop.call(m, QDBus::Block, 10000);
    };
    EXPECT_EQ(call("Activate", {QVariantMap()}).type(), QDBusMessage::ReplyMessage);
    const QDBusMessage open =
        call("Open", {QStringList{QUrl::fromLocalFile(nine).toString()}, QVariantMap()});
    EXPECT_EQ(open.type(), QDBusMessage::ReplyMessage) << open.errorMessage().toStdString();

    EXPECT_EQ(first.StopWith(SIGTERM), 0);
    EXPECT_EQ(ReadSettings(s.Store()).at("valeur a"), "9.000000");
    QDBusConnection::disconnectFromBus("desktop");
}

// Where no window runs, the desktop's Open call has the session bus start
// the program under its name (the menu entry is D-Bus activatable), and
// the window that opens imports the file.
TEST(OneWindowTest, TheDesktopsOpenStartsTheProgramThroughTheBus) {
    Session s;
    const QString seven = MachineFile(s.work.path(), "sept.nuvra", 7);
    const QString services = s.runtime.filePath("services");
    ASSERT_TRUE(WriteFile(services + "/org.nuvra.Nuvra.service",
                          "[D-BUS Service]\nName=org.nuvra.Nuvra\nExec=" NUVRA_EXE "\n"));
    const QString socket = s.runtime.filePath("bus");
    const QString config = s.runtime.filePath("bus.conf");
    ASSERT_TRUE(WriteFile(config, QString("<busconfig><type>session</type><listen>unix:path=%1</listen>"
                                          "<servicedir>%2</servicedir><policy context=\"default\">"
                                          "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                          "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                                          "</busconfig>\n")
                                      .arg(socket, services)
                                      .toUtf8()));
    // What the bus gives the program it starts: the session's variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(s.Environment());
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", s.config.path());
    SessionBus bus;
    if (!bus.Start(config, env)) GTEST_SKIP() << bus.missing.toStdString();

    QDBusConnection desktop = QDBusConnection::connectToBus(bus.address, "desktop-cold");
    ASSERT_TRUE(desktop.isConnected());
    QDBusMessage open = QDBusMessage::createMethodCall("org.nuvra.Nuvra", "/org/nuvra/Nuvra",
                                                       "org.freedesktop.Application", "Open");
    open.setArguments({QStringList{QUrl::fromLocalFile(seven).toString()}, QVariantMap()});
    const QDBusMessage reply = desktop.call(open, QDBus::Block, 30000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const uint pid = desktop.interface()->servicePid("org.nuvra.Nuvra").value();
    ASSERT_GT(pid, 0u);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 10000));
    EXPECT_EQ(ReadSettings(s.Store()).at("valeur a"), "7.000000");
    QDBusConnection::disconnectFromBus("desktop-cold");
}

}  // namespace
