// SPDX-License-Identifier: GPL-3.0-or-later
// Reads and writes the profile store file the way the program does.
#pragma once

#include "platform/app.h"
#include "support/StoreKeys.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <string>
#include <vector>

// The program's store below a configuration directory (XDG_CONFIG_HOME).
inline QString StoreIn(const QString& configHome) { return configHome + "/nuvra/nuvra.ini"; }

// Every key of the section that holds a value. No other application object
// may be alive meanwhile.
inline std::map<std::string, std::string> ReadSettings(const std::string& iniPath) {
    CWinApp store("Nuvra");
    store.SetProfilePath(iniPath);
    std::map<std::string, std::string> values;
    for (const std::string& key : StoreKeys()) {
        const CString v = store.GetProfileString("NuvraFonction", key.c_str(), "\x01missing");
        if (v != "\x01missing") values[key] = v;
    }
    return values;
}

// A whole stored set, every value in the form the program writes it, so a
// run that loads it writes it back unchanged: f(x) = 3.5x^3 - 1 from 2 by
// steps of 0.5.
inline std::map<std::string, std::string> TeacherSet(int firstUse = 7) {
    std::map<std::string, std::string> set;
    for (const std::string& key : StoreKeys()) set[key] = "1.000000";
    set["m_nFirstUse"] = std::to_string(firstUse);
    set["valeur a"] = "3.500000";
    set["valeur b"] = "-1.000000";
    set["start"] = "2.000000";
    set["Increase"] = "0.500000";
    set["TypeFonction"] = "4";
    set["m_nTimerParameter"] = "25";
    set["m_nImagesPerSecond"] = "40";
    for (int i = 1; i <= 10; ++i) {
        set["m_dMemoA_" + std::to_string(i)] = std::to_string(i) + ".250000";
        set["m_nMemoFunctionType_" + std::to_string(i)] = std::to_string(i % 7);
    }
    set["strA"] = "3,5";
    set["strB"] = "-1";
    return set;
}

inline void WriteSettings(const std::string& iniPath, const std::map<std::string, std::string>& values) {
    CWinApp store("Nuvra");
    store.SetProfilePath(iniPath);
    for (const auto& [key, value] : values)
        store.WriteProfileString("NuvraFonction", key.c_str(), value.c_str());
}

// The text of a store that holds these values, for a test to write itself.
inline QByteArray StoreText(const std::map<std::string, std::string>& set) {
    QByteArray text = "[NuvraFonction]\n";
    for (const auto& [key, value] : set) text += QByteArray::fromStdString(key + "=" + value + "\n");
    return text;
}
