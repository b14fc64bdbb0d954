// SPDX-License-Identifier: GPL-3.0-or-later
// Nuvra: a function machine for the classroom.
#include "app/CommandLine.h"
#include "app/MainFrame.h"
#include "app/NuvraApp.h"
#include "app/OneWindow.h"
#include "app/QuitSignals.h"
#include "platform/app.h"
#include "platform/sound.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    // The arguments are read before a display is opened: a terminal's
    // questions and mistakes are answered there, without a window.
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
    case CommandLine::Action::Help: std::fputs(UsageText().c_str(), stdout); return 0;
    case CommandLine::Action::Version: std::printf("nuvra %s\n", NUVRA_VERSION); return 0;
    case CommandLine::Action::Refuse: std::fputs(RefusalText(line).c_str(), stderr); return kUsageExitStatus;
    case CommandLine::Action::Run: break;
    }
    // One window per user: a window that runs already takes the file.
    if (HandOffToRunningWindow(line.file)) return 0;
    // The window's app id (Wayland) names the desktop entry, its icon and
    // its MIME associations.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.nuvra.Nuvra"));
    QApplication qapp(argc, argv);
    int result = 0;
    {
        CNuvraApp theApp;
        CQuitSignals quit([&theApp] { theApp.CloseMainWindow(); });
        theApp.ParseCommandLine(line.file.empty() ? QStringList()
                                                  : QStringList{QString::fromLocal8Bit(line.file)});
        if (!theApp.InitInstance()) return 1;
        if (qEnvironmentVariableIsSet("NUVRA_DEBUG_SOUND")) {
            // Diagnostic for checking an installation: where the sound comes from.
            const std::string sound = ResolveSoundFile("machine.wav");
            std::fprintf(stderr, "nuvra: window %s, sound %s, player %s\n",
                         theApp.GetMainFrame()->isVisible() ? "shown" : "hidden",
                         sound.empty() ? "(none)" : sound.c_str(),
                         HasSoundPlayer() ? SoundModulePath().c_str() : "(none)");
        }
        result = qapp.exec();
    }
    return result;
}
