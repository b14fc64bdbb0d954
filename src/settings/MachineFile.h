// SPDX-License-Identifier: GPL-3.0-or-later
// A machine as a file: the teacher's set (function, sequence, texts of a
// and b, the ten memories; not the speed) in a section of its own, with the
// store's key names and C-locale number texts, so that it reads the same
// in every locale.
#pragma once

#include "machine/NuvraMachine.h"

#include <cstddef>
#include <string>

inline constexpr const char* kMachineSection = "NuvraMachine";
inline constexpr const char* kMachineFileSuffix = "nuvra";
// A machine file is about two kilobytes; anything far larger is refused
// from its size alone.
inline constexpr std::size_t kMaxMachineFileBytes = 64 * 1024;

struct MachineFileResult {
    bool ok = false;
    std::string message;  // in French, naming the file and the fault; empty on success
};

// The file's text: "[NuvraMachine]" then one key per line in store order.
std::string MachineFileText(const CNuvraMachine& machine);

// Writes the set to path by atomic replacement. A set that its own import
// would refuse (a kind outside 0 to 6) is not written.
MachineFileResult ExportMachineFile(const CNuvraMachine& machine, const std::string& path);

// Reads a machine file and, only when every value is present and reads,
// puts the set into the machine. A refused file changes nothing. Does not
// restart the machine.
MachineFileResult ImportMachineFile(CNuvraMachine& machine, const std::string& path);
// The same checks on a file's bytes; path names the file in messages.
MachineFileResult ApplyMachineText(CNuvraMachine& machine, const std::string& bytes, const std::string& path);

// The message of a refused import: the file's name, the fault, and that
// the machine was left as it was.
std::string ImportRefusal(const std::string& path, const std::string& fault);

// Whether a text of a or b, as typed (decimal comma), reads as the number:
// at the store's six decimals, or as a card shows it.
bool TextShowsNumber(const std::string& text, double value);
// A challenge file: a machine file with a section [NuvraDefi] whose
// "Machines" (1 to 10) says how many of its memories, from A, make the
// series.
inline constexpr const char* kChallengeSection = "NuvraDefi";
inline constexpr const char* kChallengeCountKey = "Machines";
inline constexpr int kMaxChallengeMachines = 10;

// Reads path as a challenge. A file that reads as a challenge gives its
// set in machine (nothing else changes) and the count in *machines. A file
// without the section, or that cannot be read, is no challenge: ok,
// *machines 0 and machine as it was (an import then tells what is wrong).
// A file with the section is refused as a machine file is, and for a
// count that does not read or lies outside 1 to 10.
MachineFileResult ReadChallengeFile(const std::string& path, CNuvraMachine& machine, int* machines);
// The machine file of the set with the section for machines of its
// memories; a count outside 1 to 10 writes nothing.
std::string ChallengeFileText(const CNuvraMachine& machine, int machines);
MachineFileResult ExportChallengeFile(const CNuvraMachine& machine, const std::string& path, int machines);

// Whether a path names a machine file, by its suffix (any case).
bool IsMachineFileName(const std::string& path);
