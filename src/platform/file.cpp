// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Maps an errno value to the coarse cause that CFileException carries. EWOULDBLOCK is what flock
// reports when LOCK_NB meets a conflicting lock, hence the sharing violation. Codes not listed
// become generic; the exact one stays readable in m_lOsError.
int CauseOf(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR: return CFileException::fileNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return CFileException::accessDenied;
    case EWOULDBLOCK: return CFileException::sharingViolation;
    case ENOSPC:
    case EDQUOT: return CFileException::diskFull;
    case EIO: return CFileException::hardIO;
    default: return CFileException::generic;
    }
}

[[noreturn]] void ThrowErrno(int err) { throw CFileException(CauseOf(err), err); }

// Takes the advisory lock that stands for a share mode; false when another
// opener's lock forbids it.
bool LockFor(int fd, bool exclusive) {
    int rc;
    do {
        // LOCK_NB makes a conflict fail at once instead of waiting for the other opener. The lock
        // belongs to the open file, so closing the descriptor releases it and no unlock call is
        // needed.
        rc = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold the
// file and its lock open. mode matters only when oflags contains O_CREAT.
int OpenRaw(const char* path, int oflags, mode_t mode = 0666) {
    int fd;
    do {
        fd = ::open(path, oflags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void CloseRaw(int fd) {
    if (fd >= 0) ::close(fd);  // no retry on EINTR: the descriptor is gone
}

// Files made by CreateFileReadWrite that have not yet taken their path.
struct PendingFile {
    std::string tempPath;
    std::string finalPath;
};
// Guards g_pending, which is keyed by descriptor. An entry has to go before its descriptor is
// closed, because the system may hand the same number to the next file opened.
std::mutex g_pendingMutex;
std::map<int, PendingFile> g_pending;

}  // namespace

// ---------------------------------------------------------------- CFile

CFile::CFile(const char* path, UINT flags) {
    CFileException e;
    if (!Open(path, flags, &e)) throw e;
}

CFile::~CFile() {
    if (m_fd >= 0) CloseRaw(m_fd);
}

// Works on a local descriptor and sets m_fd and m_strPath only once every step has passed, so a
// failed call leaves the object closed, even if it had a file open before. Each early return after
// the open closes the descriptor itself.
BOOL CFile::Open(const char* path, UINT flags, CFileException* pError) {
    if (m_fd >= 0) Close();
    if (!path) {
        if (pError) *pError = CFileException(CFileException::fileNotFound, ENOENT);
        return FALSE;
    }
    int oflags;
    // modeRead is zero and cannot be tested as a bit, so it is what remains when neither write
    // mode matches.
    switch (flags & 0x3) {
    case modeWrite: oflags = O_WRONLY; break;
    case modeReadWrite: oflags = O_RDWR; break;
    default: oflags = O_RDONLY; break;
    }
    if (flags & modeCreate) {
        oflags |= O_CREAT;
        if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
    }
    const bool writing = (flags & 0x3) != modeRead;
    const UINT share = flags & 0x70;

    // Truncation waits until the lock is held, so that a refused opener
    // destroys nothing.
    const bool truncate = (oflags & O_TRUNC) != 0;
    int fd = OpenRaw(path, oflags & ~O_TRUNC);
    if (fd < 0) {
        if (pError) *pError = CFileException(CauseOf(errno), errno);
        return FALSE;
    }
    struct stat st;
    // Opening a directory read-only succeeds, so it has to be turned away here rather than by the
    // open call.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        CloseRaw(fd);
        if (pError) *pError = CFileException(CFileException::accessDenied, EISDIR);
        return FALSE;
    }
    if (share != shareDenyNone) {
        // Compared by value, not by bit, since shareDenyRead (0x30) contains the bits of both
        // shareExclusive and shareDenyWrite. Two openers with modeRead and shareDenyWrite both get
        // shared locks and coexist; a locking modeWrite opener is then refused.
        const bool exclusive = writing || share == shareExclusive || share == shareDenyRead;
        if (!LockFor(fd, exclusive)) {
            CloseRaw(fd);
            if (pError) *pError = CFileException(CFileException::sharingViolation, EWOULDBLOCK);
            return FALSE;
        }
    }
    if (truncate && ::ftruncate(fd, 0) != 0) {
        // Saved first, because closing the descriptor may overwrite errno.
        const int err = errno;
        CloseRaw(fd);
        if (pError) *pError = CFileException(CauseOf(err), err);
        return FALSE;
    }
    m_fd = fd;
    m_strPath = path;
    return TRUE;
}

void CFile::Close() {
    if (m_fd >= 0) CloseRaw(m_fd);
    // Resetting the descriptor keeps a second Close, or the destructor, from closing a number that
    // by then belongs to another file.
    m_fd = -1;
    m_strPath.clear();
}

// A single read may return less than asked for without being at the end, as on a pipe, so the loop
// stops only at count or at a read of zero bytes. If an error raises after some chunks, the file
// position has already moved past them.
UINT CFile::Read(void* buffer, UINT count) {
    if (m_fd < 0) throw CFileException(CFileException::generic, EBADF);
    auto* p = static_cast<char*>(buffer);
    UINT done = 0;
    while (done < count) {
        const std::size_t chunk = std::min<std::size_t>(count - done, 1u << 30);
        const ssize_t n = ::read(m_fd, p + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno);
        }
        if (n == 0) break;  // end of file
        done += static_cast<UINT>(n);
    }
    return done;
}

// Returns normally only when all count bytes were accepted. When it raises, chunks written earlier
// stay in the file.
void CFile::Write(const void* buffer, UINT count) {
    if (m_fd < 0) throw CFileException(CFileException::generic, EBADF);
    if (count && !buffer) throw CFileException(CFileException::generic, EFAULT);
    const auto* p = static_cast<const char*>(buffer);
    UINT done = 0;
    while (done < count) {
        const std::size_t chunk = std::min<std::size_t>(count - done, 1u << 30);
        const ssize_t n = ::write(m_fd, p + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno);
        }
        // No progress on a non-empty request would repeat forever, so it is reported as a full
        // disk.
        if (n == 0) throw CFileException(CFileException::diskFull, ENOSPC);
        done += static_cast<UINT>(n);
    }
}

std::uint64_t CFile::Seek(std::int64_t offset, UINT from) {
    if (m_fd < 0) throw CFileException(CFileException::generic, EBADF);
    // Any value other than current or end counts from the start. With a file of 100 bytes,
    // Seek(-10, end) moves to 90 and returns 90.
    const int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    const off_t r = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (r < 0) ThrowErrno(errno);
    return static_cast<std::uint64_t>(r);
}

std::uint64_t CFile::GetPosition() const {
    if (m_fd < 0) throw CFileException(CFileException::generic, EBADF);
    const off_t r = ::lseek(m_fd, 0, SEEK_CUR);
    if (r < 0) ThrowErrno(errno);
    return static_cast<std::uint64_t>(r);
}

std::uint64_t CFile::GetLength() const {
    if (m_fd < 0) throw CFileException(CFileException::generic, EBADF);
    struct stat st;
    if (::fstat(m_fd, &st) != 0) ThrowErrno(errno);
    return static_cast<std::uint64_t>(st.st_size);
}

// Growing fills the new part with zeros. The position does not move, so after shrinking it may lie
// past the end.
void CFile::SetLength(std::uint64_t length) {
    if (m_fd < 0) throw CFileException(CFileException::generic, EBADF);
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0) ThrowErrno(errno);
}

void CFile::Flush() {
    // CFile keeps no buffer of its own; this concerns data the system still holds in its cache.
    if (m_fd >= 0) ::fsync(m_fd);
}

// The maximum value means that the amount is unknown, so a check for "at least n bytes left"
// passes for a pipe or device. A closed file gives 0.
std::uint64_t CFile::GetRemaining() const {
    if (m_fd < 0) return 0;
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::numeric_limits<std::uint64_t>::max();
    const off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0) return std::numeric_limits<std::uint64_t>::max();
    // The position may be past the end; subtracting without the test would turn a negative
    // difference into a huge unsigned number.
    return st.st_size > pos ? static_cast<std::uint64_t>(st.st_size - pos) : 0;
}

// ------------------------------------------------------------- CArchive

CArchive::CArchive(CFile* file, UINT mode, std::size_t bufferSize)
    : m_pFile(file), m_nMode(mode), m_buffer(bufferSize ? bufferSize : 1) {}

CArchive::~CArchive() {
    if (!m_bClosed && m_nMode == store) {
        // An exception leaving a destructor would end the program. A caller that needs to know
        // whether the last bytes were written has to call Close or Flush itself, while the file
        // object still exists.
        try {
            Flush();
        } catch (CException&) {}
    }
}

void CArchive::Flush() {
    if (!m_pFile) return;
    if (m_nMode == store) {
        if (m_nPos) {
            const std::size_t n = m_nPos;
            // Emptied before the write, so that if it raises, the destructor's Flush does not send
            // the same bytes again.
            m_nPos = 0;
            m_pFile->Write(m_buffer.data(), static_cast<UINT>(n));
        }
    } else {
        // Give back what was read ahead.
        const std::size_t unread = m_nFill - m_nPos;
        // With 4096 bytes read ahead and 100 consumed, 3996 are unread and the file moves back by
        // that much. When nothing is unread there is no seek, so a file that cannot seek still
        // works.
        m_nPos = m_nFill = 0;
        if (unread) m_pFile->Seek(-static_cast<std::int64_t>(unread), CFile::current);
    }
}

// The archive is marked closed only if Flush did not raise. The CFile stays open; it belongs to
// the caller.
void CArchive::Close() {
    Flush();
    m_bClosed = true;
}

void CArchive::Write(const void* buffer, UINT count) {
    if (m_nMode != store || !m_pFile) throw CFileException(CFileException::generic, EBADF);
    const auto* p = static_cast<const BYTE*>(buffer);
    // A block at least as large as the buffer skips it. What is already buffered has to go out
    // first to keep the bytes in order.
    if (count >= m_buffer.size()) {
        Flush();
        m_pFile->Write(p, count);
        return;
    }
    while (count) {
        const std::size_t n = std::min<std::size_t>(count, m_buffer.size() - m_nPos);
        std::memcpy(m_buffer.data() + m_nPos, p, n);
        m_nPos += n;
        p += n;
        count -= static_cast<UINT>(n);
        // Flushing as soon as the buffer is full keeps m_nPos below its size at the top of the
        // loop, so n is never zero. With 4096 bytes of buffer, 4090 used and 10 to store, 6 are
        // copied, the buffer is flushed, and the other 4 start the next one.
        if (m_nPos == m_buffer.size()) Flush();
    }
}

UINT CArchive::Read(void* buffer, UINT count) {
    if (m_nMode != load || !m_pFile) throw CFileException(CFileException::generic, EBADF);
    auto* p = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        if (m_nPos == m_nFill) {
            // Reached only with the buffer used up, so reading directly cannot overtake buffered
            // bytes. With 100 bytes buffered and 5000 asked for, 100 are copied and the other 4900
            // come straight from the file.
            if (count - done >= m_buffer.size()) {
                // Large reads go straight to the file.
                return done + m_pFile->Read(p + done, count - done);
            }
            m_nPos = 0;
            m_nFill = m_pFile->Read(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
            if (m_nFill == 0) break;
        }
        const std::size_t n = std::min<std::size_t>(count - done, m_nFill - m_nPos);
        std::memcpy(p + done, m_buffer.data() + m_nPos, n);
        m_nPos += n;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CArchive::ReadExact(void* buffer, UINT count) {
    // On a shortfall the bytes that were there have already been consumed and copied to the
    // target.
    if (Read(buffer, count) != count) throw CFileException(CFileException::endOfFile);
}

// -------------------------------------------------------- file handles

HFILE_ OpenFileReadWrite(const char* path, BOOL share) {
    if (!path) return INVALID_FILE;
    const int fd = OpenRaw(path, O_RDWR);
    if (fd < 0) return INVALID_FILE;
    struct stat st;
    // The share flag is inverted: sharing takes the shared lock, which other readers can hold too,
    // and not sharing takes the exclusive one.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !LockFor(fd, !share)) {
        CloseRaw(fd);
        return INVALID_FILE;
    }
    return fd;
}

// Creates a temporary file in the directory of the final path, so that the later rename stays
// within one file system, and records both names under the descriptor. The caller then either
// commits and closes it, or only closes it, which discards the file.
HFILE_ CreateFileReadWrite(const char* path) {
    if (!path || !*path) return INVALID_FILE;
    std::string finalPath(path);
    struct stat st;
    // The rename at commit would put an ordinary file in the place of a device or directory, so
    // only a regular file or a free path is accepted.
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return INVALID_FILE;
    std::string temp = finalPath + ".XXXXXX";
    // mkostemp writes the name it chose over the trailing X characters, so it needs a writable,
    // terminated copy.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return INVALID_FILE;
    // mkstemp makes the file private; give it the ordinary permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    // The lock is tied to the file and not to its name, so it stays in force through the rename
    // until the descriptor is closed.
    LockFor(fd, true);
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    g_pending[fd] = PendingFile{std::string(name.data()), finalPath};
    return fd;
}

BOOL CommitCreatedFile(HFILE_ fd) {
    PendingFile pending;
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        auto it = g_pending.find(fd);
        // A second commit of the same descriptor also ends here and succeeds; a negative one gives
        // FALSE.
        if (it == g_pending.end()) return fd >= 0;  // an ordinary file has its path
        pending = it->second;
        // The entry goes whether or not the rename works. The descriptor stays open, and
        // CloseFileHandle later finds nothing to remove.
        g_pending.erase(it);
    }
    // The rename replaces the old file in one step. Its contents live on for as long as a
    // descriptor or mapping still refers to them.
    if (::rename(pending.tempPath.c_str(), pending.finalPath.c_str()) != 0) {
        ::unlink(pending.tempPath.c_str());
        return FALSE;
    }
    return TRUE;
}

void CloseFileHandle(HFILE_ fd) {
    if (fd < 0) return;
    std::string orphan;
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        auto it = g_pending.find(fd);
        if (it != g_pending.end()) {
            orphan = it->second.tempPath;
            // Erased before the descriptor is closed; afterwards another thread could register a
            // new file under the same number.
            g_pending.erase(it);
        }
    }
    if (!orphan.empty()) ::unlink(orphan.c_str());
    CloseRaw(fd);
}

std::uint64_t GetFileSize(HFILE_ fd) {
    struct stat st;
    // 0 stands for a failure as well as for an empty file.
    if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// ------------------------------------------------------------ mappings

namespace {

// Views of files that another program may shorten. Touching a page past
// the new end of a mapped file raises SIGBUS, which would end the program;
// for a guarded view the handler maps zeroed private pages over the rest
// of the view instead, so that it reads as zeros from there on and writes
// there reach no file. Any other SIGBUS goes where it went before. The
// slots are fixed, since the handler may neither allocate nor lock; a view
// made while all are taken is not guarded.
struct GuardedView {
    // Also marks the slot as taken: 0 means free. The fields are atomic because the signal handler
    // reads them without the mutex.
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::size_t> length{0};  // whole pages
    std::atomic<bool> cut{false};  // zeros were mapped into it
};
constexpr std::size_t kGuardedViews = 64;
GuardedView g_guarded[kGuardedViews];
std::mutex g_guardMutex;
std::once_flag g_busHandlerInstalled;
struct sigaction g_previousBusAction;
// Has to be a power of two, as the rounding masks below rely on it. GuardView asks the system for
// the real value before the handler is installed.
std::uintptr_t g_pageSize = 4096;

void ForwardBusError(int sig, siginfo_t* info, void* context) {
    const struct sigaction& previous = g_previousBusAction;
    // The flag tells which of the two handler members is valid.
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(sig, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
        return;
    }
    // The default action, which a fault cannot be ignored out of: a fault
    // happens again on return and ends the program; a sent signal is sent
    // again, and arrives once this handler returns.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
    // A positive si_code marks a fault raised by the system, which recurs by itself when the
    // access is repeated. A signal sent by a process would not, so it is raised again.
    if (!info || info->si_code <= 0) ::raise(sig);
}

void OnBusError(int sig, siginfo_t* info, void* context) {
    // The interrupted code may be about to read errno, and mmap can change it.
    const int savedErrno = errno;
    if (info && info->si_code > 0) {
        const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (GuardedView& view : g_guarded) {
            const std::uintptr_t begin = view.begin.load(std::memory_order_acquire);
            const std::size_t length = view.length.load(std::memory_order_acquire);
            // Subtracting first avoids an overflow of begin + length near the top of the address
            // space.
            if (begin == 0 || address < begin || address - begin >= length) continue;
            // Rounded down to the page that faulted. For a view at 0x10000 of length 0x4000 and a
            // fault at 0x12345 this is 0x12000, and 0x2000 bytes up to 0x14000 are replaced. Pages
            // before it stay mapped to the file.
            const std::uintptr_t page = address & ~(g_pageSize - 1);
            void* zeros = ::mmap(reinterpret_cast<void*>(page), begin + length - page, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (zeros != MAP_FAILED) {
                view.cut.store(true, std::memory_order_relaxed);
                errno = savedErrno;
                return;  // the access is made again, on the zeros
            }
            // The view was found but could not be patched, so the signal is passed on like any
            // other.
            break;
        }
    }
    ForwardBusError(sig, info, context);
    errno = savedErrno;
}

void GuardView(void* view, std::size_t size) {
    // Installed with the first view, before any slot is filled, so a guarded view always has its
    // handler.
    std::call_once(g_busHandlerInstalled, [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0) g_pageSize = static_cast<std::uintptr_t>(page);
        struct sigaction action = {};
        action.sa_sigaction = OnBusError;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        ::sigaction(SIGBUS, &action, &g_previousBusAction);
    });
    // The system maps whole pages, so the guarded range is rounded up: 5000 bytes with 4096-byte
    // pages become 8192.
    const std::size_t pages = (size + g_pageSize - 1) & ~(g_pageSize - 1);
    std::lock_guard<std::mutex> lock(g_guardMutex);
    for (GuardedView& slot : g_guarded) {
        if (slot.begin.load(std::memory_order_relaxed) != 0) continue;
        slot.cut.store(false, std::memory_order_relaxed);
        slot.length.store(pages, std::memory_order_relaxed);
        // Stored last, with release order: a handler that sees this address through its acquire
        // load also sees the matching length.
        slot.begin.store(reinterpret_cast<std::uintptr_t>(view), std::memory_order_release);
        return;
    }
}

// The slot guarding view, if any; the caller holds g_guardMutex.
GuardedView* GuardOf(const void* view) {
    for (GuardedView& slot : g_guarded)
        if (slot.begin.load(std::memory_order_relaxed) == reinterpret_cast<std::uintptr_t>(view))
            return &slot;
    return nullptr;
}

bool WasViewCut(const void* view) {
    std::lock_guard<std::mutex> lock(g_guardMutex);
    const GuardedView* slot = GuardOf(view);
    // A view without a slot counts as not cut.
    return slot && slot->cut.load(std::memory_order_relaxed);
}

// Before the view is unmapped, so that whatever is mapped there later is
// not taken for it.
void UnguardView(void* view) {
    std::lock_guard<std::mutex> lock(g_guardMutex);
    if (GuardedView* slot = GuardOf(view)) {
        slot->begin.store(0, std::memory_order_release);
        slot->length.store(0, std::memory_order_relaxed);
    }
}

}  // namespace

// Holds at most one view at a time. The descriptor is borrowed: it has to stay open until the view
// is mapped, and closing the mapping does not close it.
struct FileMappingObject {
    int fd;
    std::uint64_t size;
    void* view;
};

HFILEMAP CreateFileMapping(HFILE_ fd, std::uint64_t size) {
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    const auto length = static_cast<std::uint64_t>(st.st_size);
    if (size == 0) size = length;
    if (size == 0) return nullptr;  // an empty file cannot be mapped
    // The size goes to posix_fallocate as off_t and to mmap as size_t, so it has to fit both.
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        size > std::numeric_limits<std::size_t>::max())
        return nullptr;
    if (length < size) {
        // The blocks are reserved before anything is written through a
        // view: a file only lengthened has none, and on a full disk the
        // first write into it would raise SIGBUS.
        int rc;
        do {
            // Returns the error instead of setting errno. For a file of 1000 bytes and a size of
            // 5000 it reserves 4000 bytes from offset 1000, which also lengthens the file.
            rc = ::posix_fallocate(fd, static_cast<off_t>(length), static_cast<off_t>(size - length));
        } while (rc == EINTR);
        if (rc != 0) {
            // Best effort: the caller reports the failure either way.
            if (GetFileSize(fd) != length && ::ftruncate(fd, static_cast<off_t>(length)) != 0) {}
            return nullptr;
        }
    }
    return new (std::nothrow) FileMappingObject{fd, size, nullptr};
}

void* MapViewOfFile(HFILEMAP map) {
    // A second call while a view exists returns null, not the existing view.
    if (!map || map->view) return nullptr;
    void* p =
        ::mmap(nullptr, static_cast<std::size_t>(map->size), PROT_READ | PROT_WRITE, MAP_SHARED, map->fd, 0);
    if (p == MAP_FAILED) return nullptr;
    // Guarded before the address is handed out, so before the caller can touch a page.
    GuardView(p, static_cast<std::size_t>(map->size));
    map->view = p;
    return p;
}

std::uint64_t MappingSize(HFILEMAP map) { return map ? map->size : 0; }

// To be asked before the view is unmapped, since without a view the answer is FALSE. A cut is
// noticed only when a missing page is touched; a shortened file whose lost pages were never
// accessed still counts as whole.
BOOL IsViewWhole(HFILEMAP map) { return map && map->view && !WasViewCut(map->view); }

BOOL UnmapViewOfFile(HFILEMAP map, void* view) {
    if (!map || !view || map->view != view) return FALSE;
    UnguardView(view);
    ::munmap(view, static_cast<std::size_t>(map->size));
    map->view = nullptr;
    return TRUE;
}

void CloseFileMapping(HFILEMAP map) {
    if (!map) return;
    if (map->view) UnmapViewOfFile(map, map->view);
    delete map;
}

// ------------------------------------------------------ global memory

namespace {
// The handle is a pointer to this record and the data is a separate allocation that never moves.
// The lock count therefore affects only what GlobalUnlock returns; a pointer from GlobalLock stays
// valid until GlobalFree.
struct GlobalBlock {
    std::size_t size;
    int locks;
    void* data;
};
}  // namespace

HGLOBAL GlobalAlloc(std::size_t size) {
    // calloc may return null for zero bytes, which would look like a failure, so at least one is
    // allocated. GlobalSize still reports the 0 asked for.
    void* data = std::calloc(size ? size : 1, 1);
    if (!data) return nullptr;
    auto* b = new (std::nothrow) GlobalBlock{size, 0, data};
    if (!b) std::free(data);
    return b;
}

void* GlobalLock(HGLOBAL h) {
    if (!h) return nullptr;
    auto* b = static_cast<GlobalBlock*>(h);
    ++b->locks;
    return b->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
    if (!h) return FALSE;
    auto* b = static_cast<GlobalBlock*>(h);
    if (b->locks > 0) --b->locks;
    // TRUE means that locks remain. After two GlobalLock calls the first unlock returns TRUE and
    // the second FALSE, which is not an error.
    return b->locks > 0;
}

// Frees the block whatever its lock count, so pointers obtained from GlobalLock end here.
HGLOBAL GlobalFree(HGLOBAL h) {
    if (!h) return nullptr;
    auto* b = static_cast<GlobalBlock*>(h);
    std::free(b->data);
    delete b;
    return nullptr;
}

std::size_t GlobalSize(HGLOBAL h) { return h ? static_cast<GlobalBlock*>(h)->size : 0; }
