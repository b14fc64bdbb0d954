// The teacher's set-up in the profile store, section "NuvraFonction".
#pragma once

#include "machine/NuvraMachine.h"
#include "platform/app.h"

#include <string>

inline constexpr const char* kSettingsSection = "NuvraFonction";

// The store's C-locale number texts, whatever the process locale:
// "%d", "%f" (fixed, six decimals, decimal point) and atoi (optional white
// space and sign, then digits up to the first other character; no digits
// gives 0; values beyond int saturate).
std::string FormatInteger(int value);
std::string FormatReal(double value);
int ReadInteger(const std::string& text);

// Reads the stored set into the machine (a first run keeps the machine's
// own values and sets m_nFirstUse to 1). Does not restart the machine.
void LoadMachineSettings(CNuvraMachine& machine, CWinApp& app);
// Writes all 60 values, replacing the store's file once.
void SaveMachineSettings(const CNuvraMachine& machine, CWinApp& app);
