#include "settings/SpeedDlg.h"

#include "settings/SettingsStore.h"

namespace {
constexpr int kSpeedCombo = 1005;
constexpr int kMaxImagesPerSecond = 120;
}  // namespace

CSpeedDlg::CSpeedDlg(CWnd* pParent) : CDialog(MakeTemplate(), pParent) {}

DialogTemplate CSpeedDlg::MakeTemplate() {
    DialogTemplate t;
    t.id = 172;
    t.title = "Options générales";
    t.fontFace = "MS Sans Serif";
    t.fontPointSize = 8;
    t.cx = 161;
    t.cy = 76;

    DialogControl ok;
    ok.kind = DialogControl::DefPushButton;
    ok.id = IDOK;
    ok.x = 25; ok.y = 49; ok.cx = 50; ok.cy = 14;
    ok.text = "OK";
    ok.style = CS_TABSTOP;

    DialogControl cancel = ok;
    cancel.kind = DialogControl::PushButton;
    cancel.id = IDCANCEL;
    cancel.x = 88;
    cancel.text = "Annuler";

    DialogControl group;
    group.kind = DialogControl::GroupBox;
    group.x = 7; group.y = 7; group.cx = 147; group.cy = 37;
    group.text = "Vitesse de l'animation";

    DialogControl combo;
    combo.kind = DialogControl::ComboDropDown;
    combo.id = kSpeedCombo;
    combo.x = 17; combo.y = 22; combo.cx = 62; combo.cy = 47;  // the height includes the list
    combo.style = CS_VSCROLL | CS_TABSTOP;  // not sorted: the list keeps this order
    combo.items = {"10", "20", "40", "60", "80", "100", "120"};

    DialogControl label;
    label.kind = DialogControl::Static;
    label.x = 83; label.y = 24; label.cx = 68; label.cy = 10;
    label.text = "Images par seconde";

    t.controls = {ok, cancel, group, combo, label};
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

void RunAnimationSpeedDialog(CNuvraMachine& m) {
    CSpeedDlg dlg;
    RunAnimationSpeedDialog(m, dlg);
}

int RunAnimationSpeedDialog(CNuvraMachine& m, CSpeedDlg& dlg) {
    dlg.m_strSpeed = FormatInteger(m.m_nImagesPerSecond);
    // A running turn keeps its period; the next one takes the new one.
    const int result = dlg.DoModal();
    if (result != IDOK) return IDCANCEL;
    ApplySpeedText(m, dlg.m_strSpeed);
    return IDOK;
}
