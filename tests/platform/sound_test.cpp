// SPDX-License-Identifier: GPL-3.0-or-later
// The machine sound: resolution from the working directory, then the data
// directories; a missing or bad file or no audio device is silent.
#include "platform/app.h"
#include "platform/sound.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

}  // namespace
