// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/LabConfig.h"

#include "platform/configdirs.h"
#include "platform/profile.h"
#include "platform/readfile.h"
#include "settings/MachineFile.h"
#include "settings/SettingsStore.h"

#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace {

// Blanks as an editor may type them: ASCII, and the no-break, narrow
// no-break and figure spaces and the zero-width no-break space of UTF-8.
constexpr std::string_view kWideBlanks[] = {"\u00a0", "\u202f", "\u2007", "\ufeff"};

// Gives the length in bytes of the blank that starts at i, or 0 when none does. The length matters
// because the wide blanks take two or three bytes in UTF-8, so callers step by the result and
// never by one. With i equal to the size, the rest is empty and the answer is 0; a larger i would
// make substr throw.
std::size_t BlankAt(std::string_view s, std::size_t i) {
    if (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) return 1;
    for (std::string_view b : kWideBlanks)
        if (s.substr(i).starts_with(b)) return b.size();
    return 0;
}

// Looks backwards by trying starts one to three bytes before end, three being the longest blank in
// the table. A start counts only if its blank finishes exactly at end: after "1" and a no-break
// space (three bytes in all), n = 1 lands inside the character and fails, while n = 2 matches.
std::size_t BlankBefore(std::string_view s, std::size_t end) {
    for (std::size_t n = 1; n <= 3 && n <= end; ++n)
        if (BlankAt(s, end - n) == n) return n;
    return 0;
}

// Lowers ASCII letters alone, whatever the locale; the bytes of accented letters pass through
// unchanged, which OnlyTeacherMemories has to allow for.
std::string Folded(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

enum class Switch { Off, On, Unknown };

// Cleans the value with LabValue first, so "0 ; note" reads as "0". An empty value is Unknown, not
// Off, and the callers treat the two differently.
Switch ReadSwitch(const std::string& raw) {
    const std::string v = Folded(LabValue(raw));
    if (v.empty()) return Switch::Unknown;
    // A whole number, of any length: nonzero locks.
    const std::size_t first = v[0] == '+' || v[0] == '-' ? 1 : 0;
    // Works on the digits as text, so no length can overflow: "-00" is Off, "010" is On. A sign
    // alone has no digit after it and falls through to Unknown.
    if (first < v.size() && v.find_first_not_of("0123456789", first) == std::string::npos)
        return v.find_first_not_of("0+-") == std::string::npos ? Switch::Off : Switch::On;
    for (const char* w : {"oui", "vrai", "true", "yes", "on"})
        if (v == w) return Switch::On;
    for (const char* w : {"non", "faux", "false", "no", "off"})
        if (v == w) return Switch::Off;
    return Switch::Unknown;
}

std::string Warning(const std::string& path, const std::string& what) {
    return "nuvra: " + path + " : " + what;
}

// Why a lab file that is there cannot be taken, or nothing when it reads.
std::optional<std::string> UnreadableFault(const std::string& path, const FileRead& read) {
    switch (read.status) {
    case FileReadStatus::Ok: break;
    case FileReadStatus::Missing: {
        // A link to nothing stands there all the same.
        struct stat st {};
        // lstat looks at the link itself, where stat would follow it and report a dangling link as
        // absent. If nothing stands at the path, there is no fault.
        if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
        return std::string("ce lien ne mène à aucun fichier");
    }
    case FileReadStatus::Denied: return std::string("sa lecture n'est pas permise");
    case FileReadStatus::NotRegular: return std::string("ce n'est pas un fichier ordinaire");
    case FileReadStatus::TooLarge: return std::string("il est trop grand");
    case FileReadStatus::Unreadable: return std::string("il n'a pas pu être lu");
    }
    const std::optional<std::string> text = CProfileStore::DecodedText(read.bytes);
    if (!text || HasControlBytes(*text)) return std::string("il ne contient pas du texte");
    return std::nullopt;
}

std::string LabFile(const std::string& dir) { return dir + "/" + kSystemConfigFile; }

}  // namespace

// Cuts the comment first, then trims both ends, so the blank before the mark goes too: "oui #
// salle" gives "oui", while "a#b" stays whole because no blank precedes the mark. A value that is
// only a comment gives an empty string.
std::string LabValue(const std::string& raw) {
    const std::string_view s(raw);
    std::size_t end = s.size();
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((s[i] == ';' || s[i] == '#') && (i == 0 || BlankBefore(s, i) > 0)) {
            end = i;
            break;
        }
    std::size_t begin = 0;
    while (begin < end) {
        const std::size_t n = BlankAt(s.substr(0, end), begin);
        if (n == 0) break;
        begin += n;
    }
    while (end > begin) {
        const std::size_t n = BlankBefore(s.substr(0, end), end);
        if (n == 0) break;
        end -= n;
    }
    return std::string(s.substr(begin, end - begin));
}

bool LoadSystemDefaults(CNuvraMachine& m) {
    const std::vector<SettingKey>& table = SettingsTable();
    for (const std::string& dir : LabConfigDirs()) {
        CProfileStore store;
        if (!store.Load(LabFile(dir)) || store.Entries(kSettingsSection).empty()) continue;
        // The first-use marker, first in the table, is the user's.
        for (std::size_t i = 1; i < table.size(); ++i)
            if (const std::optional<std::string> v = store.Get(kSettingsSection, table[i].name))
                table[i].take(m, LabValue(*v));
        // The formula shows the function the machine computes.
        if (!TextShowsNumber(m.m_strA, m.m_dA)) m.m_strA = CNuvraMachine::FormatValue(m.m_dA);
        if (!TextShowsNumber(m.m_strB, m.m_dB)) m.m_strB = CNuvraMachine::FormatValue(m.m_dB);
        // The first file with entries settles the matter: keys it lacks are not looked up in later
        // directories.
        return true;
    }
    return false;
}

// Visits every directory without stopping early. A file can add a lock but not lift one set by
// another, and the memories survive only if each locking file grants them.
TeacherLock ReadTeacherLock() {
    TeacherLock lock;
    bool memories = true;  // so far, every file that locks keeps them
    for (const std::string& dir : LabConfigDirs()) {
        const std::string path = LabFile(dir);
        const FileRead read = ReadSmallFile(path, CProfileStore::kMaxFileBytes);
        if (const std::optional<std::string> fault = UnreadableFault(path, read)) {
            lock.locked = true;
            memories = false;
            lock.warnings.push_back(Warning(path, *fault + " ; Nuvra est verrouillé."));
            continue;
        }
        // An absent file reports no fault above, so it still has to be skipped here.
        if (read.status != FileReadStatus::Ok) continue;
        const CProfileStore store = CProfileStore::Parse(read.bytes);
        for (const auto& [key, value] : store.Entries(kLabSection))
            if (Folded(key) != Folded(kLockKey) && Folded(key) != Folded(kMemoriesKey) &&
                Folded(key) != Folded(kChallengeKey))
                lock.warnings.push_back(Warning(path, "la clé « " + key + " » de [" + kLabSection +
                                                          "] n'est pas connue ; elle ne compte pas."));
        bool locks = false;
        for (const std::string& value : store.Values(kLabSection, kLockKey)) {
            const Switch s = ReadSwitch(value);
            if (s == Switch::Unknown)
                lock.warnings.push_back(
                    Warning(path, std::string(kLockKey) + "=« " + value +
                                      " » n'est pas une valeur connue (1, oui, vrai, true, yes, on ; 0, non, "
                                      "faux, false, no, off) ; Nuvra est verrouillé."));
            // Repeated keys add up: "0" followed by "1" locks, and so does an Unknown value.
            locks = locks || s != Switch::Off;
        }
        // A file that does not lock has no say over the memories, so its kMemoriesKey is not read.
        if (!locks) continue;
        lock.locked = true;
        const std::vector<std::string> kept = store.Values(kLabSection, kMemoriesKey);
        // Starts false when the key is absent; otherwise the loop, having nothing to test, would
        // leave the memories granted.
        bool keeps = !kept.empty();
        for (const std::string& value : kept) {
            const Switch s = ReadSwitch(value);
            if (s == Switch::Unknown)
                lock.warnings.push_back(Warning(path, std::string(kMemoriesKey) + "=« " + value +
                                                          " » n'est pas une valeur connue ; les mémoires "
                                                          "restent verrouillées."));
            keeps = keeps && s == Switch::On;
        }
        memories = memories && keeps;
    }
    // The running value starts true, so without a lock it must be masked to false.
    lock.memories = lock.locked && memories;
    return lock;
}

bool OnlyTeacherMemories(const std::string& setting) {
    std::string word = Folded(setting);
    std::erase_if(word, [](char c) { return c == ' ' || c == '\t'; });
    // The third spelling is what Folded makes of "MÉMOIRES", whose É it leaves as a capital.
    return word == "memoires" || word == "mémoires" || word == "mÉmoires";
}

bool LabAllowsOnlyMemories() {
    for (const std::string& dir : LabConfigDirs()) {
        CProfileStore store;
        // A file that does not load is passed over and narrows nothing here, whereas
        // ReadTeacherLock locks on one it cannot read.
        if (!store.Load(LabFile(dir))) continue;
        for (const std::string& value : store.Values(kLabSection, kChallengeKey))
            if (OnlyTeacherMemories(LabValue(value))) return true;
    }
    return false;
}
