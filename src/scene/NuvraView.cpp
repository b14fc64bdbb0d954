// SPDX-License-Identifier: GPL-3.0-or-later
// Construction, initial update, destruction and the view's commands.
#include "scene/NuvraView.h"

#include "platform/app.h"
#include "platform/resources.h"
#include "settings/ParametersDlg.h"
#include "settings/SettingsStore.h"
#include "settings/SpeedDlg.h"

CNuvraView::CNuvraView() : m_pMemDC(new CDC), m_pMemBitmap(new CBitmap) {
    AttachBitmapResource(m_dibBackground, IDB_BACKGROUND);
    for (int i = 0; i < kCrankFrames; ++i) AttachBitmapResource(m_dibCrank[i], IDB_CRANK_FIRST + i);
    AttachBitmapResource(m_dibXSquare, IDB_XSQUARE);
    AttachBitmapResource(m_dibXCube, IDB_XCUBE);
    AttachBitmapResource(m_dibOverX, IDB_OVERX);
    AttachBitmapResource(m_dibRootX, IDB_ROOTX);

    ExposeAccessibleParts(this, "Machine", this);
}

CNuvraView::~CNuvraView() {
    ExposeAccessibleParts(this, {}, nullptr);
    delete m_pMemBitmap;
    m_pMemBitmap = nullptr;
    delete m_pMemDC;
    m_pMemDC = nullptr;
    SaveSettings();
}

void CNuvraView::OnInitialUpdate() {
    CClientDC dc(this);
    const bool newDocument = m_pMemDC->IsCreated();
    if (!newDocument) {
        CRect size(0, 0, kSurfaceWidth, kSurfaceHeight);
        dc.LPtoDP(&size);
        m_pMemDC->CreateCompatibleDC(&dc);
        m_pMemBitmap->CreateCompatibleBitmap(&dc, size.right, size.bottom);
        m_pMemDC->SetMapMode(MM_TEXT);
    }
    m_nScreenWidth = dc.GetDeviceCaps(HORZRES);
    const CPoint origin = LayoutOrigin();
    m_nOriginX = origin.x;
    m_nOriginY = origin.y;

    // A new document reads the store again; what was set since the start
    // (the parameters dialog, an imported machine) goes there first, or the
    // older stored set would silently replace it.
    if (newDocument) SaveSettings();
    LoadSettings();

    // Set, not moved: a new document leaves the zone where it was.
    m_rectDropZone = DropZone();

    if (CWinApp* app = AfxGetApp()) {
        m_hCursorPoint = app->LoadCursor(IDC_POINT_HAND);
        m_hCursorGrab = app->LoadCursor(IDC_GRAB_HAND);
        m_hCursorArrow = app->LoadStandardCursor(IDC_ARROW);
    }
    SetFocus();
}

void CNuvraView::OnShowWindow() {
    // Keys go to the machine without a click first.
    SetFocus();
}

void CNuvraView::LoadSettings() {
    if (CWinApp* app = AfxGetApp())
        m_settingsAtLoad = LoadMachineSettings(*this, *app);
    else if (m_nFirstUse <= 0)
        m_nFirstUse = 1;
    m_bFreshStart = true;
    RestartAfterLoad();
}

void CNuvraView::SaveSettings() {
    // A challenge's machine is not the user's set: that one is stored once
    // the challenge gives it back.
    if (m_bFunctionHeld) return;
    // Without an application object there is no store to write to.
    if (CWinApp* app = AfxGetApp()) SaveMachineSettings(*this, *app, &m_settingsAtLoad);
}

void CNuvraView::OnParameters() {
    // The dialog would show the held function.
    if (m_bFunctionHeld) return;
    // A set taken with OK is stored at once: a crash or a killed session
    // later does not lose it.
    if (RunParametersDialog(*this) == IDOK) SaveSettings();
    m_bFreshStart = true;
    RestartFromStart();
}

void CNuvraView::OnAnimationSpeed() {
    if (RunAnimationSpeedDialog(*this) == IDOK) SaveSettings();
    // The machine goes on where it was, but the pairs seen so far are put
    // away as after any change of settings.
    StartNewSequence();
}

void CNuvraView::RestartWithNewSet() {
    // The turn was the last set's: Ctrl of Ctrl+O or Ctrl+D starts one, and
    // its card, sized for the old text, would come out with the new one.
    if (m_nTurnStep >= 0) {
        m_nTurnStep = -1;
        KillTimer(kAnimationTimer);
    }
    m_bFreshStart = true;
    // The first paint steps once more, so before it the restart is a load's.
    if (m_bLayoutPending)
        RestartAfterLoad();
    else
        RestartFromStart();
}
