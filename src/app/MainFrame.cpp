// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainFrame.h"

#include "app/ChallengeRunner.h"
#include "app/NuvraDoc.h"
#include "panels/ChallengePanel.h"
#include "panels/PairsPanel.h"
#include "panels/PairsTable.h"
#include "platform/app.h"
#include "platform/gdi.h"
#include "platform/resources.h"
#include "resource_ids.h"
#include "scene/NuvraView.h"
#include "settings/MachineFile.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QProxyStyle>
#include <QStandardPaths>
#include <QStyleOptionMenuItem>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <optional>

namespace {

std::function<QString(bool)> g_machineFileHook;

QImage ImageFromPackedDib(const ResourceData& res) {
    QImage image;
    DecodePackedDib(res.data, res.size, &image);
    return image;
}

// The picture and, for screens of twice the resolution, its double-size
// companion: the icon picks the one that matches the screen.
QIcon IconFromBitmapResource(int id, QSize* size) {
    const ResourceData res = FindBitmapResource(id);
    const QImage image = ImageFromPackedDib(res);
    *size = image.size();
    QIcon icon(QPixmap::fromImage(image));
    // The companion is found through the address of the first bitmap's own bytes, so res.data must
    // be the pointer the lookup gave, not a copy. It is used only at exactly twice the size: a 16
    // by 15 picture needs one of 32 by 30.
    const QImage twice = ImageFromPackedDib(FindDoubleSizeCompanion(res.data));
    if (!image.isNull() && twice.size() == 2 * image.size()) {
        QPixmap pixmap = QPixmap::fromImage(twice);
        // With a ratio of 2 the pixmap counts as the same logical size as the first, only denser,
        // not as a larger icon.
        pixmap.setDevicePixelRatio(2);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Marks the menu bar's item that the keys are on while they are there
// without its menu open (after Alt pressed alone), as the platform's menu
// bars do: some styles mark it only while its menu is open.
class KeyboardMenuBarStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuBarItem && item && widget && widget->hasFocus() &&
            (item->state & State_Selected)) {
            QStyleOptionMenuItem marked = *item;
            marked.state |= State_Sunken;
            QProxyStyle::drawControl(element, &marked, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

QIcon IconFromResource(int id) {
    QIcon icon;
    // A size that is absent or can't be decoded is left out; if all three fail, the icon returned
    // is null.
    for (int size : {16, 32, 64}) {
        const ResourceData res = FindIconResource(id, size);
        QPixmap pixmap;
        if (res.data && pixmap.loadFromData(res.data, static_cast<uint>(res.size), "PNG"))
            icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

CMainFrame::CMainFrame(CNuvraDoc* pDoc, std::unique_ptr<CNuvraView> pView)
    : m_pDoc(pDoc), m_pView(std::move(pView)) {
    if (m_pView) {
        setCentralWidget(m_pView->GetWidget());
        m_pView->GetWidget()->installEventFilter(this);
    }
    CreatePairsTable();
    CreateMenus();
    CreateToolBar();
    CreateAccelerators();
    UpdateTitle();
    setAcceptDrops(true);
}

CMainFrame::~CMainFrame() {
    // The view's widget is a child of this window: the view must go first.
    DestroyView();
    // The panels show the table: they go before it.
    delete m_pChallengePanel;
    m_pChallengePanel = nullptr;
    delete m_pPairsPanel;
    m_pPairsPanel = nullptr;
}

void CMainFrame::CreateMenus() {
    auto* style = new KeyboardMenuBarStyle;
    style->setParent(this);
    menuBar()->setStyle(style);
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Fichier"));
    QAction* exportItem = file->addAction(QStringLiteral("&Exporter la machine…"));
    connect(exportItem, &QAction::triggered, this, &CMainFrame::OnExportMachine);
    QAction* importItem = file->addAction(QStringLiteral("&Importer une machine…"));
    connect(importItem, &QAction::triggered, this, &CMainFrame::OnImportMachine);
    m_pExportChallengeAction = file->addAction(QStringLiteral("Exporter un &défi…"));
    connect(m_pExportChallengeAction, &QAction::triggered, this, &CMainFrame::OnExportChallenge);
    file->addSeparator();
    connect(file->addAction(QStringLiteral("&Quitter")), &QAction::triggered, this, &QWidget::close);

    CreateMachineMenu();

    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    QAction* parameters = options->addAction(QStringLiteral("&Paramètres"));
    connect(parameters, &QAction::triggered, this, [this] {
        if (m_pView && !m_bLocked) m_pView->OnParameters();
    });
    QAction* speed = options->addAction(QStringLiteral("&Vitesse de l'animation"));
    connect(speed, &QAction::triggered, this, [this] {
        if (m_pView && !m_bLocked) m_pView->OnAnimationSpeed();
    });
    CreateChallenge(options);
    options->addSeparator();
    {
        // The choices kept in the store come from one read of it.
        std::optional<CProfileBatch> batch;
        if (CWinApp* app = AfxGetApp()) batch.emplace(*app);
        CreatePairsAction(options);
        // Last, after its own separator: how the scene reaches the screen.
        CreateDisplayActions(options);
    }
    // An export would show the hidden function as plainly as the dialog.
    m_lockedActions = {parameters, speed, exportItem, importItem, m_pExportChallengeAction};
    m_revealingActions = {parameters, exportItem, m_pExportChallengeAction};

    QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
    connect(help->addAction(QStringLiteral("&A propos de Nuvra...")), &QAction::triggered, this, [this] {
        if (m_onAbout) m_onAbout();
    });

    // A menu closed with Escape leaves the menu bar with the keys, which
    // would then open menus where the pupil sees the scene: they go back to
    // where they went before.
    for (QAction* item : menuBar()->actions()) {
        QMenu* menu = item->menu();
        if (!menu) continue;
        connect(menu, &QMenu::aboutToShow, this, [this] {
            QWidget* focus = QApplication::focusWidget();
            if (focus && focus != menuBar() && !qobject_cast<QMenu*>(focus)) m_pFocusBeforeMenu = focus;
        });
        connect(menu, &QMenu::aboutToHide, this, [this] {
            QTimer::singleShot(0, this, [this] {
                if (QApplication::activePopupWidget() || !menuBar()->hasFocus()) return;
                if (QWidget* back = m_pFocusBeforeMenu.data(); back && back->isVisible())
                    back->setFocus(Qt::PopupFocusReason);
                else if (m_pView)
                    m_pView->SetFocus();
            });
        });
    }
}

void CMainFrame::CreateMachineMenu() {
    // The keyboard's way to what the scene offers the pointer.
    QMenu* machine = menuBar()->addMenu(QStringLiteral("&Machine"));
    const struct {
        const char* text;
        Qt::Key key;
        void (*run)(CNuvraView*);
    } commands[] = {
        {"&Saisir un nombre sur la carte", Qt::Key_F2, [](CNuvraView* v) { v->OnBeginEntry(); }},
        {"&Montrer la solution", Qt::Key_F4, [](CNuvraView* v) { v->OnSolutionSwitch(); }},
    };
    for (const auto& c : commands) {
        QAction* action = machine->addAction(QString::fromUtf8(c.text));
        action->setShortcut(QKeySequence(c.key));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setAutoRepeat(false);
        // On the frame too: the menu bar is hidden in full screen.
        addAction(action);
        const auto run = c.run;
        connect(action, &QAction::triggered, this, [this, run] {
            if (m_pView) run(m_pView.get());
        });
    }
}

void CMainFrame::CreatePairsAction(QMenu* options) {
    m_pPairsAction = options->addAction(QStringLiteral("&") + QString::fromUtf8(CPairsPanel::kTitle));
    m_pPairsAction->setCheckable(true);
    connect(m_pPairsAction, &QAction::triggered, this, [this](bool checked) {
        ShowPairsPanel(checked);
        KeepChoice(kPanelSection, kPanelShownKey, checked);
    });
    if (StoredChoice(kPanelSection, kPanelShownKey)) {
        m_pPairsAction->setChecked(true);
        ShowPairsPanel(true);
    }
}

// Made whether or not the panel is ever shown, so the view has its observer from the start. The
// table is a child of the window.
void CMainFrame::CreatePairsTable() {
    m_pPairsTable = new CPairsTable(this);
    if (m_pView) m_pView->SetTurnObserver(m_pPairsTable);
}

void CMainFrame::ShowPairsPanel(bool shown) {
    if (!m_pPairsPanel) {
        if (!shown) return;
        m_pPairsPanel = new CPairsPanel(m_pPairsTable, this);
        m_pPairsPanel->m_onClosed = [this] {
            m_pPairsAction->setChecked(false);
            KeepChoice(kPanelSection, kPanelShownKey, false);
        };
        addDockWidget(Qt::RightDockWidgetArea, m_pPairsPanel);
        ArrangeTabOrder();
    }
    m_pPairsPanel->setVisible(shown);
}

bool CMainFrame::StoredChoice(const char* section, const char* entry) {
    CWinApp* app = AfxGetApp();
    // Only the exact text "1" counts as on; a missing entry reads as "0", and without an
    // application the answer is off.
    return app && app->GetProfileString(section, entry, "0") == "1";
}

void CMainFrame::KeepChoice(const char* section, const char* entry, bool on) {
    if (CWinApp* app = AfxGetApp()) app->WriteProfileString(section, entry, on ? "1" : "0");
}

void CMainFrame::CreateToolBar() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setMovable(true);
    m_toolBar->setFloatable(true);
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    QSize iconSize;
    const QIcon icon = IconFromBitmapResource(IDR_MAINFRAME, &iconSize);
    if (!iconSize.isEmpty()) m_toolBar->setIconSize(iconSize);
    // No text: the command has no string, so nothing names it anywhere.
    m_pTurnAction = m_toolBar->addAction(icon, QString());
    connect(m_pTurnAction, &QAction::triggered, this, [this] {
        if (m_pView) m_pView->OnTurnCrank();
    });
    m_toolBar->installEventFilter(this);
    if (QWidget* button = m_toolBar->widgetForAction(m_pTurnAction)) {
        button->installEventFilter(this);
        // Seen nowhere, but a screen reader must have a name to read.
        button->setAccessibleName(QStringLiteral("Tourner la manivelle"));
        // Reached with Tab; a click leaves the keys where they were.
        button->setFocusPolicy(Qt::TabFocus);
    }
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    ArrangeTabOrder();
}

void CMainFrame::ArrangeTabOrder() {
    // Tab goes from the scene to the toolbar's button, to the table and its
    // button while the panel is shown, and back to the scene.
    QWidget* button = m_toolBar ? m_toolBar->widgetForAction(m_pTurnAction) : nullptr;
    if (!m_pView || !button) return;
    QWidget::setTabOrder(m_pView->GetWidget(), button);
    if (!m_pPairsPanel) return;
    QWidget::setTabOrder(button, m_pPairsPanel->GetTableView());
    QWidget::setTabOrder(m_pPairsPanel->GetTableView(), m_pPairsPanel->GetCopyButton());
}

void CMainFrame::CreateAccelerators() {
    struct Accelerator {
        QKeyCombination keys;
        void (*run)(CMainFrame*);
    };
    const auto none = [](CMainFrame*) {};
    const Accelerator table[] = {
        {Qt::CTRL | Qt::Key_N, [](CMainFrame* f) { f->OnFileNew(); }},
        {Qt::CTRL | Qt::Key_O, [](CMainFrame* f) { f->OnImportMachine(); }},
        {Qt::CTRL | Qt::Key_S, [](CMainFrame* f) { f->OnFileSave(); }},
        {Qt::CTRL | Qt::Key_Z, none},
        {Qt::CTRL | Qt::Key_X, none},
        {Qt::CTRL | Qt::Key_C, none},
        {Qt::CTRL | Qt::Key_V, none},
        {Qt::ALT | Qt::Key_Backspace, none},
        {Qt::SHIFT | Qt::Key_Delete, none},
        {Qt::CTRL | Qt::Key_Insert, none},
        {Qt::SHIFT | Qt::Key_Insert, none},
        {QKeyCombination(Qt::Key_F6), none},
        {Qt::SHIFT | Qt::Key_F6, none},
    };
    for (const Accelerator& a : table) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(a.keys));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setAutoRepeat(true);
        const auto run = a.run;
        connect(action, &QAction::triggered, this, [this, run] { run(this); });
        addAction(action);
        m_accelerators.append(action);
        // Ctrl+O opens machine files too.
        if (a.keys == (Qt::CTRL | Qt::Key_O)) m_lockedActions.append(action);
    }
}

void CMainFrame::UpdateTitle() {
    // A window without a document shows the same name as an untitled one.
    const QString name = m_pDoc ? m_pDoc->GetTitle() : CNuvraDoc::UntitledName();
    setWindowTitle(QStringLiteral("Nuvra - ") + name);
}

void CMainFrame::SetIconFromResources() { setWindowIcon(IconFromResource(IDR_MAINFRAME)); }

void CMainFrame::InitialUpdateFrame() {
    // The view reads the store again: the challenge gives the set back first.
    EndChallenge();
    UpdateTitle();
    if (m_pView) m_pView->OnInitialUpdate();
}

// If the document refuses, the title and the view stay as they are.
BOOL CMainFrame::OnFileNew() {
    if (!m_pDoc || !m_pDoc->OnNewDocument()) return FALSE;
    InitialUpdateFrame();
    return TRUE;
}

void CMainFrame::SetMachineFileHook(std::function<QString(bool)> hook) {
    g_machineFileHook = std::move(hook);
}

namespace {

QString AskMachineFile(QWidget* parent, bool saving,
                       const QString& exportTitle = QStringLiteral("Exporter la machine"),
                       const QString& exportName = QStringLiteral("machine.nuvra")) {
    if (g_machineFileHook) return g_machineFileHook(saving);
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a documents folder the dialog would open in the working
    // directory, the program's data directory when started from the menu.
    if (!QDir(documents).exists()) documents = QDir::homePath();
    QFileDialog dialog(parent, saving ? exportTitle : QStringLiteral("Importer une machine"), documents,
                       QStringLiteral("Machines Nuvra (*.nuvra)"));
    if (saving) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QString::fromLatin1(kMachineFileSuffix));
        dialog.selectFile(exportName);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace

void CMainFrame::OnExportMachine() {
    if (m_bLocked || !m_pView || m_pView->m_bFunctionHeld) return;
    const QString path = AskMachineFile(this, true);
    if (path.isEmpty()) return;
    const MachineFileResult result = ExportMachineFile(*m_pView, path.toStdString());
    if (!result.ok) AfxMessageBox(result.message);
}

void CMainFrame::OnExportChallenge() {
    if (m_bLocked || !m_pView || m_pView->m_bFunctionHeld) return;
    const int machines = AskChallengeCount();
    if (machines <= 0) return;
    const QString path =
        AskMachineFile(this, true, QStringLiteral("Exporter un défi"), QStringLiteral("défi.nuvra"));
    if (path.isEmpty()) return;
    const MachineFileResult result = ExportChallengeFile(*m_pView, path.toStdString(), machines);
    if (!result.ok) AfxMessageBox(result.message);
}

void CMainFrame::OnImportMachine() {
    if (m_bLocked || !m_pView) return;
    const QString path = AskMachineFile(this, false);
    if (!path.isEmpty()) OpenMachineFile(path);
}

void CMainFrame::OpenMachineFile(const QString& path) {
    const QString message = ImportMachine(path);
    if (!message.isEmpty()) AfxMessageBox(message.toStdString());
}

QString CMainFrame::ImportMachine(const QString& path) {
    bool challenge = false;
    const QString played = PlayChallengeFile(path, &challenge);
    if (challenge) return played;
    if (m_bLocked) return QString::fromStdString(ImportRefusal(path.toStdString(), kLockedFault));
    if (!m_pView) return QString::fromStdString(ImportRefusal(path.toStdString(), "la fenêtre est fermée"));
    if (m_pChallenge && m_pChallenge->IsRunning()) {
        // Only a file that imports ends the challenge; the set then goes
        // into the machine the challenge gave back.
        CNuvraMachine probe;
        const MachineFileResult checked = ImportMachineFile(probe, path.toStdString());
        if (!checked.ok) return QString::fromStdString(checked.message);
        EndChallenge(false);
    }
    const MachineFileResult result = ImportMachineFile(*m_pView, path.toStdString());
    if (!result.ok) return QString::fromStdString(result.message);
    m_pView->RestartWithNewSet();
    // Stored at once, as after OK in Paramètres.
    m_pView->SaveSettings();
    return {};
}

void CMainFrame::SetTeacherLock(bool locked, bool memories) {
    m_bLocked = locked;
    for (QAction* action : m_lockedActions) {
        action->setEnabled(!locked);
        action->setStatusTip(locked ? QString::fromUtf8(kLockedTip) : QString());
    }
    if (m_pView) m_pView->m_bMemoriesLocked = locked && !memories;
}

void CMainFrame::CloseWhenIdle() {
    // Asked by the session's end or a signal: nobody is there to read a box.
    m_bEndingSession = true;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        // Let the dialog's caller finish before the view goes away.
        QTimer::singleShot(50, this, &CMainFrame::CloseWhenIdle);
        return;
    }
    close();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // A floating panel's window is closed after this one when the program
    // ends: that is not the user putting the panel away.
    if (m_pPairsPanel) m_pPairsPanel->m_onClosed = nullptr;
    if (m_pChallengePanel) m_pChallengePanel->m_onClosed = nullptr;
    // The document is never modified, so nothing is asked. The view saves
    // the set as it goes; a user closing the window is told when that
    // failed, a session that ends is not held up by a box.
    CWinApp* app = AfxGetApp();
    if (app) app->TakeProfileFailure();
    DestroyView();
    const std::string failure = app ? app->TakeProfileFailure() : std::string();
    if (!failure.empty() && !m_bEndingSession && !qApp->isSavingSession()) AfxMessageBox(failure);
    event->accept();
}

// One local file dropped on the window is opened as a machine file; a drop
// that is not one file is not taken.
namespace {
QString DroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}
}  // namespace

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // The box of a refusal is not shown inside the drag's own event.
    QTimer::singleShot(0, this, [this, path] { OpenMachineFile(path); });
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // A greyed accelerator's keys do nothing, as its command does: they do
    // not reach the view as keys that turn the crank.
    if (event->type() == QEvent::KeyPress && m_pView && watched == m_pView->GetWidget()) {
        const QKeySequence keys(static_cast<QKeyEvent*>(event)->keyCombination());
        for (const QAction* action : m_accelerators)
            if (!action->isEnabled() && action->shortcut() == keys) return true;
        return QMainWindow::eventFilter(watched, event);
    }
    // The toolbar and its button show no tooltip.
    if (event->type() == QEvent::ToolTip) return true;
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::DestroyView() {
    if (!m_pView) return;
    // The view saves the set as it goes: the challenge's must not be it.
    EndChallenge(false);
    QPointer<QWidget> widget = m_pView->GetWidget();
    m_pView->SetTurnObserver(nullptr);
    // Its destructor saves the settings.
    m_pView.reset();
    delete widget.data();
}
