#include "app/AboutDlg.h"

CAboutDlg::CAboutDlg(CWnd* pParent) : CDialog(MakeTemplate(), pParent) {}

DialogTemplate CAboutDlg::MakeTemplate() {
    DialogTemplate t;
    t.id = 100;
    t.title = "A propos de Nuvra";
    t.fontFace = "MS Sans Serif";
    t.fontPointSize = 8;
    t.cx = 235;
    t.cy = 60;

    DialogControl icon;
    icon.kind = DialogControl::StaticIcon;
    icon.x = 7;
    icon.y = 7;
    icon.cx = 20;
    icon.cy = 20;
    icon.resourceId = 128;
    t.controls.push_back(icon);

    DialogControl text;
    text.kind = DialogControl::Static;
    text.x = 40;
    text.y = 10;
    text.cx = 119;
    text.cy = 8;
    text.text = "La nuvra à fonctions          version 1.1";
    text.style = CS_NOPREFIX;
    t.controls.push_back(text);

    DialogControl ok;
    ok.kind = DialogControl::DefPushButton;
    ok.id = IDOK;
    ok.x = 178;
    ok.y = 39;
    ok.cx = 50;
    ok.cy = 14;
    ok.text = "OK";
    ok.style = CS_GROUP | CS_TABSTOP;
    t.controls.push_back(ok);
    return t;
}
