// SPDX-License-Identifier: GPL-3.0-or-later
// Template dialogs: dialog units, data exchange (radio index with -1, combo
// prefix selection), notifications, modal results and control pictures.
#include "platform/app.h"
#include "platform/dialog.h"
#include "settings/DialogDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <QLabel>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a small dialog from an in-memory template and drives it with simulated clicks and keys,
// comparing what the controls show with what the members hold. The template fixes the controls and
// their groups; UpdateData(FALSE) pushes the members into the controls through DoDataExchange, and
// UpdateData(TRUE) pulls them back. Notifications and paints are recorded on the dialog so that
// tests can check their order and number. The fixture opens a modeless dialog and clears the
// start-up notes before a test body runs, while the modal tests queue their input before entering
// the blocking call.
enum : int {
    kRadioA = 1100,  // first group: kRadioA, kRadioB, kRadioC
    kRadioB = 1101,
    kRadioC = 1102,
    kLabel = 1103,  // starts a group: ends the first radio group
    kRadioX = 1104,  // second group: kRadioX, kRadioY
    kRadioY = 1105,
    kEditA = 1106,
    kEditB = 1107,
    kCombo = 1108,
    kPreview = 1109,
    kButton = 1110,
    kLongLabel = 1111,
    kNarrowLabel = 1112,
};

// The order of the entries matters: a group runs from an entry with CS_GROUP up to the next such
// entry, and the arrow keys follow the same order. The group box between b and c checks that the
// radio index counts radio buttons, not controls, so c is 2 although it is the fourth entry. No
// CS_GROUP follows kRadioX, so its group runs to the end of the list, edits and push buttons
// included.
DialogTemplate MakeTemplate() {
    using K = DialogControl;
    DialogTemplate t = MakeDialogTemplate(0, "Essai", "MS Sans Serif", 8, 200, 150);
    t.controls = {
        MakeControl(K::AutoRadioButton, kRadioA, 5, 5, 40, 10, "a", CS_GROUP | CS_TABSTOP),
        MakeControl(K::AutoRadioButton, kRadioB, 5, 17, 40, 10, "b"),
        MakeControl(K::GroupBox, -1, 2, 2, 50, 40, "non-radio inside the group"),
        MakeControl(K::AutoRadioButton, kRadioC, 5, 29, 40, 10, "c"),
        MakeControl(K::Static, kLabel, 60, 5, 40, 10, "label", CS_GROUP),
        MakeControl(K::AutoRadioButton, kRadioX, 60, 17, 40, 10, "x", CS_GROUP),
        MakeControl(K::AutoRadioButton, kRadioY, 60, 29, 40, 10, "y"),
        MakeControl(K::Edit, kEditA, 5, 50, 46, 15, {}, CS_CENTER | CS_AUTOHSCROLL | CS_BORDER | CS_TABSTOP),
        MakeControl(K::Edit, kEditB, 60, 50, 46, 15, {}, CS_CENTER | CS_AUTOHSCROLL | CS_BORDER | CS_TABSTOP),
        MakeControl(K::ComboDropDown, kCombo, 5, 70, 62, 47, {}, CS_VSCROLL | CS_TABSTOP),
        MakeControl(K::Edit, kPreview, 110, 50, 80, 40, {}, CS_READONLY | CS_BORDER | CS_DLGFRAME_EX),
        MakeControl(K::PushButton, kButton, 110, 100, 30, 14, "M"),
        MakeControl(K::DefPushButton, IDOK, 110, 125, 40, 14, "OK"),
        MakeControl(K::PushButton, IDCANCEL, 155, 125, 40, 14, "Annuler"),
        // Sized for one line of the original 8-point face.
        MakeControl(K::Static, kLongLabel, 2, 120, 208, 11,
                    "Presser une touche ci-dessous pour mémoriser les paramètres qui", CS_CENTER),
        // Narrower than its text in the stand-in face, even a pixel smaller.
        MakeControl(K::Static, kNarrowLabel, 2, 135, 44, 11, "Valeur de départ"),
    };
    // Entry 9 is kCombo, counting from 0 in the list above; a control inserted before it shifts
    // this index. "10" must stay ahead of "100" and "120" for the first-prefix cases to hold.
    t.controls[9].items = {"10", "20", "40", "60", "80", "100", "120"};
    return t;
}

class TestDlg : public CDialog {
public:
    TestDlg() : CDialog(MakeTemplate()) {}
    // Tests rely on these starting values: 1 opens with b checked, -1 opens the second group with
    // nothing checked, and "50" is absent from the combo list.
    int m_nFirst = 1;
    int m_nSecond = -1;
    CString m_strA = "2,5";
    CString m_strB = "3";
    CString m_strSpeed = "50";
    struct Note {
        int id;
        UINT code;
        int firstAtTheTime;  // the radio index the controls show
    };
    std::vector<Note> notes;
    int paints = 0;

    // Runs for both directions, with pDX deciding which way the values go. A radio group is named
    // by its first button, and the member holds the position within that group.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Radio(pDX, kRadioA, m_nFirst);
        DDX_Radio(pDX, kRadioX, m_nSecond);
        DDX_Text(pDX, kEditA, m_strA);
        DDX_Text(pDX, kEditB, m_strB);
        DDX_CBString(pDX, kCombo, m_strSpeed);
    }
    // Reads the index from the live buttons instead of m_nFirst, because a click changes the
    // controls while the member keeps its old value until UpdateData(TRUE). If none of the three
    // is checked, shown stays -1.
    void OnNotify(int id, UINT code) override {
        int shown = -1;
        const int ids[] = {kRadioA, kRadioB, kRadioC};
        for (int i = 0; i < 3; ++i)
            if (static_cast<QAbstractButton*>(GetDlgItem(ids[i]))->isChecked()) shown = i;
        notes.push_back({id, code, shown});
    }
    void OnPaint() override { ++paints; }
};

// Yields null when the id belongs to a control that is not a button, so callers pass only ids of
// radio or push buttons.
QAbstractButton* Button(CDialog& d, int id) { return qobject_cast<QAbstractButton*>(d.GetDlgItem(id)); }

class DialogTest : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so the tests can use the controls
    // without checking that the dialog opened. The wait lets pending start-up events arrive before
    // the notes are cleared; otherwise they would be counted as a test's own.
    void SetUp() override {
        ASSERT_TRUE(dlg.Create());
        ASSERT_NE(dlg.GetQDialog(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.GetQDialog()));
        QTest::qWait(20);
        dlg.notes.clear();
    }
    TestDlg dlg;
};

TEST_F(DialogTest, DialogUnitsFollowTheDialogFont) {
    // One base unit pair is the pixel size of 4 horizontal by 8 vertical dialog units. The ranges
    // allow for differing fonts and resolutions, and the checks below are computed from the
    // measured pair.
    const CSize base = dlg.BaseUnits();
    // An 8-point sans-serif face at the screen's resolution.
    EXPECT_GE(base.cx, 4);
    EXPECT_LE(base.cx, 9);
    EXPECT_GE(base.cy, 10);
    EXPECT_LE(base.cy, 16);
    // Horizontal units are quarters of the average width, vertical units
    // eighths of the height, each rounded to the nearest pixel.
    EXPECT_EQ(dlg.MapDialogRect(4, 8, 8, 16), CRect(base.cx, base.cy, 3 * base.cx, 3 * base.cy));
    // Small values expose the rounding. With a base of 6 by 13, left is (6 + 2) / 4 = 2, top is
    // (13 + 4) / 8 = 2, the width is (12 + 2) / 4 = 3 and the height is (39 + 4) / 8 = 5. Width
    // and height are rounded by themselves, not as a difference of rounded edges.
    const CRect odd = dlg.MapDialogRect(1, 1, 2, 3);
    EXPECT_EQ(odd.left, (base.cx + 2) / 4);
    EXPECT_EQ(odd.top, (base.cy + 4) / 8);
    EXPECT_EQ(odd.Width(), (2 * base.cx + 2) / 4);
    EXPECT_EQ(odd.Height(), (3 * base.cy + 4) / 8);

    const CRect client = dlg.MapDialogRect(0, 0, 200, 150);
    EXPECT_EQ(dlg.GetQDialog()->size(), QSize(client.Width(), client.Height()));
    const CRect edit = dlg.MapDialogRect(60, 50, 46, 15);
    EXPECT_EQ(dlg.GetDlgItem(kEditB)->geometry(), QRect(edit.left, edit.top, edit.Width(), edit.Height()));
}

TEST_F(DialogTest, LabelsSizedForTheOriginalFaceHoldTheirText) {
    QWidget* label = dlg.GetDlgItem(kLongLabel);
    const QString text = QString::fromUtf8("Presser une touche ci-dessous pour mémoriser les paramètres qui");
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(text), label->width());

    auto* narrow = qobject_cast<QLabel*>(dlg.GetDlgItem(kNarrowLabel));
    ASSERT_NE(narrow, nullptr);
    EXPECT_LE(QFontMetrics(narrow->font()).horizontalAdvance(QString::fromUtf8("Valeur de départ")),
              narrow->width());
    // Without wrapping, the text has to fit on a single line, so the check on its advance is
    // meaningful. The comparison after it shows that the fit comes from a smaller font on this
    // label; pixelSize() is -1 for a font set in points, so both fonts need a pixel size.
    EXPECT_FALSE(narrow->wordWrap());
    EXPECT_LT(narrow->font().pixelSize(), dlg.GetQDialog()->font().pixelSize());
}

TEST_F(DialogTest, RadioIndexRoundTripsIncludingNone) {
    // Opening filled the groups from the members: 1 checks b; -1 checks none.
    EXPECT_TRUE(Button(dlg, kRadioB)->isChecked());
    EXPECT_FALSE(Button(dlg, kRadioX)->isChecked());
    EXPECT_FALSE(Button(dlg, kRadioY)->isChecked());
    // 99 is no valid index, so finding 1 and -1 afterwards proves that UpdateData(TRUE) wrote both
    // members.
    dlg.m_nFirst = dlg.m_nSecond = 99;
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_nFirst, 1);
    EXPECT_EQ(dlg.m_nSecond, -1);

    // The group skips other controls and ends at the next group start.
    const int cases[] = {2, 0, -1, 7};
    for (int v : cases) {
        SCOPED_TRACE(v);
        dlg.m_nFirst = v;
        dlg.UpdateData(FALSE);
        // Overwriting the member between the two exchanges forces the result to come from the
        // buttons. For 2 the group checks c and reads back 2; for 7, beyond the three buttons,
        // nothing is checked and -1 comes back.
        dlg.m_nFirst = 42;
        dlg.UpdateData(TRUE);
        EXPECT_EQ(dlg.m_nFirst, v >= 0 && v < 3 ? v : -1);
        EXPECT_FALSE(Button(dlg, kRadioX)->isChecked()) << "the second group is its own";
    }
}

TEST_F(DialogTest, ClickingARadioChecksItAloneInItsGroupThenNotifies) {
    // Starts with a and y checked, so the click on c has one button to clear in its own group and
    // one to leave alone in the other.
    dlg.m_nFirst = 0;
    dlg.m_nSecond = 1;
    dlg.UpdateData(FALSE);
    QTest::mouseClick(Button(dlg, kRadioC), Qt::LeftButton);
    EXPECT_FALSE(Button(dlg, kRadioA)->isChecked());
    EXPECT_TRUE(Button(dlg, kRadioC)->isChecked());
    EXPECT_TRUE(Button(dlg, kRadioY)->isChecked()) << "another group is left alone";
    // A single note means that neither the exchange above nor the unchecking of a was reported as
    // a click.
    ASSERT_EQ(dlg.notes.size(), 1u);
    EXPECT_EQ(dlg.notes[0].id, kRadioC);
    EXPECT_EQ(dlg.notes[0].code, BN_CLICKED);
    EXPECT_EQ(dlg.notes[0].firstAtTheTime, 2) << "the button had checked itself before the notification";

    QTest::mouseClick(Button(dlg, kRadioC), Qt::LeftButton);
    EXPECT_TRUE(Button(dlg, kRadioC)->isChecked()) << "a click never unchecks";
    QTest::mouseClick(Button(dlg, kButton), Qt::LeftButton);
    EXPECT_EQ(dlg.notes.back().id, kButton);
}

TEST_F(DialogTest, ComboSelectsTheFirstEntryWithThePrefix) {
    auto* combo = qobject_cast<QComboBox*>(dlg.GetDlgItem(kCombo));
    ASSERT_NE(combo, nullptr);
    struct Case {
        const char* value;
        const char* shown;
        int index;
    };
    // "1" also begins "100" and "120", but the first match in list order wins. "12" skips "10" and
    // finds "120" at 6. A value that begins no entry, such as "50", stays as edit text with index
    // -1.
    const Case cases[] = {
        {"1", "10", 0},   {"2", "20", 1}, {"12", "120", 6},   {"10", "10", 0},
        {"50", "50", -1}, {"7", "7", -1}, {"abc", "abc", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        dlg.m_strSpeed = c.value;
        dlg.UpdateData(FALSE);
        EXPECT_EQ(combo->currentText().toStdString(), c.shown);
        EXPECT_EQ(combo->currentIndex(), c.index);
        // Reading back takes the shown text, so a prefix grows into its entry: "1" goes in and
        // "10" comes out.
        dlg.UpdateData(TRUE);
        EXPECT_EQ(dlg.m_strSpeed, c.shown);
    }
    // What is typed is what is read.
    combo->lineEdit()->selectAll();
    // The selection made just before lets the first key replace the last case's text; without it
    // the keys would be added to "abc".
    QTest::keyClicks(combo->lineEdit(), "3,5");
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_strSpeed, "3,5");
    ASSERT_FALSE(dlg.notes.empty());
    EXPECT_EQ(dlg.notes.back().code, CBN_EDITCHANGE);
}

TEST_F(DialogTest, NotificationsAreDroppedWhileDataIsExchanged) {
    dlg.m_strA = "1,25";
    dlg.m_strB = "abc";
    // Setting the edits changes their text, yet no note may result: a handler running in
    // mid-exchange could see some controls filled and others still old.
    dlg.UpdateData(FALSE);
    EXPECT_TRUE(dlg.notes.empty());
    auto* edit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(kEditB));
    EXPECT_EQ(edit->text(), "abc");
    edit->setFocus();
    QTest::keyClicks(edit, "de");
    ASSERT_EQ(dlg.notes.size(), 2u) << "one change per key";
    EXPECT_EQ(dlg.notes[0].id, kEditB);
    EXPECT_EQ(dlg.notes[0].code, EN_CHANGE);
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_strA, "1,25");
    EXPECT_EQ(dlg.m_strB, "abcde");
    // The exchange flag has to drop again when UpdateData returns, or later keystrokes would go
    // unreported.
    EXPECT_FALSE(dlg.IsExchanging());
}

TEST_F(DialogTest, EachPostedPaintRunsThePaintHandlerOnceLater) {
    // Lets the paints of the first display finish, so that the count taken next changes only
    // through the posts below.
    QTest::qWait(50);
    const int before = dlg.paints;
    EXPECT_GE(before, 1) << "the first display runs the paint handler";
    dlg.PostPaintMessage();
    dlg.PostPaintMessage();
    EXPECT_EQ(dlg.paints, before) << "posted, not sent";
    QCoreApplication::processEvents();
    // Two posts give two runs: they are not merged into one, as Qt's own update() requests would
    // be.
    EXPECT_EQ(dlg.paints, before + 2);
}

TEST_F(DialogTest, ControlSurfaceIsShownByTheControl) {
    const CRect client = dlg.GetControlClientRect(kPreview);
    ASSERT_FALSE(client.IsRectEmpty());
    QWidget* box = dlg.GetDlgItem(kPreview);
    EXPECT_LT(client.Width(), box->width()) << "the client area lies inside the frame";

    // The target has the size of the client area, not of the whole control, so drawing cannot
    // cover the frame. The DC is handed back before the control is grabbed, and the mask drops the
    // top byte of RGB32 pixels, which carries no colour.
    CDC* dc = dlg.GetControlDC(kPreview);
    ASSERT_NE(dc, nullptr);
    ASSERT_NE(dc->Target(), nullptr);
    EXPECT_EQ(dc->Target()->size(), QSize(client.Width(), client.Height()));
    dc->Target()->fill(QColor(200, 0, 0));
    dlg.ReleaseControlDC(kPreview, dc);
    QImage shown = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(box->width() / 2, box->height() / 2) & 0xFFFFFFu, qRgb(200, 0, 0) & 0xFFFFFFu);

    dlg.RedrawControl(kPreview);  // erases what was drawn
    shown = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(shown.pixel(box->width() / 2, box->height() / 2) & 0xFFFFFFu, qRgb(200, 0, 0) & 0xFFFFFFu);
}

// Tab stops only where the template says, a radio group once; an arrow
// stays in its group, skips what takes no focus, and checks a radio button
// it lands on but presses no push button.
TEST_F(DialogTest, KeysMoveTheFocusAsTheDialogManagerDoes) {
    // Focus and key handling depend on an active window; being exposed, as SetUp ensures, is not
    // enough.
    dlg.GetQDialog()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.GetQDialog()));
    EXPECT_EQ(FocusedId(), kRadioB) << "the checked button of the first group";
    // The second group and the push buttons have no tab stop in the template.
    std::vector<int> tabs;
    // Four presses make a full round: both edits, the combo box, then back to the checked radio
    // button, which stands for its whole group.
    for (int i = 0; i < 4; ++i) tabs.push_back(PressOnFocus(Qt::Key_Tab));
    EXPECT_EQ(tabs, (std::vector<int>{kEditA, kEditB, kCombo, kRadioB}));

    // The steps form a chain: each starts from the focus left by the one before, and the first
    // from kRadioB. Reordering them changes the expected results.
    const struct {
        Qt::Key key;
        int focus;
        int checkedInFirst;  // index in the first group, -1: not that group
    } steps[] = {
        {Qt::Key_Down, kRadioC, 2},  // over the group box
        {Qt::Key_Down, kRadioA, 0},  // round to the group's start, not to the label
        {Qt::Key_Up, kRadioC, 2},
        {Qt::Key_Left, kRadioB, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.focus);
        EXPECT_EQ(PressOnFocus(step.key), step.focus);
        EXPECT_EQ(dlg.notes.back().id, step.focus);
        EXPECT_EQ(dlg.notes.back().firstAtTheTime, step.checkedInFirst);
    }
    Button(dlg, kButton)->setFocus();
    // Taken before the arrows move between push buttons, so that an unwanted click would show as a
    // larger count.
    const std::size_t notes = dlg.notes.size();
    EXPECT_EQ(PressOnFocus(Qt::Key_Down), IDOK);
    EXPECT_EQ(PressOnFocus(Qt::Key_Up), kButton);
    // Going up from kButton, the entry before it is the read-only kPreview, which is passed over
    // because it takes no focus.
    EXPECT_EQ(PressOnFocus(Qt::Key_Up), kCombo) << "the group holds the edits and the combo box too";
    EXPECT_EQ(dlg.notes.size(), notes) << "no push button was pressed";
    EXPECT_TRUE(dlg.GetQDialog()->isVisible());
}

TEST(DialogModal, OkCopiesTheControlsBackAndCancelLeavesTheMembers) {
    struct Run {
        const char* name;
        std::function<void(TestDlg&)> close;
        int result;
        bool copied;
    };
    // Three routes end in IDCANCEL and the others in IDOK. The edit and combo rows check that
    // those controls let Enter through to the default button instead of keeping it.
    const Run runs[] = {
        {"OK button", [](TestDlg& d) { QTest::mouseClick(Button(d, IDOK), Qt::LeftButton); }, IDOK, true},
        {"Enter", [](TestDlg& d) { QTest::keyClick(d.GetQDialog(), Qt::Key_Return); }, IDOK, true},
        {"Enter in an edit", [](TestDlg& d) { QTest::keyClick(d.GetDlgItem(kEditB), Qt::Key_Return); }, IDOK,
         true},
        {"Enter in the combo",
         [](TestDlg& d) {
             auto* combo = qobject_cast<QComboBox*>(d.GetDlgItem(kCombo));
             combo->setFocus();
             QTest::keyClick(combo->lineEdit(), Qt::Key_Enter);
         },
         IDOK, true},
        {"Cancel button", [](TestDlg& d) { QTest::mouseClick(Button(d, IDCANCEL), Qt::LeftButton); },
         IDCANCEL, false},
        {"Escape", [](TestDlg& d) { QTest::keyClick(d.GetQDialog(), Qt::Key_Escape); }, IDCANCEL, false},
        {"close box", [](TestDlg& d) { d.GetQDialog()->close(); }, IDCANCEL, false},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        TestDlg dlg;
        bool acted = false;
        // DoModal blocks, so the input is queued first and runs once the modal loop handles
        // events. The captured references stay valid because DoModal returns before dlg and acted
        // leave scope.
        QTimer::singleShot(0, [&] {
            auto* edit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(kEditA));
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), "2,5") << "filled on opening";
            // "7" differs from the member's "2,5", so the value after closing tells whether the
            // controls were copied back.
            edit->setText("7");
            r.close(dlg);
            acted = true;
        });
        EXPECT_EQ(dlg.DoModal(), r.result);
        EXPECT_TRUE(acted);
        EXPECT_EQ(dlg.m_strA, r.copied ? "7" : "2,5");
        EXPECT_EQ(dlg.GetDlgItem(kEditA), nullptr) << "controls go with the dialog";
    }
}

}  // namespace

namespace {

TEST(MessageBox, ShowsTheTextWithOneOkButton) {
    CWinApp app("Nuvra");
    QString shown;
    int buttons = -1;
    // Queued before the call because the box blocks until it is closed. The text and button count
    // are read before the click, as the box is gone once AfxMessageBox returns; buttons starts at
    // -1, so a callback that never ran cannot pass for a count.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = box->text();
        buttons = static_cast<int>(box->buttons().size());
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(AfxMessageBox("AttachMemory error", MB_OK), IDOK);
    EXPECT_EQ(shown, "AttachMemory error");
    EXPECT_EQ(buttons, 1);

    std::vector<CString> seen;
    // No click is queued this time: with a hook set, the call hands over its text and returns IDOK
    // without waiting for a user. The hook captures seen by reference, so it is removed before
    // that vector goes away.
    SetMessageBoxHook([&](const CString& t) { seen.push_back(t); });
    EXPECT_EQ(AfxMessageBox("é"), IDOK);
    SetMessageBoxHook({});
    EXPECT_EQ(seen, std::vector<CString>{"é"});
}

}  // namespace
