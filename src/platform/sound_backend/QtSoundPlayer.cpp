// SPDX-License-Identifier: GPL-3.0-or-later
// The player that speaks to the audio system, built as a module of its own
// and loaded when the program first needs it: Qt Multimedia brings two dozen
// libraries that would otherwise be loaded before the first paint.
#include "platform/sound.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include <map>

namespace {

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
    void Prepare(const std::string& resolvedPath) override { Effect(resolvedPath); }
    void Play(const std::string& resolvedPath) override {
        QSoundEffect* effect = Effect(resolvedPath);
        if (!effect) return;
        Stop();
        effect->play();
        m_current = effect;
    }
    void Stop() override {
        if (m_current) m_current->stop();
    }

private:
    QSoundEffect* Effect(const std::string& resolvedPath) {
        if (!QCoreApplication::instance()) return nullptr;
        if (QMediaDevices::audioOutputs().isEmpty()) return nullptr;
        const QString path = QString::fromStdString(resolvedPath);
        if (!LooksLikeWave(path)) return nullptr;
        QPointer<QSoundEffect>& effect = m_effects[resolvedPath];
        if (!effect) {
            // Owned by the application object, so it goes before Qt does.
            effect = new QSoundEffect(QCoreApplication::instance());
            effect->setSource(QUrl::fromLocalFile(path));
        }
        return effect;
    }

    std::map<std::string, QPointer<QSoundEffect>> m_effects;
    QPointer<QSoundEffect> m_current;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) ISoundPlayer* nuvra_create_sound_player() {
    static QtSoundPlayer player;
    return &player;
}
