// SPDX-License-Identifier: GPL-3.0-or-later
// The lab's configuration, nuvra/nuvra.ini below each system configuration
// directory: a set for users who have none yet, and the teacher lock.
#pragma once

#include "machine/NuvraMachine.h"

#include <string>
#include <vector>

inline constexpr const char* kSystemConfigFile = "nuvra/nuvra.ini";
inline constexpr const char* kLabSection = "Classe";
inline constexpr const char* kLockKey = "Verrouillage";
inline constexpr const char* kMemoriesKey = "Memoires";
inline constexpr const char* kChallengeKey = "Defi";

// A value of a lab file as meant: up to an inline comment (";" or "#" at
// its start or after a blank), without the blanks around it, no-break
// spaces included.
std::string LabValue(const std::string& raw);

// The lab's defaults: the first system configuration file, most important
// directory first, whose section "NuvraFonction" holds a value. Each key it
// holds replaces the machine's value; the others and m_nFirstUse stay. The
// texts of a and b then show the numbers the machine computes with. False
// when no such file exists.
bool LoadSystemDefaults(CNuvraMachine& machine);

struct TeacherLock {
    bool locked = false;
    // Under the lock, the keys A to J still recall the memories.
    bool memories = false;
    // Why the lock holds where no file plainly asked for it, and what was
    // not understood: one line each, for standard error.
    std::vector<std::string> warnings;
};
// "Verrouillage" in the section "Classe" of the system files: locked when
// any of them locks (a nonzero number, oui, vrai, true, yes, on), gives
// any other value than 0, non, faux, false, no or off, or exists and
// cannot be read. "Memoires" with a yes keeps the memories of a lock from
// its own file only: every file that locks must say it. The user's own
// store is never asked.
TeacherLock ReadTeacherLock();

// Which sources of hidden functions a value of "Defi" allows:
// "memoires" (any case, with or without its accent, blanks ignored)
// allows the teacher's memories alone, so no draw and no challenge file;
// anything else, all of them.
bool OnlyTeacherMemories(const std::string& challengeSetting);
// Whether any value of "Defi" in the section "Classe" of the system files
// that read, as meant, allows the memories alone: a file of a directory
// added in front cannot widen what another file narrows.
bool LabAllowsOnlyMemories();
