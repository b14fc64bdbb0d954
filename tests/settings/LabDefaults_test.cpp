// SPDX-License-Identifier: GPL-3.0-or-later
// The system configuration of a lab: a set that seeds every user who has
// none yet, and the teacher lock, which no user's store can lift.
#include "settings/SettingsStore.h"

#include "platform/configdirs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks, with real files under a temporary directory, that lab settings found through
// XDG_CONFIG_DIRS seed a user who has none and that IsTeacherLocked() reads the lock from those
// files. SetUp lists first ahead of second in the variable, System() fills them, and Run() loads a
// machine through a CWinApp on the user's store. TearDown restores the variable, which the whole
// process shares.
class LabDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Must come before UseDirs(). An unset variable also reads as empty, hence the separate
        // flag.
        m_saved = qgetenv("XDG_CONFIG_DIRS");
        m_hadDirs = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
        UseDirs({"first", "second"});
    }
    void TearDown() override {
        if (m_hadDirs)
            qputenv("XDG_CONFIG_DIRS", m_saved);
        else
            qunsetenv("XDG_CONFIG_DIRS");
    }

    QString Dir(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    void UseDirs(const QStringList& names) {
        QStringList dirs;
        for (const QString& n : names) dirs << Dir(n);
        qputenv("XDG_CONFIG_DIRS", dirs.join(':').toLocal8Bit());
    }
    // The system file of one configuration directory.
    void System(const QString& dir, const QByteArray& text) {
        // QFile::open does not create missing directories, so the parent is made first.
        QDir().mkpath(Dir(dir) + "/nuvra");
        QFile f(Dir(dir) + "/" + kSystemConfigFile);
        // Truncating lets a test replace a longer text with a shorter one without leaving its
        // tail. A failure here leaves only this helper, not the test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    std::string UserStore() const { return Dir("home/nuvra/nuvra.ini").toStdString(); }

    // The machine a run for this user starts with.
    CNuvraMachine Run(bool save = false) {
        // A new CWinApp for each run, so settings pass between runs through the store alone, and
        // only when save is set.
        CWinApp app("nuvra-test");
        app.SetProfilePath(UserStore());
        CNuvraMachine m;
        LoadMachineSettings(m, app);
        if (save) SaveMachineSettings(m, app);
        return m;
    }

    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_hadDirs = false;
};

TEST_F(LabDefaultsTest, ConfigurationDirsAreTheAbsoluteEntriesInOrderElseEtcXdg) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {"/etc/xdg"}},
        {"relative:also/relative", {"/etc/xdg"}},
        {"/opt/lab/:relative::/etc/xdg", {"/opt/lab", "/etc/xdg"}},
        {"/", {"/"}},
    };
    // "/opt/lab/:relative::/etc/xdg" loses its relative and empty entries and the trailing slash;
    // a lone "/" is kept.
    for (const auto& [value, dirs] : cases) {
        qputenv("XDG_CONFIG_DIRS", value);
        EXPECT_EQ(SystemConfigDirs(), dirs) << value;
    }
    qunsetenv("XDG_CONFIG_DIRS");
    EXPECT_EQ(SystemConfigDirs(), std::vector<std::string>{"/etc/xdg"});
}

TEST_F(LabDefaultsTest, AFreshUserTakesTheLabSetThenKeepsTheirOwn) {
    // An administrator's hand-written set: what it leaves out stays built in.
    System("second",
           "[NuvraFonction]\nTypeFonction=3\nvaleur a=0.5\nstrA=0,5\nm_nImagesPerSecond=20\n"
           "m_dMemoB_10=-2\n");
    // Creates the store that the runs further down read.
    CNuvraMachine first = Run(true);
    EXPECT_EQ(first.m_nFirstUse, 1);
    EXPECT_EQ(first.m_nFunctionType, FT_SQUARE);
    EXPECT_EQ(first.m_dA, 0.5);
    EXPECT_EQ(first.m_strA, "0,5");
    EXPECT_EQ(first.m_nImagesPerSecond, 20);
    // Element 10 comes from the key ending in 10, while its neighbour 9 keeps the built-in 1.0, so
    // the suffix is the index unshifted.
    EXPECT_EQ(first.m_dMemoB_[10], -2.0);
    EXPECT_EQ(first.m_dB, 0.0);
    EXPECT_EQ(first.m_dIncrease, 1.0);
    EXPECT_EQ(first.m_nTimerParameter, 20);
    EXPECT_EQ(first.m_dMemoB_[9], 1.0);

    // Once written, the user's store wins over a changed lab set.
    System("second", "[NuvraFonction]\nTypeFonction=6\n");
    CWinApp app("nuvra-test");
    app.SetProfilePath(UserStore());
    // One value is edited in the saved store. The next runs must give this 4 together with the
    // type 3 saved earlier, not the 6 of the new lab set.
    app.WriteProfileString(kSettingsSection, "valeur a", "4.000000");
    EXPECT_EQ(Run().m_nFunctionType, FT_SQUARE);
    EXPECT_EQ(Run().m_dA, 4.0);
}

TEST_F(LabDefaultsTest, TheMostImportantDirectoryWithASetWins) {
    // Having no settings section, this file is passed over and type 5 comes from second.
    System("first", "[Classe]\nVerrouillage=0\n");  // a file without a set
    System("second", "[NuvraFonction]\nTypeFonction=5\n");
    EXPECT_EQ(Run().m_nFunctionType, FT_ROOT);
    System("first", "[NuvraFonction]\nTypeFonction=0\n");
    EXPECT_EQ(Run().m_nFunctionType, FT_CONSTANT);
    // A user store whose marker says "not written yet" is a first run too.
    CWinApp app("nuvra-test");
    app.SetProfilePath(UserStore());
    // The marker outranks what else the store holds: its type 4 is ignored and the lab's 0 is
    // used.
    app.WriteProfileString(kSettingsSection, "m_nFirstUse", "0");
    app.WriteProfileString(kSettingsSection, "TypeFonction", "4");
    EXPECT_EQ(Run().m_nFunctionType, FT_CONSTANT);
}

TEST_F(LabDefaultsTest, WithoutALabSetTheBuiltInSetStays) {
    // Plain text with control bytes offers no set, and second has no file, so the built-in linear
    // function with a = 2 remains.
    System("first", "not an ini file at all\n\x01\x02");
    const CNuvraMachine m = Run();
    EXPECT_EQ(m.m_nFunctionType, FT_LINEAR);
    EXPECT_EQ(m.m_dA, 2.0);
    CNuvraMachine probe;
    // False tells the caller that no set was found.
    EXPECT_FALSE(LoadSystemDefaults(probe));
}

TEST_F(LabDefaultsTest, TheLockComesFromTheSystemOnlyAndTheFirstFileThatSetsIt) {
    struct Case {
        QByteArray first, second;
        bool locked;
    };
    // The search ends at the first file that has the key, even if it says no: "non" in first gives
    // an open lab although second holds 1. A [Classe] section without the key does not end it, so
    // Autre=1 lets second lock. Section and key ignore case, 2 counts as yes, and the key under
    // another section is not seen.
    const Case cases[] = {
        {"", "", false},
        {"", "[Classe]\nVerrouillage=1\n", true},
        {"[classe]\nverrouillage = oui\n", "", true},
        {"[Classe]\nVerrouillage=Vrai\n", "", true},
        {"[Classe]\nVerrouillage=2\n", "", true},
        {"[Classe]\nVerrouillage=non\n", "[Classe]\nVerrouillage=1\n", false},
        {"[Classe]\nVerrouillage=0\n", "[Classe]\nVerrouillage=1\n", false},
        {"[Classe]\nAutre=1\n", "[Classe]\nVerrouillage=1\n", true},
        {"[NuvraFonction]\nVerrouillage=1\n", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.toStdString() + "|" + c.second.toStdString());
        // Both files are rewritten for each row, empty texts included, so nothing carries over
        // from the row before.
        System("first", c.first);
        System("second", c.second);
        EXPECT_EQ(IsTeacherLocked(), c.locked);
    }

    // The user's own store, whatever it says, is not asked.
    System("first", "");
    // The lab locks while the user's store says 0; the call takes neither the application nor its
    // path.
    System("second", "[Classe]\nVerrouillage=1\n");
    CWinApp app("nuvra-test");
    app.SetProfilePath(UserStore());
    app.WriteProfileString("Classe", "Verrouillage", "0");
    EXPECT_TRUE(IsTeacherLocked());
}

}  // namespace
