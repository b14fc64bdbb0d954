// SPDX-License-Identifier: GPL-3.0-or-later
// The speed dialog: what a typed or chosen text makes of the speed and the
// timer period, the entry shown on opening, and Cancel.
#include "settings/SpeedDlg.h"

#include "DialogDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks how a text becomes a speed and a period, first by handing texts straight to
// ApplySpeedText, then through the dialog itself. The dialog tests give WhenOpen their steps
// before they call RunAnimationSpeedDialog, and afterwards check the machine, the returned button
// id or what the steps noted. Locals captured by reference carry what was seen in the open dialog
// out to those checks. One test opens no dialog and reads the template alone.
constexpr int kCombo = 1005;

// The period follows from the clamped speed, not from the typed number, and the division drops the
// remainder: "500" is held at 120 and gives 1000 / 120 = 8, "7" gives 142.
struct SpeedCase {
    const char* text;
    int imagesPerSecond;
    int period;
};

// atoi, then 0 -> 1, above 120 -> 120, below 0 -> 1; period 1000 / ips.
constexpr SpeedCase kSpeedCases[] = {
    {"abc", 1, 1000},        {"0", 1, 1000},
    {"-5", 1, 1000},         {"", 1, 1000},
    {"500", 120, 8},         {"7", 7, 142},
    {"3,5", 3, 333},         {"1", 1, 1000},
    {"120", 120, 8},         {"121", 120, 8},
    {" 60x", 60, 16},        {"+80", 80, 12},
    {"99999999999", 120, 8}, {"-99999999999", 1, 1000},
};

TEST(SpeedDlg, TextGivesClampedSpeedAndPeriod) {
    for (const auto& c : kSpeedCases) {
        CNuvraMachine m;
        m.m_nTimerParameter = 0;  // as read from a store: never divided by
        ApplySpeedText(m, c.text);
        // The quotes keep the row with the empty text recognisable in a failure message.
        EXPECT_EQ(m.m_nImagesPerSecond, c.imagesPerSecond) << '"' << c.text << '"';
        EXPECT_EQ(m.m_nTimerParameter, c.period) << '"' << c.text << '"';
    }
}

TEST(SpeedDlg, TypedTextIsTakenOnOK) {
    // One row for each way a text can go: no number, below zero, above 120, in range, and digits
    // that end at a comma.
    for (const auto& c : {kSpeedCases[0], kSpeedCases[2], kSpeedCases[4], kSpeedCases[5], kSpeedCases[6]}) {
        SCOPED_TRACE(c.text);
        CNuvraMachine m;
        CSpeedDlg dlg;
        WhenOpen(dlg, [&] {
            Retype(dlg, kCombo, QString::fromUtf8(c.text));
            Click(dlg, IDOK);
        });
        EXPECT_EQ(RunAnimationSpeedDialog(m, dlg), IDOK);
        EXPECT_EQ(m.m_nImagesPerSecond, c.imagesPerSecond);
        EXPECT_EQ(m.m_nTimerParameter, c.period);
    }
}

// The dialog opens with the keys in its field, ready for a number; Tab
// then goes to OK and Annuler as they stand.
TEST(SpeedDlg, OpensOnItsFieldAndTabReachesTheButtons) {
    CNuvraMachine m;
    CSpeedDlg dlg;
    std::vector<int> focus;
    WhenOpen(dlg, [&] {
        focus.push_back(FocusedId());
        // Three presses go once round the dialog, so the last must land on the field again; with
        // the opening focus that makes four ids.
        for (int i = 0; i < 3; ++i) focus.push_back(PressOnFocus(Qt::Key_Tab));
        Click(dlg, IDCANCEL);
    });
    RunAnimationSpeedDialog(m, dlg);
    EXPECT_EQ(focus, (std::vector<int>{kCombo, IDOK, IDCANCEL, kCombo}));
}

TEST(SpeedDlg, OpensOnTheFirstEntryBeginningWithTheSpeed) {
    struct Case {
        int speed;
        const char* shown;
        int index;  // -1: no entry selected
        int period;  // after OK without a change
    };
    // The first match in list order counts: 1 opens on "10", though "100" and "120" begin with 1
    // too. No entry begins with 50, so the number itself is shown with nothing selected.
    const Case cases[] = {{1, "10", 0, 100},  {2, "20", 1, 50},    {4, "40", 2, 25},   {6, "60", 3, 16},
                          {8, "80", 4, 12},   {12, "120", 6, 8},   {50, "50", -1, 20}, {100, "100", 5, 10},
                          {0, "0", -1, 1000}, {-7, "-7", -1, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        CNuvraMachine m;
        m.m_nImagesPerSecond = c.speed;
        CSpeedDlg dlg;
        QString shown;
        // Neither a real index nor the -1 of an empty selection, so a combo box that was not found
        // cannot pass for either.
        int index = -2;
        QStringList items;
        WhenOpen(dlg, [&] {
            if (auto* combo = qobject_cast<QComboBox*>(dlg.GetDlgItem(kCombo))) {
                shown = combo->currentText();
                index = combo->currentIndex();
                for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
            }
            Click(dlg, IDOK);
        });
        EXPECT_EQ(RunAnimationSpeedDialog(m, dlg), IDOK);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(items, QStringList({"10", "20", "40", "60", "80", "100", "120"}));
        EXPECT_EQ(m.m_nTimerParameter, c.period);
    }
}

TEST(SpeedDlg, ChosenEntryIsTakenOnOK) {
    CNuvraMachine m;
    CSpeedDlg dlg;
    WhenOpen(dlg, [&] {
        // Entry 5 is "100". Were the cast to give null, the speed would stay at a new machine's 50
        // and the checks below would fail.
        if (auto* combo = qobject_cast<QComboBox*>(dlg.GetDlgItem(kCombo))) combo->setCurrentIndex(5);
        Click(dlg, IDOK);
    });
    EXPECT_EQ(RunAnimationSpeedDialog(m, dlg), IDOK);
    EXPECT_EQ(m.m_nImagesPerSecond, 100);
    EXPECT_EQ(m.m_nTimerParameter, 10);
}

TEST(SpeedDlg, CancelChangesNothing) {
    CNuvraMachine m;
    m.m_nImagesPerSecond = 33;
    m.m_nTimerParameter = 0;  // a stored period stays as it was
    CSpeedDlg dlg;
    WhenOpen(dlg, [&] {
        // If taken, this would give speed 80 and period 12, so both checks below would notice it.
        Retype(dlg, kCombo, "80");
        Click(dlg, IDCANCEL);
    });
    EXPECT_EQ(RunAnimationSpeedDialog(m, dlg), IDCANCEL);
    EXPECT_EQ(m.m_nImagesPerSecond, 33);
    EXPECT_EQ(m.m_nTimerParameter, 0);
}

TEST(SpeedDlg, TemplateHasTheUnsortedEditableList) {
    const DialogTemplate t = CSpeedDlg::MakeTemplate();
    EXPECT_EQ(t.id, 172);
    EXPECT_EQ(t.title, "Options générales");
    EXPECT_EQ(t.cx, 161);
    EXPECT_EQ(t.cy, 76);
    // Stops the test here on a wrong count, since the lines below index up to controls[4].
    ASSERT_EQ(t.controls.size(), 5u);
    EXPECT_EQ(t.controls[0].kind, DialogControl::DefPushButton);
    EXPECT_EQ(t.controls[0].id, IDOK);
    EXPECT_EQ(t.controls[1].text, "Annuler");
    EXPECT_EQ(t.controls[2].text, "Vitesse de l'animation");
    const DialogControl& combo = t.controls[3];
    EXPECT_EQ(combo.kind, DialogControl::ComboDropDown);
    EXPECT_EQ(combo.id, kCombo);
    // The rectangles only bundle four numbers into one comparison; width and height sit where
    // right and bottom normally go.
    EXPECT_EQ(CRect(combo.x, combo.y, combo.cx, combo.cy), CRect(17, 22, 62, 47));
    // Sorted as text, "100" and "120" would come before "20", and the entry indexes the tests
    // above rely on would shift.
    EXPECT_FALSE(combo.style & CS_SORT);
    EXPECT_EQ(combo.items, (std::vector<CString>{"10", "20", "40", "60", "80", "100", "120"}));
    EXPECT_EQ(t.controls[4].text, "Images par seconde");
}

}  // namespace

TEST(SpeedDlg, AScreenReaderFindsTheFieldByItsLabel) {
    CSpeedDlg dlg;
    QStringList combos, buttons;
    QString label;
    WhenOpen(dlg, [&] {
        combos = AccessibleNames(dlg, QAccessible::ComboBox);
        buttons = AccessibleNames(dlg, QAccessible::Button);
        label = LabelOf(dlg, kCombo);
    });
    // A new machine's speed of 50 is the text the combo box shows, and so the name expected below.
    CNuvraMachine m;
    RunAnimationSpeedDialog(m, dlg);
    // On Linux a combo box's name is its text; its label goes with it.
    EXPECT_EQ(combos, QStringList{"50"});
    EXPECT_EQ(label, "Images par seconde");
    EXPECT_EQ(buttons, (QStringList{"OK", "Annuler"}));
}
