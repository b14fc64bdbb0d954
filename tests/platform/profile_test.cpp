// SPDX-License-Identifier: GPL-3.0-or-later
// The profile store: plain-text values that read back exactly, atomic
// replacement, and a reader that survives any file.
#include "platform/app.h"
#include "platform/profile.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;

// Exercises the profile store through CWinApp and through CProfileStore directly: what a save
// leaves on disk, and what a later read makes of it. Fixture tests use a store below a temporary
// folder, put a file, link or other entry at its path, call GetProfileString and
// WriteProfileString, and inspect the outcome with ReadAll and stat. A second CWinApp on the same
// path stands for a later run and shows what reached the file rather than memory. Some tests
// change process-wide state, such as the locale or file size limit, and put it back.
std::string ReadAll(const std::string& path) {
    // A missing file gives an empty string, just as an empty file does. On a FIFO the open would
    // block until a writer came.
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    // Replaces what is there and follows a link at the path. Folders are not made, so MakeStoreDir
    // comes first when the store's own folder is used.
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Each test gets its own folder, removed with its contents when dir is destroyed. Members are
// destroyed in reverse order, so app goes while the folder still exists.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // sub/dir is not created here, so a test that saves without MakeStoreDir also checks that
        // the save makes the folders.
        path = dir.filePath("sub/dir/nuvra.ini").toStdString();
        app.SetProfilePath(path);
    }
    void MakeStoreDir() { QDir().mkpath(QString::fromStdString(path).section('/', 0, -2)); }
    QTemporaryDir dir;
    std::string path;
    CWinApp app{"Nuvra"};
};

struct ValueCase {
    const char* key;
    const char* value;
};

// Several values hold what the format could mistake for its own syntax: a further '=', a header, a
// comment sign, a line break. C:\new\table contains \n and \t as plain characters, so the
// backslash itself has to survive the escaping of line breaks.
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
    for (const ValueCase& c : kValues)
        EXPECT_TRUE(app.WriteProfileString("NuvraFonction", c.key, c.value)) << c.key;
    CWinApp next{"Nuvra"};  // a later run
    next.SetProfilePath(path);
    // Values are texts, not numbers: 2,5 and 2,50 must stay different.
    for (const ValueCase& c : kValues)
        EXPECT_EQ(next.GetProfileString("NuvraFonction", c.key, "?"), c.value) << c.key;
    // The file stays hand-editable text.
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("[NuvraFonction]\n"), std::string::npos);
    // The line breaks on both sides pin down the whole line, so the comma is stored without quotes
    // or escapes.
    EXPECT_NE(text.find("\nvaleur a=2,5\n"), std::string::npos);
    EXPECT_NE(text.find("\nstrA=Élève à l'école ç\n"), std::string::npos);
}

TEST_F(ProfileTest, ValuesSurviveTheFrenchLocale) {
    // Kept as a copy, because a later setlocale call may overwrite the string this one returns.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // A failed call leaves the locale as it was, so skipping here needs no restore.
    if (!std::setlocale(LC_ALL, "fr_FR.UTF-8")) GTEST_SKIP() << "no French locale";
    // The French decimal sign is the comma. Neither spelling may be turned into the other on its
    // way through the store.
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
    MakeStoreDir();
    // Mixes what hand editing can leave behind: a byte-order mark, both line ends, blanks around
    // names, a repeated key, a line without '='. None of it may stop the lines after it from being
    // read.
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
    // Blanks around a key or a section name are trimmed, but a value starts right after '=', so
    // its leading blank belongs to it.
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur b"), " 3");
    // A key above the first header belongs to no section, not to the one that follows.
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "stray", "-"), "-");
    EXPECT_EQ(app.GetProfileString("Autre", "strA"), "x");
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "strA", "-"), "-");
}

TEST_F(ProfileTest, FilesThatAreNoTextReadAsEmpty) {
    MakeStoreDir();
    std::string binary;
    // 131 is odd, so every 256 steps yield each byte value once, NUL and line ends included. The
    // first bytes are 7, 138 and 13.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) & 0xFF);
    // The s suffix keeps NUL bytes that would end a plain literal. The odd-length text is five
    // bytes, so its last UTF-16 unit is cut in half; in the one after it D800 is followed by ']'
    // instead of a low surrogate.
    const std::pair<const char*, std::string> files[] = {
        {"empty", ""},
        {"binary", binary},
        {"a NUL in a store", "[NuvraFonction]\nvaleur a=1\0\n"s},
        {"UTF-16 of odd length", "\xFF\xFE[\0N"s},
        {"UTF-16 with a lone surrogate", "\xFF\xFE[\0\x00\xD8]\0"s},
        {"only brackets", "[[[[]]]]\n[\n]\n=\n==\n"},
        {"unterminated", "[S"},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        WriteAll(path, bytes);
        EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a", "d"), "d");
    }
    // Too large to be a store: not read at all rather than in part.
    WriteAll(path, "[NuvraFonction]\nvaleur a=1\n");
    // Lengthens the file with zero bytes to one byte past the limit. The valid value still stands
    // at the top, so a reader that took only the beginning would return 1 and not the default.
    ASSERT_EQ(::truncate(path.c_str(), CProfileStore::kMaxFileBytes + 1), 0);
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a", "d"), "d");
}

// A set beyond the first mebibyte is read, and what lies before it is
// written back byte for byte.
TEST_F(ProfileTest, LargeStoreIsReadAndKeptWhole) {
    MakeStoreDir();
    // 2 << 20 is two mebibytes in a single value, so the section asked for starts beyond them.
    const std::string padding = "[Autre]\nnotes=" + std::string(2 << 20, 'x') + "\n";
    WriteAll(path, padding + "[NuvraFonction]\nvaleur a=3.500000\nstrA=3,5\n");
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a"), "3.500000");
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "strA"), "3,5");
    ASSERT_TRUE(app.WriteProfileString("NuvraFonction", "valeur a", "4.000000"));
    EXPECT_EQ(ReadAll(path), padding + "[NuvraFonction]\nvaleur a=4.000000\nstrA=3,5\n");
}

// The same hand-written set in each form an editor may save it: read as
// that set, and a save changes only the line of the value that changed.
TEST_F(ProfileTest, EveryLineEndAndEncodingIsReadAndKept) {
    MakeStoreDir();
    // é takes two bytes in UTF-8, and neither byte of €, U+20AC, is zero in UTF-16, so a wrong
    // encoding or byte order shows in the value or in the rewritten file.
    const std::vector<std::string> lines = {
        "; réglages de la 4e B", "[NuvraFonction]", "valeur a=3.500000", "strA=3,5 €", "", "[Autre]", "k=v"};
    struct Form {
        const char* name;
        const char* eol;
        int encoding;  // 0 UTF-8, 1 with a byte-order mark, 2 UTF-16LE, 3 UTF-16BE
    };
    const Form forms[] = {{"LF", "\n", 0},         {"CRLF", "\r\n", 0},     {"CR", "\r", 0},
                          {"BOM", "\n", 1},        {"UTF-16LE", "\r\n", 2}, {"UTF-16BE", "\n", 3},
                          {"UTF-16LE CR", "\r", 2}};
    // Builds the file in one form, with a as the value of valeur a and added, if not empty, as a
    // line after strA. The input and the expected output both come from here, so they differ by
    // these arguments alone.
    auto file = [&](const Form& f, const std::string& a, const std::string& added) {
        std::string text;
        for (const std::string& l : lines) {
            text += l.rfind("valeur a=", 0) == 0 ? "valeur a=" + a : l;
            text += f.eol;
            if (l.rfind("strA=", 0) == 0 && !added.empty()) text += added + f.eol;
        }
        if (f.encoding == 1) return "\xEF\xBB\xBF" + text;
        if (f.encoding < 2) return text;
        const QString u = QString::fromStdString(text);
        std::string out = f.encoding == 2 ? "\xFF\xFE" : "\xFE\xFF";
        for (QChar c : u) {
            // For € the high byte is 0x20 and the low byte 0xAC: little-endian writes AC 20,
            // big-endian 20 AC.
            const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
            out += f.encoding == 2 ? lo : hi;
            out += f.encoding == 2 ? hi : lo;
        }
        return out;
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        WriteAll(path, file(f, "3.500000", ""));
        // From the second form on, app itself last saved 4.000000, so reading 3.500000 shows that
        // it noticed the file had been replaced.
        EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a"), "3.500000");
        EXPECT_EQ(app.GetProfileString("NuvraFonction", "strA"), "3,5 €");
        EXPECT_EQ(app.GetProfileString("Autre", "k"), "v");
        // Three writes in one save: a changed value, a new key, and a value equal to the stored
        // one, whose line must stay untouched.
        app.BeginProfileBatch();
        app.WriteProfileString("NuvraFonction", "valeur a", "4.000000");
        app.WriteProfileString("NuvraFonction", "strB", "-1");
        app.WriteProfileString("NuvraFonction", "strA", "3,5 €");
        app.EndProfileBatch();
        // strB goes after strA, the last value of its section, and so before the blank line and
        // the next header.
        EXPECT_EQ(ReadAll(path), file(f, "4.000000", "strB=-1"));
    }
}

// Comments, blank lines, lines the reader does not understand and the
// spelling of keys stay where the teacher wrote them.
TEST_F(ProfileTest, HandWrittenStoreKeepsItsCommentsAndBlankLines) {
    MakeStoreDir();
    const std::string top =
        "; Réglages de la classe de 4e B\r\n\r\n[NuvraFonction]\r\n# la fonction du jour\r\n";
    const std::string rest =
        "note sans signe égal\r\n\r\n; la suite plus tard\r\n[Autre]\r\nk=v\r\n\r\n# fin";
    WriteAll(path, top + "  Valeur A = 2.000000\r\nstart=1.000000\r\n" + rest);
    app.BeginProfileBatch();
    // Matches the line spelled Valeur A. The text up to '=' is kept and the new value follows
    // directly, since a blank there would become part of the value.
    app.WriteProfileString("NuvraFonction", "valeur a", "3.500000");
    app.WriteProfileString("NuvraFonction", "start", "1.000000");
    app.WriteProfileString("NuvraFonction", "Increase", "0.500000");
    app.WriteProfileString("Nouvelle", "x", "1");
    app.EndProfileBatch();
    // The key keeps its spelling and blanks; a new value follows the last
    // one of its section, a new section comes last.
    EXPECT_EQ(ReadAll(path), top + "  Valeur A =3.500000\r\nstart=1.000000\r\nIncrease=0.500000\r\n" + rest +
                                 "\r\n\r\n[Nouvelle]\r\nx=1\r\n");
}

// What stands at the store's path and is no store is renamed, never written
// into, and a new store takes its place.
TEST_F(ProfileTest, WhatIsNotAStoreIsMovedAsideAndNeverWrittenInto) {
    const std::string lesson = dir.filePath("lesson.txt").toStdString();
    const std::string lessonText = "Leçon 3 : les fonctions affines\nf(x) = 2x + 1\n";
    const std::string fifo = dir.filePath("fifo").toStdString();
    // Begins like a valid store, but the NUL further on makes the whole file count as binary, so
    // not even the 7 may be read.
    const std::string binary = "[NuvraFonction]\nvaleur a=7\n\0\x01\xFF garbage"s;
    // Seven bytes: the final ']' is only half of a UTF-16 unit.
    const std::string oddUtf16 = "\xFF\xFE[\0N\0]"s;
    // prepare puts one kind of entry at the store's path, and check confirms that the entry moved
    // aside is still what it was.
    struct Case {
        const char* name;
        std::function<bool()> prepare;  // false: cannot be made here
        std::function<void(const std::string& aside)> check;  // on what was moved aside
    };
    // The helpers return checks that run long after the helper has ended, so each check captures
    // its argument by value.
    auto isLinkTo = [](const std::string& target) {
        return [target](const std::string& aside) {
            EXPECT_EQ(QFileInfo(QString::fromStdString(aside)).symLinkTarget(),
                      QString::fromStdString(target));
        };
    };
    auto holds = [](const std::string& bytes) {
        return [bytes](const std::string& aside) { EXPECT_EQ(ReadAll(aside), bytes); };
    };
    auto hasType = [](mode_t type) {
        return [type](const std::string& aside) {
            struct stat st {};
            // lstat looks at the entry itself. Opening a FIFO to find out its type could block.
            ASSERT_EQ(::lstat(aside.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, type);
        };
    };
    const std::string foreign = dir.filePath("other-program.ini").toStdString();
    const std::string foreignText = "[General]\ngeometry=@ByteArray(1)\n[Recent]\nfile1=/tmp/a.txt\n";
    const Case cases[] = {
        {"a link to another program's INI file",
         [&] {
             WriteAll(foreign, foreignText);
             return ::symlink(foreign.c_str(), path.c_str()) == 0;
         },
         isLinkTo(foreign)},
        {"a second name of a lesson text",
         [&] {
             WriteAll(lesson, lessonText);
             // The lesson and the store's path are now one file with two names, so writing in
             // place would overwrite the lesson.
             return ::link(lesson.c_str(), path.c_str()) == 0;
         },
         holds(lessonText)},
        {"a link to a lesson",
         [&] {
             WriteAll(lesson, lessonText);
             return ::symlink(lesson.c_str(), path.c_str()) == 0;
         },
         isLinkTo(lesson)},
        {"a link to a device (a FIFO standing in)",
         [&] { return ::mkfifo(fifo.c_str(), 0600) == 0 && ::symlink(fifo.c_str(), path.c_str()) == 0; },
         isLinkTo(fifo)},
        {"a link to nothing", [&] { return ::symlink("/nonexistent/nuvra.ini", path.c_str()) == 0; },
         [](const std::string& aside) {
             EXPECT_EQ(QFile::symLinkTarget(QString::fromStdString(aside)), "/nonexistent/nuvra.ini");
         }},
        {"a device", [&] { return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         hasType(S_IFCHR)},
        {"a FIFO", [&] { return ::mkfifo(path.c_str(), 0600) == 0; }, hasType(S_IFIFO)},
        {"a directory",
         [&] {
             return QDir().mkpath(QString::fromStdString(path)) &&
                    (WriteAll(path + "/kept", "à garder\n"), true);
         },
         [](const std::string& aside) { EXPECT_EQ(ReadAll(aside + "/kept"), "à garder\n"); }},
        {"a file that is not text",
         [&] {
             WriteAll(path, binary);
             return true;
         },
         holds(binary)},
        {"broken UTF-16",
         [&] {
             WriteAll(path, oddUtf16);
             return true;
         },
         holds(oddUtf16)},
    };
    app.SetProfileOwnership("NuvraFonction", {"Nuvra", "Affichage"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the last case's store and moved entry, so that exactly one moved entry is found
        // below.
        QDir(QString::fromStdString(path).section('/', 0, -2)).removeRecursively();
        QFile::remove(QString::fromStdString(lesson));
        QFile::remove(QString::fromStdString(foreign));
        QFile::remove(QString::fromStdString(fifo));
        MakeStoreDir();
        // Making a device node needs privileges, so a run as an ordinary user passes over that
        // case.
        if (!c.prepare()) {
            std::cout << "not tried here: " << c.name << '\n';
            continue;
        }
        // Also checks that the call returns at all: a plain open of a FIFO for reading would wait
        // for a writer.
        EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a", "d"), "d") << "nothing is read from it";
        EXPECT_TRUE(app.WriteProfileString("NuvraFonction", "valeur a", "2,5"));
        struct stat st {};
        // lstat and not stat, because stat would follow a link left in place and report the
        // regular file behind it.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(ReadAll(path), "[NuvraFonction]\nvaleur a=2,5\n");
        // AllEntries lists folders as well as files; System is needed for FIFOs, devices and links
        // to nothing.
        const QStringList aside =
            QDir(QString::fromStdString(path).section('/', 0, -2))
                .entryList({"nuvra.ini.moved-aside-*"}, QDir::AllEntries | QDir::System | QDir::Hidden);
        // ASSERT, because aside[0] below needs a name to be there.
        ASSERT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
        const std::string asidePath =
            QString::fromStdString(path).section('/', 0, -2).toStdString() + "/" + aside[0].toStdString();
        c.check(asidePath);
        if (QFile::exists(QString::fromStdString(lesson))) {
            EXPECT_EQ(ReadAll(lesson), lessonText);
        }
        if (QFile::exists(QString::fromStdString(foreign))) {
            EXPECT_EQ(ReadAll(foreign), foreignText);
        }
        // Only the type is looked at, because reading the FIFO would block.
        if (QFileInfo::exists(QString::fromStdString(fifo))) {
            EXPECT_EQ(QFileInfo(QString::fromStdString(fifo)).isFile(), false);
        }
    }
}

// A file is the program's when it is blank, holds the set's section, or
// holds only sections the program writes; any other file is moved aside
// whole and a new store starts.
TEST_F(ProfileTest, OnlyTheProgramsOwnFilesAreWrittenInto) {
    // The first name marks a store as the program's by itself. Sections named by the list count
    // only while nothing foreign stands beside them.
    app.SetProfileOwnership("NuvraFonction", {"Nuvra", "Affichage"});
    // [Remarques] is accepted beside [NuvraFonction], but [General] beside [Affichage] is not.
    // [NuvraTableau] passes although the list says Nuvra, and [affichage] in spite of its case. A
    // line of free text makes a file foreign, and so do comments with no section at all.
    const struct {
        const char* text;
        bool ours;
    } cases[] = {
        {"", true},
        {"\n  \n", true},
        {"; notes\n[NuvraFonction]\nstart=1\n[Remarques]\nclasse=4e B\n", true},
        {"[Affichage]\nAjusterFenetre=1\n", true},
        {"# mes choix\n[NuvraTableau]\nAffiche=1\n[affichage]\nAjusterFenetre=0\n", true},
        {"[General]\nfile1=/tmp/a.txt\n", false},
        {"[Affichage]\nAjusterFenetre=1\n[General]\nfile1=/tmp/a.txt\n", false},
        {"Leçon 3\n[Affichage]\nAjusterFenetre=1\n", false},
        {"; rien que des notes\n", false},
    };
    const QString folder = QString::fromStdString(path).section('/', 0, -2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QDir(folder).removeRecursively();
        MakeStoreDir();
        WriteAll(path, c.text);
        ASSERT_TRUE(app.WriteProfileString("NuvraFonction", "valeur a", "2,5"));
        const QStringList aside = QDir(folder).entryList({"nuvra.ini.moved-aside-*"}, QDir::Files);
        EXPECT_EQ(aside.size(), c.ours ? 0 : 1);
        const std::string text = c.text;
        if (c.ours) {
            // What stood before the set's section must still open the file. Without such a section
            // find returns npos, and the whole earlier text is compared.
            const std::string head = text.substr(0, text.find("[NuvraFonction]"));
            EXPECT_EQ(ReadAll(path).substr(0, head.size()), head) << "written into";
        } else {
            // value(0) gives an empty string for an empty list, so a wrong count above fails as a
            // check and not as an index out of range.
            EXPECT_EQ(ReadAll((folder + "/" + aside.value(0)).toStdString()), text) << "kept whole";
        }
        EXPECT_NE(ReadAll(path).find("valeur a=2,5\n"), std::string::npos);
    }
}

// A save that finds the temporary files of a save cut short (a SIGKILL, a
// power cut) removes them; other files beside the store stay.
TEST_F(ProfileTest, StaleTemporaryFilesAreRemovedByTheNextSave) {
    MakeStoreDir();
    const QString folder = QString::fromStdString(path).section('/', 0, -2);
    // Only the first two have the leading dot, the store's name and eight hexadecimal digits. Each
    // of the others lacks one of these: the digits, the name or the dot.
    for (const char* name : {".nuvra.ini.tmp-0123abcd", ".nuvra.ini.tmp-ffffffff", ".nuvra.ini.tmp-kept",
                             ".other.ini.tmp-0123abcd", "nuvra.ini.tmp-0123abcd"})
        WriteAll((folder + "/" + name).toStdString(), std::string(4096, 'x'));
    // The name matches but it is a folder, so it has to stay.
    ASSERT_EQ(::mkdir((folder + "/.nuvra.ini.tmp-00000000").toLocal8Bit().constData(), 0700), 0);
    ASSERT_TRUE(app.WriteProfileString("NuvraFonction", "valeur a", "2,5"));
    // Sorting by name makes the whole list comparable, and Hidden brings in the dot files. The
    // lock file stays after a save.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{".nuvra.ini.tmp-00000000", ".nuvra.ini.tmp-kept", ".other.ini.tmp-0123abcd",
                           "nuvra.ini", "nuvra.ini.lock", "nuvra.ini.tmp-0123abcd"}));
}

// Nothing is written that the next start would refuse to read: a store at
// the size limit keeps its file when a value would take it past.
TEST_F(ProfileTest, AStoreIsNeverWrittenPastTheSizeTheReaderTakes) {
    MakeStoreDir();
    std::string big = "[NuvraFonction]\nstrA=";
    // Fills strA so that the file, final line break included, is exactly 200 bytes below the
    // limit.
    big += std::string(CProfileStore::kMaxFileBytes - 200 - big.size() - 1, 'x') + "\n";
    ASSERT_EQ(big.size(), CProfileStore::kMaxFileBytes - 200);
    WriteAll(path, big);
    EXPECT_TRUE(app.WriteProfileString("NuvraFonction", "strB", std::string(100, 'y').c_str()));
    const std::string within = ReadAll(path);
    // strB= takes 5 bytes, the value 100 and the line break 1, together 106. That leaves 94 bytes
    // free.
    EXPECT_EQ(within.size(), big.size() + 106);
    EXPECT_EQ(app.TakeProfileFailure(), "");
    // This line would take 306 bytes, 106 past the limit. The refusal has to leave both the file
    // and the earlier strB as they were.
    EXPECT_FALSE(app.WriteProfileString("NuvraFonction", "strB", std::string(300, 'z').c_str()));
    // Comparing inside EXPECT_TRUE keeps a failure from printing two very large texts.
    EXPECT_TRUE(ReadAll(path) == within);
    EXPECT_NE(app.TakeProfileFailure().find("16 Mio"), std::string::npos);
    CWinApp next{"Nuvra"};
    next.SetProfilePath(path);
    EXPECT_EQ(next.GetProfileString("NuvraFonction", "strB"), std::string(100, 'y'));
}

// A failed save names the file and the system's reason, on standard error
// at once and to the application until it is taken.
TEST_F(ProfileTest, AFailedSaveSaysWhichFileAndWhy) {
    const QString folder = QString::fromStdString(path).section('/', 0, -2);
    const struct {
        const char* name;
        // The errno value whose text the message must contain. EFBIG also selects the case that
        // runs under a size limit.
        int reason;
        std::function<void()> prepare;
    } cases[] = {
        {"the store's folder is a file", ENOTDIR,
         [&] {
             // Creates the path one level short and puts a file where the folder should be, so
             // nothing can be created below it.
             QDir().mkpath(folder.section('/', 0, -2));
             WriteAll(folder.toStdString(), "pas un dossier\n");
         }},
        {"writes fail after a few bytes", EFBIG, [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case may have left a file or a folder under this name; each call removes one
        // kind.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        c.prepare();
        std::optional<FileSizeLimit> limit;
        if (c.reason == EFBIG) limit.emplace(8);
        testing::internal::CaptureStderr();
        const BOOL ok = app.WriteProfileString("NuvraFonction", "valeur a", "2,5");
        const std::string err = testing::internal::GetCapturedStderr();
        // Lifted before the checks, so that their own output is not cut short.
        limit.reset();
        EXPECT_FALSE(ok);
        const std::string said = "Les réglages n'ont pas pu être enregistrés dans «\u00a0" + path +
                                 "\u00a0»\u00a0: " + std::strerror(c.reason) + ".";
        EXPECT_EQ(app.TakeProfileFailure(), said);
        EXPECT_EQ(app.TakeProfileFailure(), "") << "told once";
        // Standard error, captured in a file, is cut by the same limit.
        if (c.reason != EFBIG) {
            EXPECT_NE(err.find(said), std::string::npos) << err;
        }
    }
}

// The lock is the file's: another process cannot take it while a copy
// holds it, and the same thread takes it again without waiting.
TEST_F(ProfileTest, TheStoresLockKeepsOtherProcessesOut) {
    const auto otherProcessGetsIt = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            // The child opens the file anew, because flock ties a lock to the open file
            // description: one inherited from the parent would share the parent's lock. Without
            // O_CREAT the file must already exist, so the last check also needs it to outlive the
            // lock.
            const int fd = ::open(CProfileLock::LockName(path).c_str(), O_RDWR | O_CLOEXEC);
            // LOCK_NB fails at once instead of waiting for the parent. _exit skips the exit
            // handlers and the buffers copied from the parent, and the child's own lock ends with
            // it.
            _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    {
        CProfileLock lock(path);
        ASSERT_TRUE(lock.Held());
        EXPECT_FALSE(otherProcessGetsIt());
        {
            // Waiting here would never end, because the outer lock is held by this same thread.
            // The end of this one must not release the outer lock either.
            CProfileLock again(path);
            EXPECT_TRUE(again.Held());
        }
        EXPECT_FALSE(otherProcessGetsIt()) << "held until the outer one ends";
    }
    EXPECT_TRUE(otherProcessGetsIt());
}

// A link to a store elsewhere, as a dotfile manager makes it, is written
// through: the link stays and its target keeps its owner and mode.
TEST_F(ProfileTest, LinkToAStoreIsWrittenThrough) {
    MakeStoreDir();
    const std::string target = dir.filePath("dotfiles/nuvra.ini").toStdString();
    QDir().mkpath(dir.filePath("dotfiles"));
    WriteAll(target, "; mes réglages\n[NuvraFonction]\nvaleur a=1.000000\n");
    // Set explicitly, since the mode of a newly made file depends on the umask.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), 4242, 4343), 0);
    }
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);

    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a"), "1.000000");
    ASSERT_TRUE(app.WriteProfileString("NuvraFonction", "valeur a", "2.500000"));
    // Renaming a new file over the path would have replaced the link with a regular file.
    EXPECT_EQ(QFile::symLinkTarget(QString::fromStdString(path)).toStdString(), target);
    EXPECT_EQ(ReadAll(target), "; mes réglages\n[NuvraFonction]\nvaleur a=2.500000\n");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask leaves out the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4242u);
        EXPECT_EQ(st.st_gid, 4343u);
    }
    // Only the link and the lock are in the store's folder: no temporary file and nothing moved
    // aside.
    EXPECT_EQ(QDir(QString::fromStdString(path).section('/', 0, -2))
                  .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"nuvra.ini", "nuvra.ini.lock"}));
}

// A link to a file with lines no store holds is read, never written
// through: its values go on in a new store, the file stays as it is.
TEST_F(ProfileTest, LinkToAFileWithOtherLinesIsReadButNotWrittenThrough) {
    MakeStoreDir();
    const std::string target = dir.filePath("notes.txt").toStdString();
    // The last line has no '=' and is no comment, so it cannot be part of a store, though the
    // value above it can still be read.
    const std::string notes = "[NuvraFonction]\nvaleur a=1.000000\nà revoir avec la classe\n";
    WriteAll(target, notes);
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a"), "1.000000");
    ASSERT_TRUE(app.WriteProfileString("NuvraFonction", "strA", "x"));
    EXPECT_EQ(ReadAll(target), notes);
    EXPECT_FALSE(QFileInfo(QString::fromStdString(path)).isSymLink());
    // The new store takes over the value read through the link and adds strA, without the line
    // that no store holds.
    EXPECT_EQ(ReadAll(path), "[NuvraFonction]\nvaleur a=1.000000\nstrA=x\n");
}

// A store keeps its owner, group and mode, and the other names of a hard
// link see the new text, whoever saves it.
TEST_F(ProfileTest, StoreKeepsItsOwnerModeAndOtherNames) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;  // 0: the user running the test
        gid_t group;
        uid_t saver;  // another user that may write it (as root only)
        bool hardLink;
        bool closedFolder = false;  // no new file can be made beside it
    };
    const Case cases[] = {
        {"the user's own store", 0640, 0, 0, 0, false},
        {"another user's store, saved as root", 0604, 4242, 4343, 0, false},
        {"a store another user may write, saved by that user", 0666, 4242, 4343, 4545, false},
        {"a store with a second name", 0600, 0, 0, 0, true},
        {"a store in a folder its owner may not add to", 0644, 4242, 4343, 4242, false, true},
    };
    const std::string second = dir.filePath("second-name.ini").toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a file away or acting as another user needs root.
        if ((c.owner || c.saver) && !root) {
            std::cout << "not tried without root: " << c.name << '\n';
            continue;
        }
        QDir(QString::fromStdString(path).section('/', 0, -2)).removeRecursively();
        QFile::remove(QString::fromStdString(second));
        MakeStoreDir();
        WriteAll(path, "[NuvraFonction]\nvaleur a=1.000000\n");
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        if (c.owner) {
            ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
        }
        if (c.hardLink) {
            ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
        }
        struct stat before {};
        // Taken after mode, owner and second name are set: this is the state the save has to keep.
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        // The loop climbs from the store's folder to the temporary one, which QTemporaryDir opens
        // to its owner alone, so another user could not even reach the store. It ends when the
        // path no longer starts with dir.path().
        if (c.saver) {
            // Everyone may make files beside it, so only the owner would be lost.
            for (QString d = QString::fromStdString(path).section('/', 0, -2); d.startsWith(dir.path());
                 d = d.section('/', 0, -2))
                ::chmod(d.toLocal8Bit().constData(), 0777);
            // With 0555 the saver can enter the folder but not add a file, so no new file can take
            // the store's place. setfsuid changes the user for file access only: root's override
            // of file modes is gone meanwhile, yet the process can switch back.
            if (c.closedFolder)
                ::chmod(QString::fromStdString(path).section('/', 0, -2).toLocal8Bit().constData(), 0555);
            ::setfsgid(c.saver);
            ::setfsuid(c.saver);
        }
        const BOOL ok = app.WriteProfileString("NuvraFonction", "valeur a", "2.500000");
        // Back to root before the checks, which have to reach the file whatever its mode.
        if (c.saver) {
            ::setfsuid(0);
            ::setfsgid(0);
            ::chmod(QString::fromStdString(path).section('/', 0, -2).toLocal8Bit().constData(), 0777);
        }
        EXPECT_TRUE(ok);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(ReadAll(path), "[NuvraFonction]\nvaleur a=2.500000\n");
        if (c.hardLink) {
            EXPECT_EQ(ReadAll(second), "[NuvraFonction]\nvaleur a=2.500000\n");
        }
        // Replacing the store by a rename would give the path a new inode: a second name would
        // keep the old text, and a closed folder would not allow it at all. In the other cases the
        // inode is free to change.
        if (c.hardLink || c.closedFolder) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
        }
    }
}

// A store nobody may write is a frozen set: read, never replaced.
TEST_F(ProfileTest, ReadOnlyStoreIsLeftAsItIs) {
    MakeStoreDir();
    const std::string frozen = "[NuvraFonction]\nvaleur a=3.500000\n";
    WriteAll(path, frozen);
    // Root can open a 0444 file for writing and this test makes no exception for root, so the
    // refusal has to come from the mode and not from a failed open.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a"), "3.500000");
    EXPECT_FALSE(app.WriteProfileString("NuvraFonction", "valeur a", "1.000000"));
    EXPECT_TRUE(app.WriteProfileString("NuvraFonction", "valeur a", "3.500000")) << "nothing to change";
    EXPECT_EQ(ReadAll(path), frozen);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(ProfileTest, FailedWriteLeavesTheEarlierFileWhole) {
    ASSERT_TRUE(app.WriteProfileString("NuvraFonction", "valeur a", "2,5"));
    const std::string before = ReadAll(path);

    // A file size limit makes the replacement fail even for root.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going past the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write fails with EFBIG instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so an ordinary user can raise it again. The 29 bytes already
    // saved fit into 64 and the 4096 of the new value do not, so the failure comes while the new
    // text is being written.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const BOOL ok = app.WriteProfileString("NuvraFonction", "strA", std::string(4096, 'z').c_str());
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler go back before the checks, whose output may itself go to a file.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadAll(path), before);
    // Hidden is needed because the names of the temporary files begin with a dot.
    const QStringList left =
        QDir(QString::fromStdString(path).section('/', 0, -2)).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{"nuvra.ini", "nuvra.ini.lock"})) << "no temporary file is left behind";
    // The value that could not be saved must not spoil what the running application reads.
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a"), "2,5");
}

TEST_F(ProfileTest, BatchWritesTheFileOnceAtTheEnd) {
    app.WriteProfileString("NuvraFonction", "m_nFirstUse", "1");
    const std::string before = ReadAll(path);
    // Until EndProfileBatch the writes stay in memory: this application reads them back while the
    // file keeps its earlier bytes.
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
    // A value written again keeps its place in the file, so m_nFirstUse stays ahead of valeur a.
    app.WriteProfileString("NuvraFonction", "m_nFirstUse", "3");
    EXPECT_EQ(ReadAll(path), "[NuvraFonction]\nm_nFirstUse=3\nvaleur a=2\n");
    // A null value removes one key; a null key, as below, removes the whole section.
    app.WriteProfileString("NuvraFonction", "valeur a", nullptr);
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "valeur a", "-"), "-");
    app.WriteProfileString("NuvraFonction", nullptr, nullptr);
    EXPECT_EQ(app.GetProfileString("NuvraFonction", "m_nFirstUse", "-"), "-");
    // A line break would split the key over two lines, and "a=b" would be read back as key a with
    // a value starting at b, so both writes are refused.
    EXPECT_FALSE(app.WriteProfileString("NuvraFonction", "bad\nkey", "v"));
    EXPECT_FALSE(app.WriteProfileString("NuvraFonction", "a=b", "v"));
}

TEST(ProfilePath, DefaultsToTheUserConfigurationDirectory) {
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Set before app is made, so the store lands in the temporary folder and not in the user's own
    // configuration.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    CWinApp app;
    EXPECT_EQ(app.GetProfilePath(), (home.path() + "/nuvra/nuvra.ini").toStdString());
    EXPECT_TRUE(app.WriteProfileString("NuvraFonction", "m_nFirstUse", "1"));
    EXPECT_TRUE(QFile::exists(home.path() + "/nuvra/nuvra.ini"));
    qputenv("XDG_CONFIG_HOME", saved);
    // The test registers nothing itself: making the application object is enough for AfxGetApp to
    // return it.
    EXPECT_EQ(AfxGetApp(), &app);
}

TEST(ProfileParse, SerializedTextParsesBackToTheSameValues) {
    CProfileStore s;
    // Four characters: x, a backslash, n and y. The next value is a real line break, and escaping
    // has to keep the two apart.
    ASSERT_TRUE(s.Set("A", "k 1", "x\\ny"));
    ASSERT_TRUE(s.Set("A", "k2", "\n"));
    ASSERT_TRUE(s.Set("B", "k", "é"));
    const CProfileStore back = CProfileStore::Parse(s.Serialize());
    EXPECT_EQ(back.Get("A", "k 1"), std::optional<std::string>("x\\ny"));
    EXPECT_EQ(back.Get("A", "k2"), std::optional<std::string>("\n"));
    EXPECT_EQ(back.Get("B", "k"), std::optional<std::string>("é"));
    // Serializing the parsed copy gives the same text again, so repeated reading and saving does
    // not alter a store.
    EXPECT_EQ(back.Serialize(), s.Serialize());
}

TEST(ProfileParse, SectionNamesTheReaderWouldTrimAreRefused) {
    CProfileStore s;
    // The reader trims section names, so [ A] would come back as A and the value could no longer
    // be found under the name it was saved with. A name of one blank would become empty.
    for (const char* name : {" A", "A\t", " "}) EXPECT_FALSE(s.Set(name, "k", "v")) << '[' << name << ']';
    EXPECT_TRUE(s.Empty());
}

}  // namespace
