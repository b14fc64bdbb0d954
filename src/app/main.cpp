// SPDX-License-Identifier: GPL-3.0-or-later
// Nuvra: a function machine for the classroom.
#include "app/MainFrame.h"
#include "app/NuvraApp.h"
#include "app/QuitSignals.h"
#include "platform/app.h"
#include "platform/sound.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // A terminal's usual questions are answered there, without a display,
    // instead of being taken for a document's name.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(
            "Utilisation : nuvra [FICHIER]\n"
            "Machine à fonctions pour la classe. Un fichier .nuvra donné met dans la\n"
            "machine l'ensemble qu'il contient, comme Fichier > Importer une machine.\n"
            "Voir aussi : man nuvra\n");
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("nuvra %s\n", NUVRA_VERSION);
        return 0;
    }
    // The window's app id (Wayland) names the desktop entry, its icon and
    // its MIME associations.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.nuvra.Nuvra"));
    QApplication qapp(argc, argv);
    int result = 0;
    {
        CNuvraApp theApp;
        CQuitSignals quit([&theApp] { theApp.CloseMainWindow(); });
        theApp.ParseCommandLine(QCoreApplication::arguments().mid(1));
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
