// SPDX-License-Identifier: GPL-3.0-or-later
// How the frame shows the view: fitted to the window, and full screen.
#include "app/MainFrame.h"

#include "platform/toplevel.h"
#include "scene/NuvraView.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

void CMainFrame::CreateDisplayActions(QMenu* options) {
    options->addSeparator();
    m_pFitAction = options->addAction(QStringLiteral("&Ajuster à la fenêtre"));
    m_pFitAction->setCheckable(true);
    m_pFitAction->setChecked(StoredChoice(kDisplaySection, kFitEntry));
    if (m_pView) m_pView->SetFitToWindow(m_pFitAction->isChecked());
    connect(m_pFitAction, &QAction::toggled, this, [this](bool on) {
        if (m_pView) m_pView->SetFitToWindow(on);
        KeepChoice(kDisplaySection, kFitEntry, on);
    });

    // On the frame itself: the menu bar they would belong to is hidden in
    // full screen.
    auto* toggle = new QAction(this);
    toggle->setShortcut(QKeySequence(Qt::Key_F11));
    toggle->setShortcutContext(Qt::WindowShortcut);
    connect(toggle, &QAction::triggered, this, [this] { SetFullScreen(!m_bFullScreen); });
    addAction(toggle);
    m_pLeaveFullScreen = new QAction(this);
    m_pLeaveFullScreen->setShortcut(QKeySequence(Qt::Key_Escape));
    m_pLeaveFullScreen->setShortcutContext(Qt::WindowShortcut);
    m_pLeaveFullScreen->setEnabled(false);  // Escape is the view's key otherwise
    connect(m_pLeaveFullScreen, &QAction::triggered, this, [this] { SetFullScreen(false); });
    addAction(m_pLeaveFullScreen);
}

void CMainFrame::SetFullScreen(bool on) {
    if (on == m_bFullScreen) return;
    m_bFullScreen = on;
    m_pLeaveFullScreen->setEnabled(on);
    menuBar()->setVisible(!on);
    if (m_toolBar) m_toolBar->setVisible(!on);
    if (on) {
        m_bWasMaximized = isMaximized();
        showFullScreen();
    } else {
        LeaveFullScreen(this, m_bWasMaximized);
    }
}
