// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: menu, the one-button toolbar, the accelerators and the
// view as its whole client area. No status bar.
#pragma once

#include "platform/wintypes.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

struct ChallengeMachine;
class CChallengePanel;
class CChallengeRunner;
class CNuvraDoc;
class CNuvraView;
class CPairsPanel;
class CPairsTable;
class QAction;
class QToolBar;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // The frame owns the view; the document outlives the frame.
    CMainFrame(CNuvraDoc* pDoc, std::unique_ptr<CNuvraView> pView);
    ~CMainFrame() override;

    CNuvraView* GetView() const { return m_pView.get(); }
    CNuvraDoc* GetDocument() const { return m_pDoc; }
    QToolBar* GetToolBar() const { return m_toolBar; }
    QAction* GetTurnAction() const { return m_pTurnAction; }
    // Options, "Tableau des valeurs": the pairs of the sequence beside the
    // scene. The panel is made the first time it is shown; the table keeps
    // the pairs meanwhile.
    QAction* GetPairsAction() const { return m_pPairsAction; }
    CPairsTable* GetPairsTable() const { return m_pPairsTable; }
    CPairsPanel* GetPairsPanel() const { return m_pPairsPanel; }
    // Where the choice is kept: a section of its own in the profile store.
    static constexpr const char* kPanelSection = "NuvraTableau";
    static constexpr const char* kPanelShownKey = "Affiche";
    // Window-wide shortcuts, in table order; none of them reaches the view.
    const QList<QAction*>& GetAccelerators() const { return m_accelerators; }
    // "Ajuster à la fenêtre", kept per user in a section of its own.
    QAction* GetFitAction() const { return m_pFitAction; }
    // Full screen shows the view alone: no menu, no toolbar.
    void SetFullScreen(bool on);
    bool IsFullScreen() const { return m_bFullScreen; }
    static constexpr const char* kDisplaySection = "Affichage";
    static constexpr const char* kFitEntry = "AjusterFenetre";

    // "Nuvra - " and the document's name.
    void UpdateTitle();
    // After the document changed: the title, then the view's initial update.
    void InitialUpdateFrame();
    // The window icon, decoded from the resources: the application sets it
    // in idle time after the first paint.
    void SetIconFromResources();

    // File commands. New gives the view its initial update again; Open
    // (Ctrl+O) is the import of a machine file.
    BOOL OnFileNew();
    // The document holds nothing, so saving writes nothing anywhere.
    void OnFileSave() {}

    // Machine files, from the Fichier menu: the teacher's set written to a
    // file, or read from one into the view. A refusal is shown and changes
    // nothing.
    void OnExportMachine();
    void OnImportMachine();
    // The import of a file chosen elsewhere (dropped on the window, handed
    // over by a second start): a refusal is shown.
    void OpenMachineFile(const QString& path);
    // Reads the file into the view and restarts its sequence. The refusal
    // message when it cannot, empty on success; under the lock every file
    // is refused.
    QString ImportMachine(const QString& path);

    // The teacher lock: the parameters, the speed, the machine files and
    // Ctrl+O are out of reach, from the menu and from the keyboard alike,
    // and so are the memories unless the lab keeps them.
    void SetTeacherLock(bool locked, bool memories = false);
    bool IsTeacherLocked() const { return m_bLocked; }
    static constexpr const char* kLockedFault = "Nuvra est verrouillé sur cet ordinateur";
    // The status tip of what the lock greys.
    static constexpr const char* kLockedTip = "Verrouillé par l'administrateur";

    // Challenges: "Défi : trouver la fonction…" (Options) asks where the
    // hidden functions come from and plays them in the "Défi" panel;
    // "Exporter un défi…" (Fichier) writes memories as a challenge file,
    // which ImportMachine plays instead of importing. The lock leaves
    // challenges to pupils; the lab's Defi=memoires leaves only the memories.
    void OnChallenge();
    void OnExportChallenge();
    void StartChallenge(std::vector<ChallengeMachine> machines);
    // Gives the machine back its set and puts the panel away, unless it
    // shows the summary of a finished series.
    void EndChallenge(bool restart = true);
    CChallengeRunner* GetChallenge() const { return m_pChallenge; }
    CChallengePanel* GetChallengePanel() const { return m_pChallengePanel; }
    QAction* GetChallengeAction() const { return m_pChallengeAction; }
    QAction* GetExportChallengeAction() const { return m_pExportChallengeAction; }
    // Replaces the question of how many memories an exported challenge
    // takes (0: cancelled). An empty function restores the question.
    static void SetChallengeCountHook(std::function<int()> hook);

    // Closes the window once no modal dialog is open; dialogs still open
    // are cancelled first. Used for the termination signals.
    void CloseWhenIdle();

    // Runs when the About command is chosen.
    std::function<void()> m_onAbout;

    // Replaces the machine-file dialogs (saving: the export's); an empty
    // result is a cancel. An empty function restores the dialogs.
    static void SetMachineFileHook(std::function<QString(bool saving)> hook);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QMenu* createPopupMenu() override { return nullptr; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMenus();
    void CreateMachineMenu();
    void ArrangeTabOrder();
    void CreateToolBar();
    void CreateAccelerators();
    void CreateDisplayActions(QMenu* options);
    void CreatePairsAction(QMenu* options);
    void CreatePairsTable();
    void ShowPairsPanel(bool shown);
    // An on/off choice kept in the profile store as "1" or "0".
    static bool StoredChoice(const char* section, const char* entry);
    static void KeepChoice(const char* section, const char* entry, bool on);
    void DestroyView();
    // The Options item, the panel and what plays the challenges.
    void CreateChallenge(QMenu* options);
    void MakeChallengePanel();
    // How many memories an exported challenge takes; 0 when cancelled.
    int AskChallengeCount();
    // A challenge file is played, not imported: the refusal when it cannot
    // be, with *challenge false for any other file.
    QString PlayChallengeFile(const QString& path, bool* challenge);
    void ChallengeRunning(bool running);

    CNuvraDoc* m_pDoc;
    std::unique_ptr<CNuvraView> m_pView;
    QToolBar* m_toolBar = nullptr;
    QAction* m_pTurnAction = nullptr;
    QList<QAction*> m_accelerators;
    QAction* m_pFitAction = nullptr;
    QAction* m_pLeaveFullScreen = nullptr;
    bool m_bFullScreen = false;
    bool m_bWasMaximized = true;
    // What the teacher lock disables.
    QList<QAction*> m_lockedActions;
    bool m_bEndingSession = false;  // closed by CloseWhenIdle
    bool m_bLocked = false;
    CPairsTable* m_pPairsTable = nullptr;
    CPairsPanel* m_pPairsPanel = nullptr;
    QAction* m_pPairsAction = nullptr;
    CChallengePanel* m_pChallengePanel = nullptr;
    CChallengeRunner* m_pChallenge = nullptr;
    QAction* m_pChallengeAction = nullptr;
    QAction* m_pExportChallengeAction = nullptr;
    // What would show the held function: off while a challenge runs.
    QList<QAction*> m_revealingActions;
    bool m_bPairsShownBefore = false;
    // Where the keys went when a menu opened.
    QPointer<QWidget> m_pFocusBeforeMenu;
};
