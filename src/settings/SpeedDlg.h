// SPDX-License-Identifier: GPL-3.0-or-later
// The animation speed dialog, in images per second.
#pragma once

#include "machine/NuvraMachine.h"
#include "platform/dialog.h"

class CSpeedDlg : public CDialog {
public:
    explicit CSpeedDlg(CWnd* pParent = nullptr);

    CString m_strSpeed;

    void DoDataExchange(CDataExchange* pDX) override;

    static DialogTemplate MakeTemplate();
};

// Sets the speed and the timer period from a typed text (atoi, clamped to
// 1..120 images per second).
void ApplySpeedText(CNuvraMachine& machine, const CString& text);
// The whole command: opens the dialog on the machine's speed and applies
// the choice on OK.
int RunAnimationSpeedDialog(CNuvraMachine& machine);
// The same on a dialog the caller made. Returns IDOK or IDCANCEL.
int RunAnimationSpeedDialog(CNuvraMachine& machine, CSpeedDlg& dlg);
