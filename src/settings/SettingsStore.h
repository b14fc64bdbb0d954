// The teacher's set-up in the profile store, section "NuvraFonction".
#pragma once

#include "machine/NuvraMachine.h"
#include "platform/app.h"

inline constexpr const char* kSettingsSection = "NuvraFonction";

// Reads the stored set into the machine (a first run keeps the machine's
// own values and sets m_nFirstUse to 1). Does not restart the machine.
void LoadMachineSettings(CNuvraMachine& machine, CWinApp& app);
// Writes all 60 values, replacing the store's file once.
void SaveMachineSettings(const CNuvraMachine& machine, CWinApp& app);
