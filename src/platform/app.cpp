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

#include <map>
#include <memory>

namespace {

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
    if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }

void CWinApp::SetProfilePath(const std::string& path) { m_strProfilePath = path; }

std::string CWinApp::GetProfilePath() const {
    if (!m_strProfilePath.empty()) return m_strProfilePath;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) return {};
    return (base + "/nuvra/nuvra.ini").toStdString();
}

CString CWinApp::GetProfileString(const char* section, const char* entry, const char* def) {
    const CString fallback = def ? def : "";
    if (!section || !entry) return fallback;
    // Outside a batch the file is read again, so what another copy of the
    // program wrote meanwhile is seen; inside one the pending values count.
    if (m_nBatch == 0) m_pStore->Load(GetProfilePath());
    auto v = m_pStore->Get(section, entry);
    return v ? *v : fallback;
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    if (!section) return FALSE;
    if (m_nBatch == 0) m_pStore->Load(GetProfilePath());
    // A null entry removes the section, a null value the entry.
    if (!entry)
        m_pStore->RemoveSection(section);
    else if (!value)
        m_pStore->Remove(section, entry);
    else if (!m_pStore->Set(section, entry, value))
        return FALSE;
    if (m_nBatch > 0) {
        m_bBatchDirty = true;
        return TRUE;
    }
    return m_pStore->Save(GetProfilePath()) ? TRUE : FALSE;
}

void CWinApp::BeginProfileBatch() {
    if (m_nBatch++ == 0) {
        m_pStore->Load(GetProfilePath());
        m_bBatchDirty = false;
    }
}

void CWinApp::EndProfileBatch() {
    if (m_nBatch == 0) return;
    if (--m_nBatch == 0 && m_bBatchDirty) {
        m_bBatchDirty = false;
        m_pStore->Save(GetProfilePath());
    }
}

HCURSOR CWinApp::LoadCursor(UINT nID) const {
    auto& cache = CursorCache();
    auto it = cache.find(nID);
    if (it != cache.end()) return it->second;
    auto* obj = new CursorObject;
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
    if (g_messageBoxHook) {
        g_messageBoxHook(text);
        return IDOK;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return IDOK;
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = nuvra_wnd::DialogOwner();
    QMessageBox box(QMessageBox::NoIcon,
                    g_pApp ? QString::fromStdString(g_pApp->AppName()) : QCoreApplication::applicationName(),
                    QString::fromStdString(text), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return IDOK;
}
