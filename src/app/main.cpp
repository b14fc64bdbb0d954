// Nuvra: a function machine for the classroom.
#include "app/MainFrame.h"
#include "app/NuvraApp.h"
#include "app/QuitSignals.h"
#include "platform/app.h"
#include "platform/sound.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    // Qt's own dialogs (the machine files') speak French like the rest of
    // the program, whatever the locale; without the translation they stay
    // in English.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        qapp.installTranslator(&qtTexts);
    int result = 0;
    {
        CNuvraApp theApp;
        CQuitSignals quit([&theApp] { theApp.CloseMainWindow(); });
        theApp.ParseCommandLine(QCoreApplication::arguments().mid(1));
        if (!theApp.InitInstance())
            return 1;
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
