// SPDX-License-Identifier: GPL-3.0-or-later
// Picture parsing on arbitrary bytes: a BMP file read through a file, read
// into a DIB section, mapped in place, and the bytes attached as a packed
// DIB of known size. Whatever loads is drawn, written and re-coded.
#include "image/Dib.h"
#include "platform/app.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

std::string g_dir;
CDC* g_dc = nullptr;

// Drawing whole, writing and coding are done only for pictures small
// enough that one input stays quick: each of them goes over every pixel
// several times. 1,024 pixels still hold rows longer than the 255 pixels
// a coded run or literal can take.
bool Small(const CDib& dib) {
    const CSize s = dib.GetPixelSize();
    return s.cx > 0 && s.cy > 0 && std::int64_t(s.cx) * s.cy <= (1 << 10);
}

// The files of each input go to a memory file system where there is one:
// on a disk, rewriting a file in place makes its closing wait for the
// writes, which costs more than the rest of an input.
std::string ScratchParent() {
    struct statfs fs;
    if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

void Exercise(CDib& dib, CDC& dc) {
    dib.Draw(&dc, CPoint(-3, 2), CSize(40, 29));
    if (!Small(dib)) return;
    dib.Draw(&dc, CPoint(0, 0), dib.GetPixelSize());
    {
        CFile out((g_dir + "/out.bmp").c_str(), CFile::modeCreate | CFile::modeWrite);
        dib.Write(&out);
    }
    HBITMAP device = dib.MakeDeviceBitmap(&dc);
    if (device) DeleteObject(device);
    if (dib.Compress(&dc, TRUE)) {
        dib.Draw(&dc, CPoint(1, 1), CSize(30, 30));
        dib.Compress(&dc, FALSE);
    }
}

bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    return done == size;
}

}  // namespace

// Qt keeps its font engines until the application object goes, which is
// after the leak check at exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6Gui.so\nleak:libfreetype.so\nleak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    SetMessageBoxHook([](const CString&) {});
    std::string tmpl = ScratchParent() + "/nuvra-dib-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    g_dir = tmpl;
    // The scratch files go with the run (a finding keeps its input
    // elsewhere).
    std::atexit([] {
        for (const char* name : {"/in.bmp", "/out.bmp", "/saved.bmp"}) ::unlink((g_dir + name).c_str());
        ::rmdir(g_dir.c_str());
    });
    // One surface for every input: making one fills Qt's font caches,
    // which are not the picture's to free.
    g_dc = new CDC;
    g_dc->CreateCompatibleDC(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Draws are larger than the target: they are clipped, and the pixels
    // that count are the few the clip keeps.
    QImage target(16, 16, QImage::Format_RGB32);
    target.fill(0);
    CDC& dc = *g_dc;
    dc.AttachTarget(&target);

    const std::string path = g_dir + "/in.bmp";
    if (!WriteInput(path, data, size)) return 0;

    {
        CDib dib;
        CFile f(path.c_str(), CFile::modeRead);
        if (dib.Read(&f)) Exercise(dib, dc);
    }
    {
        CDib dib;
        CFile f(path.c_str(), CFile::modeRead);
        if (dib.ReadSection(&f, &dc)) Exercise(dib, dc);
    }
    {
        CDib dib;
        dib.MapFromFile(path.c_str(), FALSE);
        dib.Draw(&dc, CPoint(0, 0), CSize(32, 32));
        if (dib.IsMapped() && dib.GetBits() && Small(dib))
            dib.SaveToMappedFile((g_dir + "/saved.bmp").c_str());
    }
    // The bytes as a packed DIB, in a block of exactly their size so that
    // any read past it is caught; then again past a file header.
    for (size_t skip : {size_t(0), size_t(14)}) {
        if (size < skip) break;
        const size_t n = size - skip;
        auto* block = static_cast<uint8_t*>(std::malloc(n ? n : 1));
        if (n) std::memcpy(block, data + skip, n);
        {
            CDib dib;
            if (dib.AttachMemory(block, FALSE, nullptr, n)) Exercise(dib, dc);
            dib.Draw(&dc, CPoint(0, 0), CSize(32, 32));
        }
        std::free(block);
    }
    dc.AttachTarget(nullptr);
    return 0;
}
