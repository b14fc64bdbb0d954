// The application object's services: the per-user profile store, cursors
// from the program's resources, message boxes and the sound.
#pragma once

#include "platform/wintypes.h"
#include "platform/wnd.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CProfileStore;

class CWinApp {
public:
    explicit CWinApp(const char* appName = nullptr);
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp();

    virtual BOOL InitInstance() { return TRUE; }

    // Profile strings, kept in a plain-text INI file (see SetProfilePath).
    CString GetProfileString(const char* section, const char* entry, const char* def = nullptr);
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);
    // Default: $XDG_CONFIG_HOME/nuvra/nuvra.ini (~/.config/nuvra/nuvra.ini).
    void SetProfilePath(const std::string& path);
    std::string GetProfilePath() const;
    // Writes made between Begin and End reach the file in one atomic
    // replacement at End, rather than one replacement per write; reads
    // between them all come from the one read that Begin makes, so a set
    // read in a batch is whole even while another copy saves its own.
    void BeginProfileBatch();
    void EndProfileBatch();

    HCURSOR LoadCursor(UINT nID) const;           // the program's cursor pictures
    HCURSOR LoadStandardCursor(int idc) const;    // IDC_ARROW

    const CString& AppName() const { return m_strAppName; }

private:
    CString m_strAppName;
    std::unique_ptr<CProfileStore> m_pStore;
    std::string m_strProfilePath;  // empty: the default path
    int m_nBatch = 0;
    bool m_bBatchDirty = false;
};

// A profile batch for the life of a scope.
class CProfileBatch {
public:
    explicit CProfileBatch(CWinApp& app) : m_app(app) { m_app.BeginProfileBatch(); }
    ~CProfileBatch() { m_app.EndProfileBatch(); }
    CProfileBatch(const CProfileBatch&) = delete;
    CProfileBatch& operator=(const CProfileBatch&) = delete;

private:
    CWinApp& m_app;
};

// The one application object, or null before it exists.
CWinApp* AfxGetApp();

// A message with one OK button; returns IDOK when it is closed.
int AfxMessageBox(const CString& text, UINT type = MB_OK);
// Tests replace the box by a recorder; an empty function restores the box.
void SetMessageBoxHook(std::function<void(const CString&)> hook);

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
