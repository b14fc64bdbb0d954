// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's side of challenges: the Options item and its dialog, the
// panel beside the scene, challenge files, and what a running challenge
// puts out of reach.
#include "app/MainFrame.h"

#include "app/ChallengeRunner.h"
#include "panels/ChallengeDlg.h"
#include "panels/ChallengePanel.h"
#include "panels/PairsTable.h"
#include "scene/NuvraView.h"
#include "settings/MachineFile.h"
#include "settings/LabConfig.h"

#include <QAction>
#include <QInputDialog>
#include <QKeySequence>
#include <QMenu>

#include <random>

namespace {

// Shared by every frame; while it is empty, AskChallengeCount opens its dialog.
std::function<int()> g_challengeCountHook;

}  // namespace

void CMainFrame::CreateChallenge(QMenu* options) {
    m_pChallengeAction = options->addAction(QStringLiteral("&Défi : trouver la fonction…"));
    m_pChallengeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    m_pChallengeAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_pChallengeAction, &QAction::triggered, this, &CMainFrame::OnChallenge);
}

void CMainFrame::MakeChallengePanel() {
    // Made for the first challenge: a window that never plays one builds
    // nothing of it.
    if (m_pChallenge) return;
    // The panel comes before the runner, which receives it, the view and the table of pairs as
    // plain pointers.
    m_pChallengePanel = new CChallengePanel(this);
    addDockWidget(Qt::RightDockWidgetArea, m_pChallengePanel);
    m_pChallengePanel->hide();
    // Closing the panel ends the challenge with restart left at its default, true.
    m_pChallengePanel->m_onClosed = [this] { EndChallenge(); };
    m_pChallenge = new CChallengeRunner(m_pView.get(), m_pPairsTable, m_pChallengePanel, this);
    m_pChallenge->m_onRunning = [this](bool running) { ChallengeRunning(running); };
}

void CMainFrame::OnChallenge() {
    if (!m_pView) return;
    CChallengeDlg dlg(LabAllowsOnlyMemories(), this);
    if (dlg.exec() != QDialog::Accepted) return;
    const ChallengeChoice choice = dlg.Choice();
    // Memories are taken from the view in the number chosen; otherwise the series is drawn for the
    // chosen level, with a new random seed each time.
    if (choice.memories)
        StartChallenge(MemorySeries(*m_pView, choice.count));
    else
        StartChallenge(DrawSeries(choice.level, std::random_device()()));
}

void CMainFrame::StartChallenge(std::vector<ChallengeMachine> machines) {
    if (!m_pView) return;
    MakeChallengePanel();
    // The table of the pairs is shown with the panel.
    m_pChallenge->End(false);
    // Read before the action is checked below: afterwards it would be true whatever the user had,
    // and ChallengeRunning could no longer tell that the table has to be hidden again.
    m_bPairsShownBefore = m_pPairsAction->isChecked();
    m_pPairsAction->setChecked(true);
    ShowPairsPanel(true);
    m_pChallengePanel->show();
    m_pChallenge->Start(std::move(machines));
}

void CMainFrame::EndChallenge(bool restart) {
    if (!m_pChallenge) return;
    // Taken before End, which stops the challenge. A challenge cut short hides the panel even if a
    // summary shows; when nothing was running, a summary stays on screen.
    const bool wasRunning = m_pChallenge->IsRunning();
    m_pChallenge->End(restart);
    if (!m_pChallengePanel->ShowsSummary() || wasRunning) m_pChallengePanel->hide();
}

void CMainFrame::ChallengeRunning(bool running) {
    // The end of a challenge does not lift the teacher lock: under it these actions stay disabled.
    for (QAction* action : m_revealingActions) action->setEnabled(!running && !m_bLocked);
    // A table that was already open before the challenge stays open; one opened by StartChallenge
    // goes away again.
    if (!running && !m_bPairsShownBefore && m_pPairsAction->isChecked()) {
        m_pPairsAction->setChecked(false);
        ShowPairsPanel(false);
    }
}

QString CMainFrame::PlayChallengeFile(const QString& path, bool* challenge) {
    *challenge = false;
    if (!m_pView) return {};
    CNuvraMachine file;
    int machines = 0;
    const MachineFileResult read = ReadChallengeFile(path.toStdString(), file, &machines);
    // A file that reads well but counts no challenge machines goes back to the caller, with no
    // message and *challenge still false.
    if (read.ok && machines == 0) return {};
    *challenge = true;
    // A failed read counts as handled: *challenge is true and the reader's message is the refusal.
    if (!read.ok) return QString::fromStdString(read.message);
    // Under the lock a challenge still runs: it changes no set.
    if (LabAllowsOnlyMemories())
        return QString::fromStdString(ImportRefusal(
            path.toStdString(), "sur cet ordinateur, les défis viennent des mémoires du professeur"));
    StartChallenge(MemorySeries(file, machines));
    return {};
}

void CMainFrame::SetChallengeCountHook(std::function<int()> hook) { g_challengeCountHook = std::move(hook); }

int CMainFrame::AskChallengeCount() {
    // The hook's number is returned as it is; the range from 1 to kMaxChallengeMachines belongs to
    // the dialog.
    if (g_challengeCountHook) return g_challengeCountHook();
    bool ok = false;
    const int count =
        QInputDialog::getInt(this, QStringLiteral("Exporter un défi"),
                             QStringLiteral("Nombre de machines (les mémoires A, B, C…)\u00a0:"),
                             kRandomSeriesLength, 1, kMaxChallengeMachines, 1, &ok);
    // On cancel the dialog still returns a number, so ok decides; 0 cannot be entered and is free
    // to mean cancelled.
    return ok ? count : 0;
}
