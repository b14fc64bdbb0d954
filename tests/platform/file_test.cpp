// SPDX-License-Identifier: GPL-3.0-or-later
// Files, archives and mappings under the picture class.
#include "platform/file.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Exercises file access, buffered archives, memory mappings and global blocks against real files
// in a temporary directory that is removed with the fixture. Tests write known bytes, act through
// the platform calls, then read the file back independently to see what reached the disk. Several
// depend on lifetimes: an archive must flush before its file closes, and views are released before
// the mapping and its handle. The mapping tests also shorten files under live views to check how
// faults are handled.
class FileServices : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return (m_dir.path() + "/" + name).toStdString(); }
    QTemporaryDir m_dir;
};

TEST_F(FileServices, ReadStopsShortAtTheEndWithoutRaising) {
    WriteBytes(Path("five"), {1, 2, 3, 4, 5});
    CFile f(Path("five").c_str(), CFile::modeRead);
    BYTE buf[8] = {};
    EXPECT_EQ(f.Read(buf, 3), 3u);
    EXPECT_EQ(f.GetRemaining(), 2u);
    EXPECT_EQ(f.Read(buf, 8), 2u);
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(f.Read(buf, 8), 0u);
    EXPECT_EQ(f.GetLength(), 5u);
    // Four back from the end of 5 bytes is position 1, which holds the value 2. Seek returns the
    // new position counted from the start.
    EXPECT_EQ(f.Seek(-4, CFile::end), 1u);
    EXPECT_EQ(f.Read(buf, 1), 1u);
    EXPECT_EQ(buf[0], 2);
}

TEST_F(FileServices, FailuresRaiseOrReturnFalse) {
    CFileException e;
    CFile f;
    EXPECT_FALSE(f.Open(Path("missing").c_str(), CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_THROW(CFile(Path("missing").c_str(), CFile::modeRead), CFileException);
    // A directory is refused as well, and leaving out the exception argument still gives a plain
    // FALSE.
    EXPECT_FALSE(f.Open(m_dir.path().toStdString().c_str(), CFile::modeRead));

    WriteBytes(Path("ro"), {1});
    CFile ro(Path("ro").c_str(), CFile::modeRead);
    const BYTE b = 9;
    EXPECT_THROW(ro.Write(&b, 1), CFileException);
    CFile closed;
    BYTE buf[1];
    EXPECT_THROW(closed.Read(buf, 1), CFileException);
}

TEST_F(FileServices, PathsAreUsedAsGiven) {
    // Nothing in a name is interpreted.
    for (const char* name : {"a b.bmp", "$(touch x).bmp", "*.bmp", "semi;colon", "quote'\""}) {
        SCOPED_TRACE(name);
        {
            // The inner scope closes the file before its size is read back.
            CFile f(Path(name).c_str(), CFile::modeCreate | CFile::modeWrite);
            f.Write("xy", 2);
        }
        EXPECT_EQ(ReadBytes(Path(name)).size(), 2u);
    }
    // If a shell had expanded the name with "touch x", a file called x would now be there.
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/x"));
}

TEST_F(FileServices, CreateTruncatesOnlyOnceTheFileIsHeld) {
    WriteBytes(Path("keep"), {1, 2, 3});
    // Opened with FALSE, the holder keeps the file from being opened again. The failed create must
    // leave all 3 bytes in place, which requires truncation to come after the file has been
    // secured.
    const HFILE_ holder = OpenFileReadWrite(Path("keep").c_str(), FALSE);
    ASSERT_NE(holder, INVALID_FILE);
    CFile f;
    EXPECT_FALSE(f.Open(Path("keep").c_str(), CFile::modeCreate | CFile::modeWrite));
    EXPECT_EQ(ReadBytes(Path("keep")).size(), 3u);
    CloseFileHandle(holder);
    EXPECT_TRUE(f.Open(Path("keep").c_str(), CFile::modeCreate | CFile::modeWrite));
    EXPECT_EQ(f.GetLength(), 0u);
}

TEST_F(FileServices, ArchiveFlushLeavesTheFileAtTheStreamPosition) {
    {
        CFile f(Path("ar").c_str(), CFile::modeCreate | CFile::modeWrite);
        // Declared after f, the archive is destroyed first, so its last flush still finds an open
        // file.
        CArchive ar(&f, CArchive::store);
        ar << DWORD(0x01020304);
        EXPECT_EQ(f.GetLength(), 0u);  // still buffered
        ar.Flush();
        EXPECT_EQ(f.GetPosition(), 4u);
        f.Write("ZZ", 2);  // straight to the file after a flush
        ar << WORD(0xBEEF);
    }  // the destructor flushes
    const std::vector<BYTE> bytes = ReadBytes(Path("ar"));
    // Values are stored low byte first: 0x01020304 becomes 4, 3, 2, 1 and 0xBEEF becomes 0xEF,
    // 0xBE. "ZZ" sits between them because the flush had left the file at position 4.
    EXPECT_EQ(bytes, (std::vector<BYTE>{4, 3, 2, 1, 'Z', 'Z', 0xEF, 0xBE}));

    CFile f(Path("ar").c_str(), CFile::modeRead);
    // The 64-byte buffer exceeds the 8-byte file, so the first extraction can read past its own 4
    // bytes. Flush must then move the file back from there to 4.
    CArchive ar(&f, CArchive::load, 64);
    DWORD d = 0;
    ar >> d;
    EXPECT_EQ(d, 0x01020304u);
    ar.Flush();  // what was read ahead goes back
    EXPECT_EQ(f.GetPosition(), 4u);
    BYTE z[2];
    EXPECT_EQ(f.Read(z, 2), 2u);
    WORD w = 0;
    // The archive continues from the file's current position, 6 after the direct read, and not
    // from stale buffered bytes. The next extraction has nothing left and raises.
    ar >> w;
    EXPECT_EQ(w, 0xBEEF);
    EXPECT_THROW(ar >> w, CFileException);
}

TEST_F(FileServices, MappingsOfFiles) {
    WriteBytes(Path("empty"), {});
    const HFILE_ e = OpenFileReadWrite(Path("empty").c_str(), TRUE);
    ASSERT_NE(e, INVALID_FILE);
    EXPECT_EQ(CreateFileMapping(e, 0), nullptr);  // nothing to map
    CloseFileHandle(e);
    EXPECT_EQ(OpenFileReadWrite(Path("missing").c_str(), TRUE), INVALID_FILE);
    EXPECT_EQ(CreateFileMapping(INVALID_FILE, 0), nullptr);

    WriteBytes(Path("data"), {10, 20, 30});
    const HFILE_ fd = OpenFileReadWrite(Path("data").c_str(), TRUE);
    // Size 0 asks for the file's own length, here 3, which is also why the empty file above could
    // not be mapped.
    HFILEMAP map = CreateFileMapping(fd, 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(MappingSize(map), 3u);
    auto* view = static_cast<BYTE*>(MapViewOfFile(map));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[2], 30);
    view[1] = 99;
    EXPECT_TRUE(UnmapViewOfFile(map, view));
    CloseFileMapping(map);
    CloseFileHandle(fd);
    EXPECT_EQ(ReadBytes(Path("data")), (std::vector<BYTE>{10, 99, 30}));
}

TEST_F(FileServices, AViewOfAShortenedFileReadsZerosAndTellsSo) {
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    WriteBytes(Path("long"), std::vector<BYTE>(3 * page, 0xAA));
    const HFILE_ fd = OpenFileReadWrite(Path("long").c_str(), TRUE);
    HFILEMAP map = CreateFileMapping(fd, 0);
    // Volatile makes the compiler carry out every access, so the faults under test really happen.
    auto* view = static_cast<volatile BYTE*>(MapViewOfFile(map));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(IsViewWhole(map));
    // With 4096-byte pages, 4106 bytes remain: pages 0 and 1 still have file data behind them,
    // while page 2 has none.
    ASSERT_EQ(::truncate(Path("long").c_str(), std::int64_t(page + 10)), 0);
    EXPECT_EQ(view[page + 9], 0xAA);  // within the file
    EXPECT_EQ(view[page + 10], 0);  // past its end, in its last page
    // The zeros past the end in the last page come from the system without a fault, so the view
    // still counts as whole. Touching page 2 is what clears the flag.
    EXPECT_TRUE(IsViewWhole(map));
    EXPECT_EQ(view[2 * page + 1], 0);  // a page the file no longer has
    EXPECT_FALSE(IsViewWhole(map));
    // A write to the lost page is kept in memory and can be read back, but it neither reaches the
    // file nor makes it longer, as the final size shows.
    view[3 * page - 1] = 5;
    EXPECT_EQ(view[3 * page - 1], 5);
    CloseFileMapping(map);
    CloseFileHandle(fd);
    EXPECT_EQ(ReadBytes(Path("long")).size(), page + 10);
}

// A bus error anywhere else still ends the program, as it would have.
TEST_F(FileServices, AFaultOutsideTheViewsStillEndsTheProgram) {
    // This style starts the child as a fresh run of the test program, avoiding a bare fork of a
    // process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    WriteBytes(Path("guarded"), std::vector<BYTE>(page, 1));
    WriteBytes(Path("plain"), std::vector<BYTE>(2 * page, 1));
    const std::string guarded = Path("guarded"), plain = Path("plain");
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own handler was there first: it reports the fault.
    const auto ended = [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; };
    const char* report = "BUS";
#else
    const auto ended = ::testing::KilledBySignal(SIGBUS);
    const char* report = "";
#endif
    // The child holds one view made by the platform calls, then faults in a separate raw mapping
    // whose file was cut to nothing. Swallowing that fault would reach _Exit(0), which satisfies
    // neither form of the expected ending.
    EXPECT_EXIT(
        {
            ::alarm(20);  // a handler that let the fault repeat for ever would show as SIGALRM
            const HFILE_ fd = OpenFileReadWrite(guarded.c_str(), TRUE);
            HFILEMAP map = CreateFileMapping(fd, 0);
            MapViewOfFile(map);
            const int other = ::open(plain.c_str(), O_RDWR);
            auto* raw = static_cast<volatile BYTE*>(
                ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_SHARED, other, 0));
            ::ftruncate(other, 0);
            std::fprintf(stderr, "%d\n", raw[page]);
            std::_Exit(0);
        },
        ended, report);
}

TEST_F(FileServices, CreatedFilesTakeTheirPathWhenCommitted) {
    WriteBytes(Path("old"), {1, 2, 3, 4});
    // A mapping of the file being replaced stays readable.
    const HFILE_ oldFd = OpenFileReadWrite(Path("old").c_str(), TRUE);
    HFILEMAP oldMap = CreateFileMapping(oldFd, 0);
    auto* oldView = static_cast<BYTE*>(MapViewOfFile(oldMap));
    ASSERT_NE(oldView, nullptr);

    const HFILE_ fd = CreateFileReadWrite(Path("old").c_str());
    ASSERT_NE(fd, INVALID_FILE);
    // The explicit size gives the newly created file its 6 bytes; it starts empty, so size 0 would
    // leave nothing to map.
    HFILEMAP map = CreateFileMapping(fd, 6);
    ASSERT_NE(map, nullptr);
    auto* view = static_cast<BYTE*>(MapViewOfFile(map));
    std::memcpy(view, oldView, 4);
    view[4] = 5;
    view[5] = 6;
    EXPECT_EQ(ReadBytes(Path("old")).size(), 4u);  // not yet replaced
    // Committing puts the new content under the path while both mappings are still open. The old
    // view keeps reading the replaced file's bytes, so a picture can be saved over the file it was
    // loaded from.
    EXPECT_TRUE(CommitCreatedFile(fd));
    EXPECT_EQ(oldView[3], 4);
    UnmapViewOfFile(map, view);
    CloseFileMapping(map);
    CloseFileHandle(fd);
    CloseFileMapping(oldMap);
    CloseFileHandle(oldFd);
    EXPECT_EQ(ReadBytes(Path("old")), (std::vector<BYTE>{1, 2, 3, 4, 5, 6}));

    // Never committed: nothing is left behind.
    const HFILE_ dropped = CreateFileReadWrite(Path("dropped").c_str());
    ASSERT_NE(dropped, INVALID_FILE);
    CloseFileHandle(dropped);
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old"});
    EXPECT_EQ(CreateFileReadWrite(m_dir.path().toStdString().c_str()), INVALID_FILE);
}

TEST_F(FileServices, GlobalBlocks) {
    HGLOBAL g = GlobalAlloc(16);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(GlobalSize(g), 16u);
    auto* p = static_cast<BYTE*>(GlobalLock(g));
    EXPECT_TRUE(std::all_of(p, p + 16, [](BYTE b) { return b == 0; }));
    // FALSE is the normal result here: as in the Windows call, it means that the lock count has
    // reached zero. GlobalFree likewise reports success with null.
    EXPECT_FALSE(GlobalUnlock(g));
    EXPECT_EQ(GlobalFree(g), nullptr);
}

}  // namespace
