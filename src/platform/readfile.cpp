#include "platform/readfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileRead ReadSmallFile(const std::string& path, std::size_t maxBytes) {
    FileRead r;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        r.status = errno == ENOENT || errno == ENOTDIR ? FileReadStatus::Missing
                   : errno == EACCES || errno == EPERM ? FileReadStatus::Denied
                                                       : FileReadStatus::Unreadable;
        return r;
    }
    struct stat st {};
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
    // One byte more than allowed tells a file that grew since its size was
    // taken.
    r.bytes.resize(maxBytes + 1);
    std::size_t got = 0;
    bool failed = false;
    while (got < r.bytes.size()) {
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
