// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ParametersDlg.h"

#include "platform/app.h"
#include "platform/resources.h"
#include "resource_ids.h"
#include "settings/FormulaDisplay.h"

#include <QLineEdit>

#include <cmath>
#include <iterator>

namespace {

constexpr int kTemplateId = 156;
constexpr int kPreviewId = 1003;
constexpr int kEditA = 1006, kEditB = 1007, kEditStart = 1008, kEditIncrease = 1009;

// Kind radio buttons in the order of the kinds 0 to 6, with their pictures.
constexpr int kRadioIds[] = {1016, 1001, 1010, 1011, 1012, 1013, 1014};
// Buttons are 31 units tall and 35 apart. This table, kPictureTops and kRadioIds are all read with
// the kind as index, so their entries must stay in the same order.
constexpr int kRadioTops[] = {18, 53, 88, 123, 158, 193, 228};
constexpr int kPictureTops[] = {22, 57, 91, 126, 161, 196, 231};

// Memory buttons A to J: slots 1 to 10 (1016 is the first radio button).
constexpr int kMemoryIds[] = {1015, 1017, 1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025};

}  // namespace

// The first field whose text reads as an infinite number: a message says
// so and the field gets the focus, its text selected. False when none.
bool CParametersDlg::RefuseInfinite() {
    // The texts are references to the dialog's members, not copies, so the members must be up to
    // date before the call. The order of the rows decides which field is reported when several are
    // infinite.
    const struct {
        int id;
        const CString& text;
        const char* message;
    } fields[] = {
        {kEditA, m_strA,
         "Le coefficient a est trop grand. Saisissez un nombre plus petit en valeur absolue."},
        {kEditB, m_strB,
         "Le coefficient b est trop grand. Saisissez un nombre plus petit en valeur absolue."},
        {kEditStart, m_strStartValue,
         "La valeur de départ est trop grande. Saisissez un nombre plus petit en valeur absolue."},
        {kEditIncrease, m_strIncrease,
         "L'incrément est trop grand. Saisissez un nombre plus petit en valeur absolue."},
    };
    for (const auto& f : fields) {
        if (std::isfinite(CNuvraMachine::ReadTypedNumber(f.text))) continue;
        AfxMessageBox(f.message);
        // If the control is not a line edit the cast gives null: the focus stays where it is, but
        // the refusal still stands.
        if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(f.id))) {
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
        }
        return true;
    }
    return false;
}

void CParametersDlg::OnOK() {
    // Brings the controls' texts into the members, which are what RefuseInfinite reads. Returning
    // without EndDialog is what keeps the dialog open. The memories are not tested here, as
    // OnMemorize tests a set before storing it.
    UpdateData(TRUE);
    if (RefuseInfinite()) return;
    EndDialog(IDOK);
}

CParametersDlg::CParametersDlg(CWnd* pParent) : CDialog(MakeTemplate(), pParent) {
    // The four bitmaps are loaded once here and lent to DrawFormula at each paint.
    AttachBitmapResource(m_dibOverX, IDB_OVERX);
    AttachBitmapResource(m_dibRootX, IDB_ROOTX);
    AttachBitmapResource(m_dibXSquare, IDB_XSQUARE);
    AttachBitmapResource(m_dibXCube, IDB_XCUBE);
    // Slots count from 1 and index 0 is left unused. These values stand until RunParametersDialog
    // replaces them with the machine's.
    for (int i = 1; i <= kMemorySlots; ++i) {
        m_strMemoA_[i] = m_strMemoB_[i] = m_strMemoStartValue_[i] = m_strMemoIncrease_[i] = "1";
        m_nMemoFunctionType_[i] = FT_AFFINE;
    }
}

// Static because the constructor calls it to build its CDialog base, at a time when no member of
// the dialog exists yet.
DialogTemplate CParametersDlg::MakeTemplate() {
    using K = DialogControl;
    DialogTemplate t = MakeDialogTemplate(kTemplateId, "Paramètres", "MS Sans Serif", 8, 368, 278);
    auto& c = t.controls;
    for (int i = 0; i < 7; ++i) {
        // Only the first button opens the group and takes the tab stop; the six others join it by
        // following directly. A control with CS_GROUP pushed between them would split the choice
        // in two.
        c.push_back(MakeControl(K::AutoRadioButton, kRadioIds[i], 20, kRadioTops[i], 21, 31, {},
                                i == 0 ? CS_GROUP | CS_TABSTOP : 0));
        c.back().name = FunctionKindName(i);  // the buttons have no text of their own
    }
    // The first picture starts a group of its own, which ends the radio group.
    for (int i = 0; i < 7; ++i) {
        DialogControl pic =
            MakeControl(K::StaticBitmap, -1, 42, kPictureTops[i], 67, 22, {}, i == 0 ? CS_GROUP : 0);
        pic.resourceId = kKindPictureIds[i];
        c.push_back(pic);
    }
    // Shared by the four number fields. The preview has a style of its own, read-only and without
    // a tab stop.
    const UINT edit = CS_CENTER | CS_AUTOHSCROLL | CS_BORDER | CS_TABSTOP;
    c.push_back(MakeControl(K::GroupBox, -1, 7, 7, 125, 264, "Type de fonction"));
    c.push_back(MakeControl(K::GroupBox, -1, 138, 19, 223, 45, "Coefficients de la fonction"));
    c.push_back(MakeControl(K::Static, -1, 173, 38, 8, 11, "a"));
    // c.back() is the label just pushed, so this line must follow it directly. The link is made by
    // id, and the edit itself is pushed further down.
    c.back().labelFor = kEditA;
    c.push_back(MakeControl(K::Static, -1, 268, 39, 8, 11, "b"));
    c.back().labelFor = kEditB;
    c.push_back(MakeControl(K::GroupBox, -1, 138, 116, 223, 60, "Mémorisation des paramètres"));
    c.push_back(
        MakeControl(K::Edit, kPreviewId, 149, 195, 197, 41, {}, CS_READONLY | CS_BORDER | CS_DLGFRAME_EX));
    c.back().name = "Fonction";
    c.push_back(MakeControl(K::DefPushButton, IDOK, 267, 246, 59, 22, "OK", CS_TABSTOP));
    c.push_back(MakeControl(K::PushButton, IDCANCEL, 174, 246, 59, 22, "Annuler", CS_TABSTOP));
    c.push_back(MakeControl(K::Edit, kEditA, 184, 36, 46, 15, {}, edit));
    c.push_back(MakeControl(K::Edit, kEditB, 279, 36, 46, 15, {}, edit));
    c.push_back(
        MakeControl(K::Static, -1, 191, 7, 136, 11, "Utiliser la virgule pour les décimaux", CS_CENTER));
    c.push_back(MakeControl(K::GroupBox, -1, 138, 67, 223, 44, "Valeurs de départ et d'incrément"));
    c.push_back(MakeControl(K::Static, -1, 153, 88, 53, 11, "Valeur de départ"));
    c.back().labelFor = kEditStart;
    c.push_back(MakeControl(K::Static, -1, 269, 89, 34, 11, "Incrément"));
    c.back().labelFor = kEditIncrease;
    c.push_back(MakeControl(K::Edit, kEditStart, 208, 86, 46, 15, {}, edit));
    c.push_back(MakeControl(K::Edit, kEditIncrease, 303, 86, 46, 15, {}, edit));
    c.push_back(MakeControl(K::GroupBox, -1, 138, 183, 223, 61, "Fonction"));
    c.push_back(MakeControl(K::Static, -1, 146, 131, 208, 11,
                            "Presser une touche ci-dessous pour mémoriser les paramètres qui", CS_CENTER));
    c.push_back(MakeControl(K::Static, -1, 143, 141, 208, 11,
                            "pourront être rappelés avec les touches A à J du clavier.", CS_CENTER));
    for (int i = 0; i < kMemorySlots; ++i) {
        const CString letter(1, static_cast<char>('A' + i));
        // The buttons are 20 units apart and 16 wide: A starts at 151 and J at 331, ending at 347,
        // within the group box that ends at 361. The loop reads one id per slot, so kMemoryIds
        // needs kMemorySlots entries.
        c.push_back(MakeControl(K::PushButton, kMemoryIds[i], 151 + 20 * i, 155, 16, 14, letter, CS_TABSTOP));
        // Its letter alone does not say what it does.
        c.back().name = "Mémoriser dans " + letter;
    }
    // Tab reads the dialog as it stands: the kinds, the coefficients, the
    // sequence, the memories, then the buttons from left to right.
    t.tabOrder = {kRadioIds[0], kEditA, kEditB, kEditStart, kEditIncrease};
    t.tabOrder.insert(t.tabOrder.end(), std::begin(kMemoryIds), std::end(kMemoryIds));
    // Annuler stands at 174 and OK at 267, so IDCANCEL goes first although OK was pushed before
    // it.
    t.tabOrder.insert(t.tabOrder.end(), {IDCANCEL, IDOK});
    return t;
}

void CParametersDlg::DoDataExchange(CDataExchange* pDX) {
    // The radio value is the position of the checked button in its group, not its id. Since the
    // buttons were pushed in the order of the kinds, the position is the kind: the third button,
    // id 1010, gives 2.
    DDX_Radio(pDX, kRadioIds[0], m_nFunctionType);
    DDX_Text(pDX, kEditA, m_strA);
    DDX_Text(pDX, kEditB, m_strB);
    DDX_Text(pDX, kEditStart, m_strStartValue);
    DDX_Text(pDX, kEditIncrease, m_strIncrease);
}

void CParametersDlg::OnNotify(int nID, UINT code) {
    // Filling the edits on opening would otherwise read the still-empty
    // ones back into their members.
    if (IsExchanging()) return;
    if (code == BN_CLICKED) {
        // A click on OK or Annuler matches neither list and falls through to the base class at the
        // end.
        for (int id : kRadioIds)
            if (id == nID) return OnTypeClicked();
        // The list counts from 0 and the slots from 1: id 1015, button A, gives slot 1 and id 1025
        // gives slot 10.
        for (int i = 0; i < kMemorySlots; ++i)
            if (kMemoryIds[i] == nID) return OnMemorize(i + 1);
    }
    if (code == EN_CHANGE && (nID == kEditA || nID == kEditB || nID == kEditStart || nID == kEditIncrease))
        return OnValueChanged();
    CDialog::OnNotify(nID, code);
}

void CParametersDlg::OnTypeClicked() {
    // The members are refreshed before the paint is asked for, because OnPaint draws from them and
    // not from the controls.
    UpdateData(TRUE);
    PostPaintMessage();
}

void CParametersDlg::OnValueChanged() {
    // Runs at each change of a field, so the text may be half typed, a lone "-" for example. It is
    // previewed as it stands; the check for infinite numbers waits for OK or a memory button.
    UpdateData(TRUE);
    PostPaintMessage();
}

void CParametersDlg::OnMemorize(int slot) {
    // The arrays have kMemorySlots + 1 entries, so 0 would fit but is not a memory, and 11 would
    // lie past the end.
    if (slot < 1 || slot > kMemorySlots) return;
    // The members already hold what the controls show.
    if (RefuseInfinite()) return;
    // The set is copied as text into the dialog alone. It reaches the machine if the dialog ends
    // with OK, and Annuler drops it with the rest.
    m_strMemoA_[slot] = m_strA;
    m_strMemoB_[slot] = m_strB;
    m_strMemoStartValue_[slot] = m_strStartValue;
    m_strMemoIncrease_[slot] = m_strIncrease;
    m_nMemoFunctionType_[slot] = m_nFunctionType;
}

void CParametersDlg::OnPaint() {
    // Let the box finish its own painting first, or it would paint over
    // the preview afterwards.
    RedrawControl(kPreviewId);
    CDC* pDC = GetControlDC(kPreviewId);
    if (!pDC) return;
    const CRect rc = GetControlClientRect(kPreviewId);
    {
        CBrush white(RGB(255, 255, 255));
        // Locals go in reverse order at the closing brace, so the selection ends before the brush
        // it refers to is destroyed, and both are gone before the formula is drawn.
        const CSelection selected(pDC, &white);
        pDC->Rectangle(rc);
    }
    // Holds pointers to the dialog's own bitmaps, which must outlive the drawing below.
    const FormulaGlyphs glyphs{&m_dibOverX, &m_dibRootX, &m_dibXSquare, &m_dibXCube};
    DrawFormula(pDC, 0, 0, m_nFunctionType, m_strA, m_strB, glyphs);
    // Pairs with GetControlDC above; the early return has no device context to give back.
    ReleaseControlDC(kPreviewId, pDC);
    // A screen reader reads the preview as the formula drawn in it.
    SetControlDescription(kPreviewId, FormulaText(m_nFunctionType, m_strA, m_strB));
}

int RunParametersDialog(CNuvraMachine& m) {
    CParametersDlg dlg;
    return RunParametersDialog(m, dlg);
}

int RunParametersDialog(CNuvraMachine& m, CParametersDlg& dlg) {
    dlg.m_nFunctionType = m.m_nFunctionType;
    // The fields open on the numbers, not on the texts last typed.
    dlg.m_strA = CNuvraMachine::FormatValue(m.m_dA);
    dlg.m_strB = CNuvraMachine::FormatValue(m.m_dB);
    dlg.m_strStartValue = CNuvraMachine::FormatValue(m.m_dStartValue);
    dlg.m_strIncrease = CNuvraMachine::FormatValue(m.m_dIncrease);
    // All ten memories are loaded as text, even those the user will not touch, because OK reads
    // them all back.
    for (int i = 1; i <= kMemorySlots; ++i) {
        dlg.m_strMemoA_[i] = CNuvraMachine::FormatValue(m.m_dMemoA_[i]);
        dlg.m_strMemoB_[i] = CNuvraMachine::FormatValue(m.m_dMemoB_[i]);
        dlg.m_strMemoStartValue_[i] = CNuvraMachine::FormatValue(m.m_dMemoStartValue_[i]);
        dlg.m_strMemoIncrease_[i] = CNuvraMachine::FormatValue(m.m_dMemoIncrease_[i]);
        dlg.m_nMemoFunctionType_[i] = m.m_nMemoFunctionType_[i];
    }

    // The dialog object outlives its window, so its members can still be read once DoModal has
    // returned.
    const int result = dlg.DoModal();
    if (result == IDOK) {
        m.m_nFunctionType = dlg.m_nFunctionType;
        // The number and the kept text come from the same string, so they agree as TextsFault
        // requires when the machine is exported. After OK each number is what its field's text
        // reads as, whether or not the user edited it.
        m.m_dA = CNuvraMachine::ReadTypedNumber(dlg.m_strA);
        m.m_dB = CNuvraMachine::ReadTypedNumber(dlg.m_strB);
        // Kept as typed: the formula shows 2,50 when 2,50 was typed.
        m.m_strA = dlg.m_strA;
        m.m_strB = dlg.m_strB;
        m.m_dStartValue = CNuvraMachine::ReadTypedNumber(dlg.m_strStartValue);
        m.m_dIncrease = CNuvraMachine::ReadTypedNumber(dlg.m_strIncrease);
        // A memory the user did not press goes back through the text it was loaded with, so this
        // loop needs no record of which slots changed.
        for (int i = 1; i <= kMemorySlots; ++i) {
            m.m_dMemoA_[i] = CNuvraMachine::ReadTypedNumber(dlg.m_strMemoA_[i]);
            m.m_dMemoB_[i] = CNuvraMachine::ReadTypedNumber(dlg.m_strMemoB_[i]);
            m.m_dMemoStartValue_[i] = CNuvraMachine::ReadTypedNumber(dlg.m_strMemoStartValue_[i]);
            m.m_dMemoIncrease_[i] = CNuvraMachine::ReadTypedNumber(dlg.m_strMemoIncrease_[i]);
            m.m_nMemoFunctionType_[i] = dlg.m_nMemoFunctionType_[i];
        }
    }
    // Any other code from DoModal is reported as a cancel, in line with the test above, which
    // leaves the machine alone for it.
    return result == IDOK ? IDOK : IDCANCEL;
}
