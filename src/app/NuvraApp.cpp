// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/NuvraApp.h"

#include "app/AboutDlg.h"
#include "app/MainFrame.h"
#include "app/NuvraDoc.h"
#include "app/OneWindow.h"
#include "platform/dialog.h"
#include "platform/sound.h"
#include "platform/toplevel.h"
#include "scene/NuvraView.h"
#include "settings/LabConfig.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLibraryInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <utility>

#ifndef NUVRA_DATA_DIR
#define NUVRA_DATA_DIR "/usr/share/nuvra"
#endif

CNuvraApp::CNuvraApp() : CWinApp("Nuvra") {}

CNuvraApp::~CNuvraApp() {
    // No other start is handed to a window that goes.
    m_pOneWindow.reset();
    // The frame (and with it the view, which saves the settings) goes before
    // the document and the profile store.
    if (m_pFrame) SetDialogOwner(nullptr);
    m_pFrame.reset();
    m_pDoc.reset();
}

CNuvraView* CNuvraApp::GetView() const { return m_pFrame ? m_pFrame->GetView() : nullptr; }

void CNuvraApp::ParseCommandLine(const QStringList& arguments) {
    m_strFileToOpen = arguments.isEmpty() ? QString() : arguments.first();
}

std::vector<std::string> CNuvraApp::SoundFallbackDirs() {
    std::vector<std::string> dirs;
    if (QCoreApplication::instance()) {
        const QString besideExe =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/nuvra"));
        dirs.push_back(besideExe.toStdString());
    }
    if (dirs.empty() || dirs.front() != NUVRA_DATA_DIR) dirs.push_back(NUVRA_DATA_DIR);
    return dirs;
}

namespace {

// Work that the first paint need not wait for, done in idle time once the
// window has been painted: the machine sound is got ready (the first turn
// then never waits for the audio system), the window icon decoded and Qt's
// French texts loaded.
class AfterFirstPaint final : public QObject {
public:
    AfterFirstPaint(QWidget* watched, std::function<void()> work)
        : QObject(watched), m_work(std::move(work)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            object->removeEventFilter(this);
            QTimer::singleShot(0, object, std::move(m_work));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_work;
};

}  // namespace

std::unique_ptr<CNuvraView> CNuvraApp::CreateView() { return std::make_unique<CNuvraView>(); }

BOOL CNuvraApp::InitInstance() {
    // The store stays where it is at start-up: the user's configuration
    // directory, nuvra/nuvra.ini.
    SetProfilePath(GetProfilePath());
    // Another program's file found there is moved aside, never written into.
    SetProfileOwnership(kSettingsSection, {"Nuvra", CMainFrame::kDisplaySection});
    SetSoundFallbackDirs(SoundFallbackDirs());

    m_pDoc = std::make_unique<CNuvraDoc>();
    m_pDoc->OnNewDocument();

    {
        // The window's own choices and the set come from one read of the
        // store, not one each.
        const CProfileBatch batch(*this);
        m_pFrame = std::make_unique<CMainFrame>(m_pDoc.get(), CreateView());
        m_pFrame->m_onAbout = [this] { OnAbout(); };
        SetDialogOwner(m_pFrame.get());
        const TeacherLock lock = ReadTeacherLock();
        for (const std::string& line : lock.warnings) std::fprintf(stderr, "%s\n", line.c_str());
        m_pFrame->SetTeacherLock(lock.locked, lock.memories);
        m_pFrame->InitialUpdateFrame();
    }
    // Before the first paint, so that the window opens on the file's machine.
    const QString refusal = m_strFileToOpen.isEmpty() ? QString() : m_pFrame->ImportMachine(m_strFileToOpen);
    if (CNuvraView* view = m_pFrame->GetView()) {
        QPointer<CMainFrame> frame = m_pFrame.get();
        new AfterFirstPaint(view->GetWidget(), [this, frame] {
            PrepareSound("machine.wav");
            if (frame) frame->SetIconFromResources();
            if (m_qtTexts.load(QStringLiteral("qtbase_fr"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
                QCoreApplication::installTranslator(&m_qtTexts);
            m_pOneWindow = std::make_unique<COneWindowServer>(
                [this](const QString& file, const QString& token) { OnOtherStart(file, token); });
            m_pOneWindow->Start();
        });
    }

    // Maximising is the window manager's job; without one the window still
    // covers the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_pFrame->setGeometry(screen->availableGeometry());
    m_pFrame->showMaximized();
    if (CNuvraView* view = m_pFrame->GetView()) view->UpdateWindow();
    // Shown once the program runs: the start itself does not wait for it.
    if (!refusal.isEmpty()) {
        std::fprintf(stderr, "nuvra : %s\n", refusal.toLocal8Bit().constData());
        QTimer::singleShot(0, m_pFrame.get(), [refusal] { AfxMessageBox(refusal.toStdString()); });
    }
    return TRUE;
}

void CNuvraApp::OnOtherStart(const QString& file, const QString& activationToken) {
    if (!m_pFrame) return;
    BringToFront(m_pFrame.get(), activationToken);
    if (file.isEmpty()) return;
    // A dialog open meanwhile would put its own set back over the file's.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(200, m_pFrame.get(), [this, file] { OnOtherStart(file, {}); });
        return;
    }
    // Taken at once, before the asker has its answer; a refusal is shown
    // once that answer is on its way.
    const QString refusal = m_pFrame->ImportMachine(file);
    if (!refusal.isEmpty())
        QTimer::singleShot(0, m_pFrame.get(), [refusal] { AfxMessageBox(refusal.toStdString()); });
}

void CNuvraApp::OnAbout() {
    CAboutDlg dlg;
    dlg.DoModal();
}

void CNuvraApp::CloseMainWindow() {
    if (m_pFrame) {
        m_pFrame->CloseWhenIdle();
        return;
    }
    // Before the window exists no box can be waiting for the user; a modal
    // widget there is closed, and the program ends.
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    else
        QCoreApplication::quit();
}
