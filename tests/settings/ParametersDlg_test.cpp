// SPDX-License-Identifier: GPL-3.0-or-later
// The parameters dialog driven as a teacher would: type into the edits,
// click a kind, press a memory button, then OK or Cancel; and its preview.
#include "settings/ParametersDlg.h"

#include "DialogDriver.h"
#include "FormulaTestSupport.h"
#include "platform/resources.h"
#include "settings/FormulaDisplay.h"
#include "settings/SettingsStore.h"

#include <QGroupBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The index is the function kind, from 0 to 6, and the value is the control id. The ids do not
// follow the kinds: kind 0 is 1016, kind 1 is 1001 and kind 3 is 1011. Tests must go through this
// table and not compute an id.
constexpr int kRadios[] = {1016, 1001, 1010, 1011, 1012, 1013, 1014};
// The index is the slot minus one: slot 1, button A, is 1015 and slot 10, button J, is 1025. The
// gap at 1016 is the radio button of kind 0.
constexpr int kMemoryButtons[] = {1015, 1017, 1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025};
constexpr int kEditA = 1006, kEditB = 1007, kEditStart = 1008, kEditIncrease = 1009;
constexpr int kPreview = 1003;

QString TextOf(CDialog& dlg, int id) {
    QLineEdit* e = EditOf(dlg, id);
    // A missing edit gives a text that no field would show, so the comparison fails with a
    // readable message instead of a null pointer being followed.
    return e ? e->text() : QStringLiteral("<no edit>");
}

// What the preview box shows, in its client coordinates.
QImage PreviewPixels(CParametersDlg& dlg) {
    CDC* dc = dlg.GetControlDC(kPreview);
    QImage img;
    // The copy is taken while the device context is still held, so the picture stays valid after
    // the release. If there is no target the image stays null, which a comparison of sizes will
    // catch.
    if (dc && dc->Target()) img = dc->Target()->copy();
    dlg.ReleaseControlDC(kPreview, dc);
    return img;
}

// The pictures as the view attaches them.
struct ResourceGlyphs {
    // The bitmaps live in this struct because Glyphs hands out pointers to them.
    CDib overX, rootX, xSquare, xCube;
    ResourceGlyphs() {
        Attach(overX, 178);
        Attach(rootX, 179);
        Attach(xSquare, 176);
        Attach(xCube, 177);
    }
    static void Attach(CDib& dib, int id) {
        const ResourceData r = FindBitmapResource(id);
        // AttachMemory takes a pointer to non-const bytes, hence the cast on the constant resource
        // data. An id that is not found leaves its bitmap unattached.
        if (r.data) dib.AttachMemory(const_cast<unsigned char*>(r.data));
    }
    // The result points into this object, which must stay alive for as long as the glyphs are used
    // for drawing.
    FormulaGlyphs Glyphs() { return {&overX, &rootX, &xSquare, &xCube}; }
};

// A white box with a one-pixel black frame and the formula at (0, 0).
QImage ExpectedPreview(QSize size, int kind, const CString& a, const CString& b,
                       const FormulaGlyphs& glyphs) {
    // The formula is drawn with DrawFormula itself. A comparison with this picture therefore
    // checks the kind, the texts, the glyphs and the position used by the dialog, and not whether
    // DrawFormula draws well.
    QImage img = WhiteImage(size.width(), size.height());
    CDC dc;
    dc.AttachTarget(&img);
    CBrush white(RGB(255, 255, 255));
    CBrush* old = dc.SelectObject(&white);
    dc.Rectangle(0, 0, size.width(), size.height());
    // The former brush goes back in before the local one is destroyed, because a brush must not be
    // deleted while a device context still has it selected.
    dc.SelectObject(old);
    DrawFormula(&dc, 0, 0, kind, a, b, glyphs);
    return img;
}

// Stops at the first difference, from the top row down, and names it in where. That string is left
// alone when the pictures match.
bool SamePixels(const QImage& a, const QImage& b, std::string* where) {
    // The sizes are compared first, since the loops use the size of a for both pictures and would
    // read outside a smaller b.
    if (a.size() != b.size()) {
        *where = "sizes differ";
        return false;
    }
    // The mask drops the alpha byte, so that pictures in formats with and without alpha compare by
    // colour alone.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) {
                std::ostringstream s;
                s << "(" << x << ", " << y << ")";
                *where = s.str();
                return false;
            }
    return true;
}

// Follows values from the edits through the dialog's members to the machine, then opens the dialog
// again. Slot 1 is filled by its button and the other slots are left alone, to tell the two paths
// apart.
TEST(ParametersDlg, TypedValuesKindAndMemoryAReachTheMachineOnOK) {
    CNuvraMachine m;
    m.m_dMemoA_[2] = 1.0 / 3.0;
    CParametersDlg dlg;
    // The steps are handed over before the dialog is run, because RunParametersDialog returns only
    // once the dialog has closed. The same order holds in the other tests that drive it.
    WhenOpen(dlg, [&] {
        EXPECT_EQ(TextOf(dlg, kEditA), "2");
        EXPECT_EQ(TextOf(dlg, kEditB), "0");
        EXPECT_EQ(TextOf(dlg, kEditStart), "1");
        EXPECT_EQ(TextOf(dlg, kEditIncrease), "1");
        EXPECT_TRUE(IsChecked(dlg, kRadios[1]));
        Retype(dlg, kEditA, "2,5");
        Retype(dlg, kEditB, "-3");
        Retype(dlg, kEditStart, "0,5");
        Retype(dlg, kEditIncrease, "2,50");
        Click(dlg, kRadios[3]);
        // The members follow each click and keystroke, so they already have the new values before
        // OK is pressed.
        EXPECT_EQ(dlg.m_nFunctionType, 3);
        EXPECT_EQ(dlg.m_strA, "2,5");
        // Slot 1, button A, takes what the edits and the radio buttons show at this moment.
        Click(dlg, kMemoryButtons[0]);
        Click(dlg, IDOK);
    });
    ASSERT_EQ(RunParametersDialog(m, dlg), IDOK);
    EXPECT_EQ(m.m_nFunctionType, 3);
    EXPECT_EQ(m.m_dA, 2.5);
    EXPECT_EQ(m.m_strA, "2,5");
    EXPECT_EQ(m.m_dB, -3.0);
    EXPECT_EQ(m.m_strB, "-3");
    EXPECT_EQ(m.m_dStartValue, 0.5);
    EXPECT_EQ(m.m_dIncrease, 2.5);
    EXPECT_EQ(m.m_dMemoA_[1], 2.5);
    EXPECT_EQ(m.m_dMemoB_[1], -3.0);
    EXPECT_EQ(m.m_dMemoStartValue_[1], 0.5);
    EXPECT_EQ(m.m_dMemoIncrease_[1], 2.5);
    EXPECT_EQ(m.m_nMemoFunctionType_[1], 3);
    // Untouched slots come back through their two-decimal texts.
    EXPECT_EQ(m.m_dMemoA_[2], 0.33);
    EXPECT_EQ(m.m_dMemoB_[3], 1.0);
    EXPECT_EQ(m.m_nMemoFunctionType_[3], 2);

    // The next opening starts from the numbers, not from the texts typed.
    CParametersDlg again;
    // The increment was typed as 2,50 and must now show as 2,5, because the text is made again
    // from the number 2.5.
    QString shownIncrease, shownA;
    WhenOpen(again, [&] {
        shownA = TextOf(again, kEditA);
        shownIncrease = TextOf(again, kEditIncrease);
        Click(again, IDCANCEL);
    });
    EXPECT_EQ(RunParametersDialog(m, again), IDCANCEL);
    EXPECT_EQ(shownA, "2,5");
    EXPECT_EQ(shownIncrease, "2,5");
}

// A value that reads as infinite is refused, at OK and at a memory button,
// with a message; the dialog stays open on that field with its text
// selected, and what the teacher set before is kept, through a restart too.
TEST(ParametersDlg, InfiniteValueIsRefusedAndTheDialogStaysOpen) {
    struct Case {
        int edit;
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {kEditA, "1e999",
         "Le coefficient a est trop grand. Saisissez un nombre plus petit en valeur absolue."},
        {kEditB, "-1e999",
         "Le coefficient b est trop grand. Saisissez un nombre plus petit en valeur absolue."},
        {kEditStart, "1e400",
         "La valeur de départ est trop grande. Saisissez un nombre plus petit en valeur absolue."},
        {kEditIncrease, "infini",
         "L'incrément est trop grand. Saisissez un nombre plus petit en valeur absolue."},
    };
    QTemporaryDir dir;
    const std::string store = dir.filePath("nuvra.ini").toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CNuvraMachine m;
        // The marker and the four values differ from a new machine's, so a reload that fell back
        // on defaults would be seen.
        m.m_nFirstUse = 1;  // a set stored by an earlier run
        m.m_dA = 3.0;
        m.m_dB = -1.0;
        m.m_dStartValue = 2.0;
        m.m_dIncrease = 0.5;
        std::vector<CString> messages;
        // The hook collects the messages in place of a box that someone would have to close. It
        // refers to the local vector, so it must be removed before that vector goes out of scope.
        SetMessageBoxHook([&](const CString& text) { messages.push_back(text); });
        CParametersDlg dlg;
        bool openAfterOk = false, openAfterMemory = false;
        QString selected;
        WhenOpen(dlg, [&] {
            Retype(dlg, c.edit, c.typed);
            // Typing into another field moves the focus away, so the later check on the focus
            // passes only if the refusal brings it back to the faulty field.
            Retype(dlg, c.edit == kEditA ? kEditB : kEditA, "3");  // the focus elsewhere
            // This press and the OK below should each give the message once, which makes the two
            // expected at the end.
            Click(dlg, kMemoryButtons[0]);
            openAfterMemory = dlg.GetQDialog()->isVisible();
            Click(dlg, IDOK);
            openAfterOk = dlg.GetQDialog()->isVisible();
            selected = EditOf(dlg, c.edit)->selectedText();
            EXPECT_EQ(FocusedId(), c.edit);
            // OK was refused, so the dialog has to be closed another way.
            Click(dlg, IDCANCEL);
        });
        EXPECT_EQ(RunParametersDialog(m, dlg), IDCANCEL);
        // An empty hook is put back while messages still exists.
        SetMessageBoxHook({});
        EXPECT_TRUE(openAfterMemory);
        EXPECT_TRUE(openAfterOk);
        EXPECT_EQ(selected, c.typed);
        EXPECT_EQ(messages, (std::vector<CString>{c.message, c.message}));

        // What the teacher had set comes back at the next start.
        {
            // Saving and loading use two separate application objects, as two runs of the program
            // would. Only the file links them.
            CWinApp app("nuvra-test");
            app.SetProfilePath(store);
            SaveMachineSettings(m, app);
        }
        CWinApp next("nuvra-test");
        next.SetProfilePath(store);
        CNuvraMachine after;
        LoadMachineSettings(after, next);
        EXPECT_EQ(after.m_dA, 3.0);
        EXPECT_EQ(after.m_dB, -1.0);
        EXPECT_EQ(after.m_dStartValue, 2.0);
        EXPECT_EQ(after.m_dIncrease, 0.5);
        // This is the default of slot 1. The refused memory press must not have stored the 3 typed
        // into one of the coefficient edits, nor an infinite value.
        EXPECT_EQ(after.m_dMemoA_[1], 1.0);
    }
}

// A text is read as far as it makes a number, with a comma or a point as the decimal mark. In
// 1,5,3 the second comma ends the number at 1.5, -,5 gives -0.5, and an empty text or abc gives 0.
// The machine keeps the text itself unchanged, even when only part of it was read.
TEST(ParametersDlg, TypedCoefficientTextsGiveTheirNumberAndStayAsTyped) {
    struct Case {
        const char* typed;
        double value;
    };
    const Case cases[] = {{"2,5", 2.5},   {"2.5", 2.5}, {"2,50", 2.5}, {"", 0.0},
                          {"1,5,3", 1.5}, {"abc", 0.0}, {"-,5", -0.5}, {"1.5,2", 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CNuvraMachine m;
        CParametersDlg dlg;
        WhenOpen(dlg, [&] {
            Retype(dlg, kEditA, QString::fromUtf8(c.typed));
            Retype(dlg, kEditB, QString::fromUtf8(c.typed));
            Click(dlg, IDOK);
        });
        ASSERT_EQ(RunParametersDialog(m, dlg), IDOK);
        EXPECT_EQ(m.m_dA, c.value);
        EXPECT_EQ(m.m_dB, c.value);
        EXPECT_EQ(m.m_strA, c.typed);
        EXPECT_EQ(m.m_strB, c.typed);
    }
}

// The fractions are chosen because two decimals cannot hold them. Cancel must leave one third and
// one seventh exactly as they were, so a rounded copy such as 0.33 written back would fail too.
TEST(ParametersDlg, CancelDiscardsEditsKindAndMemorisations) {
    CNuvraMachine m;
    m.m_dA = 1.0 / 3.0;
    m.m_strA = "0,333";
    m.m_dMemoA_[1] = 1.0 / 7.0;
    m.m_nMemoFunctionType_[1] = 5;
    // A full copy from before the run, so that whole arrays of slots can be compared and not just
    // the two that were pressed.
    const CNuvraMachine before = m;
    CParametersDlg dlg;
    WhenOpen(dlg, [&] {
        Retype(dlg, kEditA, "9");
        Retype(dlg, kEditStart, "4");
        Click(dlg, kRadios[6]);
        Click(dlg, kMemoryButtons[0]);
        Click(dlg, kMemoryButtons[9]);
        // Confirms that the memory press did change the dialog's own copy. The unchanged machine
        // below is then due to Cancel and not to a button that did nothing.
        EXPECT_EQ(dlg.m_strMemoA_[1], "9");
        Click(dlg, IDCANCEL);
    });
    EXPECT_EQ(RunParametersDialog(m, dlg), IDCANCEL);
    EXPECT_EQ(m.m_dA, before.m_dA);
    EXPECT_EQ(m.m_strA, "0,333");
    EXPECT_EQ(m.m_dStartValue, before.m_dStartValue);
    EXPECT_EQ(m.m_nFunctionType, before.m_nFunctionType);
    EXPECT_EQ(m.m_dMemoA_, before.m_dMemoA_);
    EXPECT_EQ(m.m_dMemoStartValue_, before.m_dMemoStartValue_);
    EXPECT_EQ(m.m_nMemoFunctionType_, before.m_nMemoFunctionType_);
}

// Opening turns every number into a text with at most two decimals, and OK turns the texts back
// into numbers. An OK without any typing is thus enough to round the values: two thirds becomes
// 0.67.
TEST(ParametersDlg, UntouchedFieldsOpenWithTwoDecimalsAndComeBackRounded) {
    CNuvraMachine m;
    m.m_dA = 2.0 / 3.0;
    m.m_dB = -1.0 / 3.0;
    m.m_dStartValue = 5.0;
    m.m_dIncrease = 0.125;
    m.m_dMemoA_[4] = 1.0 / 3.0;
    m.m_dMemoIncrease_[10] = 2.675;
    m.m_nMemoFunctionType_[10] = 6;
    CParametersDlg dlg;
    WhenOpen(dlg, [&] {
        // Filling one edit must not read the others back while they are
        // still empty.
        EXPECT_EQ(TextOf(dlg, kEditA), "0,67");
        EXPECT_EQ(TextOf(dlg, kEditB), "-0,33");
        EXPECT_EQ(TextOf(dlg, kEditStart), "5");
        // The value 0.125 lies exactly halfway and goes up to 0,13, where rounding a half to the
        // even digit would give 0,12.
        EXPECT_EQ(TextOf(dlg, kEditIncrease), "0,13");
        EXPECT_EQ(dlg.m_strStartValue, "5");
        EXPECT_EQ(dlg.m_strMemoA_[4], "0,33");
        // The double nearest to 2.675 lies slightly below it, so rounding its exact value would
        // give 2,67. The display must give 2,68, as the decimal number reads.
        EXPECT_EQ(dlg.m_strMemoIncrease_[10], "2,68");
        Click(dlg, IDOK);
    });
    ASSERT_EQ(RunParametersDialog(m, dlg), IDOK);
    EXPECT_EQ(m.m_dA, 0.67);
    EXPECT_EQ(m.m_strA, "0,67");
    EXPECT_EQ(m.m_dB, -0.33);
    EXPECT_EQ(m.m_dStartValue, 5.0);
    EXPECT_EQ(m.m_dIncrease, 0.13);
    EXPECT_EQ(m.m_dMemoA_[4], 0.33);
    EXPECT_EQ(m.m_dMemoIncrease_[10], 2.68);
    EXPECT_EQ(m.m_nMemoFunctionType_[10], 6);
}

// A, the start value and the kind change with the slot, so a button wired to the wrong slot or one
// that fills two slots shows up in the final check.
TEST(ParametersDlg, EachMemoryButtonFillsItsOwnSlot) {
    CNuvraMachine m;
    CParametersDlg dlg;
    WhenOpen(dlg, [&] {
        for (int slot = 1; slot <= 10; ++slot) {
            Retype(dlg, kEditA, QString::number(slot));
            Retype(dlg, kEditStart, QString::number(slot * 10));
            // Slots 1 to 6 get kinds 1 to 6, slot 7 gets 0, and slots 8 to 10 get 1 to 3. The
            // shared kinds do no harm, as a still differs from slot to slot.
            Click(dlg, kRadios[slot % 7]);
            Click(dlg, kMemoryButtons[slot - 1]);
        }
        Click(dlg, IDOK);
    });
    ASSERT_EQ(RunParametersDialog(m, dlg), IDOK);
    for (int slot = 1; slot <= 10; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(m.m_dMemoA_[slot], slot);
        EXPECT_EQ(m.m_dMemoStartValue_[slot], slot * 10);
        // The edit for b stays at 0 while an unused slot holds 1, so a 0 here shows that the
        // button stored b as well.
        EXPECT_EQ(m.m_dMemoB_[slot], 0.0);
        EXPECT_EQ(m.m_nMemoFunctionType_[slot], slot % 7);
    }
}

// One kind is far above the range, one is below it and 7 is the first value past its end. All
// three must open alike, with nothing checked, and come out as -1.
TEST(ParametersDlg, KindOutsideTheSevenOpensWithNoRadioAndOkStoresMinusOne) {
    for (int kind : {9, -1, 7}) {
        SCOPED_TRACE(kind);
        CNuvraMachine m;
        m.m_nFunctionType = kind;
        CParametersDlg dlg;
        // The picture and its size are kept outside the lambda because they can be taken only
        // while the dialog is open, and are compared after it has closed.
        QImage preview;
        QSize size;
        WhenOpen(dlg, [&] {
            for (int id : kRadios) EXPECT_FALSE(IsChecked(dlg, id)) << id;
            // Lets the pending repaint take place, so that the pixels read next are current.
            Settle();
            preview = PreviewPixels(dlg);
            const CRect rc = dlg.GetControlClientRect(kPreview);
            size = QSize(rc.Width(), rc.Height());
            Click(dlg, IDOK);
        });
        ASSERT_EQ(RunParametersDialog(m, dlg), IDOK);
        EXPECT_EQ(m.m_nFunctionType, -1);
        ResourceGlyphs g;
        std::string where;
        // The preview is compared with the one for kind -1 whatever the machine held, with the
        // default texts 2 and 0.
        EXPECT_TRUE(SamePixels(preview, ExpectedPreview(size, -1, "2", "0", g.Glyphs()), &where)) << where;
    }
}

// The preview is compared after each single change: on opening, after each character, after each
// kind and after an edit of b. A repaint that lagged one step behind would fail at once.
TEST(ParametersDlg, PreviewFollowsEveryKeystrokeAndKindClick) {
    CNuvraMachine m;
    CParametersDlg dlg;
    ResourceGlyphs g;
    WhenOpen(dlg, [&] {
        const CRect rc = dlg.GetControlClientRect(kPreview);
        const QSize size(rc.Width(), rc.Height());
        // Makes sure that there is a box of real size to compare, since two empty pictures would
        // match.
        ASSERT_GT(size.width(), 200);
        ASSERT_GT(size.height(), 40);
        std::string where;
        Settle();
        EXPECT_TRUE(SamePixels(PreviewPixels(dlg), ExpectedPreview(size, 1, "2", "0", g.Glyphs()), &where))
            << "on opening " << where;

        QLineEdit* a = EditOf(dlg, kEditA);
        ASSERT_NE(a, nullptr);
        a->setFocus();
        a->selectAll();
        // The field is emptied first, so that the characters below build the text from nothing and
        // typed can grow in step with the edit.
        QTest::keyClick(a, Qt::Key_Delete);
        CString typed;
        // The stages are a lone minus sign, then -1, then -1 with a comma, then -1,5. The preview
        // shows the text as it stands, even where it is not yet a complete number.
        for (char ch : std::string("-1,5")) {
            QTest::keyClick(a, ch);
            typed += ch;
            Settle();
            EXPECT_TRUE(
                SamePixels(PreviewPixels(dlg), ExpectedPreview(size, 1, typed, "0", g.Glyphs()), &where))
                << "after " << typed << " " << where;
        }
        // The kinds are taken out of order, so that the picture cannot match through a kind that
        // just counts up. The last one, 5, is what the step below expects.
        for (int kind : {6, 3, 0, 5}) {
            Click(dlg, kRadios[kind]);
            Settle();
            EXPECT_TRUE(
                SamePixels(PreviewPixels(dlg), ExpectedPreview(size, kind, typed, "0", g.Glyphs()), &where))
                << "kind " << kind << " " << where;
        }
        // Kind 5 also shows b, so a lone minus sign in that field must appear as it was typed.
        Retype(dlg, kEditB, "-");
        Settle();
        EXPECT_TRUE(SamePixels(PreviewPixels(dlg), ExpectedPreview(size, 5, typed, "-", g.Glyphs()), &where))
            << where;
        Click(dlg, IDCANCEL);
    });
    RunParametersDialog(m, dlg);
}

// The preview and the scene's Solution panel show the same formula pixels,
// shifted by the base point.
TEST(ParametersDlg, PreviewMatchesTheSolutionPanel) {
    struct Case {
        int kind;
        const char* a;
        const char* b;
    };
    // The program's own glyphs, so that a picture swapped in the dialog shows.
    for (int id : {176, 177, 178, 179}) ASSERT_NE(FindBitmapResource(id).data, nullptr) << id;
    // The pairs mix signs, decimals and an explicit plus, over kinds 2 to 6. Kind 6 comes twice,
    // once with two-figure decimals and once with 1 and 0.
    const Case cases[] = {{2, "-1", "3"},  {3, "1", "0"},     {4, "2,5", "-0,5"},
                          {5, "-2", "+1"}, {6, "12,5", "-3"}, {6, "1", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CNuvraMachine m;
        CParametersDlg dlg;
        QImage preview;
        WhenOpen(dlg, [&] {
            Retype(dlg, kEditA, c.a);
            Retype(dlg, kEditB, c.b);
            Click(dlg, kRadios[c.kind]);
            Settle();
            preview = PreviewPixels(dlg);
            Click(dlg, IDCANCEL);
        });
        RunParametersDialog(m, dlg);
        ASSERT_FALSE(preview.isNull());

        // White like the inside of the box, so that the background matches wherever the formula
        // draws nothing.
        QImage scene = WhiteImage(800, 600);
        CDC dc;
        dc.AttachTarget(&scene);
        ResourceGlyphs g;
        // The base point (150, 380) takes the place of the box's corner, so pixel (x, y) of the
        // preview corresponds to (150 + x, 380 + y) here.
        DrawFormula(&dc, 150, 380, c.kind, c.a, c.b, g.Glyphs());
        // Inside the box's one-pixel frame.
        const QRect inner(1, 1, preview.width() - 2, preview.height() - 2);
        std::string where;
        EXPECT_TRUE(SamePixels(preview.copy(inner), scene.copy(inner.translated(150, 380)), &where)) << where;
    }
}

// Checks what holds before the dialog is opened on a machine. The kind is 2 here, while a default
// machine has kind 1, which is what the dialog shows once RunParametersDialog has filled it.
TEST(ParametersDlg, ConstructorLoadsTheFourGlyphsAndDefaultSlots) {
    CParametersDlg dlg;
    EXPECT_EQ(dlg.m_dibOverX.GetPixelSize(), CSize(24, 20));
    EXPECT_EQ(dlg.m_dibRootX.GetPixelSize(), CSize(31, 30));
    EXPECT_EQ(dlg.m_dibXSquare.GetPixelSize(), CSize(24, 23));
    EXPECT_EQ(dlg.m_dibXCube.GetPixelSize(), CSize(24, 23));
    EXPECT_EQ(dlg.m_nFunctionType, 2);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(dlg.m_strMemoA_[i], "1");
        EXPECT_EQ(dlg.m_strMemoIncrease_[i], "1");
        EXPECT_EQ(dlg.m_nMemoFunctionType_[i], 2);
    }
}

// Pins down the template's numbers and texts without opening a window, so that a control moved or
// renamed by accident is found by name.
TEST(ParametersDlg, TemplateHoldsEveryControlWithItsText) {
    const DialogTemplate t = CParametersDlg::MakeTemplate();
    EXPECT_EQ(t.id, 156);
    EXPECT_EQ(t.title, "Paramètres");
    EXPECT_EQ(t.fontFace, "MS Sans Serif");
    EXPECT_EQ(t.fontPointSize, 8);
    EXPECT_EQ(t.cx, 368);
    EXPECT_EQ(t.cy, 278);

    // Returns the first control with this id, or null. The pointer refers into t.controls. The
    // fixed labels share the id -1, so they cannot be told apart this way and are checked by their
    // texts further down.
    auto find = [&](int id) -> const DialogControl* {
        for (const auto& c : t.controls)
            if (c.id == id) return &c;
        return nullptr;
    };
    constexpr int kPictures[] = {170, 168, 164, 165, 166, 169, 167};
    // The tops are listed because they are not evenly spaced: the step from 57 to 91 is 34 and the
    // others are 35.
    constexpr int kPictureTops[] = {22, 57, 91, 126, 161, 196, 231};
    // The seven radios come first and in kind order, the first opening the
    // group; the first picture after them starts a new group.
    for (int i = 0; i < 7; ++i) {
        const DialogControl& r = t.controls[i];
        EXPECT_EQ(r.kind, DialogControl::AutoRadioButton);
        EXPECT_EQ(r.id, kRadios[i]);
        // The group mark on the first radio button, and the next one on the first picture, enclose
        // exactly the seven kinds. Another mark in between would split the group, so that checking
        // one kind would no longer clear all the others.
        EXPECT_EQ((r.style & CS_GROUP) != 0, i == 0);
        EXPECT_EQ(r.x, 20);
        // The rows are 35 units apart, so kind 0 stands at 18 and kind 6 at 228.
        EXPECT_EQ(r.y, 18 + 35 * i);
        EXPECT_EQ(r.cx, 21);
        EXPECT_EQ(r.cy, 31);
        // The pictures follow the radio buttons directly, so the one for kind i is at index 7 + i,
        // from 7 to 13.
        const DialogControl& p = t.controls[7 + i];
        EXPECT_EQ(p.kind, DialogControl::StaticBitmap);
        EXPECT_EQ((p.style & CS_GROUP) != 0, i == 0);
        EXPECT_EQ(p.resourceId, kPictures[i]);
        EXPECT_EQ(p.y, kPictureTops[i]);
    }
    for (int i = 0; i < 10; ++i) {
        const DialogControl* b = find(kMemoryButtons[i]);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->kind, DialogControl::PushButton);
        // The letter follows the index, from A for slot 1 to J for slot 10. The button for J
        // stands at 151 + 180 = 331.
        EXPECT_EQ(b->text, std::string(1, static_cast<char>('A' + i)));
        EXPECT_EQ(b->x, 151 + 20 * i);
        EXPECT_EQ(b->y, 155);
    }
    const struct {
        int id;
        DialogControl::Kind kind;
        int x, y, cx, cy;
        const char* text;
    } named[] = {
        {kPreview, DialogControl::Edit, 149, 195, 197, 41, ""},
        {IDOK, DialogControl::DefPushButton, 267, 246, 59, 22, "OK"},
        {IDCANCEL, DialogControl::PushButton, 174, 246, 59, 22, "Annuler"},
        {kEditA, DialogControl::Edit, 184, 36, 46, 15, ""},
        {kEditB, DialogControl::Edit, 279, 36, 46, 15, ""},
        {kEditStart, DialogControl::Edit, 208, 86, 46, 15, ""},
        {kEditIncrease, DialogControl::Edit, 303, 86, 46, 15, ""},
    };
    for (const auto& n : named) {
        const DialogControl* c = find(n.id);
        ASSERT_NE(c, nullptr) << n.id;
        EXPECT_EQ(c->kind, n.kind) << n.id;
        // Here CRect merely carries four numbers for one comparison. Its last two are the width
        // and height, not the right and bottom edges.
        EXPECT_EQ(CRect(c->x, c->y, c->cx, c->cy), CRect(n.x, n.y, n.cx, n.cy)) << n.id;
        EXPECT_EQ(c->text, n.text) << n.id;
    }
    EXPECT_TRUE(find(kPreview)->style & CS_READONLY);
    EXPECT_TRUE(find(kEditA)->style & CS_CENTER);

    // The texts are collected in template order and compared as a list, so a label that is
    // missing, added or moved fails. Pictures have no text and are passed over.
    std::vector<std::string> texts;
    for (const auto& c : t.controls)
        if (c.id == -1 && !c.text.empty()) texts.push_back(c.text);
    const std::vector<std::string> expected = {
        "Type de fonction",
        "Coefficients de la fonction",
        "a",
        "b",
        "Mémorisation des paramètres",
        "Utiliser la virgule pour les décimaux",
        "Valeurs de départ et d'incrément",
        "Valeur de départ",
        "Incrément",
        "Fonction",
        "Presser une touche ci-dessous pour mémoriser les paramètres qui",
        "pourront être rappelés avec les touches A à J du clavier."};
    EXPECT_EQ(texts, expected);
}

// Tab from the first control goes through the dialog as it reads: the kinds
// once (on the kind checked, or on the first when none is), the two
// coefficients, the start value and the increment, the ten memory buttons,
// then Annuler and OK as they stand from left to right, and round.
TEST(ParametersDlg, TabFollowsTheLayoutTheKindsOnce) {
    // The stops after the kinds, in the order Tab should reach them. The kind's own stop is added
    // further down, because it depends on which kind is checked.
    std::vector<int> stops = {kEditA, kEditB, kEditStart, kEditIncrease};
    stops.insert(stops.end(), std::begin(kMemoryButtons), std::end(kMemoryButtons));
    stops.insert(stops.end(), {IDCANCEL, IDOK});
    for (int kind : {1, 6, -1}) {
        SCOPED_TRACE(kind);
        CNuvraMachine m;
        m.m_nFunctionType = kind;
        CParametersDlg dlg;
        // With kind 6 the group is entered at its last button and with kind -1 at the first. The
        // other six buttons must not be stops in either case.
        const int kindStop = kind >= 0 ? kRadios[kind] : kRadios[0];
        std::vector<int> forward, backward;
        WhenOpen(dlg, [&] {
            EXPECT_EQ(FocusedId(), kindStop) << "the first control has the focus";
            // There are 16 stops, and the loop presses Tab 17 times, so the last press comes back
            // to the kinds and proves that the round closes.
            for (std::size_t i = 0; i <= stops.size(); ++i) {
                forward.push_back(PressOnFocus(Qt::Key_Tab));
                if (forward.back() == kEditA) {
                    EXPECT_EQ(EditOf(dlg, kEditA)->selectedText(), "2") << "Tab selects an edit's text";
                }
            }
            // Starts where the forward round ended, on the kinds. The first press therefore has to
            // reach OK, and the rest go through the stops in reverse.
            for (std::size_t i = 0; i <= stops.size(); ++i) backward.push_back(PressOnFocus(Qt::Key_Backtab));
        });
        RunParametersDialog(m, dlg);
        std::vector<int> expected = stops;
        expected.push_back(kindStop);
        EXPECT_EQ(forward, expected);
        std::vector<int> back(stops.rbegin(), stops.rend());
        back.push_back(kindStop);
        EXPECT_EQ(backward, back);
    }
}

// The arrow keys move the kind within the group, round at both ends, and
// select it: the preview shows each kind reached.
TEST(ParametersDlg, ArrowsInTheKindsSelectTheNextKindAndThePreviewShowsIt) {
    CNuvraMachine m;
    CParametersDlg dlg;
    ResourceGlyphs g;
    // The steps start from kind 1. Down twice gives 2 and 3, Up and Left go back to 2 and 1, and
    // two more Up presses give 0 and then 6 round the end. Right then leads from 6 to 0.
    const struct {
        Qt::Key key;
        int kind;
    } steps[] = {{Qt::Key_Down, 2}, {Qt::Key_Down, 3}, {Qt::Key_Up, 2},   {Qt::Key_Left, 1},
                 {Qt::Key_Up, 0},   {Qt::Key_Up, 6},   {Qt::Key_Right, 0}};
    WhenOpen(dlg, [&] {
        const CRect rc = dlg.GetControlClientRect(kPreview);
        const QSize size(rc.Width(), rc.Height());
        // The expected kinds below hold only if the focus starts on kind 1.
        ASSERT_EQ(FocusedId(), kRadios[1]);
        for (const auto& step : steps) {
            SCOPED_TRACE(step.kind);
            EXPECT_EQ(PressOnFocus(step.key), kRadios[step.kind]);
            // Goes over all seven, because the button just left must lose its mark as well as the
            // new one gaining it.
            for (int k = 0; k < 7; ++k) EXPECT_EQ(IsChecked(dlg, kRadios[k]), k == step.kind) << k;
            EXPECT_EQ(dlg.m_nFunctionType, step.kind);
            Settle();
            std::string where;
            EXPECT_TRUE(SamePixels(PreviewPixels(dlg), ExpectedPreview(size, step.kind, "2", "0", g.Glyphs()),
                                   &where))
                << where;
        }
        Click(dlg, IDOK);
    });
    ASSERT_EQ(RunParametersDialog(m, dlg), IDOK);
    // The last step ended on kind 0, so a kind reached with the keyboard is stored by OK as a
    // clicked one is.
    EXPECT_EQ(m.m_nFunctionType, 0);
}

// The "Fonction" frame runs through the middle of its title's line, so that
// the preview box sits inside it and OK and Annuler below it.
TEST(ParametersDlg, PreviewAndButtonsClearTheFonctionFrame) {
    CNuvraMachine m;
    CParametersDlg dlg;
    WhenOpen(dlg, [&] {
        QGroupBox* frame = nullptr;
        for (auto* box : dlg.GetQDialog()->findChildren<QGroupBox*>())
            if (box->title() == "Fonction") frame = box;
        ASSERT_NE(frame, nullptr);
        // The frame's lines in the box's picture: the first and the last row
        // that are not the face colour, down its right edge (where no title
        // reaches) and across its middle.
        const QImage img = frame->grab().toImage();
        // The face colour is taken from the frame's own palette, so the search does not depend on
        // the colours of the desktop.
        const QRgb face = frame->palette().color(QPalette::Window).rgb();
        int top = 0;
        while (top < img.height() && img.pixel(img.width() - 2, top) == face) ++top;
        int bottom = img.height() - 1;
        while (bottom > 0 && img.pixel(img.width() / 2, bottom) == face) --bottom;
        // A line in the middle of the title lies at most half a line of text below the top of the
        // box.
        EXPECT_LE(top, QFontMetrics(frame->font()).height() / 2);
        // The rectangle of the painted lines, not of the widget, which begins higher up to make
        // room for the title.
        const QRect lines(frame->x(), frame->y() + top, frame->width(), bottom - top + 1);
        const auto inDialog = [&](int id) {
            const QWidget* w = dlg.GetDlgItem(id);
            // The position is mapped to the dialog because a control's own coordinates are
            // relative to its parent, which can be a group box.
            return QRect(w->mapTo(dlg.GetQDialog(), QPoint(0, 0)), w->size());
        };
        const QRect preview = inDialog(kPreview);
        // At least four pixels must stay free between the preview box and the frame's line, above
        // and below.
        EXPECT_GE(preview.top(), lines.top() + 4);
        EXPECT_LE(preview.bottom(), lines.bottom() - 4);
        for (int id : {IDOK, IDCANCEL}) EXPECT_GT(inDialog(id).top(), lines.bottom()) << id;
        Click(dlg, IDCANCEL);
    });
    RunParametersDialog(m, dlg);
}

}  // namespace

// Collects the names while the dialog is open and compares them after it has closed. The order in
// each list matters: the kinds run from 0 to 6 and the memory buttons from A to J.
TEST(ParametersDlg, AScreenReaderFindsEachControlByItsLabel) {
    CParametersDlg dlg;
    QStringList kinds, buttons, edits, labels;
    QString preview, previewSquare;
    bool shownChecked = false;
    WhenOpen(dlg, [&] {
        kinds = AccessibleNames(dlg, QAccessible::RadioButton);
        buttons = AccessibleNames(dlg, QAccessible::Button);
        edits = AccessibleNames(dlg, QAccessible::EditableText);
        for (int id : {kEditA, kEditB, kEditStart, kEditIncrease}) labels << LabelOf(dlg, id);
        // The preview reads as the formula it shows, as it is edited.
        Retype(dlg, kEditA, "2,5");
        Retype(dlg, kEditB, "3");
        Settle();
        preview =
            QAccessible::queryAccessibleInterface(dlg.GetDlgItem(kPreview))->text(QAccessible::Description);
        // The kind shown is the one checked, and pressing another checks it.
        QAccessibleInterface* square = QAccessible::queryAccessibleInterface(dlg.GetDlgItem(kRadios[3]));
        // Uses the press action offered to assistive tools, with no mouse or key involved. It must
        // reach the dialog's handler too, which is why m_nFunctionType is part of the check that
        // follows.
        square->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        shownChecked = square->state().checkable && square->state().checked && dlg.m_nFunctionType == 3;
        Settle();
        previewSquare =
            QAccessible::queryAccessibleInterface(dlg.GetDlgItem(kPreview))->text(QAccessible::Description);
    });
    CNuvraMachine m;
    RunParametersDialog(m, dlg);
    // The kind buttons have no text of their own: they read as the formula
    // of their picture, and as radio buttons although none need be checked.
    EXPECT_EQ(kinds, QString::fromUtf8("a|ax|ax + b|ax² + b|ax³ + b|a√x + b|a/x + b").split('|'));
    EXPECT_TRUE(shownChecked);
    // Each memory button says what it does.
    EXPECT_EQ(buttons,
              QString::fromUtf8("Mémoriser dans A|Mémoriser dans B|Mémoriser dans C|Mémoriser dans "
                                "D|Mémoriser dans E|Mémoriser dans F|Mémoriser dans G|Mémoriser dans "
                                "H|Mémoriser dans I|Mémoriser dans J|OK|Annuler")
                  .split('|'));
    EXPECT_EQ(edits, QString::fromUtf8("a|b|Valeur de départ|Incrément").split('|'));
    // The label tied to each edit and the name that edit reports must agree, so that what is seen
    // and what is read aloud are the same.
    EXPECT_EQ(labels, edits);
    // The machine opened with kind 1, which is ax, so the 3 typed for b does not appear. It does
    // in the square below, where the formula has a b.
    EXPECT_EQ(preview, "f(x) = 2,5x");
    EXPECT_EQ(previewSquare, QString::fromUtf8("f(x) = 2,5x² + 3"));
}

// A screen reader says where a control stands: the group box around it is
// its parent, named by its title. OK and Annuler stand in none.
TEST(ParametersDlg, EachControlIsReadWithItsGroupBoxTitle) {
    const struct {
        int id;
        const char* group;  // empty: the dialog itself
    } rows[] = {
        {kRadios[0], "Type de fonction"},
        {kRadios[6], "Type de fonction"},
        {kEditA, "Coefficients de la fonction"},
        {kEditB, "Coefficients de la fonction"},
        {kEditStart, "Valeurs de départ et d'incrément"},
        {kEditIncrease, "Valeurs de départ et d'incrément"},
        {kMemoryButtons[0], "Mémorisation des paramètres"},
        {kMemoryButtons[9], "Mémorisation des paramètres"},
        {kPreview, "Fonction"},
        {IDOK, ""},
        {IDCANCEL, ""},
    };
    CParametersDlg dlg;
    std::vector<std::pair<QAccessible::Role, QString>> found;
    WhenOpen(dlg, [&] {
        for (const auto& r : rows) {
            QAccessibleInterface* i = QAccessible::queryAccessibleInterface(dlg.GetDlgItem(r.id));
            QAccessibleInterface* parent = i ? i->parent() : nullptr;
            // A control without an interface or a parent still adds an entry, so that found stays
            // in step with rows and the mismatch is reported for the right control.
            found.emplace_back(parent ? parent->role() : QAccessible::NoRole,
                               parent ? parent->text(QAccessible::Name) : QString());
        }
        Click(dlg, IDCANCEL);
    });
    CNuvraMachine m;
    RunParametersDialog(m, dlg);
    // Checked before rows is indexed with positions from found. It also fails if the steps in the
    // dialog never ran.
    ASSERT_EQ(found.size(), std::size(rows));
    for (std::size_t k = 0; k < found.size(); ++k) {
        SCOPED_TRACE(rows[k].id);
        const QString group = QString::fromUtf8(rows[k].group);
        // An empty group stands for a control placed directly in the dialog, for which only the
        // parent's role is compared and not its name.
        EXPECT_EQ(found[k].first, group.isEmpty() ? QAccessible::Dialog : QAccessible::Grouping);
        if (!group.isEmpty()) {
            EXPECT_EQ(found[k].second, group);
        }
    }
}
