// SPDX-License-Identifier: GPL-3.0-or-later
// The picture and BMP files: reading, writing, archives, mapped files and
// run-length conversion, with the refusal of files that do not hold what
// they declare.
#include "DibTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <sys/resource.h>

namespace {

// Takes a CDib between memory and files in a temporary directory made afresh for each test. A
// picture is built as one packed block of header, colours and rows, attached, then written, read
// back, mapped or run-length coded, and the outcome is compared with the block by bytes, by
// drawing or through Qt's BMP reader. Messages are recorded along the way, so that a test can
// check the exact list that a success or a refusal leaves. Refusals are mostly tested by spoiling
// a good file in one place, and the table of bad row offsets serves both reading and mapping.
class DibFiles : public ::testing::Test {
protected:
    // Returned by value, so a c_str() taken straight from the call is good only until the end of
    // that statement; a path needed longer goes into a variable.
    std::string Path(const char* name) const { return (m_dir.path() + "/" + name).toStdString(); }

    // Removes the directory and its files when the fixture goes, so the tests do not clean up.
    QTemporaryDir m_dir;
    // The list grows through the whole test: a second failure adds to it, and a check at the end
    // sees everything since the start.
    MessageRecorder m_messages;
};

// A packed block is a 40-byte header, 4 bytes for each colour, then the rows. With 16 colours the
// rows start at 40 + 64 = 104; at 24 bits there is no table, colors is 0 and they start at 40.
std::vector<BYTE> RowsOf(const std::vector<BYTE>& packed, int colors) {
    return std::vector<BYTE>(packed.begin() + 40 + 4 * colors, packed.end());
}

// A copy, which stays valid after the picture or its mapping is gone. The dib must hold rows.
std::vector<BYTE> RowsOf(const CDib& dib) {
    return std::vector<BYTE>(dib.GetBits(), dib.GetBits() + dib.GetImageSize());
}

// A second reader beside CDib's own: a mistake that Write and Read made alike would still show
// here.
QImage QtReads(const std::vector<BYTE>& file) {
    return Opaque(QImage::fromData(file.data(), int(file.size()), "BMP"));
}

// The CFile closes on return, so the next step finds the file complete and no longer open here.
BOOL WriteTo(CDib& dib, const std::string& path) {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    return dib.Write(&f);
}

BOOL ReadFrom(CDib& dib, const std::string& path) {
    CFile f(path.c_str(), CFile::modeRead);
    return dib.Read(&f);
}

// ---------------------------------------------------------------- Write, Read

class DibRoundTrip : public DibFiles, public ::testing::WithParamInterface<DibSpec> {};

TEST_P(DibRoundTrip, WriteThenReadKeepsThePicture) {
    const DibSpec spec = GetParam();
    std::vector<BYTE> packed = MakePackedDib(spec);
    CDib dib;
    // The dib uses this memory in place and does not copy it, so packed has to outlive the dib's
    // use of it.
    ASSERT_TRUE(dib.AttachMemory(packed.data()));
    const QImage drawn = Opaque(DrawWhole(dib));
    const int colors = dib.GetColorTableEntries();

    const std::string path = Path("round.bmp");
    ASSERT_TRUE(WriteTo(dib, path));
    const std::vector<BYTE> file = ReadBytes(path);
    // The file is the 14-byte file header followed by the packed block unchanged.
    ASSERT_EQ(file.size(), 14 + packed.size());
    const BITMAPFILEHEADER fh = FileHeaderOf(file);
    EXPECT_EQ(fh.bfType, 0x4D42);
    // Write leaves the size at 0, where SaveToMappedFile stores the true length. Neither Read nor
    // Qt's reader minds the 0, as the checks below show.
    EXPECT_EQ(DWORD(fh.bfSize), 0u);
    EXPECT_EQ(fh.bfReserved1 | fh.bfReserved2, 0);
    EXPECT_EQ(DWORD(fh.bfOffBits), DWORD(54 + 4 * colors));
    EXPECT_TRUE(std::equal(packed.begin(), packed.end(), file.begin() + 14));
    EXPECT_EQ(QtReads(file), drawn);

    CDib back;
    ASSERT_TRUE(ReadFrom(back, path));
    // Unlike the attached dib, one filled by Read has memory of its own for the header and the
    // rows.
    EXPECT_EQ(back.GetHeaderAlloc(), CDib::ALLOC_NEW);
    EXPECT_EQ(back.GetBitsAlloc(), CDib::ALLOC_NEW);
    EXPECT_EQ(back.GetColorTableEntries(), colors);
    EXPECT_EQ(RowsOf(back), RowsOf(packed, colors));
    EXPECT_EQ(DrawWhole(back), DrawWhole(dib));

    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CDib section;
    CFile f(path.c_str(), CFile::modeRead);
    ASSERT_TRUE(section.ReadSection(&f, &dc));
    EXPECT_NE(section.GetSection(), nullptr);
    // The rows live in the section, not in an allocation of the dib, hence ALLOC_NONE although
    // GetBits points at them.
    EXPECT_EQ(section.GetBitsAlloc(), CDib::ALLOC_NONE);
    EXPECT_EQ(RowsOf(section), RowsOf(packed, colors));
    EXPECT_EQ(DrawWhole(section), DrawWhole(dib));
    EXPECT_TRUE(m_messages.Messages().empty());
}

// Several widths leave rows that need padding to a multiple of four bytes: 13 pixels at 1 bit take
// 2 bytes and are stored in 4, and 5 pixels at 24 bits take 15 and are stored in 16.
INSTANTIATE_TEST_SUITE_P(Depths, DibRoundTrip,
                         ::testing::Values(DibSpec{13, 5, 1}, DibSpec{63, 25, 4}, DibSpec{24, 23, 8},
                                           DibSpec{7, 3, 8, 5}, DibSpec{5, 4, 24}));

TEST_F(DibFiles, RowsAreTakenFromTheirOffset) {
    // Bytes between the colour table and the rows, as some writers leave.
    std::vector<BYTE> packed = MakePackedDib({6, 4, 4});
    std::vector<BYTE> file = MakeBmpFile(packed, 16);
    // 54 + 64 is the end of the 16-colour table. The rows move from 118 to 124, and a reader that
    // expected them right after the table would take the six 0xEE bytes for pixels.
    file.insert(file.begin() + 54 + 64, 6, BYTE(0xEE));
    BITMAPFILEHEADER fh = FileHeaderOf(file);
    fh.bfOffBits += 6;
    // FileHeaderOf gave a copy, so the changed offset has to be put back into the file.
    SetFileHeader(file, fh);
    WriteBytes(Path("gap.bmp"), file);
    CDib dib;
    ASSERT_TRUE(ReadFrom(dib, Path("gap.bmp")));
    EXPECT_EQ(RowsOf(dib), RowsOf(packed, 16));
    // Mapped, the same rows from the same place.
    CDib mapped;
    ASSERT_TRUE(mapped.MapFromFile(Path("gap.bmp").c_str(), TRUE));
    EXPECT_EQ(RowsOf(mapped), RowsOf(packed, 16));
    EXPECT_EQ(DrawWhole(mapped), DrawWhole(dib));
}

// Two causes with one message: a file opened only for reading, and a dib without a picture.
TEST_F(DibFiles, WriteFailuresAreReported) {
    std::vector<BYTE> packed = MakePackedDib({4, 4, 8});
    CDib dib;
    ASSERT_TRUE(dib.AttachMemory(packed.data()));
    WriteBytes(Path("ro.bmp"), {1, 2, 3});
    CFile readOnly(Path("ro.bmp").c_str(), CFile::modeRead);
    EXPECT_FALSE(dib.Write(&readOnly));
    CDib empty;
    CFile f(Path("empty.bmp").c_str(), CFile::modeCreate | CFile::modeWrite);
    EXPECT_FALSE(empty.Write(&f));
    EXPECT_EQ(m_messages.Messages(), (std::vector<CString>{"write error", "write error"}));
}

// Files that do not hold a picture: refused by Read and by ReadSection with
// their own messages, leaving nothing to draw.
struct BadFile {
    // Also serves as the test's name in gtest, so it must be letters and digits and unique within
    // its instantiation.
    const char* name;
    // Spoils a complete, valid file in place.
    std::function<void(std::vector<BYTE>&)> mutate;
};

// The header is copied out, changed and copied back, because at offset 14 its 4-byte fields are
// not aligned for direct access. The file must still hold all 54 bytes of the two headers.
void PatchInfo(std::vector<BYTE>& file, const std::function<void(BITMAPINFOHEADER&)>& f) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, file.data() + 14, sizeof h);
    f(h);
    std::memcpy(file.data() + 14, &h, sizeof h);
}

void PatchFile(std::vector<BYTE>& file, const std::function<void(BITMAPFILEHEADER&)>& f) {
    BITMAPFILEHEADER h = FileHeaderOf(file);
    f(h);
    SetFileHeader(file, h);
}

// Offsets of the rows that Read refuses, and a mapping too.
const BadFile kBadOffsets[] = {
    {"OffBitsInsideTheFileHeader", [](auto& f) { PatchFile(f, [](auto& h) { h.bfOffBits = 10; }); }},
    {"OffBitsInsideTheInfoHeader", [](auto& f) { PatchFile(f, [](auto& h) { h.bfOffBits = 30; }); }},
    {"OffBitsBeyondTheFile", [](auto& f) { PatchFile(f, [](auto& h) { h.bfOffBits = 0xFFFFFFF0u; }); }},
    {"HeaderBlockShorterThanTheColours",
     [](auto& f) { PatchFile(f, [](auto& h) { h.bfOffBits = 54 + 100; }); }},
    {"RowsPastTheEndFromTheirOffset", [](auto& f) { PatchFile(f, [](auto& h) { h.bfOffBits += 1; }); }},
};

class DibBadFile : public DibFiles, public ::testing::WithParamInterface<BadFile> {};

TEST_P(DibBadFile, RefusedByReadAndReadSection) {
    // The good file has its rows at 54 + 1024 = 1078 and 48 bytes of them, 1126 in all. So an
    // offset of 154 falls inside the colour table, and 1079 leaves 47 bytes where 48 are needed.
    std::vector<BYTE> file = MakeBmpFile(MakePackedDib({8, 6, 8}), 256);
    GetParam().mutate(file);
    const std::string path = Path("bad.bmp");
    WriteBytes(path, file);

    CDib dib;
    EXPECT_FALSE(ReadFrom(dib, path));
    EXPECT_EQ(dib.GetBits(), nullptr);
    EXPECT_TRUE(AllPaper(DrawOnPaper(dib, 10, 10, CPoint(0, 0), CSize(10, 10))));

    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CDib section;
    CFile f(path.c_str(), CFile::modeRead);
    EXPECT_FALSE(section.ReadSection(&f, &dc));
    EXPECT_EQ(section.GetBits(), nullptr);
    EXPECT_EQ(section.GetSection(), nullptr);
    // Compared before the Write below, whose own failure would add to the list.
    EXPECT_EQ(m_messages.Messages(), (std::vector<CString>{"Read error", "ReadSection error"}));

    // What was refused cannot be written out either.
    CFile out(Path("out.bmp").c_str(), CFile::modeCreate | CFile::modeWrite);
    EXPECT_FALSE(dib.Write(&out));
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, DibBadFile,
    ::testing::Values(
        BadFile{"Empty", [](auto& f) { f.clear(); }},
        BadFile{"ShorterThanTheFileHeader", [](auto& f) { f.resize(13); }},
        BadFile{"FileHeaderOnly", [](auto& f) { f.resize(14); }},
        BadFile{"NotBM", [](auto& f) { f[1] = 'A'; }},
        BadFile{"EndsInTheHeader", [](auto& f) { f.resize(14 + 30); }},
        BadFile{"EndsInTheColourTable", [](auto& f) { f.resize(54 + 500); }},
        BadFile{"EndsInTheRows", [](auto& f) { f.pop_back(); }},
        BadFile{"OldTwelveByteHeader", [](auto& f) { PatchInfo(f, [](auto& h) { h.biSize = 12; }); }},
        BadFile{"TopDownRows", [](auto& f) { PatchInfo(f, [](auto& h) { h.biHeight = -6; }); }},
        BadFile{"NegativeWidth", [](auto& f) { PatchInfo(f, [](auto& h) { h.biWidth = -8; }); }},
        BadFile{"UnknownBitCount", [](auto& f) { PatchInfo(f, [](auto& h) { h.biBitCount = 3; }); }},
        BadFile{"BitFields", [](auto& f) { PatchInfo(f, [](auto& h) { h.biCompression = 3; }); }},
        BadFile{"ColourCountBeyondAnyPalette",
                [](auto& f) { PatchInfo(f, [](auto& h) { h.biClrUsed = 0x3FFFFFFF; }); }},
        BadFile{"SizeOverflows",
                [](auto& f) {
                    PatchInfo(f, [](auto& h) {
                        // At 8 bits this is about 4.6e18 bytes. A size worked out in 32 bits would
                        // wrap round and might seem to fit the file.
                        h.biWidth = INT32_MAX;
                        h.biHeight = INT32_MAX;
                    });
                }},
        BadFile{"RowsFarBeyondTheFile",
                [](auto& f) {
                    PatchInfo(f, [](auto& h) {
                        // 3,600,000,000 bytes: this still fits an unsigned 32-bit size but not a
                        // signed one, and the file has only 48 bytes of rows.
                        h.biWidth = 60000;
                        h.biHeight = 60000;
                    });
                }},
        BadFile{"StoredSizeBeyondTheFile",
                [](auto& f) { PatchInfo(f, [](auto& h) { h.biSizeImage = 0xFFFFFF00u; }); }}),
    [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(BadOffsets, DibBadFile, ::testing::ValuesIn(kBadOffsets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DibFiles, ReadSectionRefusesCodedRowsThatReadTakes) {
    std::vector<BYTE> packed = MakePackedDib({6, 2, 8});
    CDib dib;
    ASSERT_TRUE(dib.AttachMemory(packed.data()));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    // From here the dib holds coded rows, so the file written next is a run-length coded one.
    ASSERT_TRUE(dib.Compress(&dc, TRUE));
    ASSERT_TRUE(WriteTo(dib, Path("rle.bmp")));
    CDib plain, section;
    EXPECT_TRUE(ReadFrom(plain, Path("rle.bmp")));
    CFile f(Path("rle.bmp").c_str(), CFile::modeRead);
    // A section needs plain rows, each at a fixed place, which coded rows do not have. Read can
    // keep the coded bytes as they are.
    EXPECT_FALSE(section.ReadSection(&f, &dc));
    EXPECT_EQ(m_messages.Messages(), std::vector<CString>{"ReadSection error"});
}

// ----------------------------------------------------------------- Serialize

TEST_F(DibFiles, SerializeWritesAndReadsAWholeBmpAtTheArchivePosition) {
    std::vector<BYTE> packed = MakePackedDib({9, 4, 4});
    CDib dib;
    ASSERT_TRUE(dib.AttachMemory(packed.data()));
    const std::string path = Path("archive.bin");
    {
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&f, CArchive::store);
        // Five bytes before the picture and four after it: the picture starts at offset 5, not at
        // the start of the file, and the last value reads back right only if loading stops exactly
        // at the picture's end.
        ar << DWORD(0xCAFEF00D) << BYTE(7);
        dib.Serialize(ar);
        ar << DWORD(0x12345678);
        // Empties the archive's buffer into the file while f is still open; the file is read back
        // right after this block.
        ar.Close();
    }
    ASSERT_TRUE(WriteTo(dib, Path("plain.bmp")));
    const std::vector<BYTE> bmp = ReadBytes(Path("plain.bmp"));
    const std::vector<BYTE> all = ReadBytes(path);
    ASSERT_EQ(all.size(), 5 + bmp.size() + 4);
    EXPECT_TRUE(std::equal(bmp.begin(), bmp.end(), all.begin() + 5));

    CFile f(path.c_str(), CFile::modeRead);
    CArchive ar(&f, CArchive::load);
    DWORD first = 0, last = 0;
    BYTE b = 0;
    ar >> first >> b;
    CDib back;
    back.Serialize(ar);
    ar >> last;
    EXPECT_EQ(first, 0xCAFEF00Du);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(last, 0x12345678u);
    EXPECT_EQ(RowsOf(back), RowsOf(packed, 16));
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(DibFiles, SerializeLoadingAnythingElseReportsReadError) {
    // The right mark, but 5 bytes where the file header alone takes 14. Serialize returns nothing,
    // so the message is what tells of the failure.
    WriteBytes(Path("junk.bin"), {'B', 'M', 1, 2, 3});
    CFile f(Path("junk.bin").c_str(), CFile::modeRead);
    CArchive ar(&f, CArchive::load);
    CDib dib;
    dib.Serialize(ar);
    EXPECT_EQ(m_messages.Messages(), std::vector<CString>{"Read error"});
}

// ---------------------------------------------------------------- mapped files

TEST_F(DibFiles, SaveToMappedFileThenRead) {
    std::vector<BYTE> packed = MakePackedDib({24, 23, 8});
    CDib dib;
    ASSERT_TRUE(dib.AttachMemory(packed.data()));
    const QImage drawn = DrawWhole(dib);
    const std::string path = Path("mapped.bmp");
    ASSERT_TRUE(dib.SaveToMappedFile(path.c_str()));

    // The image now lives in the file.
    EXPECT_TRUE(dib.IsMapped());
    EXPECT_EQ(dib.GetHeaderAlloc(), CDib::ALLOC_NONE);
    EXPECT_EQ(dib.GetBitsAlloc(), CDib::ALLOC_NONE);
    // 24 x 23 bytes of rows. They lie 1064 bytes after the info header, 40 + 256 * 4, so header,
    // colours and rows form one block in the mapping.
    EXPECT_EQ(dib.GetImageSize(), 552u);
    EXPECT_EQ(dib.GetBits() - reinterpret_cast<const BYTE*>(dib.GetInfoHeader()), 1064);
    EXPECT_NE(dib.GetPalette(), nullptr);
    EXPECT_EQ(DrawWhole(dib), drawn);

    const std::vector<BYTE> file = ReadBytes(path);
    const BITMAPFILEHEADER fh = FileHeaderOf(file);
    EXPECT_EQ(DWORD(fh.bfSize), DWORD(file.size()));
    EXPECT_EQ(DWORD(fh.bfSize), 14u + 1064 + 552);
    EXPECT_EQ(DWORD(fh.bfOffBits), 14u + 1064);
    EXPECT_TRUE(std::equal(packed.begin(), packed.end(), file.begin() + 14));
    EXPECT_EQ(QtReads(file), Opaque(drawn));

    // Not shared while mapped.
    CFile locked;
    EXPECT_FALSE(locked.Open(path.c_str(), CFile::modeRead));

    // Pixels changed in the image reach the file.
    dib.GetBits()[0] = 0xAB;
    // Lets go of the file; until then ReadFrom could not open it, as the refused Open above shows.
    dib.Clear();
    CDib back;
    ASSERT_TRUE(ReadFrom(back, path));
    std::vector<BYTE> expected = RowsOf(packed, 256);
    expected[0] = 0xAB;
    EXPECT_EQ(RowsOf(back), expected);
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(DibFiles, SaveToMappedFileReplacesTheFileItMaps) {
    std::vector<BYTE> packed = MakePackedDib({5, 5, 24});
    const std::string path = Path("self.bmp");
    WriteBytes(path, MakeBmpFile(packed, 0));
    CDib dib;
    ASSERT_TRUE(dib.MapFromFile(path.c_str(), FALSE));
    // Source and target are the same file, so its bytes are needed until the new one is complete.
    // Afterwards the dib must map the new file: the byte changed below is looked for at 54 + 1,
    // rows starting at 54 without a colour table.
    ASSERT_TRUE(dib.SaveToMappedFile(path.c_str()));
    const std::vector<BYTE> file = ReadBytes(path);
    EXPECT_EQ(DWORD(FileHeaderOf(file).bfSize), DWORD(file.size()));
    EXPECT_TRUE(std::equal(packed.begin(), packed.end(), file.begin() + 14));
    dib.GetBits()[1] = 0x42;
    dib.Clear();
    EXPECT_EQ(ReadBytes(path)[54 + 1], 0x42);
}

TEST_F(DibFiles, SaveToMappedFileFailureLeavesTheImage) {
    std::vector<BYTE> packed = MakePackedDib({5, 5, 4});
    CDib dib;
    ASSERT_TRUE(dib.AttachMemory(packed.data()));
    EXPECT_FALSE(dib.SaveToMappedFile(Path("no/such/dir/x.bmp").c_str()));
    EXPECT_FALSE(dib.SaveToMappedFile(m_dir.path().toStdString().c_str()));  // a directory
    CDib empty;
    EXPECT_FALSE(empty.SaveToMappedFile(Path("empty.bmp").c_str()));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("empty.bmp"))));
    // Still the caller's own memory, 40 + 64 bytes in: a failed save neither moves nor releases
    // the picture.
    EXPECT_EQ(dib.GetBits(), packed.data() + 40 + 64);
    EXPECT_FALSE(dib.IsMapped());
    EXPECT_TRUE(m_messages.Messages().empty());
    // Hidden files are listed too, so that a temporary file left by a failed save would be
    // noticed.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

// A directory whose file system is full after 64 KiB: a tmpfs of that size,
// where the test may mount one (as root), or else the directory given with
// a limit on the size of the files the process writes, SIGXFSZ ignored so
// that growing a file past it fails as a full disk does. The tmpfs is
// detached at once and reached through a descriptor, so that it goes with
// the process however the test ends.
class SmallFileSystem {
public:
    enum Kind { Tmpfs, FileSizeLimit };
    // The size limit for files; the mount options spell the same size as text, so the two have to
    // change together.
    static constexpr std::size_t kBytes = 64 * 1024;

    // If the mount is refused, m_ready stays false and m_fd stays -1, which leaves the destructor
    // nothing to undo.
    SmallFileSystem(Kind kind, const std::string& dir) : m_kind(kind), m_path(dir) {
        if (kind == Tmpfs) {
            if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                        "size=64k,mode=0700") != 0)
                return;
            // Opened before the unmount: detaching takes the tmpfs out of the directory tree, but
            // the descriptor keeps it alive. Opened afterwards, the same path would give the plain
            // directory underneath.
            m_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::umount2(dir.c_str(), MNT_DETACH);
            // Leads to the detached tmpfs through the descriptor. If the open failed, the path
            // ends in -1 and leads nowhere, which m_ready tells.
            m_path = "/proc/self/fd/" + std::to_string(m_fd);
            m_ready = m_fd >= 0;
        } else {
            // Ignored before the limit is set, since the signal's default action ends the process.
            // A write past the limit then fails with EFBIG.
            m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &m_oldLimit);
            // Only the soft limit is lowered. A process without privileges cannot raise a hard
            // limit again, and the destructor has to restore the old values. The limit applies to
            // each file by itself, not to their sum.
            const struct rlimit small { kBytes, m_oldLimit.rlim_max };
            m_ready = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        }
    }
    ~SmallFileSystem() {
        if (m_kind == Tmpfs) {
            if (m_fd >= 0) ::close(m_fd);
        } else {
            ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
            // Restored after the limit, so that the low limit is never in force together with the
            // signal's old action.
            std::signal(SIGXFSZ, m_oldHandler);
        }
    }
    // To be asked before Path or Dir are used: after a refused mount they still name the plain
    // directory, which has no limit.
    bool Ready() const { return m_ready; }
    std::string Path(const char* name) const { return m_path + "/" + name; }
    QString Dir() const { return QString::fromStdString(m_path); }

private:
    // Tells the destructor what to undo: a descriptor to close, or a limit and a signal action to
    // restore.
    Kind m_kind;
    std::string m_path;
    int m_fd = -1;
    bool m_ready = false;
    struct rlimit m_oldLimit {};
    void (*m_oldHandler)(int) = SIG_DFL;
};

TEST_F(DibFiles, SaveToMappedFileOnAFullFileSystemFailsLeavingNothingBehind) {
    // 200 x 120 at 24 bits: 72,000 bytes of rows, more than the whole disk.
    std::vector<BYTE> large = MakePackedDib({200, 120, 24});
    std::vector<BYTE> small = MakePackedDib({8, 8, 24});
    const std::vector<BYTE> earlier = MakeBmpFile(MakePackedDib({16, 16, 8}), 256);
    for (auto kind : {SmallFileSystem::Tmpfs, SmallFileSystem::FileSizeLimit}) {
        SCOPED_TRACE(kind == SmallFileSystem::Tmpfs ? "full tmpfs" : "file size limit");
        QTemporaryDir dir;
        // Declared after dir and so destroyed before it: the descriptor is closed or the limit
        // lifted before the directory is removed.
        SmallFileSystem fs(kind, dir.path().toStdString());
        const std::string path = fs.Path("picture.bmp");
        if (!fs.Ready()) {
            // Mounting needs root; the limit stands in for the full disk.
            EXPECT_EQ(kind, SmallFileSystem::Tmpfs);
            continue;
        }
        // 1334 bytes, well within the 64 KiB, put where the save will go, so that a failed save
        // has something it could damage.
        WriteBytes(path, earlier);
        CDib dib, fits;
        ASSERT_TRUE(dib.AttachMemory(large.data()));
        ASSERT_TRUE(fits.AttachMemory(small.data()));
        const QImage drawn = DrawWhole(dib);

        EXPECT_FALSE(dib.SaveToMappedFile(path.c_str()));
        EXPECT_FALSE(dib.IsMapped());
        EXPECT_EQ(dib.GetBits(), large.data() + 40);
        EXPECT_EQ(DrawWhole(dib), drawn);
        // The file it would have replaced is untouched, and no other is left.
        EXPECT_EQ(ReadBytes(path), earlier);
        EXPECT_EQ(QDir(fs.Dir()).entryList(QDir::Files | QDir::Hidden), QStringList{"picture.bmp"});

        // What the disk holds still saves: the failure took no space.
        const std::string smallPath = fs.Path("small.bmp");
        ASSERT_TRUE(fits.SaveToMappedFile(smallPath.c_str()));
        EXPECT_TRUE(fits.IsMapped());
        fits.Clear();
        EXPECT_EQ(ReadBytes(smallPath).size(), 14u + small.size());
        EXPECT_TRUE(m_messages.Messages().empty());
    }
}

TEST_F(DibFiles, MappedPictureWritesThroughToTheFile) {
    std::vector<BYTE> packed = MakePackedDib({6, 3, 8});
    const std::string path = Path("through.bmp");
    WriteBytes(path, MakeBmpFile(packed, 256));
    CDib dib;
    ASSERT_TRUE(dib.MapFromFile(path.c_str(), TRUE));
    EXPECT_TRUE(dib.IsMapped());
    EXPECT_EQ(RowsOf(dib), RowsOf(packed, 256));
    dib.GetBits()[5] = 0x5A;
    dib.Clear();
    // The rows start at 54 + 1024, after 256 colours; byte 5 is the last pixel of the bottom row,
    // which is stored first.
    EXPECT_EQ(ReadBytes(path)[54 + 1024 + 5], 0x5A);
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(DibFiles, AMappedFileShortenedByAnotherProgramReadsBlankPastTheCut) {
    // 64 x 64 at 24 bits: rows over four pages of the file.
    std::vector<BYTE> packed = MakePackedDib({64, 64, 24});
    const std::string path = Path("cut.bmp");
    WriteBytes(path, MakeBmpFile(packed, 0));
    CDib dib;
    ASSERT_TRUE(dib.MapFromFile(path.c_str(), TRUE));
    const QImage whole = DrawWhole(dib);

    // Another program keeps the header and the 20 bottom rows.
    const off_t kept = 54 + 20 * 64 * 3;
    // 54 + 20 * 192 = 3894 bytes stay, while the mapping still covers 12,342. On Linux, touching a
    // mapped page that lies wholly past the end of its file raises SIGBUS, so the drawing below
    // works only because CDib deals with that and the lost rows read as zeros.
    ASSERT_EQ(::truncate(path.c_str(), kept), 0);
    const QImage cut = DrawWhole(dib);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Rows are stored from the bottom up, so the 20 that are kept are y = 44 to 63. The
            // zeros of the others are black.
            const QRgb want = y >= 64 - 20 ? whole.pixel(x, y) : qRgb(0, 0, 0);
            ASSERT_EQ(cut.pixel(x, y), want) << x << "," << y;
        }
    // Writing past the cut changes the picture, not the file.
    dib.GetBits()[dib.GetImageSize() - 1] = 0x77;
    EXPECT_EQ(dib.GetBits()[dib.GetImageSize() - 1], 0x77);
    dib.Clear();
    EXPECT_EQ(ReadBytes(path).size(), std::size_t(kept));

    // Cut before the header: nothing is left to draw.
    WriteBytes(path, MakeBmpFile(packed, 0));
    ASSERT_TRUE(dib.MapFromFile(path.c_str(), TRUE));
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    // With the header gone too there is no width or height to draw by, so the paper stays bare
    // instead of turning black.
    EXPECT_TRUE(AllPaper(DrawOnPaper(dib, 64, 64, CPoint(0, 0), CSize(64, 64))));
    dib.Clear();
    EXPECT_TRUE(m_messages.Messages().empty());
}

// Writing the picture out to a file fails the same way, and says so.
TEST_F(DibFiles, WritingAMappedPictureThatAnotherProgramCutFails) {
    std::vector<BYTE> packed = MakePackedDib({64, 64, 24});
    const std::string path = Path("cut.bmp");
    WriteBytes(path, MakeBmpFile(packed, 0));
    CDib dib;
    ASSERT_TRUE(dib.MapFromFile(path.c_str(), TRUE));
    // Shows first that a mapped picture can be written, so that the failure below is due to the
    // cut alone.
    EXPECT_TRUE(WriteTo(dib, Path("whole.bmp")));
    ASSERT_EQ(::truncate(path.c_str(), off_t(54 + 20 * 64 * 3)), 0);
    // Drawing may show lost rows as black, but a file written with them would pass for a complete
    // picture.
    EXPECT_FALSE(WriteTo(dib, Path("written.bmp")));
    EXPECT_EQ(m_messages.Messages(), std::vector<CString>{"write error"});
}

TEST_F(DibFiles, SavingAMappedPictureThatAnotherProgramCutFailsAndLeavesNoFile) {
    std::vector<BYTE> packed = MakePackedDib({64, 64, 24});
    const std::string path = Path("cut.bmp");
    const std::string saved = Path("saved.bmp");
    WriteBytes(path, MakeBmpFile(packed, 0));
    CDib dib;
    ASSERT_TRUE(dib.MapFromFile(path.c_str(), TRUE));
    const QImage whole = DrawWhole(dib);
    // A successful save leaves the dib mapped to saved.bmp, so each round below maps cut.bmp anew.
    ASSERT_TRUE(dib.SaveToMappedFile(saved.c_str()));
    EXPECT_EQ(DrawWhole(dib), whole);
    dib.Clear();

    // Cut in the rows, and cut before them: what the save would copy from
    // there on is zeros, which are not the picture.
    for (const off_t kept : {off_t(54 + 20 * 64 * 3), off_t(0)}) {
        SCOPED_TRACE(kept);
        ::unlink(saved.c_str());
        // Written again in each round, because the round before has cut it short.
        WriteBytes(path, MakeBmpFile(packed, 0));
        ASSERT_TRUE(dib.MapFromFile(path.c_str(), TRUE));
        ASSERT_EQ(::truncate(path.c_str(), kept), 0);
        EXPECT_FALSE(dib.SaveToMappedFile(saved.c_str()));
        EXPECT_TRUE(dib.IsMapped());
        // saved.bmp was unlinked at the start of the round, so finding cut.bmp alone means that
        // the failed save made no file.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"cut.bmp"});
        dib.Clear();
    }
    EXPECT_TRUE(m_messages.Messages().empty());
}

struct BadMap {
    const char* name;
    std::function<void(std::vector<BYTE>&)> mutate;  // null: no file at all
    const char* message;
    // Goes with the message in the tables: "AttachMemory error" leaves the dib empty, while the
    // two others leave the earlier picture attached.
    bool keepsEarlier;
};

class DibBadMap : public DibFiles, public ::testing::WithParamInterface<BadMap> {};

TEST_P(DibBadMap, RefusedWithItsMessage) {
    const BadMap& c = GetParam();
    const std::string path = Path("map.bmp");
    // An empty function means that no file is written, so the path names nothing when it is
    // mapped.
    if (c.mutate) {
        std::vector<BYTE> file = MakeBmpFile(MakePackedDib({8, 6, 8}), 256);
        c.mutate(file);
        WriteBytes(path, file);
    }
    std::vector<BYTE> earlier = MakePackedDib({3, 3, 24});
    CDib dib;
    ASSERT_TRUE(dib.AttachMemory(earlier.data()));
    const QImage before = DrawWhole(dib);

    EXPECT_FALSE(dib.MapFromFile(path.c_str(), FALSE));
    EXPECT_EQ(m_messages.Messages(), std::vector<CString>{c.message});
    if (c.keepsEarlier) {
        EXPECT_FALSE(dib.IsMapped());
        EXPECT_EQ(dib.GetBits(), earlier.data() + 40);
        EXPECT_EQ(DrawOnPaper(dib, 3, 3, CPoint(0, 0), CSize(3, 3)), before);
    } else {
        EXPECT_EQ(dib.GetBits(), nullptr);
        EXPECT_TRUE(AllPaper(DrawOnPaper(dib, 10, 10, CPoint(0, 0), CSize(10, 10))));
    }
    // The file is not held by a refusal that keeps the earlier picture.
    if (c.mutate && c.keepsEarlier) {
        // This open, which does not share, would give INVALID_FILE if the refused mapping still
        // held the file.
        const HFILE_ fd = OpenFileReadWrite(path.c_str(), FALSE);
        EXPECT_NE(fd, INVALID_FILE);
        CloseFileHandle(fd);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, DibBadMap,
    ::testing::Values(
        BadMap{"NoFile", nullptr, "Empty bitmap file", true},
        BadMap{"EmptyFile", [](auto& f) { f.clear(); }, "Empty bitmap file", true},
        BadMap{"NotBM", [](auto& f) { f[0] = 'X'; }, "Invalid bitmap file", true},
        BadMap{"OneByte", [](auto& f) { f.resize(1); }, "Invalid bitmap file", true},
        BadMap{"FileHeaderOnly", [](auto& f) { f.resize(14); }, "Invalid bitmap file", true},
        BadMap{"EndsInTheHeader", [](auto& f) { f.resize(40); }, "Invalid bitmap file", true},
        BadMap{"EndsInTheColourTable", [](auto& f) { f.resize(54 + 1000); }, "Invalid bitmap file", true},
        BadMap{"EndsInTheRows", [](auto& f) { f.pop_back(); }, "Invalid bitmap file", true},
        BadMap{"RowsDeclaredBeyondTheFile",
               [](auto& f) {
                   PatchInfo(f, [](auto& h) {
                       h.biWidth = 60000;
                       h.biHeight = 60000;
                   });
               },
               "Invalid bitmap file", true},
        BadMap{"OldTwelveByteHeader", [](auto& f) { PatchInfo(f, [](auto& h) { h.biSize = 12; }); },
               "AttachMemory error", false},
        BadMap{"TopDownRows", [](auto& f) { PatchInfo(f, [](auto& h) { h.biHeight = -6; }); },
               "AttachMemory error", false},
        BadMap{"SizeOverflows",
               [](auto& f) {
                   PatchInfo(f, [](auto& h) {
                       // 65536 x 65536 bytes is 2 to the power 32, which is 0 in 32 bits: a
                       // wrapped size would look like a picture with no rows at all. The 60000 x
                       // 60000 case above does not wrap and is found longer than the file, so the
                       // two are refused with different messages.
                       h.biWidth = 0x10000;
                       h.biHeight = 0x10000;
                   });
               },
               "AttachMemory error", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The offsets Read refuses, each an invalid file.
std::vector<BadMap> BadOffsetMaps() {
    std::vector<BadMap> maps;
    // Built from the table that Read is tested with, so a case added there is tried on mapping
    // too. Each one is expected to keep the earlier picture.
    for (const BadFile& bad : kBadOffsets)
        maps.push_back({bad.name, bad.mutate, "Invalid bitmap file", true});
    return maps;
}

INSTANTIATE_TEST_SUITE_P(BadOffsets, DibBadMap, ::testing::ValuesIn(BadOffsetMaps()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DibFiles, AMappedFileIsHeldUntilTheImageLetsGo) {
    std::vector<BYTE> packed = MakePackedDib({4, 4, 24});
    const std::string path = Path("held.bmp");
    WriteBytes(path, MakeBmpFile(packed, 0));

    CDib dib;
    ASSERT_TRUE(dib.MapFromFile(path.c_str(), FALSE));
    // Fails even though it offers to share, because the dib mapped the file with FALSE.
    EXPECT_EQ(OpenFileReadWrite(path.c_str(), TRUE), INVALID_FILE);
    CFile reader;
    EXPECT_FALSE(reader.Open(path.c_str(), CFile::modeRead));
    CDib other;
    EXPECT_FALSE(other.MapFromFile(path.c_str(), TRUE));
    // A file held by someone else gets the same message as one that does not exist.
    EXPECT_EQ(m_messages.Messages(), std::vector<CString>{"Empty bitmap file"});

    // Attaching another picture releases the file.
    std::vector<BYTE> next = MakePackedDib({2, 2, 24});
    ASSERT_TRUE(dib.AttachMemory(next.data()));
    EXPECT_FALSE(dib.IsMapped());
    const HFILE_ fd = OpenFileReadWrite(path.c_str(), FALSE);
    EXPECT_NE(fd, INVALID_FILE);
    // Closed before the file is mapped again, as a descriptor opened without sharing would stand
    // in the way.
    CloseFileHandle(fd);

    // Shared: others may read, not write.
    ASSERT_TRUE(dib.MapFromFile(path.c_str(), TRUE));
    EXPECT_TRUE(reader.Open(path.c_str(), CFile::modeRead));
    // With the reader gone, the mapping alone is what refuses the writer.
    reader.Close();
    CFile writer;
    EXPECT_FALSE(writer.Open(path.c_str(), CFile::modeWrite));
}

// ------------------------------------------------------------- compression

// Indexed rows with runs, so that coding them makes them shorter.
std::vector<BYTE> RunsPicture(int width, int height, int bits) {
    std::vector<BYTE> packed = MakePackedDib({width, height, bits});
    const int colors = 1 << bits;
    BYTE* rows = packed.data() + 40 + 4 * colors;
    const std::size_t row = RowBytes(width, bits);
    // The 4-bit branch below ORs two pixels into one byte, so it needs zeros to start from. The
    // padding becomes 0 as well, which counts when decoded rows are compared with these byte by
    // byte.
    std::fill(rows, rows + row * height, BYTE(0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Runs of seven equal pixels that shift by one colour from row to row, with a lone
            // pixel at x = 3: row 0 starts 0 0 0 5 0 0 0. The coder thus meets single pixels as
            // well as runs.
            const int v = (x / 7 + y + (x == 3 ? 5 : 0)) % colors;
            // At 4 bits a byte holds two pixels, the even one in its upper half: x = 2 and x = 3
            // share byte 1.
            if (bits == 8)
                rows[y * row + x] = BYTE(v);
            else
                rows[y * row + x / 2] |= BYTE(x % 2 ? v : v << 4);
        }
    return packed;
}

class DibCompress : public DibFiles, public ::testing::WithParamInterface<int> {};

TEST_P(DibCompress, CodesAndDecodesKeepingThePixels) {
    const int bits = GetParam();
    const int colors = 1 << bits;
    std::vector<BYTE> packed = RunsPicture(37, 9, bits);
    CDib dib;
    ASSERT_TRUE(dib.AttachMemory(packed.data()));
    const QImage drawn = Opaque(DrawWhole(dib));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);

    ASSERT_TRUE(dib.Compress(&dc, TRUE));
    EXPECT_EQ(dib.GetInfoHeader()->biCompression, bits == 4 ? BI_RLE4 : BI_RLE8);
    // The length of coded rows does not follow from width and height, so the header has to carry
    // it for a reader.
    EXPECT_EQ(dib.GetInfoHeader()->biSizeImage, dib.GetImageSize());
    EXPECT_GT(dib.GetImageSize(), 0u);
    // A plain row of 37 pixels takes 20 bytes at 4 bits and 40 at 8 bits, so nine rows take 180 or
    // 360 bytes, which the coded rows must stay below.
    EXPECT_LT(dib.GetImageSize(), RowBytes(37, bits) * 9);
    // The dib was attached to packed and now has memory of its own; packed is left unchanged, so
    // the decoded rows can be compared with it below.
    EXPECT_EQ(dib.GetHeaderAlloc(), CDib::ALLOC_NEW);
    EXPECT_EQ(dib.GetBitsAlloc(), CDib::ALLOC_NEW);
    EXPECT_EQ(dib.GetColorTableEntries(), colors);
    EXPECT_EQ(Opaque(DrawWhole(dib)), drawn);

    // Written coded, the file is one that Qt's own reader reads the same.
    ASSERT_TRUE(WriteTo(dib, Path("coded.bmp")));
    EXPECT_EQ(QtReads(ReadBytes(Path("coded.bmp"))), drawn);
    CDib reread;
    ASSERT_TRUE(ReadFrom(reread, Path("coded.bmp")));
    EXPECT_EQ(Opaque(DrawWhole(reread)), drawn);

    ASSERT_TRUE(dib.Compress(&dc, FALSE));
    EXPECT_EQ(dib.GetInfoHeader()->biCompression, BI_RGB);
    EXPECT_EQ(dib.GetImageSize(), RowBytes(37, bits) * 9);
    EXPECT_EQ(RowsOf(dib), RowsOf(packed, colors));
    EXPECT_TRUE(m_messages.Messages().empty());
    // The surface keeps the palette it had.
    EXPECT_NE(dc.CurrentPalette(), dib.GetPalette());
}

INSTANTIATE_TEST_SUITE_P(Depths, DibCompress, ::testing::Values(4, 8));

// Run-length coding exists for 4 and 8 bits, so 24 bits and 1 bit are refused, as is a dib with no
// picture. A refusal here is only a FALSE, with no message, and the picture stays where it was.
TEST_F(DibFiles, CompressRefusesQuietlyWhatItCannotCode) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    std::vector<BYTE> trueColour = MakePackedDib({4, 4, 24});
    std::vector<BYTE> oneBit = MakePackedDib({4, 4, 1});
    CDib a, b, empty;
    ASSERT_TRUE(a.AttachMemory(trueColour.data()));
    ASSERT_TRUE(b.AttachMemory(oneBit.data()));
    EXPECT_FALSE(a.Compress(&dc, TRUE));
    EXPECT_FALSE(b.Compress(&dc, TRUE));
    EXPECT_FALSE(empty.Compress(&dc, TRUE));
    CDib section(CSize(8, 8), 8);
    // Built first, so that the dib has rows of 8 bits and is refused for being a section, not for
    // being empty or of a wrong depth.
    ASSERT_NE(section.BuildSection(&dc), nullptr);
    EXPECT_FALSE(section.Compress(&dc, TRUE));
    EXPECT_EQ(a.GetBits(), trueColour.data() + 40);
    EXPECT_TRUE(m_messages.Messages().empty());
}

}  // namespace
