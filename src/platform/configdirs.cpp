// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/configdirs.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Builds the ordered list of system configuration directories from the environment, with one
// replaceable fixed directory as the fallback. The setter writes through the reference returned
// here, so later calls see the new value.
std::string& FixedDir() {
    static std::string dir = "/etc/xdg";
    return dir;
}

}  // namespace

std::vector<std::string> SystemConfigDirs() {
    std::vector<std::string> dirs;
    const char* env = std::getenv("XDG_CONFIG_DIRS");
    const std::string list = env ? env : "";
    std::size_t begin = 0;
    // "/a/::rel:/b" yields "/a" and "/b". The test is <= so that an empty list still makes one
    // pass; its empty piece is dropped and the fallback applies.
    while (begin <= list.size()) {
        std::size_t end = list.find(':', begin);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(begin, end - begin);
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (!dir.empty() && dir.front() == '/') dirs.push_back(dir);
        begin = end + 1;
    }
    if (dirs.empty()) dirs.push_back(FixedDir());
    return dirs;
}

std::string FixedSystemConfigDir() { return FixedDir(); }

void SetFixedSystemConfigDir(const std::string& dir) { FixedDir() = dir; }

std::vector<std::string> LabConfigDirs() {
    std::vector<std::string> dirs = SystemConfigDirs();
    const std::string& fixed = FixedDir();
    // Appended last, so it has the lowest precedence unless the environment already placed it
    // earlier.
    if (std::find(dirs.begin(), dirs.end(), fixed) == dirs.end()) dirs.push_back(fixed);
    return dirs;
}
