// SPDX-License-Identifier: GPL-3.0-or-later
// Where system-wide configuration lives, by the XDG base directory rules.
#pragma once

#include <string>
#include <vector>

// $XDG_CONFIG_DIRS, most important first, relative entries left out;
// /etc/xdg when the variable is unset or names no absolute directory.
std::vector<std::string> SystemConfigDirs();
