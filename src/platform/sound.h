// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's sound: one sound file at a time, played by the audio
// system's player, which is a module loaded when first needed.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>

// Starts a sound file and returns at once. A new start cuts off the last
// one; a missing or bad file or no audio device is silent. FALSE when the
// file is not found; a null name stops the sound.
BOOL sndPlaySound(const char* soundName, UINT flags);

// Where the sound is looked for: the working directory first, then these
// directories in order (the program's installed data directory).
void SetSoundFallbackDirs(std::vector<std::string> dirs);
// The file the sound name resolves to, or empty when none is found.
std::string ResolveSoundFile(const char* soundName);

// Gets a sound ready so that its first start does not wait: the audio
// system's player is loaded and the file read. For idle time.
void PrepareSound(const char* soundName);
// Where the audio system's player is loaded from, and whether it was.
std::string SoundModulePath();
bool HasSoundPlayer();
// Whether a sound server answers where the audio system's client would
// connect (PULSE_SERVER, else the runtime directory's socket). The player
// is loaded for a sound only then.
bool SoundServerReachable();

// The player behind sndPlaySound; tests install a recorder.
class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    virtual void Prepare(const std::string& /*resolvedPath*/) {}
    virtual void Play(const std::string& resolvedPath) = 0;
    // Cuts off what still plays (a start with no sound name).
    virtual void Stop() {}
};
// Null restores the real player. Not owned.
void SetSoundPlayer(ISoundPlayer* player);
