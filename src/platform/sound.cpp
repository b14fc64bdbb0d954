// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#ifndef NUVRA_DATA_DIR
#define NUVRA_DATA_DIR ""
#endif
#ifndef NUVRA_MODULE_SUBDIR
#define NUVRA_MODULE_SUBDIR "lib/nuvra"
#endif

namespace {

std::vector<std::string>& FallbackDirs() {
    static std::vector<std::string> dirs{NUVRA_DATA_DIR};
    return dirs;
}

// The player of the audio system, from its module beside the program's
// installation: <program directory>/../<library directory>/nuvra. Only that
// fixed place is tried, never the working directory or a search path. No
// module, or one without the entry point, leaves the program silent.
ISoundPlayer* Backend() {
    static ISoundPlayer* backend = nullptr;
    static bool tried = false;
    if (tried || !QCoreApplication::instance()) return backend;
    tried = true;
    QLibrary module(QString::fromStdString(SoundModulePath()));
    using Create = ISoundPlayer* (*)();
    if (auto create = reinterpret_cast<Create>(module.resolve("nuvra_create_sound_player")))
        backend = create();  // the module stays loaded: the player lives in it
    return backend;
}

class SilentPlayer final : public ISoundPlayer {
public:
    void Play(const std::string&) override {}
};

ISoundPlayer& RealPlayer() {
    static SilentPlayer silent;
    ISoundPlayer* backend = Backend();
    return backend ? *backend : silent;
}

ISoundPlayer* g_pPlayer = nullptr;

ISoundPlayer& Player() { return g_pPlayer ? *g_pPlayer : RealPlayer(); }

bool IsPlayableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

}  // namespace

std::string SoundModulePath() {
    if (!QCoreApplication::instance()) return {};
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../" NUVRA_MODULE_SUBDIR
                                                                    "/nuvra-sound.so")
        .toStdString();
}

bool HasSoundPlayer() { return Backend() != nullptr; }

void PrepareSound(const char* soundName) {
    const std::string path = ResolveSoundFile(soundName);
    if (!path.empty()) Player().Prepare(path);
}

void SetSoundFallbackDirs(std::vector<std::string> dirs) { FallbackDirs() = std::move(dirs); }

void SetSoundPlayer(ISoundPlayer* player) { g_pPlayer = player; }

std::string ResolveSoundFile(const char* soundName) {
    if (!soundName || !*soundName) return {};
    const QString name = QString::fromUtf8(soundName);
    if (QFileInfo(name).isAbsolute()) return IsPlayableFile(name) ? name.toStdString() : std::string();
    const QString local = QDir::current().absoluteFilePath(name);
    if (IsPlayableFile(local)) return local.toStdString();
    for (const std::string& dir : FallbackDirs()) {
        if (dir.empty()) continue;
        const QString candidate = QDir(QString::fromStdString(dir)).absoluteFilePath(name);
        if (IsPlayableFile(candidate)) return candidate.toStdString();
    }
    return {};
}

BOOL sndPlaySound(const char* soundName, UINT /*flags*/) {
    // Every start is asynchronous: nothing here may hold up the animation.
    if (!soundName) {
        Player().Stop();
        return TRUE;
    }
    const std::string path = ResolveSoundFile(soundName);
    if (path.empty()) return FALSE;
    Player().Play(path);
    return TRUE;
}
