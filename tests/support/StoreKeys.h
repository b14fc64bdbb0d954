// SPDX-License-Identifier: GPL-3.0-or-later
// The 60 keys of the stored set, in the order the program writes them.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Gives the stored set as data to compare with: the keys alone, and the same keys paired with a
// new machine's values. The order is eight single keys, then five for each of ten slots, then the
// two texts, 8 + 50 + 2 = 60. DefaultStoredSet takes its order from StoreKeys, so a key added or
// moved there changes both.
inline std::vector<std::string> StoreKeys() {
    std::vector<std::string> keys = {
        "m_nFirstUse", "valeur a",     "valeur b",          "start",
        "Increase",    "TypeFonction", "m_nTimerParameter", "m_nImagesPerSecond"};
    for (int i = 1; i <= 10; ++i)
        for (const char* prefix :
             {"m_dMemoA_", "m_dMemoB_", "m_dMemoStartValue_", "m_dMemoIncrease_", "m_nMemoFunctionType_"})
            keys.push_back(prefix + std::to_string(i));
    keys.push_back("strA");
    keys.push_back("strB");
    return keys;
}

// What a first run writes: a new machine's set, key by key in that order.
inline std::vector<std::pair<std::string, std::string>> DefaultStoredSet() {
    // Looked up by key, so the order of these rows does not matter.
    const std::vector<std::pair<std::string, std::string>> head = {{"m_nFirstUse", "1"},
                                                                   {"valeur a", "2.000000"},
                                                                   {"valeur b", "0.000000"},
                                                                   {"start", "1.000000"},
                                                                   {"Increase", "1.000000"},
                                                                   {"TypeFonction", "1"},
                                                                   {"m_nTimerParameter", "20"},
                                                                   {"m_nImagesPerSecond", "50"},
                                                                   {"strA", "2"},
                                                                   {"strB", "0"}};
    std::vector<std::pair<std::string, std::string>> set;
    for (const std::string& key : StoreKeys()) {
        // Searching at position 0 only makes this a test for the prefix. Slot types get "2" and
        // everything else "1.000000", until a row of head replaces it; a new key with another
        // value needs its own row there.
        std::string value = key.rfind("m_nMemoFunctionType_", 0) == 0 ? "2" : "1.000000";
        for (const auto& [k, v] : head)
            if (k == key) value = v;
        set.emplace_back(key, value);
    }
    return set;
}
