// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

ISoundPlayer* g_pBackend = nullptr;  // the player Backend loaded, if any

// The player of the audio system, from its module beside the program's
// installation: <program directory>/../<library directory>/nuvra. Only that
// fixed place is tried, never the working directory or a search path. No
// module, or one without the entry point, leaves the program silent.
ISoundPlayer* Backend() {
    static bool tried = false;
    if (tried || !QCoreApplication::instance()) return g_pBackend;
    tried = true;
    QLibrary module(QString::fromStdString(SoundModulePath()));
    using Create = ISoundPlayer* (*)();
    if (auto create = reinterpret_cast<Create>(module.resolve("nuvra_create_sound_player")))
        g_pBackend = create();  // the module stays loaded: the player lives in it
    return g_pBackend;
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

bool DebugSound() { return qEnvironmentVariableIsSet("NUVRA_DEBUG_SOUND"); }

// Whether something listens on a local socket path.
bool Listens(const QByteArray& path) {
    sockaddr_un address{};
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The real player is loaded only once a sound server answers: without
// one, loading it would map the whole audio stack for nothing, and its
// failing connection would be reported on every start. Asked again at
// each sound, so that a server started later is used.
ISoundPlayer* ReachablePlayer() {
    if (g_pPlayer) return g_pPlayer;
    if (SoundServerReachable()) return &RealPlayer();
    static bool said = false;
    if (DebugSound() && !said) {
        said = true;
        std::fprintf(stderr, "nuvra: no sound server answers, the machine is silent\n");
    }
    return nullptr;
}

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

bool SoundServerReachable() {
    // The addresses the audio system's client tries, in its order: those
    // named by PULSE_SERVER, else the user's and the system's sockets.
    QList<QByteArray> paths;
    const QByteArray named = qgetenv("PULSE_SERVER").trimmed();
    if (!named.isEmpty()) {
        for (QByteArray entry : named.simplified().split(' ')) {
            // An optional machine id in braces names where it applies.
            if (entry.startsWith('{')) entry = entry.mid(entry.indexOf('}') + 1);
            if (entry.startsWith("unix:")) entry = entry.mid(5);
            if (!entry.startsWith('/')) return true;  // over the network: let the client try
            paths << entry;
        }
    } else {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty()) paths << runtime + "/pulse/native";
        paths << "/run/pulse/native"
              << "/var/run/pulse/native";
    }
    for (const QByteArray& path : paths)
        if (Listens(path)) return true;
    return false;
}

void PrepareSound(const char* soundName) {
    const std::string path = ResolveSoundFile(soundName);
    if (path.empty()) return;
    if (ISoundPlayer* player = ReachablePlayer()) player->Prepare(path);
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
        // Nothing plays from a player never loaded.
        if (ISoundPlayer* player = g_pPlayer ? g_pPlayer : g_pBackend) player->Stop();
        return TRUE;
    }
    const std::string path = ResolveSoundFile(soundName);
    if (path.empty()) return FALSE;
    if (ISoundPlayer* player = ReachablePlayer()) player->Play(path);
    return TRUE;
}
