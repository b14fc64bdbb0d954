#include "platform/app.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include <map>

#ifndef NUVRA_DATA_DIR
#define NUVRA_DATA_DIR ""
#endif

namespace {

std::vector<std::string>& FallbackDirs() {
    static std::vector<std::string> dirs{NUVRA_DATA_DIR};
    return dirs;
}

// Only a RIFF/WAVE file is handed to the player: anything else would be
// decoded for nothing.
bool LooksLikeWave(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

// One sound effect per file, created on first use and kept; starting one
// stops whatever still plays. Without an audio output nothing is created,
// so a machine without sound never waits on a backend.
class QtSoundPlayer final : public ISoundPlayer {
public:
    void Play(const std::string& resolvedPath) override {
        if (!QCoreApplication::instance()) return;
        if (QMediaDevices::audioOutputs().isEmpty()) return;
        const QString path = QString::fromStdString(resolvedPath);
        if (!LooksLikeWave(path)) return;
        QPointer<QSoundEffect>& effect = m_effects[resolvedPath];
        if (!effect) {
            // Owned by the application object, so it goes before Qt does.
            effect = new QSoundEffect(QCoreApplication::instance());
            effect->setSource(QUrl::fromLocalFile(path));
        }
        Stop();
        effect->play();
        m_current = effect;
    }
    void Stop() override {
        if (m_current) m_current->stop();
    }

private:
    std::map<std::string, QPointer<QSoundEffect>> m_effects;
    QPointer<QSoundEffect> m_current;
};

QtSoundPlayer& RealPlayer() {
    static QtSoundPlayer player;
    return player;
}

ISoundPlayer* g_pPlayer = nullptr;

ISoundPlayer& Player() { return g_pPlayer ? *g_pPlayer : RealPlayer(); }

bool IsPlayableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

}  // namespace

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
