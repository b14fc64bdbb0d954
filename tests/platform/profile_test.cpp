// The profile store: plain-text values that read back exactly, atomic
// replacement, and a reader that survives any file.
#include "platform/app.h"
#include "platform/profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("sub/dir/nuvra.ini").toStdString();
        app.SetProfilePath(path);
    }
    QTemporaryDir dir;
    std::string path;
    CWinApp app{"Nuvra"};
};

struct ValueCase {
    const char* key;
    const char* value;
};

const ValueCase kValues[] = {
    {"valeur a", "2,5"},
    {"valeur b", "2,50"},
    {"start", "-0.500000"},
    {"strA", "Élève à l'école ç"},
    {"strB", " 2 "},  // blanks are part of the text
    {"empty", ""},
    {"equals", "a=b=c"},
    {"brackets", "[NuvraFonction]"},
    {"semicolon", ";not a comment"},
    {"backslash", "C:\\new\\table"},
    {"line break", "one\ntwo\r\nthree"},
};

TEST_F(ProfileTest, ValuesReadBackExactlyAfterARestart) {
    for (const ValueCase& c : kValues) EXPECT_TRUE(app.WriteProfileString("NuvraFonction", c.key, c.value)) << c.key;
    CWinApp next{"Nuvra"};  // a later run
    next.SetProfilePath(path);
    for (const ValueCase& c : kValues) EXPECT_EQ(next.GetProfileString("NuvraFonction", c.key, "?"), c.value) << c.key;
    // The file stays hand-editable text.
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("[NuvraFonction]\n"), std::string::npos);
    EXPECT_NE(text.find("\nvaleur a=2,5\n"), std::string::npos);
    EXPECT_NE(text.find("\nstrA=Élève à l'école ç\n"), std::string::npos);
}

TEST_F(ProfileTest, ValuesSurviveTheFrenchLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "fr_FR.UTF-8")) GTEST_SKIP() << "no French locale";
    app.WriteProfileString("NuvraFonction", "valeur a", "2.500000");
    app.WriteProfileString("NuvraFonction", "valeur b", "2,5");
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a"), "2.500000");
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur b"), "2,5");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(ProfileTest, MissingValuesGiveTheDefault) {
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "m_nFirstUse", ""), "");
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "m_nFirstUse", "7"), "7");
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "m_nFirstUse"), "");
    app.WriteProfileString("Other", "m_nFirstUse", "1");
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "m_nFirstUse", "d"), "d") << "sections are separate";
}

TEST_F(ProfileTest, HandEditedFileIsRead) {
    QDir().mkpath(QString::fromStdString(path).section('/', 0, -2));
    WriteAll(path,
             "\xEF\xBB\xBF"
             "stray=before any section\n"
             "; a comment\n"
             "[NuvraFonction]\r\n"
             "valeur a=2,5\r\n"
             "  Valeur B = 3\n"
             "valeur a=ignored: the first one wins\n"
             "no equals sign here\n"
             "[ Autre ]\n"
             "strA=x\n");
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a"), "2,5");
    EXPECT_EQ(app.GetProfileString("nuvrafonction", "VALEUR A"), "2,5") << "names match in any case";
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur b"), " 3");
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "stray", "-"), "-");
    EXPECT_EQ(app.GetProfileString("Autre", "strA"), "x");
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "strA", "-"), "-");
}

TEST_F(ProfileTest, UnreadableFilesReadAsEmpty) {
    QDir().mkpath(QString::fromStdString(path).section('/', 0, -2));
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) & 0xFF);
    std::string huge = "[S]\nk=v\n";
    huge += std::string(CProfileStore::kMaxFileBytes + 100, 'x');
    huge += "\n[S]\nlate=after the limit\n";
    const std::pair<const char*, std::string> files[] = {
        {"empty", ""},
        {"binary", binary},
        {"only brackets", "[[[[]]]]\n[\n]\n=\n==\n"},
        {"unterminated", "[S"},
        {"huge", huge},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        WriteAll(path, bytes);
        EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a", "d"), "d");
    }
    // A huge file still gives what its first mebibyte holds.
    WriteAll(path, huge);
    EXPECT_EQ(app.GetProfileString("S", "k"), "v");
    EXPECT_EQ(app.GetProfileString("S", "late", "-"), "-");

    QFile::remove(QString::fromStdString(path));
    QDir().mkpath(QString::fromStdString(path));  // a directory in its place
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a", "d"), "d");
    EXPECT_FALSE(app.WriteProfileString("NuvraFonction", "valeur a", "1"));
    QDir().rmdir(QString::fromStdString(path));

    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);  // must not block
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a", "d"), "d");
    ::unlink(path.c_str());
}

TEST_F(ProfileTest, FailedWriteLeavesTheEarlierFileWhole) {
    ASSERT_TRUE(app.WriteProfileString("NuvraFonction", "valeur a", "2,5"));
    const std::string before = ReadAll(path);

    // A file size limit makes the replacement fail even for root.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const BOOL ok = app.WriteProfileString("NuvraFonction", "strA", std::string(4096, 'z').c_str());
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadAll(path), before);
    const QStringList left = QDir(QString::fromStdString(path).section('/', 0, -2)).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{"nuvra.ini"}) << "no temporary file is left behind";
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a"), "2,5");

    if (::geteuid() != 0) {
        const std::string folder = QString::fromStdString(path).section('/', 0, -2).toStdString();
        ::chmod(folder.c_str(), 0555);
        EXPECT_FALSE(app.WriteProfileString("NuvraFonction", "valeur a", "9"));
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(ReadAll(path), before);
    }
}

TEST_F(ProfileTest, BatchWritesTheFileOnceAtTheEnd) {
    app.WriteProfileString("NuvraFonction", "m_nFirstUse", "1");
    const std::string before = ReadAll(path);
    app.BeginProfileBatch();
    app.WriteProfileString("NuvraFonction", "m_nFirstUse", "2");
    app.WriteProfileString("NuvraFonction", "valeur a", "3.000000");
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a"), "3.000000") << "pending values are seen";
    EXPECT_EQ(ReadAll(path), before);
    app.EndProfileBatch();
    CWinApp next;
    next.SetProfilePath(path);
    EXPECT_EQ(next.GetProfileString("NuvraFonction", "m_nFirstUse"), "2");
    EXPECT_EQ(next.GetProfileString("NuvraFonction", "valeur a"), "3.000000");
}

TEST_F(ProfileTest, ValuesKeepTheirFirstOrderAndNullsRemove) {
    app.WriteProfileString("NuvraFonction", "m_nFirstUse", "1");
    app.WriteProfileString("NuvraFonction", "valeur a", "2");
    app.WriteProfileString("NuvraFonction", "m_nFirstUse", "3");
    EXPECT_EQ(ReadAll(path), "[NuvraFonction]\nm_nFirstUse=3\nvaleur a=2\n");
    app.WriteProfileString("NuvraFonction", "valeur a", nullptr);
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a", "-"), "-");
    app.WriteProfileString("NuvraFonction", nullptr, nullptr);
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "m_nFirstUse", "-"), "-");
    EXPECT_FALSE(app.WriteProfileString("NuvraFonction", "bad\nkey", "v"));
    EXPECT_FALSE(app.WriteProfileString("NuvraFonction", "a=b", "v"));
}

TEST(ProfilePath, DefaultsToTheUserConfigurationDirectory) {
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    CWinApp app;
    EXPECT_EQ(app.GetProfilePath(), (home.path() + "/nuvra/nuvra.ini").toStdString());
    EXPECT_TRUE(app.WriteProfileString("NuvraFonction", "m_nFirstUse", "1"));
    EXPECT_TRUE(QFile::exists(home.path() + "/nuvra/nuvra.ini"));
    qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(AfxGetApp(), &app);
}

TEST(ProfileParse, SerializedTextParsesBackToTheSameValues) {
    CProfileStore s;
    ASSERT_TRUE(s.Set("A", "k 1", "x\\ny"));
    ASSERT_TRUE(s.Set("A", "k2", "\n"));
    ASSERT_TRUE(s.Set("B", "k", "é"));
    const CProfileStore back = CProfileStore::Parse(s.Serialize());
    EXPECT_EQ(back.Get("A", "k 1"), std::optional<std::string>("x\\ny"));
    EXPECT_EQ(back.Get("A", "k2"), std::optional<std::string>("\n"));
    EXPECT_EQ(back.Get("B", "k"), std::optional<std::string>("é"));
    EXPECT_EQ(back.Serialize(), s.Serialize());
}

TEST(ProfileParse, SectionNamesTheReaderWouldTrimAreRefused) {
    CProfileStore s;
    for (const char* name : {" A", "A\t", " "})
        EXPECT_FALSE(s.Set(name, "k", "v")) << '[' << name << ']';
    EXPECT_TRUE(s.Empty());
}

}  // namespace
