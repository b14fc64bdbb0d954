// SPDX-License-Identifier: GPL-3.0-or-later
// Modal dialogs built from templates in dialog units, with data exchange
// between controls and members.
#pragma once

#include "platform/gdi.h"
#include "platform/wintypes.h"
#include "platform/wnd.h"

#include <memory>
#include <utility>
#include <vector>

class QDialog;
class QWidget;

// Control styles (only those the templates use).
inline constexpr UINT CS_GROUP = 0x0001;  // starts a group (radio groups end at the next one)
inline constexpr UINT CS_TABSTOP = 0x0002;
inline constexpr UINT CS_BORDER = 0x0004;
inline constexpr UINT CS_READONLY = 0x0008;
inline constexpr UINT CS_CENTER = 0x0010;  // centred text
inline constexpr UINT CS_AUTOHSCROLL = 0x0020;
inline constexpr UINT CS_VSCROLL = 0x0040;
inline constexpr UINT CS_DLGFRAME_EX = 0x0080;  // dialog-frame extended style (sunken box)
inline constexpr UINT CS_NOPREFIX = 0x0100;  // no mnemonic processing
inline constexpr UINT CS_SORT = 0x0200;

// Notification codes passed to CDialog::OnNotify.
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT EN_CHANGE = 0x0300;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_EDITCHANGE = 5;

struct DialogControl {
    enum Kind {
        PushButton,
        DefPushButton,
        GroupBox,
        Static,
        Edit,
        AutoRadioButton,
        StaticBitmap,  // resourceId: bitmap resource
        StaticIcon,  // resourceId: icon resource
        ComboDropDown,  // editable field with a list (items)
    };
    Kind kind = Static;
    int id = -1;  // -1: IDC_STATIC
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    CString text;
    UINT style = 0;
    int resourceId = 0;
    std::vector<CString> items;
    CString name;  // what assistive technology calls it; empty: its text or label
    int labelFor = -1;  // a static: the id of the control it labels
};

// A control of a template; positions and sizes in dialog units.
inline DialogControl MakeControl(DialogControl::Kind kind, int id, int x, int y, int cx, int cy,
                                 CString text = {}, UINT style = 0) {
    DialogControl c;
    c.kind = kind;
    c.id = id;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    c.text = std::move(text);
    c.style = style;
    return c;
}

struct DialogTemplate {
    int id = 0;
    CString title;
    CString fontFace;  // "MS Sans Serif" resolves to the sans-serif stand-in
    int fontPointSize = 8;
    int cx = 0, cy = 0;  // dialog units
    std::vector<DialogControl> controls;
    // The ids of the controls in the order Tab visits them, a radio group
    // named by one of its buttons; those left out follow in template
    // order. Empty: template order.
    std::vector<int> tabOrder;
};

// A template's header, as a dialog resource states it; the controls follow.
inline DialogTemplate MakeDialogTemplate(int id, CString title, CString fontFace, int fontPointSize, int cx,
                                         int cy) {
    DialogTemplate t;
    t.id = id;
    t.title = std::move(title);
    t.fontFace = std::move(fontFace);
    t.fontPointSize = fontPointSize;
    t.cx = cx;
    t.cy = cy;
    return t;
}

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dlg, BOOL save) : m_bSaveAndValidate(save), m_pDlgWnd(dlg) {}
    BOOL m_bSaveAndValidate;
    CDialog* m_pDlgWnd;
};

// Text of an edit, static or combo box.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// Index of the checked button in the radio group that starts at nIDC, -1
// when none is checked; setting it checks that button alone.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
// Combo box text: on load the first list entry beginning with value is
// selected (its whole text shown), else value is written into the field;
// on save the field's text.
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);

class CDialog {
public:
    CDialog(const DialogTemplate& tmpl, CWnd* pParent = nullptr);
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;
    virtual ~CDialog();

    // Builds the dialog and its controls, runs OnInitDialog, then the modal
    // loop. IDOK or IDCANCEL.
    virtual int DoModal();
    // Builds the dialog and runs OnInitDialog, then shows it without a
    // modal loop; DestroyWindow takes it down.
    BOOL Create();
    void DestroyWindow();
    virtual BOOL OnInitDialog();  // UpdateData(FALSE)
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();  // UpdateData(TRUE), then EndDialog(IDOK)
    virtual void OnCancel();  // EndDialog(IDCANCEL)
    // A control's notification (BN_CLICKED, EN_CHANGE, ...). Dropped while a
    // data exchange runs.
    virtual void OnNotify(int nID, UINT code);
    // Paint handler, run when the system repaints the dialog and once for
    // each PostPaintMessage.
    virtual void OnPaint();

    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    void EndDialog(int nResult);
    void PostPaintMessage();
    bool IsExchanging() const { return m_nExchanging > 0; }

    // The Qt widget of a control (null before DoModal builds the dialog).
    QWidget* GetDlgItem(int nID) const;
    // A drawing surface on a control's client area (a picture that the
    // control shows); ReleaseControlDC shows what was drawn.
    CDC* GetControlDC(int nID);
    void ReleaseControlDC(int nID, CDC* pDC);
    // Repaints a control at once, erasing its background first.
    void RedrawControl(int nID);
    CRect GetControlClientRect(int nID) const;
    // What assistive technology reads of a control beside its name: what a
    // picture that the program draws on it shows.
    void SetControlDescription(int nID, const CString& text);

    QDialog* GetQDialog() const;
    const DialogTemplate& Template() const { return m_template; }
    // Dialog units to pixels, from the dialog font's average character
    // size, computed once per dialog.
    CRect MapDialogRect(int x, int y, int cx, int cy) const;
    // The dialog font's average character width and height in pixels.
    CSize BaseUnits() const;

    struct Impl;

private:
    DialogTemplate m_template;
    CWnd* m_pParent;
    int m_nExchanging = 0;
    std::unique_ptr<Impl> m_pImpl;
    friend void DDX_Text(CDataExchange*, int, CString&);
    friend void DDX_Radio(CDataExchange*, int, int&);
    friend void DDX_CBString(CDataExchange*, int, CString&);
};

// The main window that dialogs without a parent are owned by.
void SetDialogOwner(QWidget* owner);
