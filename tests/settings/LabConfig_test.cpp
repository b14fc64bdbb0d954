// SPDX-License-Identifier: GPL-3.0-or-later
// The system configuration of a lab: a set that seeds every user who has
// none yet, and the teacher lock, which neither a user's store nor the
// environment can lift, and which a file that does not read keeps closed.
#include "settings/LabConfig.h"
#include "settings/SettingsStore.h"

#include "platform/configdirs.h"
#include "settings/FormulaDisplay.h"
#include "support/FileBytes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the lab configuration code against real files and a real XDG_CONFIG_DIRS. SetUp points the
// variable at two directories under m_dir, first ahead of second, and TearDown restores the old
// value. Tests write system files with System() or WriteLabFile(), then either load a machine
// through Run() or ask ReadTeacherLock(). The variable belongs to the whole process and the
// directory behind Fixed() is shared by the tests, so they must not run side by side.
class LabConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes googletest skip the test body, which would otherwise write to
        // paths without a valid root.
        ASSERT_TRUE(m_dir.isValid());
        // Taken before UseDirs() overwrites the variable. qgetenv gives an empty array both for an
        // empty and for an unset variable, so m_hadDirs keeps the difference for TearDown.
        m_saved = qgetenv("XDG_CONFIG_DIRS");
        m_hadDirs = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
        UseDirs({"first", "second"});
    }
    void TearDown() override {
        // The fixed directory does not come from m_dir, so its contents do not go away with the
        // temporary directory. A lock left there would close the lab for the next test.
        QDir(QString::fromStdString(FixedSystemConfigDir()) + "/nuvra").removeRecursively();
        if (m_hadDirs)
            qputenv("XDG_CONFIG_DIRS", m_saved);
        else
            qunsetenv("XDG_CONFIG_DIRS");
    }

    // Only joins the path; nothing is created on disk.
    QString Dir(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    // The order of the names is the order of importance: the first one ends up leftmost in the
    // colon-separated list.
    void UseDirs(const QStringList& names) {
        QStringList dirs;
        for (const QString& n : names) dirs << Dir(n);
        qputenv("XDG_CONFIG_DIRS", dirs.join(':').toLocal8Bit());
    }
    // The system file of one configuration directory.
    void System(const QString& dir, const QByteArray& text) { WriteLabFile(Dir(dir), text); }
    // The administrator's own, in /etc/xdg for the program.
    static QString Fixed() { return QString::fromStdString(FixedSystemConfigDir()); }
    // ASSERT_TRUE needs a function returning void, and its failure leaves only this helper, not
    // the calling test. Tests pass directories that do not exist yet, so WriteFile has to make the
    // parents.
    static void WriteLabFile(const QString& dir, const QByteArray& text) {
        ASSERT_TRUE(WriteFile(dir + "/" + kSystemConfigFile, text));
    }
    // Lies under home, which UseDirs() is never given, so this file cannot be found as a system
    // file. It is absent until a test saves or writes a profile string.
    std::string UserStore() const { return Dir("home/nuvra/nuvra.ini").toStdString(); }

    // The machine a run for this user starts with.
    CNuvraMachine Run(bool save = false) {
        // Each call opens its own CWinApp, so one run hands its settings to the next through the
        // store alone. Without save, SaveMachineSettings is not called and the user stays a fresh
        // one, which tests calling Run() several times rely on.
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

// Relative and empty entries drop out and a trailing slash is cut, except where the slash is the
// whole path. In the third row "/opt/lab/" becomes "/opt/lab", "relative" and the empty entry
// vanish, and "/etc/xdg" stays second.
TEST_F(LabConfigTest, ConfigurationDirsAreTheAbsoluteEntriesInOrderElseEtcXdg) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {"/etc/xdg"}},
        {"relative:also/relative", {"/etc/xdg"}},
        {"/opt/lab/:relative::/etc/xdg", {"/opt/lab", "/etc/xdg"}},
        {"/", {"/"}},
    };
    const std::string fixed = FixedSystemConfigDir();
    // Bound by value, not by reference, because the expected list is changed below.
    for (auto [value, dirs] : cases) {
        qputenv("XDG_CONFIG_DIRS", value);
        // Only the fallback is replaced by the fixed directory. An "/etc/xdg" written out in the
        // variable, as in the third row, is expected back as it stands.
        if (dirs == std::vector<std::string>{"/etc/xdg"}) dirs = {fixed};
        EXPECT_EQ(SystemConfigDirs(), dirs) << value;
        // The lab's places end with the administrator's, always there once.
        dirs.push_back(fixed);
        // After a fallback the list would read {fixed, fixed}, and the copy is taken off. The row
        // "/" keeps both entries: {"/", fixed}.
        if (dirs.size() == 2 && dirs[0] == fixed) dirs.pop_back();
        EXPECT_EQ(LabConfigDirs(), dirs) << value;
    }
    // The slash after the fixed directory must not make it look like a second place: it is still
    // listed once.
    qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString("/tmp/empty:" + fixed + "/"));
    EXPECT_EQ(LabConfigDirs(), (std::vector<std::string>{"/tmp/empty", fixed}));
    qunsetenv("XDG_CONFIG_DIRS");
    EXPECT_EQ(SystemConfigDirs(), std::vector<std::string>{fixed});
    EXPECT_EQ(LabConfigDirs(), std::vector<std::string>{fixed});
}

TEST_F(LabConfigTest, AFreshUserTakesTheLabSetThenKeepsTheirOwn) {
    // An administrator's hand-written set: what it leaves out stays built in.
    System("second",
           "[NuvraFonction]\nTypeFonction=3\nvaleur a=0.5\nstrA=0,5\nm_nImagesPerSecond=20\n"
           "m_dMemoB_10=-2\n");
    // Saving creates the user's store, which the second half of the test depends on.
    CNuvraMachine first = Run(true);
    EXPECT_EQ(first.m_nFirstUse, 1);
    EXPECT_EQ(first.m_nFunctionType, FT_SQUARE);
    EXPECT_EQ(first.m_dA, 0.5);
    EXPECT_EQ(first.m_strA, "0,5");
    EXPECT_EQ(first.m_nImagesPerSecond, 20);
    // The number in the key is the array index itself: m_dMemoB_10 fills element 10, while element
    // 9 keeps its built-in 1.0.
    EXPECT_EQ(first.m_dMemoB_[10], -2.0);
    EXPECT_EQ(first.m_dB, 0.0);
    EXPECT_EQ(first.m_dIncrease, 1.0);
    EXPECT_EQ(first.m_nTimerParameter, 20);
    EXPECT_EQ(first.m_dMemoB_[9], 1.0);

    // Once written, the user's store wins over a changed lab set.
    System("second", "[NuvraFonction]\nTypeFonction=6\n");
    CWinApp app("nuvra-test");
    app.SetProfilePath(UserStore());
    // Changes one value of the saved store. Run() must see it through a second CWinApp while this
    // one is still alive.
    app.WriteProfileString(kSettingsSection, "valeur a", "4.000000");
    // Still the 3 saved by the first run, not the 6 now in the lab file.
    EXPECT_EQ(Run().m_nFunctionType, FT_SQUARE);
    EXPECT_EQ(Run().m_dA, 4.0);
}

TEST_F(LabConfigTest, TheMostImportantDirectoryWithASetWins) {
    // The lock section alone does not count as a set, so the search goes on to second and finds
    // type 5.
    System("first", "[Classe]\nVerrouillage=0\n");  // a file without a set
    System("second", "[NuvraFonction]\nTypeFonction=5\n");
    EXPECT_EQ(Run().m_nFunctionType, FT_ROOT);
    // Zero is a value like the others: a set holding only TypeFonction=0 still wins over second.
    System("first", "[NuvraFonction]\nTypeFonction=0\n");
    EXPECT_EQ(Run().m_nFunctionType, FT_CONSTANT);
    // A user store whose marker says "not written yet" is a first run too.
    CWinApp app("nuvra-test");
    app.SetProfilePath(UserStore());
    // With the marker at 0 the store's own TypeFonction=4 is passed over and the lab's 0 is taken.
    app.WriteProfileString(kSettingsSection, "m_nFirstUse", "0");
    app.WriteProfileString(kSettingsSection, "TypeFonction", "4");
    EXPECT_EQ(Run().m_nFunctionType, FT_CONSTANT);
}

TEST_F(LabConfigTest, WithoutALabSetTheBuiltInSetStays) {
    System("first", "not an ini file at all\n\x01\x02");
    const CNuvraMachine m = Run();
    EXPECT_EQ(m.m_nFunctionType, FT_LINEAR);
    EXPECT_EQ(m.m_dA, 2.0);
    // The return value tells the caller that no directory offered a set.
    CNuvraMachine probe;
    EXPECT_FALSE(LoadSystemDefaults(probe));
}

// FormulaText works from the texts while the curve is computed from the numbers, so a text that
// disagrees with its number would show a wrong formula.
TEST_F(LabConfigTest, TheLabSetsTextsShowTheNumbersTheMachineComputesWith) {
    struct Case {
        QByteArray set;
        CString a, b, formula;
    };
    // A missing text is made from the number, with a decimal comma. A text that disagrees is
    // replaced: strA=2 beside 0.5 gives "0,5". One of equal value keeps its spelling, as "0,50"
    // does. In the last row strA=5 comes without a number, so the built-in 2 decides.
    const Case cases[] = {
        {"TypeFonction=2\nvaleur a=3\nvaleur b=1\n", "3", "1", "f(x) = 3x + 1"},
        {"TypeFonction=2\nvaleur a=0.5\nstrA=2\n", "0,5", "0", "f(x) = 0,5x"},
        {"TypeFonction=2\nvaleur a=0.5\nstrA=0,50\nvaleur b=-2\nstrB=-2\n", "0,50", "-2", "f(x) = 0,50x - 2"},
        {"TypeFonction=3 ; carré\nvaleur a=4 # quatre\nstrA= 4 ; quatre\n", "4", "0", "f(x) = 4x²"},
        {"strA=5\n", "2", "0", "f(x) = 2x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set.toStdString());
        System("second", "[NuvraFonction]\n" + c.set);
        const CNuvraMachine m = Run();
        EXPECT_EQ(m.m_strA, c.a);
        EXPECT_EQ(m.m_strB, c.b);
        EXPECT_EQ(FormulaText(m.m_nFunctionType, m.m_strA, m.m_strB), c.formula);
    }
}

TEST_F(LabConfigTest, LabValuesEndAtAnInlineCommentWithoutTheirBlanks) {
    // A semicolon or hash opens a comment only at the start or after a blank, so "a;b#c" survives
    // whole. The no-break spaces U+00A0 and U+202F count as blanks too, both at the ends and
    // before a comment.
    const std::pair<const char*, const char*> cases[] = {
        {"1", "1"},     {"  oui\t", "oui"}, {"true ; verrou", "true"}, {"oui # verrou", "oui"},
        {"; tout", ""}, {"a;b#c", "a;b#c"}, {"\u00a01\u202f", "1"},    {"0,5\u00a0; demi", "0,5"},
    };
    for (const auto& [raw, value] : cases) EXPECT_EQ(LabValue(raw), value) << raw;
}

TEST(OnlyTeacherMemoriesTest, TheLabSettingThatKeepsTheMemoriesAlone) {
    // Case is ignored for the accented letter as well, and outer blanks are dropped.
    for (const char* yes : {"memoires", "Memoires", "mémoires", "MÉMOIRES", " memoires "})
        EXPECT_TRUE(OnlyTeacherMemories(yes)) << yes;
    for (const char* no : {"", "tout", "hasard", "memoire", "1"}) EXPECT_FALSE(OnlyTeacherMemories(no)) << no;
}

// The lock a file sets, alone among the system files, and whether the
// program says why on standard error.
struct LockCase {
    QByteArray text;
    bool locked;
    // Independent of locked: an unknown value locks with a warning, while a misspelt key warns
    // without locking.
    bool warned;
};

TEST_F(LabConfigTest, TheLockReadsEveryValueAlikeAndLocksOnWhatItDoesNotKnow) {
    // Whole numbers go by their value: 2 locks and 00 opens, both silently. "1.0" is no whole
    // number, so it counts as unknown and locks with a warning. Where the key comes twice, the 1
    // after the 0 locks, whether or not the section header is repeated.
    const LockCase cases[] = {
        {"", false, false},
        {"[Classe]\nVerrouillage=1\n", true, false},
        {"[Classe]\nVerrouillage=1 ; verrou\n", true, false},
        {"[Classe]\nVerrouillage=true ; verrou\n", true, false},
        {"[Classe]\nVerrouillage=oui # verrou\n", true, false},
        {"[classe]\nverrouillage = Vrai\n", true, false},
        {"[Classe]\nVerrouillage=\u00a01\n", true, false},
        {"[Classe]\nVerrouillage=2\n", true, false},
        {"[Classe]\nVerrouillage=\n", true, true},
        {"[Classe]\nVerrouillage= ; rien\n", true, true},
        {"[Classe]\nVerrouillage=peut-être\n", true, true},
        {"[Classe]\nVerrouillage=1.0\n", true, true},
        {"[Classe]\nVerrouillage=0\n[Classe]\nVerrouillage=1\n", true, false},
        {"[Classe]\nVerrouillage=0\nVerrouillage=1\n", true, false},
        {"[Classe]\nVerrouillage=0\n", false, false},
        {"[Classe]\nVerrouillage=non ; ouvert\n", false, false},
        {"[Classe]\nVerrouillage=OFF\n", false, false},
        {"[Classe]\nVerrouillage=faux\n", false, false},
        {"[Classe]\nVerrouillage=00\n", false, false},
        {"[Classe]\nVerouillage=1\n", false, true},  // a typo is said, not taken
        {"[NuvraFonction]\nVerrouillage=1\n", false, false},
        {QByteArray::fromStdString(Utf16WithBom("[Classe]\nVerrouillage=oui\n")), true, false},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        System("first", c.text);
        const TeacherLock lock = ReadTeacherLock();
        EXPECT_EQ(lock.locked, c.locked);
        // No row sets Memoires, and a lock alone must not grant it.
        EXPECT_FALSE(lock.memories);
        EXPECT_EQ(!lock.warnings.empty(), c.warned);
        // Each warning has to name the file, so that whoever looks after the lab knows which one
        // to open.
        for (const std::string& line : lock.warnings)
            EXPECT_NE(line.find(Dir("first").toStdString() + "/nuvra/nuvra.ini"), std::string::npos) << line;
    }
}

TEST_F(LabConfigTest, ALabFileThatIsThereButDoesNotReadLocks) {
    // The file System("first", ...) writes, spelled out because some cases put something other
    // than a regular file there.
    const std::string path = Dir("first").toStdString() + "/nuvra/nuvra.ini";
    // Explicit lengths carry the zero bytes. In the binary case 27 is 24 bytes of valid text plus
    // three stray ones. In the UTF-16 case 7 is the byte order mark, two whole units and the
    // literal's closing zero, which leaves half a unit at the end.
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"binary", [&] { System("first", QByteArray("[Classe]\nVerrouillage=0\n\0\x01\x02", 27)); }},
        {"control bytes", [&] { System("first", "[Classe]\nVerrouillage=0\n\x01\x02"); }},
        {"broken UTF-16", [&] { System("first", QByteArray("\xFF\xFE[\0C\0", 7)); }},
        {"directory", [&] { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path))); }},
        {"FIFO",
         [&] {
             QDir().mkpath(Dir("first/nuvra"));
             // With no writer, a plain blocking open for reading would wait forever, so a reader
             // that does not guard against this hangs the test.
             ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
         }},
        {"link to nothing",
         [&] {
             QDir().mkpath(Dir("first/nuvra"));
             // A check that follows links reports this path as missing, yet the entry exists and
             // must lock.
             ASSERT_EQ(::symlink("absent.ini", path.c_str()), 0);
         }},
        {"read error",  // even for root, who may open any file
         [&] {
             QDir().mkpath(Dir("first/nuvra"));
             // On Linux this opens, but reading from offset 0 fails because nothing is mapped at
             // address 0. The failure thus comes from the read, not from the open.
             ASSERT_EQ(::symlink("/proc/self/mem", path.c_str()), 0);
         }},
        {"17 MiB",
         [&] {
             System("first", "[Classe]\nVerrouillage=0\n");
             // Grows the file to 17,825,792 bytes. It still begins with a valid "0", so the lock
             // cannot come from the setting itself.
             ASSERT_TRUE(QFile::resize(QString::fromStdString(path), 17 << 20));
         }},
        {"no read permission",
         [&] {
             System("first", "[Classe]\nVerrouillage=0\n");
             ASSERT_EQ(::chmod(path.c_str(), 0), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the last case left, of whatever kind: mkfifo and symlink fail when the name
        // is already taken.
        QDir(Dir("first")).removeRecursively();
        c.make();
        if (std::string(c.name) == "no read permission" && ::geteuid() == 0) continue;  // root reads all
        // A readable file that opens the lab and allows the memories, to show that it makes up for
        // neither in first.
        System("second", "[Classe]\nVerrouillage=0\nMemoires=1\n");
        const TeacherLock lock = ReadTeacherLock();
        EXPECT_TRUE(lock.locked);
        EXPECT_FALSE(lock.memories);
        // Fatal, because the lines below index the first warning.
        ASSERT_EQ(lock.warnings.size(), 1u);
        // rfind with position 0 matches at the start only, so the warning must begin with this
        // prefix.
        EXPECT_EQ(lock.warnings[0].rfind("nuvra: " + path + " : ", 0), 0u) << lock.warnings[0];
        EXPECT_NE(lock.warnings[0].find("Nuvra est verrouillé"), std::string::npos) << lock.warnings[0];
    }
    // Missing altogether, the file asks for nothing.
    QDir(Dir("first")).removeRecursively();
    System("second", "");
    EXPECT_FALSE(ReadTeacherLock().locked);
    EXPECT_TRUE(ReadTeacherLock().warnings.empty());
}

TEST_F(LabConfigTest, TheEnvironmentAddsLabFilesButCannotTakeTheAdministratorsAway) {
    WriteLabFile(Fixed(), "[Classe]\nVerrouillage=1\n");
    // None of these values leads to the fixed directory by itself; the lock must be found there
    // all the same.
    for (const char* dirs : {"", "/tmp/empty", "relative", "/nonexistent:/tmp"}) {
        SCOPED_TRACE(dirs);
        qputenv("XDG_CONFIG_DIRS", dirs);
        EXPECT_TRUE(ReadTeacherLock().locked);
    }
    qunsetenv("XDG_CONFIG_DIRS");
    EXPECT_TRUE(ReadTeacherLock().locked);
    // A place of the pupil's, put first, that unlocks: the lock holds.
    UseDirs({"first"});
    // Memoires=1 in a file that does not lock grants nothing under another file's lock.
    System("first", "[Classe]\nVerrouillage=0\nMemoires=1\n");
    EXPECT_TRUE(ReadTeacherLock().locked);
    EXPECT_FALSE(ReadTeacherLock().memories);
    // ...and one that locks adds its lock to an open lab.
    WriteLabFile(Fixed(), "[Classe]\nVerrouillage=0\n");
    // The same two files with their roles swapped: one locking file is enough, wherever it stands.
    System("first", "[Classe]\nVerrouillage=1\n");
    EXPECT_TRUE(ReadTeacherLock().locked);
    // The administrator's set seeds a fresh user whatever the variable says.
    WriteLabFile(Fixed(), "[NuvraFonction]\nTypeFonction=5\n");
    qputenv("XDG_CONFIG_DIRS", "/tmp/empty");
    // Nothing has saved the user's store yet, so this run is still a first one and takes type 5
    // from the fixed directory.
    EXPECT_EQ(Run().m_nFunctionType, FT_ROOT);

    // The user's own store, whatever it says, is not asked.
    WriteLabFile(Fixed(), "[Classe]\nVerrouillage=1\n");
    CWinApp app("nuvra-test");
    app.SetProfilePath(UserStore());
    // ReadTeacherLock() is given neither the application nor a store path, so this 0 has no way
    // in.
    app.WriteProfileString("Classe", "Verrouillage", "0");
    EXPECT_TRUE(ReadTeacherLock().locked);
}

TEST_F(LabConfigTest, MemoriesStayUnderTheLockOnlyWhereEveryLockKeepsThem) {
    struct Case {
        QByteArray first, fixed;
        bool locked, memories;
    };
    // Anything but a clear yes, such as "bof" or a 1 followed by a 0, leaves the memories out.
    // With two locks both must grant them: first with Memoires=1 and a fixed file that only locks
    // gives false. A file that does not lock has no say, so first at 0 leaves the fixed file's
    // grant in force.
    const Case cases[] = {
        {"[Classe]\nVerrouillage=1\nMemoires=1\n", "", true, true},
        {"[Classe]\nVerrouillage=oui\nMemoires=oui ; les dix machines\n", "", true, true},
        {"[Classe]\nVerrouillage=1\nMemoires=0\n", "", true, false},
        {"[Classe]\nVerrouillage=1\nMemoires=bof\n", "", true, false},
        {"[Classe]\nVerrouillage=1\nMemoires=1\nMemoires=0\n", "", true, false},
        {"[Classe]\nVerrouillage=1\n", "", true, false},
        {"[Classe]\nVerrouillage=0\nMemoires=1\n", "", false, false},
        // A lock of its own keeps the memories only from its own file.
        {"[Classe]\nVerrouillage=1\nMemoires=1\n", "[Classe]\nVerrouillage=1\n", true, false},
        {"[Classe]\nVerrouillage=0\n", "[Classe]\nVerrouillage=1\nMemoires=1\n", true, true},
        {"", "[Classe]\nVerrouillage=1\nMemoires=vrai\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.toStdString() + "|" + c.fixed.toStdString());
        System("first", c.first);
        // Written even when empty, so that the previous row's text does not stay behind.
        WriteLabFile(Fixed(), c.fixed);
        const TeacherLock lock = ReadTeacherLock();
        EXPECT_EQ(lock.locked, c.locked);
        EXPECT_EQ(lock.memories, c.memories);
    }
}

}  // namespace
