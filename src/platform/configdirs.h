// SPDX-License-Identifier: GPL-3.0-or-later
// Where system-wide configuration lives, by the XDG base directory rules.
#pragma once

#include <string>
#include <vector>

// $XDG_CONFIG_DIRS, most important first, relative entries left out;
// the administrator's directory (below) when the variable is unset or
// names no absolute directory.
std::vector<std::string> SystemConfigDirs();

// The administrator's own directory, /etc/xdg: what is set there counts
// whatever the environment says.
std::string FixedSystemConfigDir();
// Puts the administrator's directory elsewhere, for tests, which must not
// read or write the machine's own; only code can call it.
void SetFixedSystemConfigDir(const std::string& dir);

// SystemConfigDirs, then the administrator's directory when it is not
// among them: the environment can add places, never take that one away.
std::vector<std::string> LabConfigDirs();
