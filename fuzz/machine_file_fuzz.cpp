// SPDX-License-Identifier: GPL-3.0-or-later
// Machine files on arbitrary bytes: a refusal leaves the machine exactly as
// it was and says why; a file taken gives a set whose own file is taken
// again to the same set.
#include "settings/MachineFile.h"
#include "settings/SettingsStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const CNuvraMachine& m) {
    std::vector<std::string> texts;
    for (const SettingKey& key : SettingsTable()) texts.push_back(key.stored(m));
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CNuvraMachine m;
    m.m_strA = "avant";
    const std::vector<std::string> before = Texts(m);
    const MachineFileResult r = ApplyMachineText(m, bytes, "f.nuvra");
    if (!r.ok) {
        if (r.message.empty() || Texts(m) != before) std::abort();
        return 0;
    }
    if (!r.message.empty()) std::abort();
    CNuvraMachine again;
    if (!ApplyMachineText(again, MachineFileText(m), "f.nuvra").ok) std::abort();
    const std::vector<std::string> first = Texts(m);
    const std::vector<std::string> second = Texts(again);
    const std::vector<SettingKey>& table = SettingsTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].inMachineSet && first[i] != second[i]) std::abort();
    return 0;
}
