// SPDX-License-Identifier: GPL-3.0-or-later
// The About box, dialog 100.
#pragma once

#include "platform/dialog.h"

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* pParent = nullptr);

    static DialogTemplate MakeTemplate();
};
