// SPDX-License-Identifier: GPL-3.0-or-later
// The application object's services: the per-user profile store, cursors
// from the program's resources, message boxes and the sound.
#pragma once

#include "platform/wintypes.h"
#include "platform/wnd.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CProfileStore;
class CProfileLock;

class CWinApp {
public:
    explicit CWinApp(const char* appName = nullptr);
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp();

    virtual BOOL InitInstance() { return TRUE; }

    // Profile strings, kept in a plain-text INI file (see SetProfilePath).
    CString GetProfileString(const char* section, const char* entry, const char* def = nullptr);
    // The same, telling a missing value from an empty one.
    std::optional<CString> FindProfileString(const char* section, const char* entry);
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);
    // Default: $XDG_CONFIG_HOME/nuvra/nuvra.ini (~/.config/nuvra/nuvra.ini).
    void SetProfilePath(const std::string& path);
    std::string GetProfilePath() const;
    // Writes made between Begin and End reach the file in one atomic
    // replacement at End, rather than one replacement per write; reads
    // between them all come from the one read that Begin makes, so a set
    // read in a batch is whole even while another copy saves its own.
    // A batch, and a write outside one, holds the store's lock (see
    // CProfileLock) from its read to its save: the check and the write of
    // one copy of the program are one step to the others.
    void BeginProfileBatch();
    void EndProfileBatch();
    // A file at the store's path is written only when it is blank, holds
    // mainSection or only sections whose names start with one of the
    // prefixes; anything else is moved aside (see CProfileStore::Save).
    // By default every readable file is a store.
    void SetProfileOwnership(std::string mainSection, std::vector<std::string> ownPrefixes);
    // Why the last save since the previous call failed, as a sentence that
    // names the file; empty when none failed. Each failure is also written
    // to standard error when it happens.
    std::string TakeProfileFailure();

    HCURSOR LoadCursor(UINT nID) const;  // the program's cursor pictures
    HCURSOR LoadStandardCursor(int idc) const;  // IDC_ARROW

    const CString& AppName() const { return m_strAppName; }

private:
    CString m_strAppName;
    bool SaveProfile();

    std::unique_ptr<CProfileStore> m_pStore;
    std::unique_ptr<CProfileLock> m_pLock;  // while a batch runs
    std::string m_strProfilePath;  // empty: the default path
    std::string m_strMainSection;
    std::vector<std::string> m_ownPrefixes;
    std::string m_strProfileFailure;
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
