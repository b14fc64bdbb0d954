// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian package built from this tree: its files, its metadata, and its
// program started from an unpacked copy.
#include "app/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

// Result of one tool run. The text holds what the tool printed on both output channels, so that a
// failing check can show it whole.
struct Output {
    int code = -1;
    QString text;
};

Output RunTool(const QString& program, const QStringList& args, const QString& workDir = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // An empty workDir leaves the tool in the test's own working directory.
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(program, args);
    // Building a package can take long, hence a limit of 240000 ms, four minutes. After a kill the
    // second wait collects the process, so that its exit status and its last output are there to
    // read; for a process already ended it returns at once.
    if (!p.waitForFinished(240000)) p.kill();
    p.waitForFinished();
    // A tool that crashed, or was killed at the limit, gives -1, so a caller comparing with 0 sees
    // a failure even if the output looks complete.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// The installation prefix: the data directory is <prefix>/share/nuvra.
QString Prefix() { return QDir::cleanPath(QString(NUVRA_DATA_DIR) + "/../.."); }

// The package is built and unpacked once, and the tests of this suite share the result through the
// static members. They read the unpacked tree and write elsewhere, so their order does not matter;
// a test that changed the tree would break that.
class PackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Holds out, with what the packager makes, and root, with the unpacked files; the symbols
        // test adds dbgsym beside them.
        work = new QTemporaryDir;
        const Output built =
            RunTool(NUVRA_CPACK, {"-G", "DEB", "--config", NUVRA_CPACK_CONFIG, "-B", work->filePath("out")});
        // Kept before the early return below, so that SetUp can show why a build failed.
        buildLog = built.text;
        const QStringList debs = QDir(work->filePath("out")).entryList({"nuvra_*.deb"}, QDir::Files);
        // The underscore after the name keeps the symbols package out of this pattern. On a failed
        // build, or with more or fewer than one package, deb stays empty, which is the mark SetUp
        // looks for.
        if (built.code != 0 || debs.size() != 1) return;
        deb = work->filePath("out/" + debs.first());
        root = work->filePath("root");
        // A package that does not unpack counts as none: clearing deb fails the tests in SetUp,
        // before they look into a tree that is not there.
        if (RunTool("dpkg-deb", {"-x", deb, root}).code != 0) deb.clear();
    }
    static void TearDownTestSuite() {
        // Deleting the directory object removes the packages and the unpacked tree from the disk.
        delete work;
        work = nullptr;
    }
    // A fatal failure here keeps the test's body from running, so the bodies may rely on deb and
    // root being set.
    void SetUp() override { ASSERT_FALSE(deb.isEmpty()) << buildLog.toStdString(); }

    // Turns a path below the prefix into its place in the unpacked copy: with a prefix of /usr,
    // "bin/nuvra" becomes <root>/usr/bin/nuvra.
    static QString Installed(const QString& path) { return root + Prefix() + "/" + path; }

    static QTemporaryDir* work;
    static QString buildLog;
    static QString deb;
    static QString root;
};
QTemporaryDir* PackageTest::work = nullptr;
QString PackageTest::buildLog;
QString PackageTest::deb;
QString PackageTest::root;

TEST_F(PackageTest, HoldsProgramSoundMenuEntryMetadataAndIcons) {
    const Output listing = RunTool("dpkg-deb", {"-c", deb});
    ASSERT_EQ(listing.code, 0) << listing.text.toStdString();
    // The least the package must hold: a further file in it does not fail the test, a missing one
    // does.
    const QStringList expected = {
        "bin/nuvra",
        NUVRA_MODULE_SUBDIR "/nuvra-sound.so",
        "share/nuvra/machine.wav",
        "share/applications/org.nuvra.Nuvra.desktop",
        "share/metainfo/org.nuvra.Nuvra.metainfo.xml",
        "share/icons/hicolor/16x16/apps/org.nuvra.Nuvra.png",
        "share/icons/hicolor/32x32/apps/org.nuvra.Nuvra.png",
        "share/icons/hicolor/48x48/apps/org.nuvra.Nuvra.png",
        "share/icons/hicolor/64x64/apps/org.nuvra.Nuvra.png",
        "share/icons/hicolor/128x128/apps/org.nuvra.Nuvra.png",
        "share/icons/hicolor/scalable/apps/org.nuvra.Nuvra.svg",
        "share/mime/packages/org.nuvra.Nuvra.xml",
        "share/icons/hicolor/16x16/mimetypes/application-x-nuvra-machine.png",
        "share/icons/hicolor/128x128/mimetypes/application-x-nuvra-machine.png",
        "share/icons/hicolor/scalable/mimetypes/application-x-nuvra-machine.svg",
        "share/doc/nuvra/copyright",
        "share/doc/nuvra/changelog.gz",
        "share/man/man1/nuvra.1.gz",
        "share/dbus-1/services/org.nuvra.Nuvra.service",
    };
    for (const QString& path : expected) {
        SCOPED_TRACE(path.toStdString());
        // A listing line ends with the entry's name, written from "./". The space before and the
        // newline after make the match a whole path: " ./usr/bin/nuvra\n" is not found in a line
        // for ./usr/bin/nuvra-extra, nor in one for a link, which ends with its target.
        EXPECT_TRUE(listing.text.contains(" ." + Prefix() + "/" + path + "\n"));
        // The size of a missing file is 0 too, so this also proves that the file came out of the
        // unpacking.
        EXPECT_GT(QFileInfo(Installed(path)).size(), 0);
    }
    EXPECT_TRUE(QFileInfo(Installed("bin/nuvra")).isExecutable());
}

TEST_F(PackageTest, ControlFieldsNameTheLibrariesAndTheFonts) {
    // Asked for several fields, dpkg-deb prints their names before their values, which the
    // "Package: nuvra" form below needs.
    const Output fields =
        RunTool("dpkg-deb", {"-f", deb, "Package", "Section", "Depends", "Recommends", "Maintainer"});
    ASSERT_EQ(fields.code, 0);
    // The names are looked for in the whole answer, so a library or a font may stand in Depends or
    // in Recommends, with whatever version follows it.
    for (const char* want : {"Package: nuvra", "Section: education", "fonts-liberation2", "libqt6widgets6",
                             "libqt6multimedia6", "Maintainer: Nuvra developers", "qt6-wayland"}) {
        SCOPED_TRACE(want);
        EXPECT_TRUE(fields.text.contains(want)) << fields.text.toStdString();
    }
}

// The program ships stripped; its symbols come in a package of their own,
// found by build id, whose checksums a system can verify.
TEST_F(PackageTest, SymbolsComeInAPackageOfTheirOwn) {
    // The packager leaves this second package in the same out directory as the main one.
    const QStringList ddebs = QDir(work->filePath("out")).entryList({"nuvra-dbgsym_*.ddeb"}, QDir::Files);
    ASSERT_EQ(ddebs.size(), 1) << buildLog.toStdString();
    const QString ddeb = work->filePath("out/" + ddebs.first());
    const QString tree = work->filePath("dbgsym");
    // Unlike -x, -R also unpacks the control files, into DEBIAN, where the checksums read below
    // are.
    ASSERT_EQ(RunTool("dpkg-deb", {"-R", ddeb, tree}).code, 0);

    // The C locale keeps readelf's labels in English, as "Build ID: " is searched for in its text.
    const Output sections = RunTool("env", {"LC_ALL=C", "readelf", "-S", "-n", Installed("bin/nuvra")});
    ASSERT_EQ(sections.code, 0) << sections.text.toStdString();
    EXPECT_FALSE(sections.text.contains(".debug_info"));
    // Takes what follows the first label, up to the end of that line. Without a label the result
    // is empty and the length check stops the test before a path is made of it.
    const QString id = sections.text.section("Build ID: ", 1).section('\n', 0, 0).trimmed();
    ASSERT_EQ(id.size(), 40) << sections.text.toStdString();
    // The first two digits name the directory and the other 38 the file: an id starting with ab12
    // is looked for as .build-id/ab/12….debug.
    EXPECT_TRUE(
        QFileInfo(tree + "/usr/lib/debug/.build-id/" + id.left(2) + "/" + id.mid(2) + ".debug").isFile());

    const Output fields = RunTool("dpkg-deb", {"-f", ddeb, "Package", "Depends", "Build-Ids"});
    EXPECT_TRUE(fields.text.contains("Package: nuvra-dbgsym")) << fields.text.toStdString();
    // The "(= " asks for a dependency on one exact version, without saying which, so a new release
    // needs no change here.
    EXPECT_TRUE(fields.text.contains("Depends: nuvra (= ")) << fields.text.toStdString();
    EXPECT_TRUE(fields.text.contains(id)) << fields.text.toStdString();
    // The sums name their files relative to the package's root, hence the run from inside tree.
    // With --strict a badly formed line fails the check as well as a wrong sum.
    const Output sums = RunTool("md5sum", {"--check", "--strict", tree + "/DEBIAN/md5sums"}, tree);
    EXPECT_EQ(sums.code, 0) << sums.text.toStdString();
    // symLinkTarget gives an absolute path even for a relative link, so the expected target is
    // written with tree in front. A link to an absolute /usr path would point outside the unpacked
    // copy and fail.
    EXPECT_EQ(QFileInfo(tree + "/usr/share/doc/nuvra-dbgsym").symLinkTarget(), tree + "/usr/share/doc/nuvra");
}

TEST_F(PackageTest, MenuEntryAndMetadataPassTheirValidators) {
    // Each validator with its arguments; --no-net keeps appstreamcli from reaching for the links
    // in the metadata, so the result does not depend on a network.
    const struct {
        const char* tool;
        QStringList args;
    } checks[] = {
        {"desktop-file-validate", {Installed("share/applications/org.nuvra.Nuvra.desktop")}},
        {"appstreamcli", {"validate", "--no-net", Installed("share/metainfo/org.nuvra.Nuvra.metainfo.xml")}},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.tool);
        const Output out = RunTool(c.tool, c.args);
        EXPECT_EQ(out.code, 0) << out.text.toStdString();
        // A zero exit status is not enough: a message with "error" in it, in capitals or not,
        // fails too.
        EXPECT_FALSE(out.text.contains("error", Qt::CaseInsensitive)) << out.text.toStdString();
    }
}

TEST_F(PackageTest, ManualPageRendersWithoutWarnings) {
    if (QStandardPaths::findExecutable("man").isEmpty()) GTEST_SKIP() << "man is not installed";
    // Run by hand rather than through RunTool, which has no way to change the environment.
    QProcess man;
    man.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed width makes the line breaks the same whatever the terminal, so the phrases searched
    // for below are not cut at a place that varies.
    env.insert("MANWIDTH", "80");
    man.setProcessEnvironment(env);
    // With -l man reads the given file rather than looking the name up among the installed pages.
    man.start("man", {"--warnings", "-l", Installed("share/man/man1/nuvra.1.gz")});
    ASSERT_TRUE(man.waitForFinished(60000));
    const QString text = QString::fromUtf8(man.readAll());
    EXPECT_EQ(man.exitCode(), 0) << text.toStdString();
    EXPECT_FALSE(text.contains("warning", Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_TRUE(text.contains("nuvra - function machine")) << text.toStdString();
    EXPECT_TRUE(text.contains("/etc/xdg/nuvra/nuvra.ini")) << text.toStdString();
}

TEST_F(PackageTest, MenuEntryStartsTheProgramWhereItsSoundIs) {
    // A desktop entry has the groups and key=value lines of an INI file, so QSettings can read it;
    // the service file below is read the same way.
    QSettings entry(Installed("share/applications/org.nuvra.Nuvra.desktop"), QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    EXPECT_EQ(entry.value("Exec").toString(), "nuvra %f");
    EXPECT_EQ(entry.value("Icon").toString(), "org.nuvra.Nuvra");
    EXPECT_EQ(entry.value("Path").toString(), QString(NUVRA_DATA_DIR));
    // The entry names the directory as it will be once installed; root goes in front to find it in
    // the unpacked copy.
    EXPECT_TRUE(QFileInfo::exists(root + entry.value("Path").toString() + "/machine.wav"));
    // The desktop may start it through the session bus instead, under its name.
    EXPECT_EQ(entry.value("DBusActivatable").toString(), "true");
    QSettings service(Installed("share/dbus-1/services/org.nuvra.Nuvra.service"), QSettings::IniFormat);
    service.beginGroup("D-BUS Service");
    EXPECT_EQ(service.value("Name").toString(), "org.nuvra.Nuvra");
    // The bus is given the program's full path, where the menu entry gives its bare name.
    EXPECT_EQ(service.value("Exec").toString(), Prefix() + "/bin/nuvra");
}

// Started from the unpacked tree, the program shows its window and finds
// its sound: in its working directory (the menu entry's), else beside its
// own installation; its sound player comes from its own installation.
TEST_F(PackageTest, UnpackedProgramShowsItsWindowAndFindsItsSound) {
    QTemporaryDir withoutSound;
    QTemporaryDir withSound;
    QTemporaryDir config;
    // Cleaned, because the program's line is compared with these paths as text below.
    const QString dataDir = QDir::cleanPath(root + NUVRA_DATA_DIR);
    ASSERT_TRUE(QFile::copy(dataDir + "/machine.wav", withSound.filePath("machine.wav")));
    // The installed data directory, an empty one that makes the program fall back on its
    // installation, and one with a copy of the sound, which must win over the installed file.
    const struct {
        QString workDir;
        QString sound;
    } cases[] = {
        {dataDir, dataDir + "/machine.wav"},
        {withoutSound.path(), dataDir + "/machine.wav"},
        {withSound.path(), withSound.filePath("machine.wav")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workDir.toStdString());
        // A new process for each case, but one config directory for the three: the later runs
        // start from the store the first one left.
        ProgramRun run;
        ASSERT_TRUE(run.Start(Installed("bin/nuvra"), c.workDir, config.path()))
            << run.diagnostic.toStdString();
        EXPECT_EQ(run.diagnostic, "nuvra: window shown, sound " + c.sound + ", player " +
                                      QDir::cleanPath(Installed(NUVRA_MODULE_SUBDIR "/nuvra-sound.so")));
        // Without a handler of its own the program would die of the signal, which StopWith gives
        // as -1; a 0 means that it closed by itself.
        EXPECT_EQ(run.StopWith(SIGTERM), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(config.filePath("nuvra/nuvra.ini")));
}

// The type of machine files compiles into a shared MIME database as a
// system's would, with its glob, its magic and its icon, and the menu
// entry declares that it opens it.
TEST_F(PackageTest, MachineFileTypeCompilesAndTheMenuEntryOpensIt) {
    const QString xml = Installed("share/mime/packages/org.nuvra.Nuvra.xml");
    const Output wellFormed = RunTool("xmllint", {"--noout", xml});
    EXPECT_EQ(wellFormed.code, 0) << wellFormed.text.toStdString();
    // xmllint with --noout prints nothing for a good file, so a warning that leaves the status at
    // 0 is caught here.
    EXPECT_TRUE(wellFormed.text.isEmpty()) << wellFormed.text.toStdString();

    // A data directory of its own, named in the search path as a system's is.
    QTemporaryDir data;
    const QDir mime(data.filePath("mime"));
    ASSERT_TRUE(QDir().mkpath(mime.filePath("packages")));
    ASSERT_TRUE(QFile::copy(xml, mime.filePath("packages/org.nuvra.Nuvra.xml")));
    // qgetenv gives the same empty value for an unset variable and an empty one; this tells them
    // apart when the variable is put back.
    const bool hadDataDirs = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
    const QByteArray savedDataDirs = qgetenv("XDG_DATA_DIRS");
    // RunTool's child inherits this process's environment, so the variable is changed here and put
    // back before the checks, for the tests that follow.
    qputenv("XDG_DATA_DIRS", data.path().toLocal8Bit());
    const Output built = RunTool("update-mime-database", {mime.path()});
    if (hadDataDirs)
        qputenv("XDG_DATA_DIRS", savedDataDirs);
    else
        qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(built.code, 0) << built.text.toStdString();
    EXPECT_TRUE(built.text.isEmpty()) << built.text.toStdString();
    const QString type = NUVRA_MIME_TYPE;
    // A file that cannot be opened reads as an empty string, so the check that uses it fails on
    // its own and the others still run.
    auto read = [&](const QString& name) {
        QFile f(mime.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // A line of globs2 is weight:type:pattern, and 50 is the weight a pattern has when none is
    // given.
    EXPECT_TRUE(read("globs2").contains("50:" + type + ":*.nuvra\n")) << read("globs2").toStdString();
    EXPECT_TRUE(read("icons").contains(type + ":application-x-nuvra-machine\n"));
    EXPECT_TRUE(read("subclasses").contains(type + " text/plain\n"));
    EXPECT_TRUE(read("magic").contains(type + "]\n>0=\0\x0e[NuvraMachine]"));
    EXPECT_TRUE(read(type + ".xml").contains("<comment xml:lang=\"fr\">Machine Nuvra</comment>"));

    // Read as raw lines rather than through QSettings, so that the whole line is compared, its
    // last semicolon included.
    QFile entry(Installed("share/applications/org.nuvra.Nuvra.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
    EXPECT_TRUE(lines.contains("MimeType=" + type + ";"));
    EXPECT_TRUE(lines.contains("Exec=nuvra %f"));
}

// Started as the menu entry starts it on a file, the unpacked program
// imports the machine file and keeps its set at the end.
TEST_F(PackageTest, UnpackedProgramImportsTheMachineFileItIsGiven) {
    // Hides the suite's static member of the same name: the machine file goes in a directory of
    // this test's own.
    QTemporaryDir work;
    QTemporaryDir config;
    // The space in the name shows that the argument reaches the program in one piece.
    const QString machine = work.filePath("4e B.nuvra");
    QFile file(machine);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray text =
        "[NuvraMachine]\nvaleur a=3.500000\nvaleur b=-1.000000\nstart=2.000000\n"
        "Increase=0.500000\nTypeFonction=4\n";
    // Ten memories with four values each make 40 lines; the next loop adds ten function types.
    for (int i = 1; i <= 10; ++i)
        for (const char* prefix : {"m_dMemoA_", "m_dMemoB_", "m_dMemoStartValue_", "m_dMemoIncrease_"})
            text += prefix + QByteArray::number(i) + "=1.000000\n";
    for (int i = 1; i <= 10; ++i) text += "m_nMemoFunctionType_" + QByteArray::number(i) + "=5\n";
    text += "strA=3,5\nstrB=-1\n";
    file.write(text);
    // Closed before the program starts, so that the text is on the disk when it is read.
    file.close();

    ProgramRun run;
    ASSERT_TRUE(
        run.Start(Installed("bin/nuvra"), QDir::cleanPath(root + NUVRA_DATA_DIR), config.path(), {machine}))
        << run.diagnostic.toStdString();
    EXPECT_EQ(run.StopWith(SIGTERM), 0);
    // Read once the program has ended, as closing is what stores the set.
    QSettings stored(config.filePath("nuvra/nuvra.ini"), QSettings::IniFormat);
    stored.beginGroup("NuvraFonction");
    EXPECT_EQ(stored.value("TypeFonction").toString(), "4");
    EXPECT_EQ(stored.value("valeur a").toString(), "3.500000");
    EXPECT_EQ(stored.value("m_nMemoFunctionType_10").toString(), "5");
    // Not among the lines written above: this value is the program's own, stored beside the
    // imported ones.
    EXPECT_EQ(stored.value("m_nImagesPerSecond").toString(), "50");
}

}  // namespace
