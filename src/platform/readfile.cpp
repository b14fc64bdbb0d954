// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/readfile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileReadStatus OpenFault(int err) {
    return err == ENOENT || err == ENOTDIR ? FileReadStatus::Missing
           : err == EACCES || err == EPERM ? FileReadStatus::Denied
                                           : FileReadStatus::Unreadable;
}

}  // namespace

FileRead ReadSmallFile(const std::string& path, std::size_t maxBytes) {
    FileRead r;
    struct stat st {};
    // Only a regular file is opened: opening a device can act on it.
    if (::stat(path.c_str(), &st) != 0) {
        r.status = OpenFault(errno);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.status = FileReadStatus::NotRegular;
        return r;
    }
    // Without blocking on a FIFO or taking a terminal, should one have been
    // put in the file's place since it was looked at.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        r.status = OpenFault(errno);
        return r;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        r.status = FileReadStatus::NotRegular;
        return r;
    }
    r.size = static_cast<std::uint64_t>(st.st_size);
    if (r.size > maxBytes) {
        ::close(fd);
        r.status = FileReadStatus::TooLarge;
        return r;
    }
    // Sized from the file, with one byte more that tells a file that grew
    // since its size was taken.
    r.bytes.resize(static_cast<std::size_t>(r.size) + 1);
    std::size_t got = 0;
    bool failed = false;
    for (;;) {
        if (got == r.bytes.size()) {
            if (got > maxBytes) break;
            r.bytes.resize(std::min(maxBytes + 1, 2 * got));
        }
        const ssize_t n = ::read(fd, r.bytes.data() + got, r.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    r.bytes.resize(got);
    if (failed) {
        r.bytes.clear();
        r.status = FileReadStatus::Unreadable;
    } else if (got > maxBytes) {
        r.bytes.clear();
        r.size = got;
        r.status = FileReadStatus::TooLarge;
    } else {
        r.size = got;
        r.status = FileReadStatus::Ok;
    }
    return r;
}

bool HasControlBytes(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return true;
    }
    return false;
}
