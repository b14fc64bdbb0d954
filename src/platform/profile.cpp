// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/profile.h"

#include "platform/readfile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <thread>

namespace {

// Keeps settings as [section] and key=value text that can be read, changed and written back with
// its comments, order, line ends and encoding kept. The bytes become one UTF-8 buffer; lines
// become items and entries that point into it by offset, and two hash tables find sections and
// keys. A change appends text to the buffer and redirects an item, and Serialize walks the items
// to rebuild the file. Save then goes through a temporary file and a rename where it can, and
// moves aside what does not read as the caller's store. CProfileLock keeps processes and threads
// from interleaving their read and write.
constexpr std::uint8_t kEolNone = 0, kEolLf = 1, kEolCrLf = 2, kEolCr = 3;

// kEolNone gives an empty view, so the writer can append the result without asking whether the
// line had an end.
std::string_view EolText(std::uint8_t eol) {
    switch (eol) {
    case kEolLf: return "\n";
    case kEolCrLf: return "\r\n";
    case kEolCr: return "\r";
    default: return {};
    }
}

// Folds ASCII letters only. The bytes of a multi-byte UTF-8 character pass unchanged, so accented
// capitals and small letters stay different names.
char FoldChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool FoldEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldChar(a[i]) != FoldChar(b[i])) return false;
    return true;
}

// Must fold exactly as FoldEqual does, or names that compare equal would start probing at
// different slots. The seed keeps one key apart in different sections: section names use 0,
// entries their section id plus 1.
std::uint32_t FoldHash(std::string_view s, std::uint32_t seed) {
    std::uint32_t h = 2166136261u ^ (seed * 0x9E3779B9u);
    // The cast to unsigned keeps bytes from 0x80 up from being sign-extended where char is signed.
    for (char c : s) h = (h ^ static_cast<unsigned char>(FoldChar(c))) * 16777619u;
    return h;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A text of blanks only gives an empty view: b reaches e, and the second loop does not run. The
// result points into the argument and lives no longer than it.
std::string_view Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The length 3 is spelled out because a view made from the bare literal would end before its NUL.
bool HasBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\n\r\0", 3)) != s.npos; }

// A value must stay on its line: backslash, LF and CR are written as
// escapes. Any other backslash sequence reads back as it stands, so a
// hand-edited value keeps its text.
std::string EscapeValue(std::string_view v) {
    std::string r;
    r.reserve(v.size());
    std::size_t from = 0;
    for (std::size_t i; (i = v.find_first_of("\\\n\r", from)) != v.npos; from = i + 1) {
        r.append(v, from, i - from);
        r += v[i] == '\\' ? "\\\\" : v[i] == '\n' ? "\\n" : "\\r";
    }
    r.append(v, from);
    return r;
}

std::string UnescapeValue(std::string_view v) {
    std::string r;
    r.reserve(v.size());
    std::size_t from = 0;
    for (std::size_t i; (i = v.find('\\', from)) != v.npos;) {
        r.append(v, from, i - from);
        // A backslash at the very end has no partner; the NUL stands in for it and leads to the
        // branch that keeps the backslash.
        const char n = i + 1 < v.size() ? v[i + 1] : '\0';
        if (n == '\\' || n == 'n' || n == 'r') {
            r += n == '\\' ? '\\' : n == 'n' ? '\n' : '\r';
            from = i + 2;
        } else {
            r += '\\';
            // Only the backslash is consumed, so the next character is copied with the following
            // stretch: C:\dir reads back as C:\dir.
            from = i + 1;
        }
    }
    r.append(v, from);
    return r;
}

// Accepts just the keys that the parser would read back as the same key. A '=' would end the key
// early, outer blanks would be trimmed, and a leading '[', ';' or '#' would turn the line into a
// header or a comment. The test for empty comes first because k[0] is read later.
bool ValidKey(std::string_view k) {
    return !k.empty() && !HasBreakOrNul(k) && k.find('=') == k.npos && Trim(k) == k && k[0] != '[' &&
           k[0] != ';' && k[0] != '#';
}

// The reader trims a section name, so one with blanks at its ends would be
// written under one name and read back under another.
bool ValidSection(std::string_view s) {
    // The parser ends a name at the first ']', so a name holding one would come back shortened.
    return !s.empty() && !HasBreakOrNul(s) && s.find(']') == s.npos && Trim(s) == s;
}

// Strict check: refuses cut sequences, stray continuation bytes, overlong forms, surrogates and
// values above 0x10FFFF. Empty text is valid.
bool ValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // n is the number of continuation bytes after the lead byte, cp the payload bits gathered
        // so far.
        int n;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else
            return false;
        // i + n is the index of the last byte needed: a lead byte 0xC3 at the end of the text has
        // n = 1 and is refused before s is read past its end.
        if (i + static_cast<std::size_t>(n) >= s.size()) return false;
        for (int k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest code point that needs n continuation bytes. 0xC0 0x80 decodes to 0, below
        // 0x80, and is refused as overlong.
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(n) + 1;
    }
    return true;
}

// Splits the code point into groups of six bits behind a lead byte that tells the length: 0x20AC
// becomes 0xE2 0x82 0xAC. The caller must pass no surrogate and nothing above 0x10FFFF;
// DecodeUtf16 joins or refuses surrogates first.
void PutUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 after its byte-order mark; false on an odd length or a lone
// surrogate, which no editor writes.
bool DecodeUtf16(std::string_view bytes, bool bigEndian, std::string& out) {
    if (bytes.size() % 2 != 0) return false;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t cp = unit(i);
        // A low half is legal only directly after a high one, and that pair is consumed below; one
        // met here stands alone.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 2 >= bytes.size()) return false;
            const std::uint32_t lo = unit(i + 2);
            if (lo < 0xDC00 || lo > 0xDFFF) return false;
            // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of i then skips the second half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        }
        PutUtf8(out, cp);
    }
    return true;
}

// Valid UTF-8 (checked when the text entered the store) to UTF-16.
std::string EncodeUtf16(std::string_view s, bool bigEndian) {
    std::string out;
    // One UTF-8 byte yields at most two bytes of UTF-16, and the byte-order mark adds two, so the
    // text fits without growing.
    out.reserve(2 * s.size() + 2);
    auto put = [&](std::uint32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    put(0xFEFF);
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte alone decides the length, which holds only for text already known to be
        // valid; the bound in the loop below merely stops reads past the end.
        const int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
        std::uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += static_cast<std::size_t>(n) + 1;
        if (cp >= 0x10000) {
            // The reverse of the pairing in DecodeUtf16: 0x1F600 leaves 0xF600, whose upper bits
            // give 0xD83D and whose lower ten give 0xDE00.
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// Writes at explicit offsets, so the file position plays no part and WriteInPlace can write the
// tail before the head. Empty text succeeds without a call.
bool WriteAll(int fd, std::string_view text, off_t at) {
    while (!text.empty()) {
        const ssize_t n = ::pwrite(fd, text.data(), text.size(), at);
        // An interrupted call is repeated, and a short write goes on with the rest. A result of 0
        // counts as failure, since repeating it might never end.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    return true;
}

// "a.ini" gives ".", "/a.ini" gives "/", and "/x/a.ini" gives "/x". Both "." and "/" map to
// themselves, which ends the recursion in MakeDirs.
std::string DirName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes the directory and its missing parents, outermost first. On failure errno holds the reason,
// which callers fetch through Failed.
bool MakeDirs(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        // stat succeeded and left no error, so one is set by hand for a path that is taken by
        // something other than a directory.
        errno = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        return S_ISDIR(st.st_mode);
    }
    if (dir != DirName(dir) && !MakeDirs(DirName(dir))) return false;
    // EEXIST is accepted because another process may have made the directory since the stat above.
    return ::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST;
}

// Brings a rename to disk by syncing the directory that records it. Failures are not reported: the
// file already stands under its new name.
void SyncDir(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The name of CreateTemp's files for the target, less the eight
// hexadecimal digits that end it.
std::string TempPrefix(const std::string& target) { return "." + BaseName(target) + ".tmp-"; }

// A new hidden file beside the target; its name is returned in tmp.
int CreateTemp(const std::string& target, mode_t mode, std::string& tmp) {
    // Shared by all threads, so that two calls within one clock tick still get different numbers.
    static std::atomic<unsigned> counter{0};
    const auto now =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned long long n =
            now ^ (static_cast<unsigned long long>(::getpid()) << 32) ^ (++counter * 2654435761u);
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%08llx", n & 0xFFFFFFFFull);
        // In the target's own directory, because rename works only within one file system.
        tmp = DirName(target) + "/" + TempPrefix(target) + suffix;
        // O_EXCL makes the name ours alone: an existing file or link gives EEXIST and leads to the
        // next number, while any other error ends the search at once with errno set.
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The data must be on disk before the caller renames the file, or a crash could leave the final
// name on a file with missing content.
bool WriteAndSync(int fd, std::string_view text) { return WriteAll(fd, text, 0) && ::fdatasync(fd) == 0; }

// Why a save failed: an errno value, or one of these.
constexpr int kFrozen = -1, kTooLarge = -2, kNoAsideName = -3, kNotRegular = -4;

// The errno of the call that failed, kept over the clean-up after it.
int Failed() { return errno != 0 ? errno : EIO; }

// The error is passed in as an argument and so is fetched before unlink can change errno.
int Unlinked(const std::string& tmp, int err) {
    ::unlink(tmp.c_str());
    return err;
}

// A new file at a path where nothing stands, written whole before it
// appears under its name.
int WriteNew(const std::string& path, std::string_view text) {
    if (!MakeDirs(DirName(path))) return Failed();
    std::string tmp;
    // Mode 0666 is narrowed by the process's umask, as for any newly made file.
    const int fd = CreateTemp(path, 0666, tmp);
    if (fd < 0) return Failed();
    const bool ok = WriteAndSync(fd, text);
    // Fetched before close, which may overwrite errno.
    const int err = ok ? 0 : Failed();
    // close can report a write error late; the temporary file is then dropped instead of being
    // given the final name.
    if (::close(fd) != 0 && ok) return Unlinked(tmp, Failed());
    if (!ok) return Unlinked(tmp, err);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return Unlinked(tmp, Failed());
    SyncDir(DirName(path));
    return 0;
}

// Rewrites the file itself, for when a replacement could not keep its
// owner or would break a hard link. The part beyond the old end is written
// first, so that a full disk leaves the old text whole.
int WriteInPlace(const std::string& path, const struct stat& was, std::string_view text) {
    // Opened without O_TRUNC, so the old text stays until it is overwritten. O_NONBLOCK keeps the
    // open from waiting if a pipe has taken the path, and O_NOFOLLOW refuses a link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Failed();
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? Failed() : 0;
    // The path may have changed since the caller's stat: device and inode must still be those of
    // the file it examined, otherwise nothing is written.
    if (err == 0 && !(S_ISREG(st.st_mode) && st.st_dev == was.st_dev && st.st_ino == was.st_ino))
        err = kNotRegular;
    const auto old = static_cast<std::size_t>(st.st_size);
    // From 100 to 150 bytes, bytes 100 to 149 go first, where the disk may run out, and a failure
    // cuts the file back to 100. Only then are bytes 0 to 99 overwritten.
    if (err == 0 && text.size() > old && !WriteAll(fd, text.substr(old), static_cast<off_t>(old))) {
        err = Failed();
        if (::ftruncate(fd, static_cast<off_t>(old)) != 0) {}
    }
    // From 100 to 60 bytes, the 60 are written first and the file is cut afterwards.
    if (err == 0 && !(WriteAll(fd, text.substr(0, std::min(old, text.size())), 0) &&
                      (text.size() >= old || ::ftruncate(fd, static_cast<off_t>(text.size())) == 0) &&
                      ::fdatasync(fd) == 0))
        err = Failed();
    if (::close(fd) != 0 && err == 0) err = Failed();
    return err;
}

// Replaces a store by atomic renaming, with the owner, group and mode it
// had; in place when those cannot be given to a new file.
int Replace(const std::string& path, std::string_view text) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Failed();
    // A store nobody may write is kept as it is: someone froze this set.
    if ((st.st_mode & 0222) == 0) return kFrozen;
    // A rename needs rights on the directory only, so without this check a file the user may not
    // write would still be replaced. AT_EACCESS asks for the effective user, the one open would
    // use.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return Failed();
    // A rename would give this name a new inode and leave the other hard links on the old text.
    if (st.st_nlink > 1) return WriteInPlace(path, st, text);
    std::string tmp;
    // Private while it is being filled; the final mode is set once the content is complete.
    const int fd = CreateTemp(path, 0600, tmp);
    // Typically a directory in which the user may not create files, though the store itself is
    // writable.
    if (fd < 0) return WriteInPlace(path, st, text);
    if (!WriteAndSync(fd, text)) {
        const int err = Failed();
        ::close(fd);
        return Unlinked(tmp, err);
    }
    struct stat made {};
    // Owner before mode, because changing the owner can clear the set-user-ID and set-group-ID
    // bits that fchmod puts back. fchown is skipped when both ids already match, so the common
    // case needs no privilege.
    const bool kept =
        ::fstat(fd, &made) == 0 &&
        ((made.st_uid == st.st_uid && made.st_gid == st.st_gid) || ::fchown(fd, st.st_uid, st.st_gid) == 0) &&
        ::fchmod(fd, st.st_mode & 07777) == 0;
    if (::close(fd) != 0) return Unlinked(tmp, Failed());
    // The temporary file is complete but would change who may use the store, so it is dropped and
    // the existing file is rewritten.
    if (!kept) {
        ::unlink(tmp.c_str());
        return WriteInPlace(path, st, text);
    }
    // The step that makes the change visible: a reader opening the path gets either the whole old
    // text or the whole new one.
    if (::rename(tmp.c_str(), path.c_str()) != 0) return Unlinked(tmp, Failed());
    SyncDir(DirName(path));
    return 0;
}

// Renames whatever stands at the path (the entry itself, never what a link
// points to) to a name that says it was moved aside, never over another.
int MoveAside(const std::string& path) {
    for (int attempt = 1; attempt <= 100; ++attempt) {
        // The name is made anew on each attempt, with the current time and, from the second
        // attempt on, a number.
        const std::string aside = CProfileStore::AsideName(path, attempt);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return 0;
        if (errno == EEXIST) continue;
        // Any other error, such as missing rights on the directory, would strike the next name as
        // well, so it ends the search.
        if (errno != EINVAL && errno != ENOSYS) return Failed();
        // File systems without the flag: look first.
        struct stat st {};
        // lstat, so that a link pointing nowhere also counts as a name in use.
        if (::lstat(aside.c_str(), &st) == 0) continue;
        return ::rename(path.c_str(), aside.c_str()) == 0 ? 0 : Failed();
    }
    return kNoAsideName;
}

// The temporary files CreateTemp makes for this path. One that is left
// was cut by a crash; under the store's lock no other copy is writing one.
void RemoveStaleTemps(const std::string& path) {
    // For a store a.ini the prefix is ".a.ini.tmp-". Just names with exactly eight lowercase
    // hexadecimal digits after it match, the form CreateTemp prints; a change there must be made
    // here too.
    const std::string prefix = TempPrefix(path);
    const std::string dir = DirName(path);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name.size() != prefix.size() + 8 || name.substr(0, prefix.size()) != prefix) continue;
        if (name.substr(prefix.size()).find_first_not_of("0123456789abcdef") != name.npos) continue;
        struct stat st {};
        // Only regular files are removed; a link or directory with a matching name stays.
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

// Words for the user, in French as the program shows them. Positive values fall through to the
// system's own text.
std::string FailureText(int err) {
    switch (err) {
    case kFrozen: return "le fichier est protégé en écriture";
    case kTooLarge:
        // The shift by 20 turns bytes into whole mebibytes.
        return "il dépasserait " + std::to_string(CProfileStore::kMaxFileBytes >> 20) +
               " Mio, plus que le programme ne relit";
    case kNoAsideName: return "aucun nom n'est libre pour mettre de côté ce qui s'y trouve";
    case kNotRegular: return "ce n'est plus un fichier ordinaire";
    default: return std::strerror(err);
    }
}

}  // namespace

// Adds the local time, to the second, to the full path, so the moved file stays in its directory.
// Two moves within one second collide; attempt 2 then ends in "-2".
std::string CProfileStore::AsideName(const std::string& path, int attempt) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string name = path + ".moved-aside-" + stamp;
    if (attempt > 1) name += "-" + std::to_string(attempt);
    return name;
}

// The view points into m_buf and is void after any Append, which may move the buffer. Keep offsets
// across an Append, or copy the text first.
std::string_view CProfileStore::Text(std::uint32_t begin, std::uint32_t len) const {
    return std::string_view(m_buf).substr(begin, len);
}

// Text is only ever added, so offsets handed out earlier stay good. They have 32 bits; Set checks
// the size before it appends.
std::uint32_t CProfileStore::Append(std::string_view s) {
    const auto at = static_cast<std::uint32_t>(m_buf.size());
    m_buf.append(s);
    return at;
}

std::uint32_t CProfileStore::FindSection(std::string_view name) const {
    if (m_sectionIndex.empty()) return kNone;
    // Insert makes tables of 16 slots and doubles them, so the size is a power of two and the mask
    // does the work of a remainder.
    const std::size_t mask = m_sectionIndex.size() - 1;
    // Linear probing ends at an empty slot, and one always exists because the table is at most
    // half full. Nothing is ever taken out of the table, so no gap can cut a chain short.
    for (std::size_t i = FoldHash(name, 0) & mask;; i = (i + 1) & mask) {
        const std::uint32_t id = m_sectionIndex[i];
        if (id == kNone) return kNone;
        if (FoldEqual(Text(m_sections[id].nameBegin, m_sections[id].nameLen), name)) return id;
    }
}

// Also finds entries marked as removed, since they stay in the index; callers test the flag
// themselves. Set relies on this to bring a removed key back.
std::uint32_t CProfileStore::FindEntry(std::uint32_t section, std::string_view key) const {
    if (m_entryIndex.empty()) return kNone;
    const std::size_t mask = m_entryIndex.size() - 1;
    for (std::size_t i = FoldHash(key, section + 1) & mask;; i = (i + 1) & mask) {
        const std::uint32_t id = m_entryIndex[i];
        if (id == kNone) return kNone;
        const Entry& e = m_entries[id];
        // The section is compared as well, because one table serves the keys of all sections.
        if (e.section == section && FoldEqual(Text(e.keyBegin, e.keyLen), key)) return id;
    }
}

namespace {
// Open addressing at most half full; grows by rebuilding from all ids.
template <class HashOf>
void Insert(std::vector<std::uint32_t>& table, std::uint32_t id, std::size_t count, HashOf hashOf) {
    // count includes the new id. The ninth id makes 18 > 16, and the table grows to 32 slots. The
    // filler 0xFFFFFFFF marks a free slot and must equal the kNone the lookups stop at.
    if (2 * count > table.size()) {
        std::vector<std::uint32_t> bigger(std::max<std::size_t>(16, 2 * table.size()), 0xFFFFFFFFu);
        table.swap(bigger);
        // Re-enters all earlier ids, which works because ids are handed out in order from 0. The
        // count of 0 keeps these inner calls from growing the table again.
        for (std::uint32_t old = 0; old < id; ++old) Insert(table, old, 0, hashOf);
    }
    const std::size_t mask = table.size() - 1;
    std::size_t i = hashOf(id) & mask;
    while (table[i] != 0xFFFFFFFFu) i = (i + 1) & mask;
    table[i] = id;
}
}  // namespace

// Call after the section is stored: its name is read back through the id, and m_sections.size()
// must already count it. The same holds for IndexEntry.
void CProfileStore::IndexSection(std::uint32_t id) {
    Insert(m_sectionIndex, id, m_sections.size(), [this](std::uint32_t s) {
        return FoldHash(Text(m_sections[s].nameBegin, m_sections[s].nameLen), 0);
    });
}

void CProfileStore::IndexEntry(std::uint32_t id) {
    Insert(m_entryIndex, id, m_entries.size(), [this](std::uint32_t e) {
        return FoldHash(Text(m_entries[e].keyBegin, m_entries[e].keyLen), m_entries[e].section + 1);
    });
}

std::uint32_t CProfileStore::AddSection(std::string_view name, std::uint32_t anchor) {
    const auto id = static_cast<std::uint32_t>(m_sections.size());
    // A name that already lies in m_buf, as the parser's do, is referred to where it stands.
    // Appending it would waste space and could move the buffer under the parser's views.
    const std::uint32_t begin = name.data() >= m_buf.data() && name.data() < m_buf.data() + m_buf.size()
                                    ? static_cast<std::uint32_t>(name.data() - m_buf.data())
                                    : Append(name);
    // The anchor is the item after which new entries of the section are written; kNone marks a
    // section without a header in the file, which Serialize puts at the end.
    m_sections.push_back(Section{begin, static_cast<std::uint32_t>(name.size()), kNone, kNone, anchor, {}});
    IndexSection(id);
    return id;
}

// Tells whether a section still has a value to show. A section whose keys are all gone stays in
// m_sections but is neither listed nor, if it was never in the file, written.
bool CProfileStore::Live(std::uint32_t section) const {
    const Section& s = m_sections[section];
    // The chain holds the entries read from the file. One that was removed and set again stays
    // linked here but has no item any more; it counts through the added list instead.
    for (std::uint32_t e = s.first; e != kNone; e = m_entries[e].next)
        if (!m_entries[e].removed && m_entries[e].item != kNone) return true;
    for (std::uint32_t e : s.added)
        if (!m_entries[e].removed) return true;
    return false;
}

CProfileStore CProfileStore::Parse(const std::string& bytes) { return ParseOwned(bytes); }

CProfileStore CProfileStore::ParseOwned(std::string bytes) {
    CProfileStore store;
    if (!store.TakeText(std::move(bytes))) {
        // A fresh object, so that nothing of a half-taken text is left in the result.
        CProfileStore unreadable;
        unreadable.m_bReadable = false;
        return unreadable;
    }
    store.ParseLines();
    return store;
}

// The file's bytes as UTF-8 text in m_buf, with the encoding they came in;
// false for what is no text or too large.
bool CProfileStore::TakeText(std::string bytes) {
    // Refused before any decoding, so an oversized file costs no further work.
    if (bytes.size() > kMaxFileBytes) return false;
    const auto startsWith = [&](std::string_view bom) {
        return std::string_view(bytes).substr(0, bom.size()) == bom;
    };
    if (startsWith("\xEF\xBB\xBF")) {
        m_encoding = Encoding::Utf8Bom;
        bytes.erase(0, 3);
        m_buf = std::move(bytes);
    } else if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        const bool big = bytes[0] == '\xFE';
        m_encoding = big ? Encoding::Utf16Be : Encoding::Utf16Le;
        if (!DecodeUtf16(std::string_view(bytes).substr(2), big, m_buf)) return false;
    } else {
        m_buf = std::move(bytes);
    }
    // Tested on the decoded text, because UTF-16 holds zero bytes for plain ASCII letters. A NUL
    // in the text means binary data.
    return !std::memchr(m_buf.data(), '\0', m_buf.size());
}

// Cuts m_buf into lines at LF, CRLF or CR, each position searched once; the
// first line end found is the one new lines get.
void CProfileStore::ParseLines() {
    const std::string& buf = m_buf;
    std::uint32_t section = kNone;
    bool eolSeen = false;
    // Each position is looked up again only once it lies behind pos, and a search that found
    // nothing is not repeated. A file with LF ends alone is thus searched for CR once, not once
    // per line.
    std::size_t nextLf = buf.find('\n'), nextCr = buf.find('\r');
    for (std::size_t pos = 0; pos < buf.size();) {
        if (nextLf != buf.npos && nextLf < pos) nextLf = buf.find('\n', pos);
        if (nextCr != buf.npos && nextCr < pos) nextCr = buf.find('\r', pos);
        const std::size_t end = std::min(std::min(nextLf, nextCr), buf.size());
        std::uint8_t eol = kEolNone;
        std::size_t after = end;
        if (end < buf.size()) {
            // "\r\n" is taken as one line end of two bytes; read apart, it would yield an empty
            // line after every line.
            const bool crlf = buf[end] == '\r' && end + 1 < buf.size() && buf[end + 1] == '\n';
            eol = buf[end] == '\n' ? kEolLf : crlf ? kEolCrLf : kEolCr;
            after = end + (crlf ? 2 : 1);
        }
        if (!eolSeen && eol != kEolNone) {
            m_eol = eol;
            eolSeen = true;
        }
        ParseLine(Line{static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(end),
                       static_cast<std::uint32_t>(after), eol},
                  section);
        // after lies beyond the line end or at the end of the buffer, so each round moves forward.
        pos = after;
    }
}

// A blank or comment line, a section header, a value of the section, or a
// line kept as it stands and read as nothing.
void CProfileStore::ParseLine(const Line& line, std::uint32_t& section) {
    const std::string_view trimmed = Trim(Text(line.begin, line.end - line.begin));
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') return KeepVerbatim(line, true);
    if (trimmed[0] == '[') {
        // The header sets section for the lines that follow; the variable lives in ParseLines and
        // carries over from line to line.
        if (ParseHeader(trimmed, line, section)) return;
        section = kNone;  // what follows a broken header belongs nowhere
        return KeepVerbatim(line, false);
    }
    if (!ParseEntry(line, section)) KeepVerbatim(line, false);
}

// Consecutive kept lines make one run, with their own line ends.
void CProfileStore::KeepVerbatim(const Line& line, bool understood) {
    // Owned reads this count: a file with lines nobody understood is not taken for the program's
    // own unless it has the main section.
    if (!understood) ++m_nUnknownLines;
    const std::uint32_t len = line.after - line.begin;
    if (!m_items.empty()) {
        Item& last = m_items.back();
        // Kept lines include their ends, so the next kept line starts exactly where the run stops,
        // and a block of comments costs one item.
        if (last.kind == ItemKind::Verbatim && last.begin + last.len == line.begin) {
            last.len += len;
            return;
        }
    }
    m_items.push_back(Item{line.begin, len, ItemKind::Verbatim, kEolNone, kNone});
}

// "[name]" opens the section, or goes on with it when it came before.
bool CProfileStore::ParseHeader(std::string_view trimmed, const Line& line, std::uint32_t& section) {
    const std::size_t close = trimmed.find(']');
    // In "[ab]" the bracket is at 3, and two characters from position 1 are the name. Text behind
    // the bracket is ignored when reading but kept, as the item spans the line.
    const std::string_view name =
        close == trimmed.npos ? std::string_view() : Trim(trimmed.substr(1, close - 1));
    if (!ValidSection(name)) return false;
    const auto itemId = static_cast<std::uint32_t>(m_items.size());
    section = FindSection(name);
    // A section that comes up again keeps its id and its anchor; the anchor moves only when
    // another new entry is read.
    if (section == kNone) section = AddSection(name, itemId);
    m_items.push_back(Item{line.begin, line.end - line.begin, ItemKind::Header, line.eol, section});
    return true;
}

// "key=value" within a section; of the lines of one key the first wins,
// the later ones only shadow it.
bool CProfileStore::ParseEntry(const Line& line, std::uint32_t section) {
    const std::string_view text = Text(line.begin, line.end - line.begin);
    const std::size_t eq = text.find('=');
    // The key is trimmed but the value is not: "a = 1" has its '=' at 2, so the prefix is 3 long
    // and the value is " 1" with its blank.
    const std::string_view key = eq == text.npos ? std::string_view() : Trim(text.substr(0, eq));
    // Values before any section belong nowhere.
    if (section == kNone || !ValidKey(key)) return false;
    const auto itemId = static_cast<std::uint32_t>(m_items.size());
    const std::uint32_t len = line.end - line.begin;
    const std::uint32_t found = FindEntry(section, key);
    if (found != kNone) {
        // A shadow refers to the entry that wins. It is written back as it stands, is returned by
        // Values, and goes when that entry is removed.
        m_items.push_back(Item{line.begin, len, ItemKind::Shadow, line.eol, found});
        return true;
    }
    const auto id = static_cast<std::uint32_t>(m_entries.size());
    const auto prefix = static_cast<std::uint32_t>(eq + 1);
    m_entries.push_back(Entry{section, static_cast<std::uint32_t>(key.data() - m_buf.data()),
                              static_cast<std::uint32_t>(key.size()), line.begin + prefix, len - prefix,
                              prefix, itemId, kNone, false});
    IndexEntry(id);
    Section& s = m_sections[section];
    // Appends to the section's chain, so entries are listed in file order even when the section is
    // spread over several headers.
    if (s.last == kNone)
        s.first = id;
    else
        m_entries[s.last].next = id;
    s.last = id;
    // New keys are written after the last entry of the section, ahead of any comments that follow
    // it.
    s.anchor = itemId;
    m_items.push_back(Item{line.begin, len, ItemKind::Entry, line.eol, id});
    return true;
}

// Rebuilds the file from the items. Untouched lines are copied with their own ends, so a store
// without changes gives back its text, including a last line without an end.
std::string CProfileStore::Serialize() const {
    std::string out;
    out.reserve(m_buf.size() + 64);
    bool open = false;  // the last line written has no line end yet
    auto line = [&](std::string_view text, std::uint8_t eol) {
        // Only the last line of a file can lack an end; one is supplied as soon as something
        // follows it, or the two lines would run together.
        if (open) out += EolText(m_eol);
        out += text;
        out += EolText(eol);
        open = eol == kEolNone;
    };
    auto entryLine = [&](const Entry& e) {
        if (open) out += EolText(m_eol);
        out += Text(e.keyBegin, e.keyLen);
        out += '=';
        out += Text(e.valBegin, e.valLen);
        out += EolText(m_eol);
        open = false;
    };
    auto added = [&](const Section& s) {
        for (std::uint32_t e : s.added)
            if (!m_entries[e].removed) entryLine(m_entries[e]);
    };
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const Item& it = m_items[i];
        const std::string_view text = Text(it.begin, it.len);
        switch (it.kind) {
        case ItemKind::Verbatim:
            if (open) out += EolText(m_eol);
            out += text;
            open = !text.empty() && text.back() != '\n' && text.back() != '\r';
            break;
        case ItemKind::Header:
        case ItemKind::Entry:
        case ItemKind::Shadow: line(text, it.eol); break;
        // A removed line vanishes with its line end but is not skipped below: it may still be the
        // anchor after which new entries belong.
        case ItemKind::Removed: break;
        }
        if (it.kind == ItemKind::Verbatim) continue;
        // A header refers to a section, the other kinds to an entry, so the reference has to be
        // read by kind.
        const std::uint32_t sec = it.kind == ItemKind::Header ? it.ref : m_entries[it.ref].section;
        if (m_sections[sec].anchor == i) added(m_sections[sec]);
    }
    for (std::uint32_t sec = 0; sec < m_sections.size(); ++sec) {
        const Section& s = m_sections[sec];
        // Sections with an anchor were dealt with in the loop above; those left were made by Set,
        // and one without values is not written.
        if (s.anchor != kNone || !Live(sec)) continue;
        if (open) out += EolText(m_eol);
        open = false;
        // One blank line between sections.
        const std::string_view eol = EolText(m_eol);
        std::string_view before(out);
        // Takes off one line end. If what remains ends in another, a blank line is there already:
        // "a=1\n" gets one more, "a=1\n\n" does not.
        if (before.size() >= eol.size() && before.substr(before.size() - eol.size()) == eol)
            before.remove_suffix(eol.size());
        const bool blank = out.empty() || before.empty() || before.back() == '\n' || before.back() == '\r';
        if (!blank) out += eol;
        out += '[';
        out += Text(s.nameBegin, s.nameLen);
        out += ']';
        out += eol;
        added(s);
    }
    // The text goes out in the encoding it came in, with its byte-order mark, so other programs
    // that read the file still can.
    switch (m_encoding) {
    case Encoding::Utf8: return out;
    case Encoding::Utf8Bom: return "\xEF\xBB\xBF" + out;
    case Encoding::Utf16Le: return EncodeUtf16(out, false);
    case Encoding::Utf16Be: return EncodeUtf16(out, true);
    }
    return out;
}

bool CProfileStore::Load(const std::string& path) {
    *this = CProfileStore();
    // The store was emptied just above, so a false return always leaves an empty store and not the
    // previous values. An empty file counts as not loaded.
    if (path.empty()) return false;
    FileRead read = ReadSmallFile(path, kMaxFileBytes);
    if (read.status != FileReadStatus::Ok || read.bytes.empty()) return false;
    CProfileStore parsed = ParseOwned(std::move(read.bytes));
    if (!parsed.Readable()) return false;
    *this = std::move(parsed);
    return true;
}

namespace {
bool OwnSection(const ProfileSaveRules& rules, std::string_view name) {
    // Without a main section the rules set no limit, and every section counts as the program's
    // own.
    if (rules.mainSection.empty() || FoldEqual(name, rules.mainSection)) return true;
    for (const std::string& prefix : rules.ownPrefixes)
        if (name.size() >= prefix.size() && FoldEqual(name.substr(0, prefix.size()), prefix)) return true;
    return false;
}
}  // namespace

// Decides whether a file may be replaced. A blank file and one with the main section pass at once;
// any other must consist of the program's own sections throughout, with no line that was not
// understood.
bool CProfileStore::Owned(const SaveRules& rules) const {
    if (rules.mainSection.empty()) return true;
    if (m_buf.find_first_not_of("\r\n\t ") == std::string::npos) return true;  // blank
    if (FindSection(rules.mainSection) != kNone) return true;
    // Otherwise only the program's own sections, and nothing else.
    if (m_sections.empty() || m_nUnknownLines != 0) return false;
    for (const Section& s : m_sections)
        if (!OwnSection(rules, Text(s.nameBegin, s.nameLen))) return false;
    return true;
}

bool CProfileStore::Save(const std::string& path, const SaveRules& rules, std::string* failure) const {
    // Only under the lock: without it, a matching temporary file could be one that another process
    // is writing just now.
    if (rules.locked && !path.empty()) RemoveStaleTemps(path);
    const std::string text = Serialize();
    // What the reader refuses must not replace what it reads.
    const int err = path.empty()                  ? ENOENT
                    : text.size() > kMaxFileBytes ? kTooLarge
                                                  : WriteTo(path, rules, text);
    if (err != 0 && failure) *failure = FailureText(err);
    return err == 0;
}

// Only a store that reads as one is replaced; anything else is moved aside.
int CProfileStore::WriteTo(const std::string& path, const SaveRules& rules, const std::string& text) const {
    struct stat link {};
    // lstat looks at the entry itself, so a link that points nowhere still counts as something
    // standing at the path and is not written over as new.
    if (::lstat(path.c_str(), &link) != 0) return errno == ENOENT ? WriteNew(path, text) : Failed();
    FileRead read = ReadSmallFile(path, kMaxFileBytes);
    // Comes before the checks in Replace, so saving unchanged values to a write-protected file
    // succeeds.
    if (read.status == FileReadStatus::Ok && read.bytes == text) return 0;  // nothing changed: no write
    if (read.status != FileReadStatus::Ok) return StartBeside(path, rules);
    const bool isLink = S_ISLNK(link.st_mode);
    const CProfileStore there = ParseOwned(std::move(read.bytes));
    // Content behind a link has to pass ReadsAsStore in place of the plain readability test.
    if (!(isLink ? there.ReadsAsStore() : there.Readable()) || !there.Owned(rules))
        return StartBeside(path, rules);
    if (!isLink) return Replace(path, text);
    // Written through, so the link stays as its owner made it.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return Failed();
    // Copied so that the buffer from realpath can be freed before Replace, whichever way that
    // returns. Replacing the resolved path puts the new file where the link points.
    const std::string target = resolved;
    std::free(resolved);
    return Replace(target, text);
}

// Moves what stands at the path aside and starts a new store there that
// holds the program's values alone: no line of what was moved aside (a
// lesson a link pointed to, another program's settings) is copied into it.
int CProfileStore::StartBeside(const std::string& path, const SaveRules& rules) const {
    CProfileStore values;
    // Collected through the public calls, so the new store holds neither comments nor shadowed
    // lines, and sections that are not the program's own are left out.
    for (const std::string& section : Sections())
        if (OwnSection(rules, section))
            for (const auto& [key, value] : Entries(section)) values.Set(section, key, value);
    const int err = MoveAside(path);
    // Nothing is written unless the move succeeded, so what stood there is not lost.
    return err != 0 ? err : WriteNew(path, values.Serialize());
}

namespace {
// The locks this thread holds, by store path, with how often each is
// taken. Another thread opens the lock file anew and waits as another
// process does.
std::map<std::string, std::pair<int, int>>& HeldLocks() {
    // A thread needs this count because flock belongs to an open file: opening the lock file again
    // in the same thread would wait for a lock that the thread itself holds. The pair is the
    // descriptor and the number of holders.
    thread_local std::map<std::string, std::pair<int, int>> held;
    return held;
}

int OpenLockFile(const std::string& name) {
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | flags, 0600);
    // flock also works on a descriptor opened for reading, so a lock file that another user owns
    // can still serve.
    if (fd < 0 && errno == EACCES) fd = ::open(name.c_str(), O_RDONLY | flags);
    struct stat st {};
    // The lock file is only ever locked, but a pipe or device under its name is refused.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}
}  // namespace

// Takes the lock or gives up; it does not throw for a lock it cannot get but leaves m_bHeld unset,
// so the caller has to look. Paths are matched as text, and nested locks must therefore spell the
// path alike.
CProfileLock::CProfileLock(const std::string& storePath) : m_strPath(storePath) {
    if (storePath.empty()) return;
    auto& held = HeldLocks();
    if (const auto it = held.find(storePath); it != held.end()) {
        ++it->second.second;
        m_bHeld = true;
        return;
    }
    if (!MakeDirs(DirName(storePath))) return;
    const int fd = OpenLockFile(LockName(storePath));
    if (fd < 0) return;
    // Another copy holds it for one read and one write; one that holds it
    // far longer hangs, and the store is not worth hanging with it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls instead of blocking, since a blocking flock has no time limit. Errors other than a
    // busy lock or an interruption end the wait at once.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    held.emplace(storePath, std::make_pair(fd, 1));
    m_bHeld = true;
}

// Must run on the thread that took the lock, since the table of held locks is kept per thread.
// Only the last of several nested holders closes the file.
CProfileLock::~CProfileLock() {
    if (!m_bHeld) return;
    auto& held = HeldLocks();
    const auto it = held.find(m_strPath);
    if (it == held.end() || --it->second.second > 0) return;
    ::close(it->second.first);  // and with it the lock
    held.erase(it);
}

// A missing key gives nullopt, while a key with nothing after its '=' gives an empty string.
std::optional<std::string> CProfileStore::Get(const std::string& section, const std::string& key) const {
    const std::uint32_t sec = FindSection(section);
    if (sec == kNone) return std::nullopt;
    const std::uint32_t e = FindEntry(sec, key);
    if (e == kNone || m_entries[e].removed) return std::nullopt;
    return UnescapeValue(Text(m_entries[e].valBegin, m_entries[e].valLen));
}

bool CProfileStore::Set(const std::string& section, const std::string& key, const std::string& value) {
    // Refuses what would not read back: a bad name would change the meaning of the line, and one
    // NUL would make the whole file unreadable.
    if (!ValidSection(section) || !ValidKey(key) || value.find('\0') != value.npos) return false;
    // Only these stores are converted when written, and EncodeUtf16 counts on valid input.
    if ((m_encoding == Encoding::Utf16Le || m_encoding == Encoding::Utf16Be) &&
        !(ValidUtf8(section) && ValidUtf8(key) && ValidUtf8(value)))
        return false;
    const std::string escaped = EscapeValue(value);
    // Keeps offsets below kNone, the value that stands for no offset; two more bytes are allowed
    // beyond the texts themselves.
    if (m_buf.size() + section.size() + key.size() + escaped.size() + 2 >= kNone) return false;
    std::uint32_t sec = FindSection(section);
    if (sec == kNone) sec = AddSection(section, kNone);
    std::uint32_t e = FindEntry(sec, key);
    if (e == kNone) {
        // The id is the position the entry is about to take. A new entry has no item and no
        // prefix, as there is no line in the file for it yet.
        e = static_cast<std::uint32_t>(m_entries.size());
        const std::uint32_t keyBegin = Append(key);
        m_entries.push_back(Entry{sec, keyBegin, static_cast<std::uint32_t>(key.size()), Append(escaped),
                                  static_cast<std::uint32_t>(escaped.size()), 0, kNone, kNone, false});
        IndexEntry(e);
        m_sections[sec].added.push_back(e);
        return true;
    }
    Entry& en = m_entries[e];
    // Compared after unescaping, so a hand-written C:\dir stays as it is when the same value is
    // set, where a rewrite would give C:\\dir.
    if (!en.removed && UnescapeValue(Text(en.valBegin, en.valLen)) == value)
        return true;  // the line stays as written
    // Its lines in the file are already marked as removed, so the entry returns as an added one,
    // written at the section's anchor.
    if (en.removed) {
        en.removed = false;
        en.item = kNone;
        m_sections[sec].added.push_back(e);
    }
    // No line to preserve: the entry just points to the new text, and the old bytes stay unused in
    // the buffer.
    if (en.item == kNone) {
        en.valBegin = Append(escaped);
        en.valLen = static_cast<std::uint32_t>(escaped.size());
        return true;
    }
    // A line of the file keeps its spelling of the key and its blanks.
    Item& it = m_items[en.item];
    // A copy, because Append may move the buffer that the view points into.
    std::string rewritten(Text(it.begin, en.prefixLen));
    rewritten += escaped;
    const std::uint32_t at = Append(rewritten);
    // Uses it.begin from before the change below. For "  k =old" the key is 2 in and the prefix is
    // 5 long; with the new line at 200, the key is at 202 and the value at 205.
    en.keyBegin = at + (en.keyBegin - it.begin);
    en.valBegin = at + en.prefixLen;
    en.valLen = static_cast<std::uint32_t>(escaped.size());
    it.begin = at;
    it.len = static_cast<std::uint32_t>(rewritten.size());
    return true;
}

// Marks the entry but leaves it in the index, where taking it out would break the probing. Returns
// false when there was no live value to remove.
bool CProfileStore::Remove(const std::string& section, const std::string& key) {
    const std::uint32_t sec = FindSection(section);
    if (sec == kNone) return false;
    const std::uint32_t e = FindEntry(sec, key);
    if (e == kNone || m_entries[e].removed) return false;
    Entry& en = m_entries[e];
    en.removed = true;
    if (en.item == kNone) {
        auto& added = m_sections[sec].added;
        for (std::size_t i = 0; i < added.size(); ++i)
            if (added[i] == e) {
                // Taken off the list, so that a later Set can add the entry again without listing
                // it twice.
                added.erase(added.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        return true;
    }
    // Later lines of the same key would take its place at the next read.
    for (Item& it : m_items)
        if ((it.kind == ItemKind::Entry || it.kind == ItemKind::Shadow) && it.ref == e)
            it.kind = ItemKind::Removed;
    return true;
}

// Removes the values only: a header and comments read from the file stay in it. The result tells
// whether the section is known, not whether it held anything.
bool CProfileStore::RemoveSection(const std::string& section) {
    const std::uint32_t sec = FindSection(section);
    if (sec == kNone) return false;
    // Entries returns copies, so removing while looping does not disturb the loop.
    for (const auto& [key, value] : Entries(section)) Remove(section, key);
    return true;
}

std::vector<std::string> CProfileStore::Sections() const {
    std::vector<std::string> r;
    // In order of first appearance, and without sections whose values are all gone.
    for (std::uint32_t s = 0; s < m_sections.size(); ++s)
        if (Live(s)) r.emplace_back(Text(m_sections[s].nameBegin, m_sections[s].nameLen));
    return r;
}

std::vector<std::pair<std::string, std::string>> CProfileStore::Entries(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> r;
    const std::uint32_t sec = FindSection(section);
    if (sec == kNone) return r;
    auto put = [&](const Entry& e) {
        if (!e.removed) r.emplace_back(Text(e.keyBegin, e.keyLen), UnescapeValue(Text(e.valBegin, e.valLen)));
    };
    // Values from the file come first, then added ones. The test on item skips an entry that was
    // removed and set again, which the second loop lists.
    for (std::uint32_t e = m_sections[sec].first; e != kNone; e = m_entries[e].next)
        if (m_entries[e].item != kNone) put(m_entries[e]);
    for (std::uint32_t e : m_sections[sec].added) put(m_entries[e]);
    return r;
}

// Returns the value in force and also those of shadowed lines, in file order, for callers that
// allow a key to be repeated.
std::vector<std::string> CProfileStore::Values(const std::string& section, const std::string& key) const {
    std::vector<std::string> r;
    const std::uint32_t sec = FindSection(section);
    const std::uint32_t e = sec == kNone ? kNone : FindEntry(sec, key);
    if (e == kNone || m_entries[e].removed) return r;
    const Entry& en = m_entries[e];
    // An entry without a line in the file has no item for the loop below to find.
    if (en.item == kNone) r.push_back(UnescapeValue(Text(en.valBegin, en.valLen)));
    for (const Item& it : m_items) {
        // A header's reference is a section id that may happen to equal e, so the kinds are tested
        // as well.
        if (it.ref != e) continue;
        if (it.kind == ItemKind::Entry) {
            r.push_back(UnescapeValue(Text(en.valBegin, en.valLen)));
        } else if (it.kind == ItemKind::Shadow) {
            const std::string_view line = Text(it.begin, it.len);
            // A shadow has no entry of its own, so its value is cut from the line; the '=' is
            // there because ParseEntry demanded one.
            r.push_back(UnescapeValue(line.substr(line.find('=') + 1)));
        }
    }
    return r;
}

// Gives the text as the parser would see it, without byte-order mark and in UTF-8 if it was
// UTF-16, and nullopt for the same input the parser refuses.
std::optional<std::string> CProfileStore::DecodedText(const std::string& bytes) {
    CProfileStore store;
    if (!store.TakeText(bytes)) return std::nullopt;
    return std::move(store.m_buf);
}

bool IsValidUtf8(std::string_view text) { return ValidUtf8(text); }
