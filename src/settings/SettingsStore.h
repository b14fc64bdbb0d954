// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's set-up in the profile store, section "NuvraFonction".
#pragma once

#include "machine/NuvraMachine.h"
#include "platform/app.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kSettingsSection = "NuvraFonction";

// The store's C-locale number texts, whatever the process locale:
// "%d", "%f" (fixed, six decimals, decimal point) and atoi (optional white
// space and sign, then digits up to the first other character; no digits
// gives 0; values beyond int saturate).
std::string FormatInteger(int value);
std::string FormatReal(double value);
int ReadInteger(const std::string& text);

enum class SettingFormat { Integer, Real, Text };

// One key of the section. The table holds the 60 keys in the order they
// are written; the store and the machine files both go through it.
struct SettingKey {
    std::string name;
    SettingFormat format;
    // Part of the teacher's set as a machine file carries it: all but the
    // first-use marker and the animation speed.
    bool inMachineSet;
    bool isFunctionKind;  // a kind, 0 to 6 in a machine file
    std::function<std::string(const CNuvraMachine&)> stored;  // the stored text
    // Sets the member from a stored text, converted as the store reads it.
    std::function<void(CNuvraMachine&, const std::string&)> take;
    // The member's value exactly (a real to its last bit), to tell whether
    // it changed.
    std::function<std::string(const CNuvraMachine&)> exact;
};
const std::vector<SettingKey>& SettingsTable();

// What a load found, in the table's order: the texts the file held (none
// where a key was missing) and the exact values the machine then held.
struct MachineSettingsAtLoad {
    std::vector<std::optional<std::string>> inFile;
    std::vector<std::string> loaded;
    bool fromFile = false;  // the set came from the file: no first run
};

// Reads the stored set into the machine. A first run (no set stored yet)
// takes the lab's defaults when the system configuration holds any, else
// keeps the machine's own values; either way m_nFirstUse becomes 1. Does
// not restart the machine.
MachineSettingsAtLoad LoadMachineSettings(CNuvraMachine& machine, CWinApp& app);
// Writes all 60 values, replacing the store's file once, under the store's
// lock from the read that decides to the write. Given what the load found:
// a machine that still holds the set it read from the file writes nothing
// (the file holds that set, or a newer one another copy or a hand stored);
// on a first run, the set is written only while the file still holds what
// the load found. A value whose number did not change since the load keeps
// the text it had in the file; only changed values take the store's form.
void SaveMachineSettings(const CNuvraMachine& machine, CWinApp& app,
                         const MachineSettingsAtLoad* atLoad = nullptr);
