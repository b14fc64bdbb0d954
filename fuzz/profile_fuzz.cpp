// The profile reader on arbitrary bytes: it must never crash, and what it
// reads must survive being written and read again unchanged. The same bytes,
// cut at their first two NULs into a section, a key and a value, are then
// written: a value accepted by Set comes back exactly, and nothing it holds
// (a line break, "[Section]", "key=value") can add or change another entry.
#include "platform/profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Names are matched without regard to ASCII case.
std::string Fold(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::size_t EntryCount(const CProfileStore& store) {
    std::size_t n = 0;
    for (const std::string& section : store.Sections())
        n += store.Entries(section).size();
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const CProfileStore store = CProfileStore::Parse(bytes);
    const std::string text = store.Serialize();
    const CProfileStore again = CProfileStore::Parse(text);
    if (again.Serialize() != text) std::abort();
    for (const std::string& section : store.Sections())
        for (const auto& [key, value] : store.Entries(section))
            if (again.Get(section, key) != value) std::abort();
    (void)store.Get("NuvraFonction", "valeur a");

    const std::size_t cut1 = bytes.find('\0');
    const std::size_t cut2 = cut1 == std::string::npos ? cut1 : bytes.find('\0', cut1 + 1);
    if (cut2 == std::string::npos) return 0;
    const std::string section = bytes.substr(0, cut1);
    const std::string key = bytes.substr(cut1 + 1, cut2 - cut1 - 1);
    const std::string value = bytes.substr(cut2 + 1);

    CProfileStore written = store;
    const bool existed = written.Get(section, key).has_value();
    if (!written.Set(section, key, value)) return 0;
    if (written.Get(section, key) != value) std::abort();
    const CProfileStore back = CProfileStore::Parse(written.Serialize());
    if (back.Get(section, key) != value) std::abort();
    if (EntryCount(back) != EntryCount(store) + (existed ? 0 : 1)) std::abort();
    for (const std::string& s : store.Sections())
        for (const auto& [k, v] : store.Entries(s))
            if (!(Fold(s) == Fold(section) && Fold(k) == Fold(key)) && back.Get(s, k) != v)
                std::abort();
    return 0;
}
