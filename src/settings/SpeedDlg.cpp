// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SpeedDlg.h"

#include "settings/SettingsStore.h"

namespace {
constexpr int kSpeedCombo = 1005;
constexpr int kMaxImagesPerSecond = 120;
}  // namespace

CSpeedDlg::CSpeedDlg(CWnd* pParent) : CDialog(MakeTemplate(), pParent) {}

DialogTemplate CSpeedDlg::MakeTemplate() {
    DialogTemplate t = MakeDialogTemplate(172, "Options générales", "MS Sans Serif", 8, 161, 76);

    using K = DialogControl;
    DialogControl combo =
        MakeControl(K::ComboDropDown, kSpeedCombo, 17, 22, 62, 47, {},  // the height includes the list
                    CS_VSCROLL | CS_TABSTOP);  // not sorted: the list keeps this order
    combo.items = {"10", "20", "40", "60", "80", "100", "120"};
    t.controls = {
        MakeControl(K::DefPushButton, IDOK, 25, 49, 50, 14, "OK", CS_TABSTOP),
        MakeControl(K::PushButton, IDCANCEL, 88, 49, 50, 14, "Annuler", CS_TABSTOP),
        MakeControl(K::GroupBox, -1, 7, 7, 147, 37, "Vitesse de l'animation"),
        combo,
        MakeControl(K::Static, -1, 83, 24, 68, 10, "Images par seconde"),
    };
    t.controls.back().labelFor = kSpeedCombo;
    // The dialog opens on its field, and Tab then reaches the buttons.
    t.tabOrder = {kSpeedCombo, IDOK, IDCANCEL};
    return t;
}

void CSpeedDlg::DoDataExchange(CDataExchange* pDX) { DDX_CBString(pDX, kSpeedCombo, m_strSpeed); }

void ApplySpeedText(CNuvraMachine& m, const CString& text) {
    int ips = ReadInteger(text);
    if (ips == 0) ips = 1;
    if (ips > kMaxImagesPerSecond) ips = kMaxImagesPerSecond;
    if (ips < 0) ips = 1;
    m.m_nImagesPerSecond = ips;
    // ips is 1..120 here; a stored period is never divided by.
    m.m_nTimerParameter = 1000 / ips;
}

int RunAnimationSpeedDialog(CNuvraMachine& m) {
    CSpeedDlg dlg;
    return RunAnimationSpeedDialog(m, dlg);
}

int RunAnimationSpeedDialog(CNuvraMachine& m, CSpeedDlg& dlg) {
    dlg.m_strSpeed = FormatInteger(m.m_nImagesPerSecond);
    // A running turn keeps its period; the next one takes the new one.
    const int result = dlg.DoModal();
    if (result != IDOK) return IDCANCEL;
    ApplySpeedText(m, dlg.m_strSpeed);
    return IDOK;
}
