// SPDX-License-Identifier: GPL-3.0-or-later
// Machine files: a teacher's set carried to another user through a file,
// and every file that is not a whole set refused with its reason while the
// machine stays as it was.
#include "settings/MachineFile.h"
#include "settings/SettingsStore.h"

#include "platform/profile.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using Values = std::map<std::string, std::string>;

// The keys of the store that a machine file does not carry.
const std::vector<std::string> kNotInFile = {"m_nFirstUse", "m_nTimerParameter", "m_nImagesPerSecond"};

// A teacher's store with a distinct, awkward value under every key: long
// and negative reals, a negative zero, every kind, texts with a comma,
// accents, "=" and a backslash that read as the numbers of a and b.
Values TeacherStore() {
    // The reals are spelt with the six decimals the store writes, so a round trip can be compared
    // as strings. Any other spelling of the same number would fail the comparison although nothing
    // was lost.
    Values v = {{"m_nFirstUse", "4"},
                {"valeur a", "0.333333"},
                {"valeur b", "-1234567.125000"},
                {"start", "-0.000000"},
                {"Increase", "100000000000000000000.000000"},
                {"TypeFonction", "5"},
                {"m_nTimerParameter", "12"},
                {"m_nImagesPerSecond", "80"},
                {"strA", "0,333333 (un tiers, é)"},
                {"strB", "-1234567,125 a\\b=c"}};
    // Ten slots of five values add 50 keys to the 10 above, which makes the 60 counted later. Slot
    // 3, for example, holds 3.250000, -3.500000, 30.000000, 0.000003 and kind 3.
    for (int i = 1; i <= 10; ++i) {
        const std::string n = std::to_string(i);
        v["m_dMemoA_" + n] = n + ".250000";
        v["m_dMemoB_" + n] = "-" + n + ".500000";
        v["m_dMemoStartValue_" + n] = n + "0.000000";
        // The remainder keeps the last part to one digit. Slot 10 gives 0.000000, where the bare
        // number would give 0.0000010, a seventh decimal that the store's format does not have.
        v["m_dMemoIncrease_" + n] = "0.00000" + std::to_string(i % 10);
        // Slots 1 to 6 take kinds 1 to 6, slot 7 takes 0 and slots 8 to 10 start again at 1, so
        // the valid range from 0 to 6 is covered.
        v["m_nMemoFunctionType_" + n] = std::to_string(i % 7);
    }
    return v;
}

void WriteStore(const std::string& path, const Values& values) {
    CProfileStore store;
    for (const auto& [k, v] : values) store.Set(kSettingsSection, k, v);
    // A failed ASSERT returns from this helper alone. The test that called it is marked as failed
    // but runs on.
    ASSERT_TRUE(store.Save(path));
}

Values ReadStore(const std::string& path) {
    CProfileStore store;
    store.Load(path);
    Values out;
    // Going into a map drops the order of the entries, so a comparison of two stores is by key. A
    // key written twice would keep its last value.
    for (const auto& [k, v] : store.Entries(kSettingsSection)) out[k] = v;
    return out;
}

// Every stored text of the machine, the whole set as the store would hold it.
Values Texts(const CNuvraMachine& m) {
    Values out;
    // The whole table is walked, including the keys that a machine file leaves out. Comparing two
    // of these maps therefore also shows a change to the first-use marker or the speeds, at the
    // precision at which they are stored.
    for (const SettingKey& key : SettingsTable()) out[key.name] = key.stored(m);
    return out;
}

class MachineFileTest : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so no test runs without a
    // directory to write in.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    std::string Path(const char* name) const { return QDir(m_dir.path()).filePath(name).toStdString(); }
    std::string Write(const char* name, const std::string& bytes) const {
        // The file is opened without the Text flag, so carriage returns, NUL bytes and invalid
        // UTF-8 reach the disk exactly as given. Leaving the function destroys the QFile, which
        // flushes and closes it before the caller uses the path.
        QFile f(QString::fromStdString(Path(name)));
        // This is an EXPECT because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return Path(name);
    }

    // A machine as a run on that store has it.
    static void LoadFrom(CNuvraMachine& m, const std::string& store) {
        CWinApp app("nuvra-test");
        // The path has to be set before the settings are read, since it decides which store this
        // run uses. SaveTo keeps the same order.
        app.SetProfilePath(store);
        LoadMachineSettings(m, app);
    }
    static void SaveTo(const CNuvraMachine& m, const std::string& store) {
        CWinApp app("nuvra-test");
        app.SetProfilePath(store);
        SaveMachineSettings(m, app);
    }

    // The directory is deleted with the fixture, and each test gets a fixture of its own. Two
    // tests can thus use the same file name, such as unicode.nuvra, without meeting.
    QTemporaryDir m_dir;
};

// Values travel from the teacher's store to a machine, through the exported file into a second
// machine, and from there to a second store. The two stores are compared at the end, so a loss at
// any step shows.
TEST_F(MachineFileTest, ExportThenImportOnAFreshUserGivesTheSameStoredSet) {
    const Values teacher = TeacherStore();
    WriteStore(Path("teacher.ini"), teacher);
    CNuvraMachine taught;
    LoadFrom(taught, Path("teacher.ini"));
    const MachineFileResult exported = ExportMachineFile(taught, Path("5e B.nuvra"));
    ASSERT_TRUE(exported.ok) << exported.message;

    CNuvraMachine fresh;
    // Nothing has written fresh.ini yet, so this machine starts as a new user's does.
    LoadFrom(fresh, Path("fresh.ini"));
    const MachineFileResult imported = ImportMachineFile(fresh, Path("5e B.nuvra"));
    ASSERT_TRUE(imported.ok) << imported.message;
    EXPECT_TRUE(imported.message.empty());
    SaveTo(fresh, Path("fresh.ini"));

    // Everything should match the teacher's set but the three keys in kNotInFile. Their values
    // differ from the teacher's 4, 12 and 80, so a key carried over by mistake would be noticed.
    Values expected = teacher;
    expected["m_nFirstUse"] = "1";  // the fresh user's own marker and speed
    expected["m_nTimerParameter"] = "20";
    expected["m_nImagesPerSecond"] = "50";
    const Values stored = ReadStore(Path("fresh.ini"));
    // These are the 57 values of the file and the 3 that belong to the user.
    EXPECT_EQ(stored.size(), 60u);
    EXPECT_EQ(stored, expected);
}

TEST_F(MachineFileTest, TheFileHoldsTheSetInStoreOrderAndFormatsUnderItsOwnSection) {
    CNuvraMachine m;
    // The number and its text are set as a pair, because an import refuses a file whose strA does
    // not read as its valeur a.
    m.m_dA = 2.5;
    m.m_nFunctionType = FT_SQUARE;
    m.m_strA = "2,5";
    const std::string text = MachineFileText(m);
    // Searching backwards from position 0 can match at the very start only, so a result of 0 means
    // that the text begins with this string.
    EXPECT_EQ(text.rfind("[NuvraMachine]\nvaleur a=2.500000\nvaleur b=0.000000\nstart=1.000000\n"
                         "Increase=1.000000\nTypeFonction=3\nm_dMemoA_1=1.000000\n",
                         0),
              0u)
        << text;
    EXPECT_TRUE(text.ends_with("m_nMemoFunctionType_10=2\nstrA=2,5\nstrB=0\n")) << text;
    // The equals sign ties the search to a key being assigned, so the name alone inside some other
    // text would not count.
    for (const std::string& key : kNotInFile) EXPECT_EQ(text.find(key + "="), std::string::npos) << key;
    EXPECT_EQ(CProfileStore::Parse(text).Entries(kMachineSection).size(), 57u);
}

// A sparse file of this size, read whole, would not fit in memory.
constexpr std::int64_t kHugeSparse = std::int64_t(8) << 30;

// Each case pairs one faulty file with the exact sentence shown to the teacher. Most files are a
// valid set with a single change, so that the reason given can come from that change alone.
TEST_F(MachineFileTest, FilesThatAreNotAWholeSetAreRefusedWithTheirReasonAndChangeNothing) {
    CNuvraMachine good;
    // A cube is written as TypeFonction=4, the text that the cases on the kind look for and
    // replace.
    good.m_nFunctionType = FT_CUBE;
    const std::string whole = MachineFileText(good);
    // Changes the first occurrence and leaves the rest of the set valid. The searched text must be
    // present: find would otherwise return npos and replace would throw, so a case that no longer
    // fits the format stops the test instead of passing unnoticed.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = whole;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // The length is given because the bytes include NULs, at which a plain C string would end. A
    // whole valid set follows them, so this file is not refused for want of a section.
    std::string binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    binary += whole;

    const std::string tail = ".\nLa machine n'a pas été modifiée.";
    struct Case {
        const char* name;
        std::string path;
        std::string message;
    };
    // The files are written while this list is built, under different names so that none replaces
    // another. Some values sit just past a limit: 1e400 exceeds the largest double, about 1.8e308,
    // and 1e-7 would become 0.000000 with six decimals. The 60 letters of the long text are cut to
    // 40 and an ellipsis in the message. The UTF-16 case is a byte order mark, a bracket and
    // U+DC00, a low surrogate with no high one before it.
    std::vector<Case> cases = {
        {"empty", Write("vide.nuvra", ""),
         "Le fichier «\u00a0vide.nuvra\u00a0» ne peut pas être importé\u00a0: il est vide"},
        {"binary", Write("image.nuvra", binary),
         "Le fichier «\u00a0image.nuvra\u00a0» ne peut pas être importé\u00a0: il ne contient pas du texte"},
        {"another program's INI", Write("autre.nuvra", "[Desktop Entry]\nName=Nuvra\nType=Application\n"),
         "Le fichier «\u00a0autre.nuvra\u00a0» ne peut pas être importé\u00a0: ce n'est pas une machine "
         "Nuvra "
         "(il n'a pas de section [NuvraMachine])"},
        {"the store's own file", Write("nuvra.ini", "[NuvraFonction]\nm_nFirstUse=1\nvaleur a=3.000000\n"),
         "Le fichier «\u00a0nuvra.ini\u00a0» ne peut pas être importé\u00a0: ce n'est pas une machine Nuvra "
         "(il n'a pas de section [NuvraMachine])"},
        {"kind above 6", Write("type.nuvra", replaced("TypeFonction=4", "TypeFonction=7")),
         "Le fichier «\u00a0type.nuvra\u00a0» ne peut pas être importé\u00a0: la valeur "
         "«\u00a0TypeFonction\u00a0» vaut 7\u00a0: "
         "un type de fonction va de 0 à 6"},
        {"slot kind below 0",
         Write("memo.nuvra", replaced("m_nMemoFunctionType_10=2", "m_nMemoFunctionType_10=-1")),
         "Le fichier «\u00a0memo.nuvra\u00a0» ne peut pas être importé\u00a0: la valeur "
         "«\u00a0m_nMemoFunctionType_10\u00a0» vaut -1\u00a0: "
         "un type de fonction va de 0 à 6"},
        {"decimal comma", Write("virgule.nuvra", replaced("valeur a=2.000000", "valeur a=2,5")),
         "Le fichier «\u00a0virgule.nuvra\u00a0» ne peut pas être importé\u00a0: la valeur "
         "«\u00a0valeur\u00a0a\u00a0» n'est pas un "
         "nombre écrit avec un point décimal («\u00a02,5\u00a0»)"},
        {"word for a number",
         Write("mot.nuvra", replaced("m_dMemoIncrease_3=1.000000", "m_dMemoIncrease_3=un")),
         "Le fichier «\u00a0mot.nuvra\u00a0» ne peut pas être importé\u00a0: la valeur "
         "«\u00a0m_dMemoIncrease_3\u00a0» n'est pas un "
         "nombre écrit avec un point décimal («\u00a0un\u00a0»)"},
        {"beyond a double", Write("infini.nuvra", replaced("start=1.000000", "start=1e400")),
         "Le fichier «\u00a0infini.nuvra\u00a0» ne peut pas être importé\u00a0: la valeur "
         "«\u00a0start\u00a0» n'est pas un "
         "nombre écrit avec un point décimal («\u00a01e400\u00a0»)"},
        {"real kind", Write("reel.nuvra", replaced("TypeFonction=4", "TypeFonction=4.0")),
         "Le fichier «\u00a0reel.nuvra\u00a0» ne peut pas être importé\u00a0: la valeur "
         "«\u00a0TypeFonction\u00a0» n'est pas un "
         "nombre entier («\u00a04.0\u00a0»)"},
        {"long wrong text",
         Write("long.nuvra", replaced("valeur b=0.000000", "valeur b=" + std::string(60, 'x'))),
         "Le fichier «\u00a0long.nuvra\u00a0» ne peut pas être importé\u00a0: la valeur "
         "«\u00a0valeur\u00a0b\u00a0» n'est pas un "
         "nombre écrit avec un point décimal («\u00a0" +
             std::string(40, 'x') + "…\u00a0»)"},
        {"below the six decimals kept",
         Write("petit.nuvra", replaced("m_dMemoA_1=1.000000", "m_dMemoA_1=1e-7")),
         "Le fichier «\u00a0petit.nuvra\u00a0» ne peut pas être importé\u00a0: la valeur "
         "«\u00a0m_dMemoA_1\u00a0» a plus de six décimales, et la machine n'en garde que six "
         "(«\u00a01e-7\u00a0»)"},
        {"the smallest double", Write("minuscule.nuvra", replaced("start=1.000000", "start=4.9e-324")),
         "Le fichier «\u00a0minuscule.nuvra\u00a0» ne peut pas être importé\u00a0: la valeur "
         "«\u00a0start\u00a0» a plus de six décimales, et la machine n'en garde que six "
         "(«\u00a04.9e-324\u00a0»)"},
        {"text of a in Latin-1", Write("latin.nuvra", replaced("strA=2\n", "strA=2 \xE9\n")),
         "Le fichier «\u00a0latin.nuvra\u00a0» ne peut pas être importé\u00a0: la valeur «\u00a0strA\u00a0» "
         "n'est pas un texte UTF-8 valide"},
        {"text of a for another number", Write("autre a.nuvra", replaced("strA=2\n", "strA=3\n")),
         "Le fichier «\u00a0autre a.nuvra\u00a0» ne peut pas être importé\u00a0: la valeur "
         "«\u00a0strA\u00a0» "
         "(«\u00a03\u00a0») ne se lit pas comme «\u00a0valeur\u00a0a\u00a0» («\u00a02.000000\u00a0»)"},
        {"text of b for another number", Write("autre b.nuvra", replaced("strB=0\n", "strB=0,5\n")),
         "Le fichier «\u00a0autre b.nuvra\u00a0» ne peut pas être importé\u00a0: la valeur "
         "«\u00a0strB\u00a0» "
         "(«\u00a00,5\u00a0») ne se lit pas comme «\u00a0valeur\u00a0b\u00a0» («\u00a00.000000\u00a0»)"},
        {"UTF-16 with a lone surrogate", Write("unicode.nuvra", std::string("\xFF\xFE[\0\x00\xDC", 6)),
         "Le fichier «\u00a0unicode.nuvra\u00a0» ne peut pas être importé\u00a0: il ne contient pas du "
         "texte"},
        {"missing value", Write("court.nuvra", replaced("strB=0\n", "")),
         "Le fichier «\u00a0court.nuvra\u00a0» ne peut pas être importé\u00a0: la valeur «\u00a0strB\u00a0» "
         "manque"},
        {"missing file", Path("absent.nuvra"),
         "Le fichier «\u00a0absent.nuvra\u00a0» ne peut pas être importé\u00a0: il n'existe pas"},
        {"directory", m_dir.path().toStdString(),
         "Le fichier «\u00a0" + QDir(m_dir.path()).dirName().toStdString() +
             "\u00a0» ne peut pas être importé\u00a0: ce n'est pas un fichier ordinaire"},
        {"50 MB", Write("gros.nuvra", whole),
         "Le fichier «\u00a0gros.nuvra\u00a0» ne peut pas être importé\u00a0: il est bien "
         "trop grand (50 Mo) pour une machine, qui tient en quelques kilo-octets"},
        {"8 GiB, sparse", Write("enorme.nuvra", ""),
         "Le fichier «\u00a0enorme.nuvra\u00a0» ne peut pas être importé\u00a0: il "
         "est bien trop grand (8192 Mo) pour une machine, qui tient en "
         "quelques kilo-octets"},
    };
    // The large ones: a machine file followed by zeros.
    ASSERT_TRUE(QFile::resize(QString::fromStdString(Path("gros.nuvra")), 50 * 1024 * 1024));
    // Growing the file writes no data, so it costs little disk space where the file system
    // supports holes. The size, 8 × 1024 × 1024 × 1024 bytes, is the 8192 Mo of the expected
    // message.
    ASSERT_TRUE(QFile::resize(QString::fromStdString(Path("enorme.nuvra")), kHugeSparse));
    const std::string fifo = Path("tube.nuvra");
    // Nobody writes to this FIFO, so opening it for reading in the usual blocking way would wait
    // forever. The import has to look at the type of the file first, or this test hangs.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"FIFO", fifo,
                     "Le fichier «\u00a0tube.nuvra\u00a0» ne peut pas être importé\u00a0: ce n'est pas un "
                     "fichier ordinaire"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, with values found neither in the defaults nor in the files.
        // An import that assigned some values before refusing would leave a visible difference.
        CNuvraMachine m;
        m.m_dA = 7.25;
        m.m_nMemoFunctionType_[10] = 6;
        m.m_strB = "teacher's";
        const Values before = Texts(m);
        const MachineFileResult r = ImportMachineFile(m, c.path);
        EXPECT_FALSE(r.ok);
        // EXPECT lets the loop go on, and the trace above names the case, so one run reports all
        // the cases that fail.
        EXPECT_EQ(r.message, c.message + tail);
        EXPECT_EQ(Texts(m), before);
    }
}

// Tolerated here are a comment before the section, an unknown key after the set, blanks around
// keys and values, an exponent, and a carriage return at the end of one line.
TEST_F(MachineFileTest, HandWrittenFileMayHaveBlanksCommentsAndOtherKeys) {
    CNuvraMachine source;
    std::string text = "; machine de la 4e B\n" + MachineFileText(source) + "Auteur=Mme L.\n";
    // The 17 characters replaced are exactly the old entry, without its line end. The new value,
    // -1.5e1, reads as -15.
    text.replace(text.find("valeur a=2.000000"), 17, "valeur a =  -1.5e1 ");
    text.replace(text.find("TypeFonction=1"), 14, "TypeFonction=6\r");
    // The text of a has to follow the new number, or the import would refuse the pair as it does
    // for strA=3 beside 2.000000.
    text.replace(text.find("strA=2"), 6, "strA= -15 ");
    CNuvraMachine m;
    const MachineFileResult r = ImportMachineFile(m, Write("main.nuvra", text));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(m.m_dA, -15.0);
    EXPECT_EQ(m.m_nFunctionType, FT_INVERSE);
}

// The same set in UTF-16 with a byte order mark must import as it does in UTF-8. The accents in
// the comment and in strA go beyond ASCII, where a wrong conversion would show.
TEST_F(MachineFileTest, AFileSavedAsUnicodeByNotepadReadsAsTheStoreReadsIt) {
    CNuvraMachine source;
    source.m_nFunctionType = FT_ROOT;
    source.m_dA = 2.5;
    source.m_strA = "2,5 é";
    const std::string utf16 =
        Utf16WithBom(QString::fromStdString("; préparée par Mme L.\r\n" + MachineFileText(source)));
    CNuvraMachine m;
    const MachineFileResult r = ImportMachineFile(m, Write("unicode.nuvra", utf16));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Texts(m), Texts(source));
}

// One store goes through a refused import, a save, an accepted import and another save. It is read
// back after each save, to see that the refusal left no trace and that the accepted set arrived
// complete.
TEST_F(MachineFileTest, AnImportReachesAUtf16StoreWhole) {
    // A store saved as "Unicode" by Notepad, which can hold UTF-8 texts only.
    const Values teacher = TeacherStore();
    std::string text = "[NuvraFonction]\r\n";
    for (const auto& [k, v] : teacher) text += k + "=" + v + "\r\n";
    const std::string store = Write("nuvra.ini", Utf16WithBom(QString::fromStdString(text)));
    CNuvraMachine m;
    LoadFrom(m, store);
    // Shows that the UTF-16 store was really read. Without this, the comparisons below could be
    // made against default values.
    ASSERT_EQ(Texts(m).at("strB"), teacher.at("strB"));

    // Texts in Latin-1 could not be written there: the file is refused.
    std::string latin = MachineFileText(CNuvraMachine());
    // In UTF-8 the byte E9 opens a sequence of three bytes, and the letter t cannot continue it,
    // so the text is invalid.
    latin.replace(latin.find("strA=2\n"), 7, "strA=2 \xE9t\xE9\n");
    EXPECT_FALSE(ImportMachineFile(m, Write("latin.nuvra", latin)).ok);
    // Saving after the refusal would write out anything the import had changed. The store must
    // still hold the teacher's values.
    SaveTo(m, store);
    EXPECT_EQ(ReadStore(store), teacher);
    CNuvraMachine other;
    other.m_dA = -0.5;
    other.m_strA = "-0,5 é";
    other.m_dMemoA_[10] = 42.0;
    ASSERT_TRUE(ImportMachineFile(m, Write("autre.nuvra", MachineFileText(other))).ok);
    SaveTo(m, store);
    const Values stored = ReadStore(store);
    // The expected value depends on whether the key belongs to the machine set. The key valeur a
    // takes -0.500000 from the imported machine, while m_nImagesPerSecond keeps the teacher's 80.
    for (const SettingKey& key : SettingsTable())
        EXPECT_EQ(stored.at(key.name), key.inMachineSet ? key.stored(other) : teacher.at(key.name))
            << key.name;
}

// A first export replaces unrelated content and is read back. A second one is made to fail midway,
// after which the file must still import as the first set, with b at 3 and not 4.
TEST_F(MachineFileTest, ExportReplacesAFileWholeOrLeavesItAsItWas) {
    const std::string path = Write("classe.nuvra", "ancienne machine\n");
    CNuvraMachine m;
    m.m_dB = 3.0;
    m.m_strB = "3";
    ASSERT_TRUE(ExportMachineFile(m, path).ok);
    CNuvraMachine back;
    ASSERT_TRUE(ImportMachineFile(back, path).ok);
    EXPECT_EQ(Texts(back).at("valeur b"), "3.000000");

    // Writes fail beyond a few bytes: the file keeps the last whole set.
    m.m_dB = 4.0;
    m.m_strB = "4";
    // The lambda bounds the life of the limit to the export itself, so the checks and reads that
    // follow are outside it. The section line alone takes 15 bytes with its line end, so a set
    // cannot fit in 16.
    const MachineFileResult failed = [&] {
        const FileSizeLimit limit(16);
        return ExportMachineFile(m, path);
    }();
    EXPECT_FALSE(failed.ok);
    // The system's reason, in the language of its messages.
    EXPECT_EQ(failed.message, "Le fichier «\u00a0classe.nuvra\u00a0» n'a pas pu être écrit\u00a0: " +
                                  std::string(std::strerror(EFBIG)) +
                                  "\u00a0; un fichier de ce nom, s'il existait, est resté tel quel.");
    CNuvraMachine after;
    ASSERT_TRUE(ImportMachineFile(after, path).ok);
    EXPECT_EQ(Texts(after).at("valeur b"), "3.000000");
    // The failed export must not leave a partial file beside the real one.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"classe.nuvra"});
}

// Export applies the range check of the import, with the same wording, so that a teacher does not
// hand out a file that the next user cannot open.
TEST_F(MachineFileTest, ASetItsImportWouldRefuseIsNotExported) {
    // OK in the dialog with no kind checked stores -1.
    CNuvraMachine m;
    m.m_nFunctionType = -1;
    const MachineFileResult r = ExportMachineFile(m, Path("sans type.nuvra"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              "La machine ne peut pas être exportée dans «\u00a0sans type.nuvra\u00a0»\u00a0: la valeur "
              "«\u00a0TypeFonction\u00a0» vaut -1\u00a0: un type de fonction va de 0 à 6.");
    // The refusal comes before anything is created at the chosen path.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("sans type.nuvra"))));
}

// The last suffix decides, whatever its case, and a name must come before it. So .nuvra alone is
// refused, also behind a directory, and so is classe.nuvra.txt.
TEST(MachineFileName, IsKnownByItsSuffixInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"classe.nuvra", true}, {"/home/prof/5e B.NUVRA", true}, {"a.Nuvra", true}, {".nuvra", false},
        {"dir/.nuvra", false},  {"classe.nuvra.txt", false},     {"nuvra", false},  {"classe.nvr", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(IsMachineFileName(path), expected) << path;
}

}  // namespace
