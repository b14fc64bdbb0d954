// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/app.h"

#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/wndinternal.h"
#include "resource_ids.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QStandardPaths>

#include <cstdio>
#include <map>
#include <memory>
#include <utility>

namespace {

// Keeps one current application object and, through it, serves stored settings, shared cursor
// handles and message boxes. Settings pass through a single in-memory store: reads reload it from
// disk unless a batch is open, and writes change it inside a batch, so loading, changing and
// saving happen under one lock. A save that fails leaves a sentence behind for the caller to
// collect. Cursors are built once per number and then handed out again from process-long caches.
CWinApp* g_pApp = nullptr;
std::function<void(const CString&)> g_messageBoxHook;

// Cursors live as long as the process, like the system's: handles given out
// stay valid whoever holds them, and no QCursor outlives the application's
// platform objects in a static destructor.
std::map<UINT, CursorObject*>& CursorCache() {
    static auto* cache = new std::map<UINT, CursorObject*>;
    return *cache;
}

std::map<int, CursorObject*>& StandardCursorCache() {
    static auto* cache = new std::map<int, CursorObject*>;
    return *cache;
}

}  // namespace

CWinApp::CWinApp(const char* appName)
    : m_strAppName(appName ? appName : QCoreApplication::applicationName().toStdString()),
      m_pStore(std::make_unique<CProfileStore>()) {
    g_pApp = this;
}

CWinApp::~CWinApp() {
    // Only the registered object clears the pointer: if a second one was constructed later,
    // destroying the first leaves the second in place.
    if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }

void CWinApp::SetProfilePath(const std::string& path) { m_strProfilePath = path; }

std::string CWinApp::GetProfilePath() const {
    if (!m_strProfilePath.empty()) return m_strProfilePath;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Without a configuration directory the path is empty, and that empty path is what loading,
    // locking and saving then receive.
    if (base.isEmpty()) return {};
    return (base + "/nuvra/nuvra.ini").toStdString();
}

CString CWinApp::GetProfileString(const char* section, const char* entry, const char* def) {
    std::optional<CString> v = FindProfileString(section, entry);
    return v ? *v : CString(def ? def : "");
}

std::optional<CString> CWinApp::FindProfileString(const char* section, const char* entry) {
    if (!section || !entry) return std::nullopt;
    // Outside a batch the file is read again, so what another copy of the
    // program wrote meanwhile is seen; inside one the pending values count.
    if (m_nBatch == 0) m_pStore->Load(GetProfilePath());
    return m_pStore->Get(section, entry);
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    // Rejected before the batch below starts, so a null section neither takes the lock nor reads
    // the file.
    if (!section) return FALSE;
    // One write outside a batch is a batch of its own: read, change, save.
    const CProfileBatch batch(*this);
    // A null entry removes the section, a null value the entry.
    if (!entry)
        m_pStore->RemoveSection(section);
    else if (!value)
        m_pStore->Remove(section, entry);
    else if (!m_pStore->Set(section, entry, value))
        return FALSE;
    // The local batch has already raised the count, so 1 means this write stands alone and 2 or
    // more means a caller's batch is open.
    if (m_nBatch > 1) {  // within another batch, whose end saves
        m_bBatchDirty = true;
        return TRUE;
    }
    // Runs while the local batch still holds the lock. The dirty flag stays false, so the batch's
    // destructor releases the lock without saving a second time.
    return SaveProfile() ? TRUE : FALSE;
}

void CWinApp::BeginProfileBatch() {
    // Only the outermost call locks and loads; a nested one just raises the count, since loading
    // again would discard pending changes. The lock comes before the load so that the values read
    // are still current when they are saved.
    if (m_nBatch++ == 0) {
        m_pLock = std::make_unique<CProfileLock>(GetProfilePath());
        m_pStore->Load(GetProfilePath());
        m_bBatchDirty = false;
    }
}

void CWinApp::EndProfileBatch() {
    // An End without a Begin is ignored, which keeps the count from going negative.
    if (m_nBatch == 0) return;
    if (--m_nBatch > 0) return;
    if (m_bBatchDirty) {
        m_bBatchDirty = false;
        SaveProfile();
    }
    // Released after the save, never before it, and also when nothing was written.
    m_pLock.reset();
}

bool CWinApp::SaveProfile() {
    const std::string path = GetProfilePath();
    ProfileSaveRules rules{m_strMainSection, m_ownPrefixes, m_pLock && m_pLock->Held()};
    std::string why;
    if (m_pStore->Save(path, rules, &why)) return true;
    // Stays until TakeProfileFailure collects it: a later success does not erase it, while a later
    // failure replaces it.
    m_strProfileFailure =
        "Les réglages n'ont pas pu être enregistrés dans «\u00a0" + path + "\u00a0»\u00a0: " + why + ".";
    std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toLocal8Bit().constData(),
                 m_strProfileFailure.c_str());
    return false;
}

void CWinApp::SetProfileOwnership(std::string mainSection, std::vector<std::string> ownPrefixes) {
    m_strMainSection = std::move(mainSection);
    m_ownPrefixes = std::move(ownPrefixes);
}

std::string CWinApp::TakeProfileFailure() { return std::exchange(m_strProfileFailure, {}); }

HCURSOR CWinApp::LoadCursor(UINT nID) const {
    auto& cache = CursorCache();
    auto it = cache.find(nID);
    if (it != cache.end()) return it->second;
    auto* obj = new CursorObject;
    // The picture is not decoded here: the handle stores a function that captures only the number
    // and builds the cursor when called.
    obj->make = [nID] {
        const CursorResource res = FindCursorResource(static_cast<int>(nID));
        QPixmap pm;
        if (res.png.data && res.png.size > 0 &&
            pm.loadFromData(res.png.data, static_cast<uint>(res.png.size), "PNG") && !pm.isNull())
            return QCursor(pm, res.hotX, res.hotY);
        // Without its picture, a hand cursor is the closest of Qt's own.
        return QCursor(nID == IDC_GRAB_HAND ? Qt::ClosedHandCursor : Qt::PointingHandCursor);
    };
    cache.emplace(nID, obj);
    return obj;
}

HCURSOR CWinApp::LoadStandardCursor(int idc) const {
    // Kept apart from the program's own cursors, so equal numbers in the two sets cannot return
    // each other's handle.
    auto& cache = StandardCursorCache();
    auto it = cache.find(idc);
    if (it != cache.end()) return it->second;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (idc) {
    case 32513: shape = Qt::IBeamCursor; break;  // IDC_IBEAM
    case 32514: shape = Qt::WaitCursor; break;  // IDC_WAIT
    case 32515: shape = Qt::CrossCursor; break;  // IDC_CROSS
    case 32649: shape = Qt::PointingHandCursor; break;  // IDC_HAND
    default: break;  // IDC_ARROW and the rest
    }
    auto* obj = new CursorObject;
    obj->made = QCursor(shape);
    cache.emplace(idc, obj);
    return obj;
}

void SetMessageBoxHook(std::function<void(const CString&)> hook) { g_messageBoxHook = std::move(hook); }

int AfxMessageBox(const CString& text, UINT /*type*/) {
    // Checked before anything touches Qt, so a hook also works with no application object.
    if (g_messageBoxHook) {
        g_messageBoxHook(text);
        return IDOK;
    }
    // QMessageBox is a widget and needs a QApplication; under a plain QCoreApplication, or none,
    // the message is skipped and counts as acknowledged.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return IDOK;
    // An open modal dialog is preferred as owner, so the box belongs to the window that currently
    // blocks input.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = nuvra_wnd::DialogOwner();
    QMessageBox box(QMessageBox::NoIcon,
                    g_pApp ? QString::fromStdString(g_pApp->AppName()) : QCoreApplication::applicationName(),
                    QString::fromStdString(text), QMessageBox::Ok, owner);
    // By default Qt guesses the format, and a text containing something like <b> could be shown as
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return IDOK;
}
