// SPDX-License-Identifier: GPL-3.0-or-later
// What the program survives: a configuration directory that is missing or
// cannot be written, a store file that is garbage, binary, huge or a pipe
// (what is no store is moved aside whole),
// two copies saving at once, a sound file that is missing or not a WAV, and
// no audio device. Each fault is tried on the built program, started
// offscreen and ended by SIGTERM, and in-process on the application object,
// where a turn of the machine shows that it works.
#include "app/InProcessApp.h"
#include "app/NuvraApp.h"
#include "app/ProgramRun.h"
#include "app/StoreReader.h"
#include "platform/app.h"
#include "scene/NuvraView.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// No audio output in any run of this file, whatever the machine has: the
// sound server named here does not exist.
const bool kNoAudio = [] {
    ::setenv("PULSE_SERVER", "unix:/nonexistent/nuvra-test/pulse/native", 1);
    return true;
}();

QByteArray RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    QByteArray bytes(static_cast<qsizetype>(n), '\0');
    for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
    return bytes;
}

// The first run's set, as written at its end.
void ExpectFirstRunSet(const std::map<std::string, std::string>& stored) {
    EXPECT_EQ(stored.size(), StoreKeys().size());
    EXPECT_EQ(stored.count("m_nFirstUse") ? stored.at("m_nFirstUse") : "", "1");
    EXPECT_EQ(stored.count("valeur a") ? stored.at("valeur a") : "", "2.000000");
    EXPECT_EQ(stored.count("TypeFonction") ? stored.at("TypeFonction") : "", "1");
}

// What a run of the program meets and what it must leave behind.
struct StoreFault {
    const char* name;
    std::function<void(const QString& config)> prepare;
    std::function<void(const QString& config)> check;
    const char* firstInput;  // the input card once the window is up
    const char* secondOutput;  // the output card after the second turn
    bool failWrites = false;  // files may grow to no more than a few bytes
};

// What a save renamed because it was no store, beside the new store.
QString MovedAside(const QString& config) {
    const QStringList names =
        QDir(config + "/nuvra").entryList({"nuvra.ini.moved-aside-*"}, QDir::AllEntries | QDir::System);
    EXPECT_EQ(names.size(), 1);
    return names.isEmpty() ? QString() : config + "/nuvra/" + names[0];
}

std::vector<StoreFault> StoreFaults() {
    const QByteArray teacher = StoreText(TeacherSet());
    const QByteArray annotated = "; set up for 4e B\n" + teacher;
    const auto firstRun = [](const QString& config) {
        ExpectFirstRunSet(ReadSettings(StoreIn(config).toStdString()));
    };
    return {
        {"missing configuration directory", [](const QString& config) { QDir(config).removeRecursively(); },
         firstRun, "1", "4"},
        {"store path is a directory",
         [](const QString& config) {
             ASSERT_TRUE(WriteFile(StoreIn(config) + "/kept", "a file of the teacher's\n"));
         },
         [firstRun](const QString& config) {
             firstRun(config);
             EXPECT_EQ(ReadContents(MovedAside(config) + "/kept"), "a file of the teacher's\n");
         },
         "1", "4"},
        {"configuration directory is a regular file",
         [](const QString& config) { ASSERT_TRUE(WriteFile(config + "/nuvra", "not a directory\n")); },
         [](const QString& config) { EXPECT_EQ(ReadContents(config + "/nuvra"), "not a directory\n"); }, "1",
         "4"},
        {"writes fail, an earlier set exists",
         [annotated](const QString& config) { ASSERT_TRUE(WriteFile(StoreIn(config), annotated)); },
         [annotated](const QString& config) {
             EXPECT_EQ(ReadContents(StoreIn(config)), annotated);
             EXPECT_EQ(QDir(config + "/nuvra").entryList(QDir::Files | QDir::Hidden),
                       (QStringList{"nuvra.ini", "nuvra.ini.lock"}));
         },
         "2", "53,69", true},
        {"garbage text",
         [](const QString& config) {
             ASSERT_TRUE(WriteFile(StoreIn(config),
                                   "valeur a=9\n[[[\n===\n[NuvraFonction\nm_nFirstUse=5\n"
                                   "[NuvraFonction]\nm_nFirstUse=abc\nvaleur a=9\n\\\\\\\n"));
         },
         firstRun, "1", "4"},
        {"binary bytes",
         [](const QString& config) { ASSERT_TRUE(WriteFile(StoreIn(config), RandomBytes(1 << 16, 1))); },
         firstRun, "1", "4"},
        {"a stored set followed by 50 MB of binary bytes",
         [teacher](const QString& config) {
             ASSERT_TRUE(WriteFile(StoreIn(config), teacher + RandomBytes(50u << 20, 2)));
         },
         [teacher, firstRun](const QString& config) {
             firstRun(config);
             EXPECT_TRUE(ReadContents(MovedAside(config)) == teacher + RandomBytes(50u << 20, 2))
                 << "kept whole";
         },
         "1", "4"},
        {"store path is a named pipe",
         [](const QString& config) {
             QDir().mkpath(config + "/nuvra");
             ASSERT_EQ(::mkfifo(StoreIn(config).toLocal8Bit().constData(), 0600), 0);
         },
         firstRun, "1", "4"},
    };
}

class Faults : public InProcessApp {
protected:
    // One whole turn, ticked by the test; the frames are painted as they go
    // and the sound starts as in a real turn.
    void Turn() {
        CNuvraView* view = app->GetView();
        ASSERT_TRUE(view->IsIdle());
        view->OnTurnCrank();
        ASSERT_EQ(view->m_nTurnStep, 0);
        view->KillTimer(1);
        int ticks = 0;
        while (!view->IsIdle() && ticks < 60) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            view->OnTimer(1);
            ++ticks;
        }
        EXPECT_EQ(ticks, 51);
    }
};

TEST_F(Faults, StoreFaultsInProcessTheMachineTurnsAndNothingStoredIsLost) {
    for (const StoreFault& fault : StoreFaults()) {
        SCOPED_TRACE(fault.name);
        QDir(config).removeRecursively();
        QDir().mkpath(config);
        fault.prepare(config);
        StartInProcess();
        CNuvraView* view = app->GetView();
        EXPECT_EQ(view->m_strInput, fault.firstInput);
        Turn();
        Turn();
        EXPECT_EQ(view->m_strOutput, fault.secondOutput);
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (fault.failWrites) limit = std::make_unique<FileSizeLimit>(16);
            app.reset();  // the view saves the settings
        }
        fault.check(config);
        EXPECT_TRUE(messages.empty());
        messages.clear();
    }
}

TEST_F(Faults, StoreFaultsTheProgramStartsAndEndsOnSigtermAndNothingStoredIsLost) {
    for (const StoreFault& fault : StoreFaults()) {
        SCOPED_TRACE(fault.name);
        QDir(config).removeRecursively();
        QDir().mkpath(config);
        fault.prepare(config);
        ProgramRun run;
        if (fault.failWrites)
            run.process.setChildProcessModifier([] {
                std::signal(SIGXFSZ, SIG_IGN);
                struct rlimit small {
                    16, 16
                };
                ::setrlimit(RLIMIT_FSIZE, &small);
            });
        ASSERT_TRUE(run.Start(NUVRA_EXE, work, config)) << run.diagnostic.toStdString();
        EXPECT_TRUE(run.diagnostic.startsWith("nuvra: window shown")) << run.diagnostic.toStdString();
        EXPECT_EQ(run.StopWith(SIGTERM), 0);
        fault.check(config);
    }
}

// A file given that is no machine is refused in a box once the window is
// up: SIGTERM then closes the box and ends the program in order.
TEST_F(Faults, SigtermWhileTheStartTellsOfARefusedFileEndsTheProgram) {
    const QString notes = root.filePath("notes.txt");
    ASSERT_TRUE(WriteFile(notes, "bonjour\n"));
    ProgramRun run;
    ASSERT_TRUE(run.Start(NUVRA_EXE, work, config, {notes})) << run.diagnostic.toStdString();
    EXPECT_TRUE(run.startErr.contains("ne peut pas"));
    QTest::qWait(100);  // the box, shown once the program runs
    EXPECT_EQ(run.StopWith(SIGTERM), 0);
    EXPECT_EQ(ReadSettings(StoreIn(config).toStdString()).size(), StoreKeys().size());
}

// Two copies, each holding the set it loaded, end at once or one after the
// other: the file always holds one whole set. Neither changed its set, so
// the one stored after the first copy started is the one kept.
TEST_F(Faults, TwoCopiesEndingAtOnceLeaveOneWholeSet) {
    const QString ini = StoreIn(config);
    const auto first = TeacherSet(3);
    auto second = TeacherSet(5);
    second["valeur a"] = "-2.000000";
    second["strA"] = "-2";

    auto startBoth = [&](ProgramRun& a, ProgramRun& b) {
        ASSERT_TRUE(WriteFile(ini, StoreText(first)));
        ASSERT_TRUE(a.Start(NUVRA_EXE, work, config));
        ASSERT_TRUE(WriteFile(ini, StoreText(second)));
        ASSERT_TRUE(b.Start(NUVRA_EXE, work, config));
    };
    {
        ProgramRun a, b;
        startBoth(a, b);
        if (HasFatalFailure()) return;
        EXPECT_EQ(a.StopWith(SIGTERM), 0);
        EXPECT_EQ(ReadSettings(ini.toStdString()), second);
        EXPECT_EQ(b.StopWith(SIGTERM), 0);
        EXPECT_EQ(ReadSettings(ini.toStdString()), second);
    }
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ProgramRun a, b;
        startBoth(a, b);
        if (HasFatalFailure()) return;
        a.Signal(SIGTERM);
        b.Signal(SIGTERM);
        EXPECT_TRUE(a.process.waitForFinished(30000));
        EXPECT_TRUE(b.process.waitForFinished(30000));
        EXPECT_EQ(a.process.exitCode(), 0);
        EXPECT_EQ(b.process.exitCode(), 0);
        const auto stored = ReadSettings(ini.toStdString());
        EXPECT_TRUE(stored == first || stored == second) << ReadContents(ini).toStdString();
        EXPECT_EQ(QDir(config + "/nuvra").entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"nuvra.ini", "nuvra.ini.lock"}));
    }
}

// The sound file in the working directory is only played; whatever lies
// there, and with no audio device, the machine turns and the program ends.
struct SoundFault {
    const char* name;
    std::function<void(const QString& work)> prepare;
};

std::vector<SoundFault> SoundFaults() {
    return {
        {"missing", [](const QString&) {}},
        {"random bytes",
         [](const QString& w) { ASSERT_TRUE(WriteFile(w + "/machine.wav", RandomBytes(4096, 3))); }},
        {"empty", [](const QString& w) { ASSERT_TRUE(WriteFile(w + "/machine.wav", "")); }},
        {"a WAV header over garbage",
         [](const QString& w) {
             ASSERT_TRUE(WriteFile(w + "/machine.wav", "RIFF\xff\xff\xff\x7fWAVEfmt " + RandomBytes(512, 4)));
         }},
        {"a directory", [](const QString& w) { ASSERT_TRUE(QDir().mkpath(w + "/machine.wav")); }},
    };
}

TEST_F(Faults, BadOrMissingSoundWithoutAudioDeviceTheMachineTurnsAndTheProgramEnds) {
    for (const SoundFault& fault : SoundFaults()) {
        SCOPED_TRACE(fault.name);
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        fault.prepare(work);
        {
            ProgramRun run;
            ASSERT_TRUE(run.Start(NUVRA_EXE, work, config)) << run.diagnostic.toStdString();
            EXPECT_EQ(run.StopWith(SIGTERM), 0);
        }
        ExpectFirstRunSet(ReadSettings(StoreIn(config).toStdString()));
        QFile::remove(StoreIn(config));

        ASSERT_TRUE(QDir::setCurrent(work));
        StartInProcess();
        Turn();
        Turn();
        EXPECT_EQ(app->GetView()->m_strOutput, "4");
        app.reset();
        EXPECT_TRUE(messages.empty());
        QFile::remove(StoreIn(config));
    }
}

}  // namespace
