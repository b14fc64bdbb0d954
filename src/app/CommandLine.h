// SPDX-License-Identifier: GPL-3.0-or-later
// The program's arguments, read before any display is opened: a terminal's
// questions and mistakes are answered there, without a window.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    // The machine file to import, empty for none.
    std::string file;
    // What was wrong, for Refuse: one line without the program's name.
    std::string fault;
};

// Reads the arguments after the program's name. Qt's own options (-platform,
// -style, -session...) are left for Qt; "--" ends the options.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The texts written on the terminal.
std::string UsageText();  // --help, on standard output
std::string RefusalText(const CommandLine& line);  // standard error: the fault and the usage

// The exit status of a refused command line, as for any command's misuse.
inline constexpr int kUsageExitStatus = 2;
