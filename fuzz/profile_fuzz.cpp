// The profile reader on arbitrary bytes: it must never crash, and what it
// reads must survive being written and read again unchanged.
#include "platform/profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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
    return 0;
}
