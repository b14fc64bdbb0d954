// The 60 keys of the stored set, in the order the program writes them.
#pragma once

#include <string>
#include <vector>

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
