#include "platform/profile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Fold(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool HasLineBreak(const std::string& s) {
    return s.find('\n') != std::string::npos || s.find('\r') != std::string::npos;
}

// A value must stay on its line: backslash, LF and CR are written as
// escapes. Any other backslash sequence reads back as it stands, so a
// hand-edited value keeps its text.
std::string EscapeValue(const std::string& v) {
    std::string r;
    r.reserve(v.size());
    for (char c : v) {
        switch (c) {
        case '\\': r += "\\\\"; break;
        case '\n': r += "\\n"; break;
        case '\r': r += "\\r"; break;
        default: r += c;
        }
    }
    return r;
}

std::string UnescapeValue(const std::string& v) {
    if (v.find('\\') == std::string::npos) return v;
    std::string r;
    r.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            const char n = v[i + 1];
            if (n == '\\') { r += '\\'; ++i; continue; }
            if (n == 'n') { r += '\n'; ++i; continue; }
            if (n == 'r') { r += '\r'; ++i; continue; }
        }
        r += v[i];
    }
    return r;
}

bool ValidKey(const std::string& k) {
    return !k.empty() && !HasLineBreak(k) && k.find('=') == std::string::npos &&
           Trim(k) == k && k[0] != '[' && k[0] != ';' && k[0] != '#';
}

// The reader trims a section name, so one with blanks at its ends would be
// written under one name and read back under another.
bool ValidSection(const std::string& s) {
    return !s.empty() && !HasLineBreak(s) && s.find(']') == std::string::npos && Trim(s) == s;
}

}  // namespace

CProfileStore::Section* CProfileStore::FindSection(const std::string& name) {
    auto it = m_index.find(Fold(name));
    return it == m_index.end() ? nullptr : &m_sections[it->second];
}

const CProfileStore::Section* CProfileStore::FindSection(const std::string& name) const {
    auto it = m_index.find(Fold(name));
    return it == m_index.end() ? nullptr : &m_sections[it->second];
}

CProfileStore::Section& CProfileStore::AddSection(const std::string& name) {
    if (Section* s = FindSection(name)) return *s;
    m_index.emplace(Fold(name), m_sections.size());
    m_sections.push_back(Section{name, {}, {}});
    return m_sections.back();
}

CProfileStore CProfileStore::Parse(const std::string& bytes) {
    CProfileStore store;
    std::size_t pos = 0;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    Section* current = nullptr;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();

        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
        if (trimmed[0] == '[') {
            const std::size_t close = trimmed.find(']');
            if (close == std::string::npos) { current = nullptr; continue; }
            const std::string name = Trim(trimmed.substr(1, close - 1));
            current = ValidSection(name) ? &store.AddSection(name) : nullptr;
            continue;
        }
        if (!current) continue;  // values before any section belong nowhere
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, eq));
        if (!ValidKey(key)) continue;
        const std::string folded = Fold(key);
        if (current->index.count(folded)) continue;  // the first one wins
        current->index.emplace(folded, current->entries.size());
        current->entries.emplace_back(key, UnescapeValue(line.substr(eq + 1)));
    }
    return store;
}

std::string CProfileStore::Serialize() const {
    std::string out;
    for (const Section& s : m_sections) {
        if (s.entries.empty()) continue;
        if (!out.empty()) out += '\n';
        out += '[';
        out += s.name;
        out += "]\n";
        for (const auto& [k, v] : s.entries) {
            out += k;
            out += '=';
            out += EscapeValue(v);
            out += '\n';
        }
    }
    return out;
}

bool CProfileStore::Load(const std::string& path) {
    *this = CProfileStore();
    if (path.empty()) return false;
    // Non-blocking open and a check of the file type: a FIFO or a device at
    // this path must not hang or flood the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::string bytes;
    bytes.resize(kMaxFileBytes);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    bool truncated = false;
    if (got == kMaxFileBytes) {
        char extra;
        truncated = ::read(fd, &extra, 1) == 1;
    }
    ::close(fd);
    bytes.resize(got);
    if (truncated) {
        const std::size_t lastBreak = bytes.rfind('\n');
        bytes.resize(lastBreak == std::string::npos ? 0 : lastBreak + 1);
    }
    *this = Parse(bytes);
    return got > 0;
}

bool CProfileStore::Save(const std::string& path) const {
    if (path.empty()) return false;
    const QString qpath = QString::fromStdString(path);
    const QFileInfo info(qpath);
    QDir().mkpath(info.absolutePath());
    QSaveFile file(qpath);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const std::string text = Serialize();
    // A short write (disk full, file size limit) must not be committed: the
    // checks come before the rename, as commit alone lets some slip through.
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<std::string> CProfileStore::Get(const std::string& section, const std::string& key) const {
    const Section* s = FindSection(section);
    if (!s) return std::nullopt;
    auto it = s->index.find(Fold(key));
    if (it == s->index.end()) return std::nullopt;
    return s->entries[it->second].second;
}

bool CProfileStore::Set(const std::string& section, const std::string& key, const std::string& value) {
    if (!ValidSection(section) || !ValidKey(key)) return false;
    Section& s = AddSection(section);
    const std::string folded = Fold(key);
    auto it = s.index.find(folded);
    if (it != s.index.end()) {
        s.entries[it->second].second = value;
    } else {
        s.index.emplace(folded, s.entries.size());
        s.entries.emplace_back(key, value);
    }
    return true;
}

bool CProfileStore::Remove(const std::string& section, const std::string& key) {
    Section* s = FindSection(section);
    if (!s) return false;
    auto it = s->index.find(Fold(key));
    if (it == s->index.end()) return false;
    s->entries.erase(s->entries.begin() + static_cast<std::ptrdiff_t>(it->second));
    s->index.clear();
    for (std::size_t i = 0; i < s->entries.size(); ++i) s->index.emplace(Fold(s->entries[i].first), i);
    return true;
}

bool CProfileStore::RemoveSection(const std::string& section) {
    Section* s = FindSection(section);
    if (!s) return false;
    s->entries.clear();
    s->index.clear();
    return true;
}

std::vector<std::string> CProfileStore::Sections() const {
    std::vector<std::string> r;
    for (const Section& s : m_sections)
        if (!s.entries.empty()) r.push_back(s.name);
    return r;
}

std::vector<std::pair<std::string, std::string>> CProfileStore::Entries(const std::string& section) const {
    const Section* s = FindSection(section);
    return s ? s->entries : std::vector<std::pair<std::string, std::string>>{};
}
