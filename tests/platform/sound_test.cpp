// SPDX-License-Identifier: GPL-3.0-or-later
// The machine sound: resolution from the working directory, then the data
// directories; a missing or bad file or no audio device is silent.
#include "platform/app.h"
#include "platform/sound.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A valid 8-bit mono WAV of a few milliseconds of silence.
QByteArray TinyWave() {
    const std::uint32_t samples = 80, rate = 8000;
    QByteArray b;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](std::uint16_t v) {
        b.append(char(v & 0xFF));
        b.append(char(v >> 8));
    };
    b.append("RIFF");
    u32(36 + samples);
    b.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate);
    u16(1);
    u16(8);
    b.append("data");
    u32(samples);
    b.append(QByteArray(samples, char(0x80)));
    return b;
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class Recorder : public ISoundPlayer {
public:
    void Prepare(const std::string& p) override { prepared.push_back(p); }
    void Play(const std::string& p) override { played.push_back(p); }
    void Stop() override { ++stops; }
    std::vector<std::string> prepared, played;
    int stops = 0;
};

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(data.isValid());
        saved = QDir::currentPath();
        QDir::setCurrent(work.path());
        SetSoundFallbackDirs({data.path().toStdString()});
    }
    void TearDown() override {
        QDir::setCurrent(saved);
        SetSoundPlayer(nullptr);
        SetSoundFallbackDirs({});
    }
    QTemporaryDir work, data;
    QString saved;
};

TEST_F(SoundTest, ResolvesInTheWorkingDirectoryFirst) {
    EXPECT_EQ(ResolveSoundFile("machine.wav"), "");
    Write(data.filePath("machine.wav"), TinyWave());
    EXPECT_EQ(ResolveSoundFile("machine.wav"), data.filePath("machine.wav").toStdString());
    Write(work.filePath("machine.wav"), TinyWave());
    EXPECT_EQ(ResolveSoundFile("machine.wav"),
              QDir(work.path()).absoluteFilePath("machine.wav").toStdString());
    QDir(work.path()).mkdir("dir.wav");  // a directory is no sound
    EXPECT_EQ(ResolveSoundFile("dir.wav"), "");
    EXPECT_EQ(ResolveSoundFile(""), "");
    EXPECT_EQ(ResolveSoundFile(nullptr), "");
}

TEST_F(SoundTest, EveryStartReachesThePlayerAndANullNameStops) {
    Recorder rec;
    SetSoundPlayer(&rec);
    EXPECT_FALSE(sndPlaySound("machine.wav", SND_ASYNC)) << "missing file";
    EXPECT_TRUE(rec.played.empty());
    Write(work.filePath("machine.wav"), TinyWave());
    EXPECT_TRUE(sndPlaySound("machine.wav", SND_ASYNC));
    EXPECT_TRUE(sndPlaySound("machine.wav", SND_ASYNC));
    EXPECT_EQ(rec.played.size(), 2u);
    sndPlaySound(nullptr, 0);
    EXPECT_EQ(rec.stops, 1);

    PrepareSound("missing.wav");
    PrepareSound("machine.wav");
    EXPECT_EQ(rec.prepared, (std::vector<std::string>{ResolveSoundFile("machine.wav")}));
    EXPECT_EQ(rec.played.size(), 2u) << "getting ready plays nothing";
}

// The player of the audio system is a module of the program's own
// installation, found from the program's directory alone.
TEST_F(SoundTest, RealPlayerComesFromTheProgramsOwnInstallation) {
    const QString module = QString::fromStdString(SoundModulePath());
    const QString prefix = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/..") + "/";
    EXPECT_TRUE(module.startsWith(prefix)) << module.toStdString();
    EXPECT_TRUE(module.endsWith("/nuvra/nuvra-sound.so")) << module.toStdString();
    EXPECT_TRUE(HasSoundPlayer());
    Write(work.filePath("machine.wav"), TinyWave());
    PrepareSound("machine.wav");  // no audio device here: returns at once
    EXPECT_TRUE(sndPlaySound("machine.wav", SND_ASYNC));
}

TEST_F(SoundTest, RealPlayerIsSilentWithoutAFileABadFileOrADevice) {
    // No audio server is expected here: each call must come back (a hang
    // fails by the test's time limit) and the program must go on.
    EXPECT_FALSE(sndPlaySound("machine.wav", SND_ASYNC));
    Write(work.filePath("bad.wav"), QByteArray("this is not a wave file"));
    EXPECT_TRUE(sndPlaySound("bad.wav", SND_ASYNC));
    Write(work.filePath("machine.wav"), TinyWave());
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(sndPlaySound("machine.wav", SND_ASYNC));
    QTest::qWait(100);
    EXPECT_TRUE(sndPlaySound(nullptr, 0));
}

// A socket something listens on, as a sound server's.
class ListeningSocket {
public:
    explicit ListeningSocket(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray p = path.toLocal8Bit();
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, p.constData(), std::size_t(p.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(m_fd, 4), 0);
    }
    ~ListeningSocket() { ::close(m_fd); }

private:
    int m_fd = -1;
};

// Sets a variable (or unsets it, for a null value) until the end of scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedVariable() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// A server is reachable where the audio system's client would connect:
// the addresses PULSE_SERVER names, else the runtime directory's socket.
TEST_F(SoundTest, ASoundServerIsReachableOnlyWhereOneListens) {
    const QString server = work.filePath("run/pulse/native");
    const ListeningSocket listening(server);
    Write(work.filePath("plain-file"), "not a socket");
    const QByteArray s = server.toLocal8Bit(), missing = work.filePath("gone/native").toLocal8Bit();
    const struct {
        QByteArray pulseServer;  // null: unset
        QByteArray runtimeDir;
        bool reachable;
    } cases[] = {
        {"unix:" + s, "", true},
        {s, "", true},
        {"{0123abcd}unix:" + s, "", true},
        {missing + " unix:" + s, "", true},
        {"unix:" + missing, work.filePath("run").toLocal8Bit(), false},  // the name wins
        {"unix:" + work.filePath("plain-file").toLocal8Bit(), "", false},
        {"tcp:localhost:4713", "", true},  // over the network: the client tries
        {QByteArray(), work.filePath("run").toLocal8Bit(), true},
    };
    for (const auto& c : cases) {
        const ScopedVariable pulse("PULSE_SERVER", c.pulseServer);
        const ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtimeDir);
        EXPECT_EQ(SoundServerReachable(), c.reachable) << c.pulseServer.toStdString();
    }
}

// Without a sound server, getting the sound ready and playing it load
// nothing of the audio system and say nothing (a fresh process, so that no
// other test has loaded the player).
TEST_F(SoundTest, WithoutASoundServerTheAudioSystemIsNeverLoaded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Write(work.filePath("machine.wav"), TinyWave());
    const auto mapsMultimedia = [] {
        QFile maps("/proc/self/maps");
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
    };
    EXPECT_EXIT(
        {
            qputenv("PULSE_SERVER", "unix:/nonexistent/nuvra-test/pulse/native");
            qunsetenv("NUVRA_DEBUG_SOUND");
            PrepareSound("machine.wav");
            sndPlaySound("machine.wav", SND_ASYNC);
            sndPlaySound(nullptr, 0);
            std::_Exit(mapsMultimedia() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "^$");
}

}  // namespace
