// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace {

// Qt's options that take a value (QGuiApplication's and QApplication's);
// both one and two leading dashes are Qt's.
const char* const kQtOptionsWithValue[] = {
    "platform",     "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowtitle", "qwindowicon",        "session",       "style",  "stylesheet",
    "display",      "geometry",           "title",         "name",   "visual",
    "qmljsdebugger"};
// These are matched only without a value: -sync is left for Qt, while -sync=1 matches neither list
// and is refused as unknown.
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Whether the argument is one of Qt's options, by its name without the
// dashes; *withValue then says whether the next argument is its value.
bool IsQtOption(const std::string& arg, bool* withValue) {
    // Skips two dashes if the argument starts with them, else one, so --style and -style both give
    // style. The caller passes only arguments of two characters or more that start with a dash.
    std::string name = arg.substr(arg.rfind("--", 0) == 0 ? 2 : 1);
    const auto eq = name.find('=');
    const bool inline_value = eq != std::string::npos;
    if (inline_value) name.resize(eq);
    // With -style=fusion the value is already inside the argument; with -style fusion the caller
    // must skip the next one.
    for (const char* o : kQtOptionsWithValue)
        if (name == o) {
            *withValue = !inline_value;
            return true;
        }
    for (const char* o : kQtFlags)
        if (!inline_value && name == o) {
            *withValue = false;
            return true;
        }
    return false;
}

std::string Quoted(const std::string& text) { return "«\u00a0" + text + "\u00a0»"; }

// Why the file cannot be imported before anything is read, or empty.
std::string FileFault(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR means that a part of the path before its last name is not a folder, so nothing
        // can exist there.
        if (errno == ENOENT || errno == ENOTDIR) return Quoted(path) + " n'existe pas";
        return Quoted(path) + " ne peut pas être lu (" + std::strerror(errno) + ")";
    }
    // Tested before the open below, which would succeed on a folder opened for reading.
    if (S_ISDIR(st.st_mode)) return Quoted(path) + " est un dossier, pas un fichier de machine";
    // Opened only to learn whether reading is allowed. O_NONBLOCK keeps the open of a named pipe
    // from waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) return Quoted(path) + " ne peut pas être lu (accès refusé)";
        return Quoted(path) + " ne peut pas être lu (" + std::strerror(errno) + ")";
    }
    ::close(fd);
    return {};
}

CommandLine Refused(std::string fault) {
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    line.fault = std::move(fault);
    return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    std::vector<std::string> files;
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // A lone dash and an empty argument count as files, as does everything after "--", even if
        // it starts with a dash.
        if (!options || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options = false;
        } else if (arg == "--help" || arg == "-h") {
            // Answered at once: files already collected are not counted or looked at, but an
            // unknown option standing earlier has been refused first.
            CommandLine line;
            line.action = CommandLine::Action::Help;
            return line;
        } else if (arg == "--version") {
            CommandLine line;
            line.action = CommandLine::Action::Version;
            return line;
        } else if (bool withValue = false; IsQtOption(arg, &withValue)) {
            // The value is skipped unread, so in -title --help the second word asks for nothing.
            // If the value is missing, i passes the end and the loop stops.
            if (withValue) ++i;
        } else {
            return Refused("option inconnue " + Quoted(arg));
        }
    }
    // Counted after the loop, so that the message can give the full number of files.
    if (files.size() > 1)
        return Refused("un seul fichier à la fois (" + std::to_string(files.size()) + " donnés)");
    CommandLine line;
    // No file is no fault: the line keeps the action Run and an empty file name.
    if (files.empty()) return line;
    if (std::string fault = FileFault(files.front()); !fault.empty()) return Refused(std::move(fault));
    line.file = files.front();
    return line;
}

std::string UsageText() {
    return "Utilisation : nuvra [FICHIER]\n"
           "Machine à fonctions pour la classe. Un fichier .nuvra donné met dans la\n"
           "machine l'ensemble qu'il contient, comme Fichier > Importer une machine.\n"
           "Voir aussi : man nuvra\n";
}

std::string RefusalText(const CommandLine& line) {
    return "nuvra : " + line.fault + "\n" + "Utilisation : nuvra [FICHIER]\n" +
           "« nuvra --help » en dit plus.\n";
}
