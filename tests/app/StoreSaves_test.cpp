// SPDX-License-Identifier: GPL-3.0-or-later
// When the set reaches the store, and what a save that fails says: the set
// is stored as soon as Paramètres or the speed dialog closes with OK and
// after an import; two copies of the built program ended together, one of
// them having imported a machine, keep the import; a failed save is said on
// standard error, and in a box when the user closes the window.
#include "app/InProcessApp.h"
#include "app/MainFrame.h"
#include "app/NuvraApp.h"
#include "app/ProgramRun.h"
#include "app/StoreReader.h"
#include "platform/app.h"
#include "platform/profile.h"
#include "scene/NuvraView.h"
#include "settings/MachineFile.h"
#include "settings/SettingsStore.h"
#include "support/FileBytes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// No audio output in any run of this file, whatever the machine has.
const bool kNoAudio = [] {
    ::setenv("PULSE_SERVER", "unix:/nonexistent/nuvra-test/pulse/native", 1);
    return true;
}();

// What the store's file holds now, read without an application object.
std::string StoredValue(const QString& config, const char* key) {
    CProfileStore store;
    store.Load(StoreIn(config).toStdString());
    return store.Get(kSettingsSection, key).value_or("<missing>");
}

// A set unlike the built-in one and the teacher's of StoreReader.h.
CNuvraMachine ImportedSet() {
    CNuvraMachine m;
    m.m_nFunctionType = 3;
    m.m_dA = -4.25;
    m.m_dB = 6;
    m.m_dStartValue = 0.5;
    m.m_dIncrease = 2;
    m.m_strA = "-4,25";
    m.m_strB = "6";
    for (int i = 1; i <= 10; ++i) {
        m.m_dMemoA_[i] = 10 + i;
        m.m_nMemoFunctionType_[i] = i % 7;
    }
    return m;
}

// The keys a machine file carries, as a store holds them.
std::map<std::string, std::string> MachineKeys(const std::map<std::string, std::string>& stored) {
    std::map<std::string, std::string> keys;
    for (const SettingKey& key : SettingsTable())
        if (key.inMachineSet) keys[key.name] = stored.count(key.name) ? stored.at(key.name) : "<missing>";
    return keys;
}

std::map<std::string, std::string> MachineKeys(const CNuvraMachine& m) {
    std::map<std::string, std::string> stored;
    for (const SettingKey& key : SettingsTable()) stored[key.name] = key.stored(m);
    return MachineKeys(stored);
}

// Runs steps on the next modal dialog once it is shown; one they leave
// open is cancelled, so that a failed step never leaves the test waiting.
void OnNextDialog(std::function<void(QDialog*)> steps) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, steps] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        steps(dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    poll->start(10);
}

void Type(QDialog* dialog, const char* id, const QString& text) {
    QLineEdit* edit = dialog->findChild<QLineEdit*>(id);
    if (auto* combo = dialog->findChild<QComboBox*>(id)) edit = combo->lineEdit();
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(text);
}

void Press(QDialog* dialog, const char* id) {
    auto* button = dialog->findChild<QAbstractButton*>(id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

class StoreSaves : public InProcessApp {
protected:
    void SetUp() override {
        InProcessApp::SetUp();
        machineFile = root.filePath("work/classe.nuvra");
        ASSERT_TRUE(WriteFile(machineFile, QByteArray::fromStdString(MachineFileText(ImportedSet()))));
    }

    QString machineFile;
};

// Each way a new set enters the machine stores it at once, before any exit;
// a dialog closed with Annuler stores nothing.
TEST_F(StoreSaves, TheSetIsStoredWhenADialogClosesWithOkAndAfterAnImport) {
    StartInProcess();
    CMainFrame* frame = app->GetMainFrame();
    CNuvraView* view = app->GetView();
    // Opens a dialog, types text into a field and presses a button.
    const auto answered = [view](void (CNuvraView::*open)(), const char* field, const char* text,
                                 const char* button) {
        return [=] {
            OnNextDialog([=](QDialog* d) {
                Type(d, field, text);
                Press(d, button);
            });
            (view->*open)();
        };
    };
    const struct {
        const char* what;
        std::function<void()> act;
        const char* key;
        const char* stored;
    } steps[] = {
        {"Paramètres, Annuler", answered(&CNuvraView::OnParameters, "1006", "9", "2"), "valeur a",
         "<missing>"},
        {"Paramètres, OK", answered(&CNuvraView::OnParameters, "1006", "3,5", "1"), "valeur a", "3.500000"},
        {"Vitesse de l'animation, OK", answered(&CNuvraView::OnAnimationSpeed, "1005", "10", "1"),
         "m_nImagesPerSecond", "10"},
        {"Importer une machine", [&] { EXPECT_EQ(frame->ImportMachine(machineFile), QString()); }, "valeur a",
         "-4.250000"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(StoredValue(config, step.key), step.stored);
    }
    EXPECT_EQ(StoredValue(config, "m_nImagesPerSecond"), "10") << "the whole set each time";
    EXPECT_EQ(StoredValue(config, "m_nFirstUse"), "1");
    EXPECT_TRUE(messages.empty());
}

// A save that fails is told in a box when the user closes the window, and
// not when a signal or the session's end closes it: nobody would answer.
TEST_F(StoreSaves, AFailedSaveIsToldWhenTheUserClosesTheWindow) {
    // The store's folder is a file: no save can succeed.
    ASSERT_TRUE(WriteFile(config + "/nuvra", "pas un dossier\n"));
    const std::string said = "Les réglages n'ont pas pu être enregistrés dans «\u00a0" +
                             StoreIn(config).toStdString() + "\u00a0»\u00a0: " + std::strerror(ENOTDIR) + ".";
    const struct {
        const char* how;
        void (*close)(CNuvraApp&);
        bool told;
    } closes[] = {
        {"Quitter or the window's close button", [](CNuvraApp& a) { a.GetMainFrame()->close(); }, true},
        {"a signal or the session's end", [](CNuvraApp& a) { a.CloseMainWindow(); }, false},
    };
    for (const auto& c : closes) {
        SCOPED_TRACE(c.how);
        messages.clear();
        StartInProcess();
        c.close(*app);
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->GetView() == nullptr; }, 10000));
        EXPECT_EQ(messages, c.told ? std::vector<CString>{said} : std::vector<CString>{});
        app.reset();
    }
    EXPECT_EQ(QFile(config + "/nuvra").size(), 15) << "left as it was";
}

// The program ended by SIGTERM says on standard error that its save failed.
TEST_F(StoreSaves, AFailedSaveIsSaidOnStandardErrorAtSigterm) {
    ASSERT_TRUE(WriteFile(config + "/nuvra", "pas un dossier\n"));
    ProgramRun run;
    ASSERT_TRUE(run.Start(NUVRA_EXE, work, config)) << run.diagnostic.toStdString();
    EXPECT_EQ(run.StopWith(SIGTERM), 0);
    const QString err = QString::fromUtf8(run.process.readAllStandardError());
    EXPECT_TRUE(err.contains(QString::fromUtf8("Les réglages n'ont pas pu être enregistrés dans «\u00a0") +
                             StoreIn(config)))
        << err.toStdString();
}

// A logout ends every window at once. A copy that imported a machine and
// one that changed nothing, both ended by SIGTERM, keep the import: on a
// first run, and over a stored set. Rounds run side by side, each in a
// configuration directory of its own.
TEST_F(StoreSaves, TwoCopiesEndedTogetherKeepTheImportEveryTime) {
    constexpr int kRounds = 100, kSideBySide = 5;
    const auto imported = MachineKeys(ImportedSet());
    for (const bool stored : {false, true}) {
        int kept = 0;
        for (int first = 0; first < kRounds; first += kSideBySide) {
            struct Round {
                QString config;
                ProgramRun plain, importing;
            };
            std::vector<std::unique_ptr<Round>> rounds;
            for (int i = 0; i < kSideBySide; ++i) {
                auto r = std::make_unique<Round>();
                r->config = root.filePath(QString("rounds/%1-%2").arg(stored).arg(first + i));
                ASSERT_TRUE(QDir().mkpath(r->config));
                if (stored) {
                    ASSERT_TRUE(WriteFile(StoreIn(r->config), StoreText(TeacherSet())));
                }
                rounds.push_back(std::move(r));
            }
            // The plain copy is up first, so that on a first run it read no set.
            for (auto& r : rounds) ASSERT_TRUE(r->plain.Launch(NUVRA_EXE, work, r->config));
            for (auto& r : rounds) ASSERT_TRUE(r->plain.WaitForWindow());
            for (auto& r : rounds)
                ASSERT_TRUE(r->importing.Launch(NUVRA_EXE, work, r->config, {machineFile}));
            for (auto& r : rounds) ASSERT_TRUE(r->importing.WaitForWindow());
            for (std::size_t i = 0; i < rounds.size(); ++i) {
                // Either may get the signal first.
                ProgramRun& one = i % 2 ? rounds[i]->plain : rounds[i]->importing;
                ProgramRun& other = i % 2 ? rounds[i]->importing : rounds[i]->plain;
                one.Signal(SIGTERM);
                other.Signal(SIGTERM);
            }
            for (auto& r : rounds) {
                SCOPED_TRACE(r->config.toStdString());
                for (ProgramRun* run : {&r->plain, &r->importing}) {
                    ASSERT_TRUE(run->process.waitForFinished(30000));
                    EXPECT_EQ(run->process.exitCode(), 0);
                }
                const auto stored = MachineKeys(ReadSettings(StoreIn(r->config).toStdString()));
                EXPECT_EQ(stored, imported);
                kept += stored == imported;
            }
        }
        EXPECT_EQ(kept, kRounds) << (stored ? "with a stored set" : "on a first run");
    }
}

}  // namespace
