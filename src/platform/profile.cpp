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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint8_t kEolNone = 0, kEolLf = 1, kEolCrLf = 2, kEolCr = 3;

std::string_view EolText(std::uint8_t eol) {
    switch (eol) {
    case kEolLf: return "\n";
    case kEolCrLf: return "\r\n";
    case kEolCr: return "\r";
    default: return {};
    }
}

char FoldChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool FoldEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldChar(a[i]) != FoldChar(b[i])) return false;
    return true;
}

std::uint32_t FoldHash(std::string_view s, std::uint32_t seed) {
    std::uint32_t h = 2166136261u ^ (seed * 0x9E3779B9u);
    for (char c : s) h = (h ^ static_cast<unsigned char>(FoldChar(c))) * 16777619u;
    return h;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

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
        const char n = i + 1 < v.size() ? v[i + 1] : '\0';
        if (n == '\\' || n == 'n' || n == 'r') {
            r += n == '\\' ? '\\' : n == 'n' ? '\n' : '\r';
            from = i + 2;
        } else {
            r += '\\';
            from = i + 1;
        }
    }
    r.append(v, from);
    return r;
}

bool ValidKey(std::string_view k) {
    return !k.empty() && !HasBreakOrNul(k) && k.find('=') == k.npos && Trim(k) == k && k[0] != '[' &&
           k[0] != ';' && k[0] != '#';
}

// The reader trims a section name, so one with blanks at its ends would be
// written under one name and read back under another.
bool ValidSection(std::string_view s) {
    return !s.empty() && !HasBreakOrNul(s) && s.find(']') == s.npos && Trim(s) == s;
}

bool ValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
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
        if (i + static_cast<std::size_t>(n) >= s.size()) return false;
        for (int k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(n) + 1;
    }
    return true;
}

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
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 2 >= bytes.size()) return false;
            const std::uint32_t lo = unit(i + 2);
            if (lo < 0xDC00 || lo > 0xDFFF) return false;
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
    out.reserve(2 * s.size() + 2);
    auto put = [&](std::uint32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    put(0xFEFF);
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
        std::uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += static_cast<std::size_t>(n) + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

bool WriteAll(int fd, std::string_view text, off_t at) {
    while (!text.empty()) {
        const ssize_t n = ::pwrite(fd, text.data(), text.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    return true;
}

std::string DirName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool MakeDirs(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (dir != DirName(dir) && !MakeDirs(DirName(dir))) return false;
    return ::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST;
}

void SyncDir(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A new hidden file beside the target; its name is returned in tmp.
int CreateTemp(const std::string& target, mode_t mode, std::string& tmp) {
    static std::atomic<unsigned> counter{0};
    const auto now =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned long long n =
            now ^ (static_cast<unsigned long long>(::getpid()) << 32) ^ (++counter * 2654435761u);
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".tmp-%08llx", n & 0xFFFFFFFFull);
        tmp = DirName(target) + "/." + BaseName(target) + suffix;
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAndSync(int fd, std::string_view text) { return WriteAll(fd, text, 0) && ::fdatasync(fd) == 0; }

// A new file at a path where nothing stands, written whole before it
// appears under its name.
bool WriteNew(const std::string& path, std::string_view text) {
    if (!MakeDirs(DirName(path))) return false;
    std::string tmp;
    const int fd = CreateTemp(path, 0666, tmp);
    if (fd < 0) return false;
    const bool ok = WriteAndSync(fd, text);
    if (::close(fd) != 0 || !ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncDir(DirName(path));
    return true;
}

// Rewrites the file itself, for when a replacement could not keep its
// owner or would break a hard link. The part beyond the old end is written
// first, so that a full disk leaves the old text whole.
bool WriteInPlace(const std::string& path, const struct stat& was, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    bool ok =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == was.st_dev && st.st_ino == was.st_ino;
    const auto old = static_cast<std::size_t>(st.st_size);
    if (ok && text.size() > old && !WriteAll(fd, text.substr(old), static_cast<off_t>(old))) {
        if (::ftruncate(fd, static_cast<off_t>(old)) != 0) {}
        ok = false;
    }
    ok = ok && WriteAll(fd, text.substr(0, std::min(old, text.size())), 0) &&
         (text.size() >= old || ::ftruncate(fd, static_cast<off_t>(text.size())) == 0) &&
         ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// Replaces a store by atomic renaming, with the owner, group and mode it
// had; in place when those cannot be given to a new file.
bool Replace(const std::string& path, std::string_view text) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // A store nobody may write is kept as it is: someone froze this set.
    if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    if (st.st_nlink > 1) return WriteInPlace(path, st, text);
    std::string tmp;
    const int fd = CreateTemp(path, 0600, tmp);
    if (fd < 0) return WriteInPlace(path, st, text);
    if (!WriteAndSync(fd, text)) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    struct stat made {};
    const bool kept =
        ::fstat(fd, &made) == 0 &&
        ((made.st_uid == st.st_uid && made.st_gid == st.st_gid) || ::fchown(fd, st.st_uid, st.st_gid) == 0) &&
        ::fchmod(fd, st.st_mode & 07777) == 0;
    const bool closed = ::close(fd) == 0;
    if (!kept || !closed) {
        ::unlink(tmp.c_str());
        return closed && WriteInPlace(path, st, text);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncDir(DirName(path));
    return true;
}

// Renames whatever stands at the path (the entry itself, never what a link
// points to) to a name that says it was moved aside, never over another.
bool MoveAside(const std::string& path) {
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string aside = CProfileStore::AsideName(path, attempt);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return false;
        // File systems without the flag: look first.
        struct stat st {};
        if (::lstat(aside.c_str(), &st) == 0) continue;
        return ::rename(path.c_str(), aside.c_str()) == 0;
    }
    return false;
}

}  // namespace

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

std::string_view CProfileStore::Text(std::uint32_t begin, std::uint32_t len) const {
    return std::string_view(m_buf).substr(begin, len);
}

std::uint32_t CProfileStore::Append(std::string_view s) {
    const auto at = static_cast<std::uint32_t>(m_buf.size());
    m_buf.append(s);
    return at;
}

std::uint32_t CProfileStore::FindSection(std::string_view name) const {
    if (m_sectionIndex.empty()) return kNone;
    const std::size_t mask = m_sectionIndex.size() - 1;
    for (std::size_t i = FoldHash(name, 0) & mask;; i = (i + 1) & mask) {
        const std::uint32_t id = m_sectionIndex[i];
        if (id == kNone) return kNone;
        if (FoldEqual(Text(m_sections[id].nameBegin, m_sections[id].nameLen), name)) return id;
    }
}

std::uint32_t CProfileStore::FindEntry(std::uint32_t section, std::string_view key) const {
    if (m_entryIndex.empty()) return kNone;
    const std::size_t mask = m_entryIndex.size() - 1;
    for (std::size_t i = FoldHash(key, section + 1) & mask;; i = (i + 1) & mask) {
        const std::uint32_t id = m_entryIndex[i];
        if (id == kNone) return kNone;
        const Entry& e = m_entries[id];
        if (e.section == section && FoldEqual(Text(e.keyBegin, e.keyLen), key)) return id;
    }
}

namespace {
// Open addressing at most half full; grows by rebuilding from all ids.
template <class HashOf>
void Insert(std::vector<std::uint32_t>& table, std::uint32_t id, std::size_t count, HashOf hashOf) {
    if (2 * count > table.size()) {
        std::vector<std::uint32_t> bigger(std::max<std::size_t>(16, 2 * table.size()), 0xFFFFFFFFu);
        table.swap(bigger);
        for (std::uint32_t old = 0; old < id; ++old) Insert(table, old, 0, hashOf);
    }
    const std::size_t mask = table.size() - 1;
    std::size_t i = hashOf(id) & mask;
    while (table[i] != 0xFFFFFFFFu) i = (i + 1) & mask;
    table[i] = id;
}
}  // namespace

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
    const std::uint32_t begin = name.data() >= m_buf.data() && name.data() < m_buf.data() + m_buf.size()
                                    ? static_cast<std::uint32_t>(name.data() - m_buf.data())
                                    : Append(name);
    m_sections.push_back(Section{begin, static_cast<std::uint32_t>(name.size()), kNone, kNone, anchor, {}});
    IndexSection(id);
    return id;
}

bool CProfileStore::Live(std::uint32_t section) const {
    const Section& s = m_sections[section];
    for (std::uint32_t e = s.first; e != kNone; e = m_entries[e].next)
        if (!m_entries[e].removed && m_entries[e].item != kNone) return true;
    for (std::uint32_t e : s.added)
        if (!m_entries[e].removed) return true;
    return false;
}

CProfileStore CProfileStore::Parse(const std::string& bytes) { return ParseOwned(bytes); }

CProfileStore CProfileStore::ParseOwned(std::string bytes) {
    CProfileStore store;
    auto unreadable = [] {
        CProfileStore s;
        s.m_bReadable = false;
        return s;
    };
    if (bytes.size() > kMaxFileBytes) return unreadable();
    const auto startsWith = [&](std::string_view bom) {
        return std::string_view(bytes).substr(0, bom.size()) == bom;
    };
    if (startsWith("\xEF\xBB\xBF")) {
        store.m_encoding = Encoding::Utf8Bom;
        bytes.erase(0, 3);
        store.m_buf = std::move(bytes);
    } else if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        const bool big = bytes[0] == '\xFE';
        store.m_encoding = big ? Encoding::Utf16Be : Encoding::Utf16Le;
        if (!DecodeUtf16(std::string_view(bytes).substr(2), big, store.m_buf)) return unreadable();
    } else {
        store.m_buf = std::move(bytes);
    }
    const std::string& buf = store.m_buf;
    if (std::memchr(buf.data(), '\0', buf.size())) return unreadable();

    std::uint32_t current = kNone;
    bool eolSeen = false;
    std::size_t nextLf = buf.find('\n'), nextCr = buf.find('\r');
    for (std::size_t pos = 0; pos < buf.size();) {
        // The next line end, LF, CRLF or CR, each position searched once.
        if (nextLf != buf.npos && nextLf < pos) nextLf = buf.find('\n', pos);
        if (nextCr != buf.npos && nextCr < pos) nextCr = buf.find('\r', pos);
        std::size_t end = std::min(std::min(nextLf, nextCr), buf.size());
        std::uint8_t eol = kEolNone;
        std::size_t after = end;
        if (end < buf.size()) {
            if (buf[end] == '\n') {
                eol = kEolLf;
                after = end + 1;
            } else if (end + 1 < buf.size() && buf[end + 1] == '\n') {
                eol = kEolCrLf;
                after = end + 2;
            } else {
                eol = kEolCr;
                after = end + 1;
            }
        }
        if (!eolSeen && eol != kEolNone) {
            store.m_eol = eol;
            eolSeen = true;
        }
        const std::string_view line(buf.data() + pos, end - pos);
        const auto begin = static_cast<std::uint32_t>(pos);
        const auto len = static_cast<std::uint32_t>(end - pos);
        auto keep = [&](bool understood) {
            if (!understood) ++store.m_nUnknownLines;
            if (!store.m_items.empty()) {
                Item& last = store.m_items.back();
                if (last.kind == ItemKind::Verbatim && last.begin + last.len == begin) {
                    last.len += static_cast<std::uint32_t>(after - begin);
                    return;
                }
            }
            store.m_items.push_back(
                Item{begin, static_cast<std::uint32_t>(after - begin), ItemKind::Verbatim, kEolNone, kNone});
        };
        pos = after;

        const std::string_view trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') {
            keep(true);
            continue;
        }
        const auto itemId = static_cast<std::uint32_t>(store.m_items.size());
        if (trimmed[0] == '[') {
            const std::size_t close = trimmed.find(']');
            const std::string_view name =
                close == trimmed.npos ? std::string_view() : Trim(trimmed.substr(1, close - 1));
            if (!ValidSection(name)) {
                current = kNone;
                keep(false);
                continue;
            }
            current = store.FindSection(name);
            if (current == kNone) current = store.AddSection(name, itemId);
            store.m_items.push_back(Item{begin, len, ItemKind::Header, eol, current});
            continue;
        }
        const std::size_t eq = line.find('=');
        const std::string_view key = eq == line.npos ? std::string_view() : Trim(line.substr(0, eq));
        // Values before any section belong nowhere.
        if (current == kNone || !ValidKey(key)) {
            keep(false);
            continue;
        }
        const std::uint32_t found = store.FindEntry(current, key);
        if (found != kNone) {  // the first one wins
            store.m_items.push_back(Item{begin, len, ItemKind::Shadow, eol, found});
            continue;
        }
        const auto id = static_cast<std::uint32_t>(store.m_entries.size());
        store.m_entries.push_back(Entry{current, static_cast<std::uint32_t>(key.data() - buf.data()),
                                        static_cast<std::uint32_t>(key.size()),
                                        begin + static_cast<std::uint32_t>(eq + 1),
                                        len - static_cast<std::uint32_t>(eq + 1),
                                        static_cast<std::uint32_t>(eq + 1), itemId, kNone, false});
        store.IndexEntry(id);
        Section& s = store.m_sections[current];
        if (s.last == kNone)
            s.first = id;
        else
            store.m_entries[s.last].next = id;
        s.last = id;
        s.anchor = itemId;
        store.m_items.push_back(Item{begin, len, ItemKind::Entry, eol, id});
    }
    return store;
}

std::string CProfileStore::Serialize() const {
    std::string out;
    out.reserve(m_buf.size() + 64);
    bool open = false;  // the last line written has no line end yet
    auto line = [&](std::string_view text, std::uint8_t eol) {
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
        case ItemKind::Removed: break;
        }
        if (it.kind == ItemKind::Verbatim) continue;
        const std::uint32_t sec = it.kind == ItemKind::Header ? it.ref : m_entries[it.ref].section;
        if (m_sections[sec].anchor == i) added(m_sections[sec]);
    }
    for (std::uint32_t sec = 0; sec < m_sections.size(); ++sec) {
        const Section& s = m_sections[sec];
        if (s.anchor != kNone || !Live(sec)) continue;
        if (open) out += EolText(m_eol);
        open = false;
        // One blank line between sections.
        const std::string_view eol = EolText(m_eol);
        std::string_view before(out);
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
    if (path.empty()) return false;
    FileRead read = ReadSmallFile(path, kMaxFileBytes);
    if (read.status != FileReadStatus::Ok || read.bytes.empty()) return false;
    CProfileStore parsed = ParseOwned(std::move(read.bytes));
    if (!parsed.Readable()) return false;
    *this = std::move(parsed);
    return true;
}

bool CProfileStore::Save(const std::string& path) const {
    if (path.empty()) return false;
    const std::string text = Serialize();
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) return errno == ENOENT && WriteNew(path, text);
    // Only a store that reads as one is replaced; anything else is moved aside.
    FileRead read = ReadSmallFile(path, kMaxFileBytes);
    bool store = read.status == FileReadStatus::Ok;
    if (store && read.bytes == text) return true;  // nothing changed: no write
    if (store) {
        const CProfileStore there = ParseOwned(std::move(read.bytes));
        store = S_ISLNK(link.st_mode) ? there.ReadsAsStore() : there.Readable();
    }
    if (store && S_ISREG(link.st_mode)) return Replace(path, text);
    if (store) {
        // Written through, so the link stays as its owner made it.
        char* target = ::realpath(path.c_str(), nullptr);
        if (!target) return false;
        const std::string resolved = target;
        std::free(target);
        return Replace(resolved, text);
    }
    // The new store holds the values alone: no line of what was moved
    // aside (a lesson a link pointed to) is copied into it.
    CProfileStore values;
    for (const std::string& section : Sections())
        for (const auto& [key, value] : Entries(section)) values.Set(section, key, value);
    return MoveAside(path) && WriteNew(path, values.Serialize());
}

std::optional<std::string> CProfileStore::Get(const std::string& section, const std::string& key) const {
    const std::uint32_t sec = FindSection(section);
    if (sec == kNone) return std::nullopt;
    const std::uint32_t e = FindEntry(sec, key);
    if (e == kNone || m_entries[e].removed) return std::nullopt;
    return UnescapeValue(Text(m_entries[e].valBegin, m_entries[e].valLen));
}

bool CProfileStore::Set(const std::string& section, const std::string& key, const std::string& value) {
    if (!ValidSection(section) || !ValidKey(key) || value.find('\0') != value.npos) return false;
    if ((m_encoding == Encoding::Utf16Le || m_encoding == Encoding::Utf16Be) &&
        !(ValidUtf8(section) && ValidUtf8(key) && ValidUtf8(value)))
        return false;
    const std::string escaped = EscapeValue(value);
    if (m_buf.size() + section.size() + key.size() + escaped.size() + 2 >= kNone) return false;
    std::uint32_t sec = FindSection(section);
    if (sec == kNone) sec = AddSection(section, kNone);
    std::uint32_t e = FindEntry(sec, key);
    if (e == kNone) {
        e = static_cast<std::uint32_t>(m_entries.size());
        const std::uint32_t keyBegin = Append(key);
        m_entries.push_back(Entry{sec, keyBegin, static_cast<std::uint32_t>(key.size()), Append(escaped),
                                  static_cast<std::uint32_t>(escaped.size()), 0, kNone, kNone, false});
        IndexEntry(e);
        m_sections[sec].added.push_back(e);
        return true;
    }
    Entry& en = m_entries[e];
    if (!en.removed && UnescapeValue(Text(en.valBegin, en.valLen)) == value)
        return true;  // the line stays as written
    if (en.removed) {
        en.removed = false;
        en.item = kNone;
        m_sections[sec].added.push_back(e);
    }
    if (en.item == kNone) {
        en.valBegin = Append(escaped);
        en.valLen = static_cast<std::uint32_t>(escaped.size());
        return true;
    }
    // A line of the file keeps its spelling of the key and its blanks.
    Item& it = m_items[en.item];
    std::string rewritten(Text(it.begin, en.prefixLen));
    rewritten += escaped;
    const std::uint32_t at = Append(rewritten);
    en.keyBegin = at + (en.keyBegin - it.begin);
    en.valBegin = at + en.prefixLen;
    en.valLen = static_cast<std::uint32_t>(escaped.size());
    it.begin = at;
    it.len = static_cast<std::uint32_t>(rewritten.size());
    return true;
}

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

bool CProfileStore::RemoveSection(const std::string& section) {
    const std::uint32_t sec = FindSection(section);
    if (sec == kNone) return false;
    for (const auto& [key, value] : Entries(section)) Remove(section, key);
    return true;
}

std::vector<std::string> CProfileStore::Sections() const {
    std::vector<std::string> r;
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
    for (std::uint32_t e = m_sections[sec].first; e != kNone; e = m_entries[e].next)
        if (m_entries[e].item != kNone) put(m_entries[e]);
    for (std::uint32_t e : m_sections[sec].added) put(m_entries[e]);
    return r;
}

std::vector<std::string> CProfileStore::Values(const std::string& section, const std::string& key) const {
    std::vector<std::string> r;
    const std::uint32_t sec = FindSection(section);
    const std::uint32_t e = sec == kNone ? kNone : FindEntry(sec, key);
    if (e == kNone || m_entries[e].removed) return r;
    const Entry& en = m_entries[e];
    if (en.item == kNone) r.push_back(UnescapeValue(Text(en.valBegin, en.valLen)));
    for (const Item& it : m_items) {
        if (it.ref != e) continue;
        if (it.kind == ItemKind::Entry) {
            r.push_back(UnescapeValue(Text(en.valBegin, en.valLen)));
        } else if (it.kind == ItemKind::Shadow) {
            const std::string_view line = Text(it.begin, it.len);
            r.push_back(UnescapeValue(line.substr(line.find('=') + 1)));
        }
    }
    return r;
}

std::optional<std::string> CProfileStore::DecodedText(const std::string& bytes) {
    if (bytes.size() > kMaxFileBytes) return std::nullopt;
    const std::string_view view(bytes);
    std::string text;
    if (view.starts_with("\xEF\xBB\xBF")) {
        text = bytes.substr(3);
    } else if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
        if (!DecodeUtf16(view.substr(2), bytes[0] == '\xFE', text)) return std::nullopt;
    } else {
        text = bytes;
    }
    if (text.find('\0') != std::string::npos) return std::nullopt;
    return text;
}

bool IsValidUtf8(std::string_view text) { return ValidUtf8(text); }
