// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/configdirs.h"

#include <cstdlib>

std::vector<std::string> SystemConfigDirs() {
    std::vector<std::string> dirs;
    const char* env = std::getenv("XDG_CONFIG_DIRS");
    const std::string list = env ? env : "";
    std::size_t begin = 0;
    while (begin <= list.size()) {
        std::size_t end = list.find(':', begin);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(begin, end - begin);
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (!dir.empty() && dir.front() == '/') dirs.push_back(dir);
        begin = end + 1;
    }
    if (dirs.empty()) dirs.push_back("/etc/xdg");
    return dirs;
}
