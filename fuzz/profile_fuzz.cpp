// SPDX-License-Identifier: GPL-3.0-or-later
// The profile reader on arbitrary bytes: it must never crash, a file it can
// read comes back byte for byte when nothing is changed, and what it reads
// survives being written and read again unchanged. An input that starts
// with a NUL then gives three lengths and a section, a key and a value that
// are written before the file's bytes are parsed: a value accepted by Set
// comes back exactly, and nothing it holds (a line break, "[Section]",
// "key=value") can add or change another entry.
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
    for (const std::string& section : store.Sections()) n += store.Entries(section).size();
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string section, key, value;
    bool write = false;
    if (input.size() >= 4 && input[0] == '\0') {
        std::size_t at = 4;
        auto take = [&](std::size_t n) {
            n = std::min(n, input.size() - at);
            std::string s = input.substr(at, n);
            at += n;
            return s;
        };
        const auto len = [&](int i) { return static_cast<unsigned char>(input[i]); };
        section = take(len(1));
        key = take(len(2));
        value = take(len(3));
        input.erase(0, at);
        write = true;
    }

    const CProfileStore store = CProfileStore::Parse(input);
    const std::string text = store.Serialize();
    if (store.Readable() && text != input) std::abort();
    const CProfileStore again = CProfileStore::Parse(text);
    if (again.Serialize() != text) std::abort();
    for (const std::string& s : store.Sections())
        for (const auto& [k, v] : store.Entries(s))
            if (again.Get(s, k) != v) std::abort();
    if (!write) return 0;

    CProfileStore written = store;
    const bool existed = written.Get(section, key).has_value();
    if (!written.Set(section, key, value)) return 0;
    if (written.Get(section, key) != value) std::abort();
    const CProfileStore back = CProfileStore::Parse(written.Serialize());
    if (!back.Readable() || back.Get(section, key) != value) std::abort();
    if (EntryCount(back) != EntryCount(store) + (existed ? 0 : 1)) std::abort();
    for (const std::string& s : store.Sections())
        for (const auto& [k, v] : store.Entries(s))
            if (!(Fold(s) == Fold(section) && Fold(k) == Fold(key)) && back.Get(s, k) != v) std::abort();
    return 0;
}
