// SPDX-License-Identifier: GPL-3.0-or-later
// The stored set: keys, order and C-locale texts, the first-run rule and
// what a load makes of hand-edited or missing values.
#include "settings/SettingsStore.h"
#include "support/DefaultSet.h"
#include "support/FileBytes.h"
#include "support/StoreKeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Each test gets its own fixture, and with it an empty temporary directory that is removed
// afterwards, so no test sees another's file. Saved values are checked through FileEntries, which
// reads the file without the store's help, so a mistake shared by saving and loading would still
// show.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = QDir(m_dir.path()).filePath("nuvra.ini").toStdString();
        OpenApp();
    }

    // A new application object on the same file, as at the next start.
    void OpenApp() {
        // Without the reset, make_unique would build the new object while the old one was still
        // alive, and the two would overlap, unlike at a restart.
        m_app.reset();
        m_app = std::make_unique<CWinApp>("nuvra-test");
        m_app->SetProfilePath(m_path);
    }

    void Put(const char* key, const char* value) { m_app->WriteProfileString(kSettingsSection, key, value); }

    // The entries of the section as the file holds them, in file order.
    Entries FileEntries() const {
        std::ifstream in(m_path);
        Entries out;
        std::string line;
        bool inSection = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line.front() == '[') {
                inSection = line == std::string("[") + kSettingsSection + "]";
                continue;
            }
            // The first equals sign divides the line, so one inside a value stays there: k=a=b
            // gives k and a=b. Lines without one are skipped.
            const auto eq = line.find('=');
            if (inSection && eq != std::string::npos)
                out.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        }
        return out;
    }

    // The marker text keeps a missing key apart from one stored with an empty value. The file is
    // read again on each call, so the answer follows the latest save.
    std::string FileValue(const std::string& key) const {
        for (const auto& [k, v] : FileEntries())
            if (k == key) return v;
        return "<missing>";
    }

    QTemporaryDir m_dir;
    std::string m_path;
    std::unique_ptr<CWinApp> m_app;
};

// The 60 values are ten single ones and five for each of the ten slots. An empty store counts as a
// first run, so the constructor's set stays.
TEST_F(SettingsStoreTest, EmptyStoreKeepsConstructorSetAndSavesSixtyValuesInOrder) {
    CNuvraMachine m;
    LoadMachineSettings(m, *m_app);
    EXPECT_EQ(m.m_nFirstUse, 1);
    ExpectDefaultSet(m);

    SaveMachineSettings(m, *m_app);
    const Entries entries = FileEntries();
    const std::vector<std::string> keys = StoreKeys();
    ASSERT_EQ(entries.size(), 60u);
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(entries[i].first, keys[i]) << i;

    const Entries expected = DefaultStoredSet();
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(entries[i], expected[i]) << i;
}

// abc and the empty text read as 0, so these markers count as a first run like 0 and -3. The other
// keys hold values unlike the defaults: one that got through the load would show, and the save has
// to replace them.
TEST_F(SettingsStoreTest, MarkerAtOrBelowZeroIsAFirstRunThatOverwritesEverything) {
    for (const char* marker : {"0", "-3", "abc", ""}) {
        SCOPED_TRACE(marker);
        Put("m_nFirstUse", marker);
        Put("valeur a", "9.000000");
        Put("TypeFonction", "5");
        Put("m_nTimerParameter", "77");
        Put("m_dMemoA_3", "4.000000");
        Put("strA", "9");
        CNuvraMachine m;
        LoadMachineSettings(m, *m_app);
        EXPECT_EQ(m.m_nFirstUse, 1);
        ExpectDefaultSet(m);

        SaveMachineSettings(m, *m_app);
        EXPECT_EQ(FileValue("m_nFirstUse"), "1");
        EXPECT_EQ(FileValue("valeur a"), "2.000000");
        EXPECT_EQ(FileValue("TypeFonction"), "1");
        EXPECT_EQ(FileValue("m_nTimerParameter"), "20");
        EXPECT_EQ(FileValue("m_dMemoA_3"), "1.000000");
        EXPECT_EQ(FileValue("strA"), "2");
    }
}

// Per-slot increments; the process may run in a French locale, so the
// expected values are literals rather than library conversions.
constexpr const char* kIncreaseTexts[] = {"",      "0.5",    "1e-1",   "2.75", "-3", "4.000000",
                                          "0.125", "6.5xyz", "  7.25", "+8",   "0.1"};
// Paired by index with the texts above; entry 0 is a filler, since slots count from 1. 1e-1 reads
// as 0.1, 6.5xyz stops at the letters and gives 6.5, and leading blanks or a plus sign are
// accepted.
constexpr double kIncreaseValues[] = {0, 0.5, 0.1, 2.75, -3, 4, 0.125, 6.5, 7.25, 8, 0.1};

// A marker above zero lets the stored values in, and the integer read from it is written back, not
// its text: 1.5 becomes 1.
TEST_F(SettingsStoreTest, PositiveMarkerLoadsTheWholeSetAndIsWrittenBack) {
    struct Case {
        const char* marker;
        int value;
        const char* written;
    };
    const Case cases[] = {{"7", 7, "7"}, {"1.5", 1, "1"}, {" +3x", 3, "3"}};
    for (const auto& [marker, value, written] : cases) {
        SCOPED_TRACE(marker);
        Put("m_nFirstUse", marker);
        Put("valeur a", "-0.500000");
        Put("valeur b", "3.250000");
        Put("start", "10.000000");
        Put("Increase", "0.100000");
        Put("TypeFonction", "6");
        Put("m_nTimerParameter", "8");
        Put("m_nImagesPerSecond", "120");
        // Distinct values per slot, so that a slot read into its neighbour shows.
        for (int i = 1; i <= 10; ++i) {
            const std::string n = std::to_string(i);
            Put(("m_dMemoA_" + n).c_str(), (n + ".250000").c_str());
            Put(("m_dMemoB_" + n).c_str(), ("-" + n + ".000000").c_str());
            Put(("m_dMemoStartValue_" + n).c_str(), (n + "0.000000").c_str());
            Put(("m_dMemoIncrease_" + n).c_str(), kIncreaseTexts[i]);
            Put(("m_nMemoFunctionType_" + n).c_str(), std::to_string(i % 7).c_str());
        }
        Put("strA", "-0,50");
        Put("strB", "3,25");

        CNuvraMachine m;
        LoadMachineSettings(m, *m_app);
        EXPECT_EQ(m.m_nFirstUse, value);
        EXPECT_EQ(m.m_dA, -0.5);
        EXPECT_EQ(m.m_dB, 3.25);
        EXPECT_EQ(m.m_dStartValue, 10.0);
        EXPECT_EQ(m.m_dIncrease, 0.1);
        EXPECT_EQ(m.m_nFunctionType, 6);
        EXPECT_EQ(m.m_nTimerParameter, 8);
        EXPECT_EQ(m.m_nImagesPerSecond, 120);
        for (int i = 1; i <= 10; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(m.m_dMemoA_[i], i + 0.25);
            EXPECT_EQ(m.m_dMemoB_[i], -i);
            EXPECT_EQ(m.m_dMemoStartValue_[i], i * 10.0);
            EXPECT_EQ(m.m_dMemoIncrease_[i], kIncreaseValues[i]);
            EXPECT_EQ(m.m_nMemoFunctionType_[i], i % 7);
        }
        EXPECT_EQ(m.m_strA, "-0,50");
        EXPECT_EQ(m.m_strB, "3,25");

        SaveMachineSettings(m, *m_app);
        EXPECT_EQ(FileValue("m_nFirstUse"), written);
        EXPECT_EQ(FileValue("valeur a"), "-0.500000");
        // Slot 10 was stored as 0.1 and returns in the six-decimal form, while strA is text and
        // keeps its spelling, -0,50.
        EXPECT_EQ(FileValue("m_dMemoIncrease_10"), "0.100000");
        EXPECT_EQ(FileValue("strA"), "-0,50");
    }
}

// Six decimals limit what survives: 1/3 returns as 0.333333 and 1e-7 as 0. -1e-7 is written with
// its sign, and the check against 0.0 still holds because negative zero equals zero. 1e20 and
// -1234567.125 are exact as doubles, so their long texts lose nothing.
TEST_F(SettingsStoreTest, RealsAreStoredWithSixDecimalsAndComeBackRounded) {
    struct Case {
        double value;
        const char* text;
        double back;
    };
    const Case cases[] = {
        {2.5, "2.500000", 2.5},
        {1.0 / 3.0, "0.333333", 0.333333},
        {2.0 / 3.0, "0.666667", 0.666667},
        {-0.5, "-0.500000", -0.5},
        {2.0, "2.000000", 2.0},
        {1e-7, "0.000000", 0.0},
        {-1e-7, "-0.000000", 0.0},
        {0.0, "0.000000", 0.0},
        {-1234567.125, "-1234567.125000", -1234567.125},
        {1e20, "100000000000000000000.000000", 1e20},
    };
    for (const auto& [value, text, back] : cases) {
        SCOPED_TRACE(text);
        CNuvraMachine m;
        LoadMachineSettings(m, *m_app);
        m.m_dA = value;
        m.m_dMemoB_[10] = value;
        SaveMachineSettings(m, *m_app);
        EXPECT_EQ(FileValue("valeur a"), text);
        EXPECT_EQ(FileValue("m_dMemoB_10"), text);

        OpenApp();
        CNuvraMachine next;
        LoadMachineSettings(next, *m_app);
        EXPECT_EQ(next.m_dA, back);
        EXPECT_EQ(next.m_dMemoB_[10], back);
    }
}

// With a positive marker a missing number becomes 0 and a missing text becomes empty; the
// constructor's values are not kept for them.
TEST_F(SettingsStoreTest, HandEditedFileIsTakenAsReadWithoutValidation) {
    // Written as a teacher would edit it: a decimal comma, a kind out of
    // range, a zero period, and no "Increase" at all.
    {
        std::ofstream out(m_path, std::ios::trunc);
        out << "[NuvraFonction]\n"
               "m_nFirstUse=1\n"
               "valeur a=2,5\n"
               "valeur b= 1.5e1\n"
               "TypeFonction=9\n"
               "m_nTimerParameter=0\n"
               "m_nImagesPerSecond=-4\n"
               "m_dMemoA_10=abc\n"
               "m_nMemoFunctionType_10=12\n"
               "strA=2,5\n";
    }
    OpenApp();
    CNuvraMachine m;
    LoadMachineSettings(m, *m_app);
    EXPECT_EQ(m.m_nFirstUse, 1);
    // The number reader stops at the comma, so 2,5 gives 2, while strA holds the same characters
    // whole. The save then writes 2.000000 for one and 2,5 for the other.
    EXPECT_EQ(m.m_dA, 2.0);
    EXPECT_EQ(m.m_strA, "2,5");
    EXPECT_EQ(m.m_dB, 15.0);
    EXPECT_EQ(m.m_dIncrease, 0.0);
    EXPECT_EQ(m.m_dStartValue, 0.0);
    EXPECT_EQ(m.m_nFunctionType, 9);
    EXPECT_EQ(m.m_nTimerParameter, 0);
    EXPECT_EQ(m.m_nImagesPerSecond, -4);
    EXPECT_EQ(m.m_dMemoA_[10], 0.0);
    EXPECT_EQ(m.m_nMemoFunctionType_[10], 12);
    EXPECT_EQ(m.m_nMemoFunctionType_[1], 0);
    EXPECT_EQ(m.m_strB, "");

    // Written back as it was taken, the missing keys included.
    SaveMachineSettings(m, *m_app);
    EXPECT_EQ(FileValue("valeur a"), "2.000000");
    EXPECT_EQ(FileValue("Increase"), "0.000000");
    EXPECT_EQ(FileValue("TypeFonction"), "9");
    EXPECT_EQ(FileValue("m_nTimerParameter"), "0");
    EXPECT_EQ(FileValue("strA"), "2,5");
    EXPECT_EQ(FileEntries().size(), 60u);
}

TEST_F(SettingsStoreTest, SlotKeysEndInTheirNumberFromOneToTen) {
    CNuvraMachine m;
    LoadMachineSettings(m, *m_app);
    m.m_dMemoA_[10] = 4.5;
    m.m_nMemoFunctionType_[10] = 6;
    m.m_dMemoA_[1] = 7.0;
    SaveMachineSettings(m, *m_app);
    EXPECT_EQ(FileValue("m_dMemoA_10"), "4.500000");
    EXPECT_EQ(FileValue("m_nMemoFunctionType_10"), "6");
    EXPECT_EQ(FileValue("m_dMemoA_1"), "7.000000");
    for (const auto& [key, value] : FileEntries()) {
        // m_dMemoA_10 passes because no underscore stands right before its 0. Slots counted from
        // 0, or numbers padded with a zero, would fail.
        EXPECT_FALSE(key.ends_with("_0")) << key;
        EXPECT_FALSE(key.ends_with("_01")) << key;
    }
}

// Every one of the 60 values as the store holds it.
std::vector<std::string> StoredForm(const CNuvraMachine& m) {
    // Sets are compared as these texts, so two reals that agree to six decimals count as equal.
    std::vector<std::string> v = {FormatInteger(m.m_nFirstUse),
                                  FormatReal(m.m_dA),
                                  FormatReal(m.m_dB),
                                  FormatReal(m.m_dStartValue),
                                  FormatReal(m.m_dIncrease),
                                  FormatInteger(m.m_nFunctionType),
                                  FormatInteger(m.m_nTimerParameter),
                                  FormatInteger(m.m_nImagesPerSecond),
                                  m.m_strA,
                                  m.m_strB};
    // The kinds are cast to double so that one list can hold a slot's five values. Kind 3 becomes
    // 3.000000 here, unlike in the file, which makes no difference when both sides are built this
    // way.
    for (int i = 1; i <= 10; ++i)
        for (double d : {m.m_dMemoA_[i], m.m_dMemoB_[i], m.m_dMemoStartValue_[i], m.m_dMemoIncrease_[i],
                         static_cast<double>(m.m_nMemoFunctionType_[i])})
            v.push_back(FormatReal(d));
    return v;
}

// A set whose 60 values all differ from those of any other seed.
CNuvraMachine DistinctSet(int seed) {
    // Quarters, halves and eighths are exact both in binary and in six decimals, so the set comes
    // back from the store unchanged. The seed is also the marker and has to be above zero, or a
    // load would keep the defaults.
    CNuvraMachine m;
    m.m_nFirstUse = seed;
    m.m_dA = seed + 0.25;
    m.m_dB = seed + 0.5;
    m.m_dStartValue = seed + 0.75;
    m.m_dIncrease = seed + 0.125;
    m.m_nFunctionType = seed % 7;
    m.m_nTimerParameter = 10 + seed;
    m.m_nImagesPerSecond = 20 + seed;
    m.m_strA = "a" + std::to_string(seed);
    m.m_strB = "b" + std::to_string(seed);
    for (int i = 1; i <= 10; ++i) {
        m.m_dMemoA_[i] = seed * 100 + i;
        m.m_dMemoB_[i] = seed * 100 + i + 0.5;
        m.m_dMemoStartValue_[i] = seed * 100 + i + 0.25;
        m.m_dMemoIncrease_[i] = seed * 100 + i + 0.75;
        m.m_nMemoFunctionType_[i] = seed * 10 + i;
    }
    return m;
}

// One copy saves over and over while another starts: each start reads one
// whole set, never some values of one and the rest of the other.
TEST_F(SettingsStoreTest, ACopyStartingWhileAnotherSavesReadsOneWholeSet) {
    // The writing thread uses saving and the reading one m_app, so the two meet in the file and
    // share no application object. One set is saved before the thread starts, because the defaults
    // from an empty store would count as mixed.
    const CNuvraMachine first = DistinctSet(3), second = DistinctSet(5);
    const auto firstForm = StoredForm(first), secondForm = StoredForm(second);
    CWinApp saving("nuvra-test");
    saving.SetProfilePath(m_path);
    SaveMachineSettings(first, saving);
    std::atomic<bool> stop{false};
    std::atomic<int> saves{0};
    std::thread other([&] {
        for (int n = 0; !stop; ++n) {
            SaveMachineSettings(n % 2 ? first : second, saving);
            ++saves;
        }
    });
    // Mismatches are counted, not asserted inside the loop, because leaving the test while the
    // thread is still joinable would end the process.
    int mixed = 0;
    for (int round = 0; round < 200; ++round) {
        while (saves < round) std::this_thread::yield();  // a save between any two starts
        CNuvraMachine m;
        LoadMachineSettings(m, *m_app);
        const auto form = StoredForm(m);
        if (form != firstForm && form != secondForm) ++mixed;
    }
    // The writer loops until stop is set, so joining first would wait forever. The join also ends
    // its use of the locals captured by reference.
    stop = true;
    other.join();
    EXPECT_EQ(mixed, 0);
}

// Two copies open on one store, the second closed first (a machine file
// opened in a second window): the first, closed last, puts its own set
// back only when it changed it, or when nothing else was stored meanwhile.
TEST_F(SettingsStoreTest, ACopyClosedLastKeepsASetStoredMeanwhileUnlessItChangedItsOwn) {
    const CNuvraMachine stored = DistinctSet(3), other = DistinctSet(5);
    const struct {
        const char* what;
        bool storedBefore, otherSaves, firstChanges;
    } cases[] = {
        {"the other copy saved, the first changed nothing", true, true, false},
        {"the other copy saved, the first changed its set", true, true, true},
        {"no other save, the first changed nothing", true, false, false},
        {"no other save, the first changed its set", true, false, true},
        {"first runs: the other copy saved, the first changed nothing", false, true, false},
        {"a first run alone, changing nothing", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(m_path.c_str());
        if (c.storedBefore) SaveMachineSettings(stored, *m_app);
        CNuvraMachine first;
        // The result is handed to the save below, which needs it to tell a changed set from an
        // unchanged one. A save without it, as in the other tests, replaces what is stored.
        const MachineSettingsAtLoad atLoad = LoadMachineSettings(first, *m_app);
        if (c.otherSaves) {
            CWinApp second("nuvra-test");
            second.SetProfilePath(m_path);
            SaveMachineSettings(other, second);
        }
        if (c.firstChanges) first.m_dA = 9;
        SaveMachineSettings(first, *m_app, &atLoad);

        CNuvraMachine next;  // what the next start reads
        LoadMachineSettings(next, *m_app);
        // The other copy's set is expected in two of the six cases, where it saved and the first
        // copy changed nothing; one of them is a first run. In the other four the next start reads
        // the first copy's set.
        EXPECT_EQ(StoredForm(next), StoredForm(c.otherSaves && !c.firstChanges ? other : first));
    }
}

// The set as another editor may have saved it is read as that set.
TEST_F(SettingsStoreTest, ATeachersSetIsReadInEveryLineEndAndEncoding) {
    const CNuvraMachine teacher = DistinctSet(4);
    SaveMachineSettings(teacher, *m_app);
    const std::string lf = ReadContents(QString::fromStdString(m_path)).toStdString();
    auto lineEnds = [&](const std::string& eol) {
        std::string out;
        for (char c : lf) out += c == '\n' ? eol : std::string(1, c);
        return out;
    };
    auto utf16 = [&](bool big) {  // the stored text is ASCII
        std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : lineEnds("\r\n")) out += big ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    const std::pair<const char*, std::string> forms[] = {
        {"CR", lineEnds("\r")},     {"CRLF", lineEnds("\r\n")}, {"BOM", "\xEF\xBB\xBF" + lf},
        {"UTF-16LE", utf16(false)}, {"UTF-16BE", utf16(true)},
    };
    for (const auto& [name, bytes] : forms) {
        SCOPED_TRACE(name);
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << bytes;
        OpenApp();
        CNuvraMachine m;
        LoadMachineSettings(m, *m_app);
        EXPECT_EQ(StoredForm(m), StoredForm(teacher));
    }
}

// An infinite value is written as "inf" and reads back as infinity, as the
// C reader has it, instead of turning into 0 at the next start.
TEST_F(SettingsStoreTest, InfiniteValuesComeBackAsInfinity) {
    // Without a positive marker the load would be a first run and would pass over the two infinite
    // values.
    Put("m_nFirstUse", "1");
    Put("valeur a", "inf");
    Put("m_dMemoB_3", "-inf");
    OpenApp();
    CNuvraMachine m;
    LoadMachineSettings(m, *m_app);
    EXPECT_EQ(m.m_dA, std::numeric_limits<double>::infinity());
    EXPECT_EQ(m.m_dMemoB_[3], -std::numeric_limits<double>::infinity());
    m.m_dStartValue = std::numeric_limits<double>::infinity();
    SaveMachineSettings(m, *m_app);
    EXPECT_EQ(FileValue("valeur a"), "inf");
    EXPECT_EQ(FileValue("m_dMemoB_3"), "-inf");
    OpenApp();
    CNuvraMachine again;
    LoadMachineSettings(again, *m_app);
    EXPECT_EQ(again.m_dStartValue, std::numeric_limits<double>::infinity());
    EXPECT_EQ(StoredForm(again), StoredForm(m));
}

// Reading skips leading blanks, takes one sign and stops at the first character that is not a
// digit: 3,5 gives 3, and a sign followed by a blank gives 0. Beyond the int range the result
// stays at the nearest limit, so 2147483648 gives INT_MAX; C leaves atoi undefined there.
TEST(SettingsNumberText, IntegerReadingIsCAtoiThatSaturates) {
    const std::pair<const char*, int> cases[] = {
        {"", 0},
        {"abc", 0},
        {"42", 42},
        {"  \t\n42", 42},
        {"-7x", -7},
        {"+3", 3},
        {"1.5", 1},
        {"3,5", 3},
        {"- 5", 0},
        {"--5", 0},
        {"007", 7},
        {"12 34", 12},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ReadInteger(text), value) << '"' << text << '"';
}

// INT_MIN is the awkward value: 2147483648 does not fit in an int, so a conversion that negated
// the number before writing its digits would overflow.
TEST(SettingsNumberText, IntegerTextHasNoBlanksOrLeadingZeros) {
    const std::pair<int, const char*> cases[] = {
        {0, "0"}, {1, "1"}, {-1, "-1"}, {50, "50"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatInteger(value), text);
}

}  // namespace

namespace {

// A stored set as a teacher may have typed it into the file: a decimal
// comma, no number, nothing at all, a number too large, blanks and comments.
std::string HandEditedStore() {
    std::string text =
        "; réglages de la 4e B\n[NuvraFonction]\nm_nFirstUse= 3\nvaleur a=2,5\nvaleur b=nan\n"
        "start=\nIncrease=1e999\nTypeFonction=2 ; affine\nm_nTimerParameter=20\n"
        "m_nImagesPerSecond=50\n";
    for (const std::string& key : StoreKeys())
        if (key.rfind("m_dMemo", 0) == 0 || key.rfind("m_nMemo", 0) == 0) text += key + "=1\n";
    return text + "strA=2,5\nstrB=\n";
}

}  // namespace

// A copy that changed nothing leaves a hand-edited store byte for byte; one
// that changed a value rewrites that value's line alone, in the store's
// form. The comma ends the number as the C reader has it: 2,5 is 2.
TEST_F(SettingsStoreTest, OnlyTheValuesACopyChangedAreWrittenInTheStoresForm) {
    const std::string hand = HandEditedStore();
    const struct {
        const char* what;
        void (*change)(CNuvraMachine&);
        const char* line;  // the one line that changes, and what it becomes
        const char* becomes;
    } cases[] = {
        {"nothing changed", [](CNuvraMachine&) {}, "", ""},
        {"b changed", [](CNuvraMachine& m) { m.m_dB = 7; }, "valeur b=nan\n", "valeur b=7.000000\n"},
        {"a changed to what the file's text reads as", [](CNuvraMachine& m) { m.m_dA = 2; }, "", ""},
        {"the increment changed", [](CNuvraMachine& m) { m.m_dIncrease = 0.5; }, "Increase=1e999\n",
         "Increase=0.500000\n"},
        {"a text changed", [](CNuvraMachine& m) { m.m_strB = "1"; }, "strB=\n", "strB=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << hand;
        OpenApp();
        CNuvraMachine m;
        const MachineSettingsAtLoad atLoad = LoadMachineSettings(m, *m_app);
        EXPECT_EQ(m.m_dA, 2.0);
        EXPECT_EQ(m.m_strA, "2,5");
        EXPECT_EQ(m.m_dB, 0.0);
        EXPECT_EQ(m.m_dIncrease, std::numeric_limits<double>::infinity());
        c.change(m);
        SaveMachineSettings(m, *m_app, &atLoad);
        std::string expected = hand;
        if (*c.line) expected.replace(expected.find(c.line), std::strlen(c.line), c.becomes);
        EXPECT_EQ(ReadContents(QString::fromStdString(m_path)).toStdString(), expected);
    }
}

// Two copies on a first run save at the same moment, one having changed
// its set: the check and the write of each are one step to the other, so
// the unchanged copy never puts the built-in set over the changed one.
TEST_F(SettingsStoreTest, AnUnchangedCopySavingAtTheSameMomentNeverOverwritesAChangedOne) {
    const CNuvraMachine changed = DistinctSet(6);
    int overwritten = 0;
    for (int round = 0; round < 300; ++round) {
        std::remove(m_path.c_str());
        CWinApp plainApp("nuvra-test"), changingApp("nuvra-test");
        plainApp.SetProfilePath(m_path);
        changingApp.SetProfilePath(m_path);
        CNuvraMachine plain, changing;
        const MachineSettingsAtLoad plainLoad = LoadMachineSettings(plain, plainApp);
        const MachineSettingsAtLoad changingLoad = LoadMachineSettings(changing, changingApp);
        changing = changed;
        changing.m_nFirstUse = 1;
        std::atomic<int> ready{0};
        const auto together = [&ready] {
            ++ready;
            while (ready < 2) std::this_thread::yield();
        };
        std::thread other([&] {
            together();
            SaveMachineSettings(changing, changingApp, &changingLoad);
        });
        together();
        SaveMachineSettings(plain, plainApp, &plainLoad);
        other.join();
        CNuvraMachine next;
        LoadMachineSettings(next, *m_app);
        overwritten += StoredForm(next) != StoredForm(changing);
    }
    EXPECT_EQ(overwritten, 0);
}
