// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AboutDlg.h"

#include "resource_ids.h"

// Builds the About box from a template made in code; MakeTemplate is static because its result is
// an argument of the base constructor, which runs before any member of this class could be used.
CAboutDlg::CAboutDlg(CWnd* pParent) : CDialog(MakeTemplate(), pParent) {}

DialogTemplate CAboutDlg::MakeTemplate() {
    DialogTemplate t = MakeDialogTemplate(100, "A propos de Nuvra", "MS Sans Serif", 8, 235, 60);

    using K = DialogControl;
    DialogControl icon = MakeControl(K::StaticIcon, -1, 7, 7, 20, 20);
    icon.resourceId = IDR_MAINFRAME;
    t.controls = {
        icon,
        MakeControl(K::Static, -1, 40, 10, 119, 8, "La nuvra à fonctions          version 1.1", CS_NOPREFIX),
        MakeControl(K::DefPushButton, IDOK, 178, 39, 50, 14, "OK", CS_GROUP | CS_TABSTOP),
    };
    return t;
}
