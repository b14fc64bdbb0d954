// SPDX-License-Identifier: GPL-3.0-or-later
// The view driven by real Qt mouse and key events: dragging the card into
// the slot, the double-click, typing on the card, the memory keys, the
// Solution panel and the output card.
#include "SceneFixture.h"

#include "settings/FormulaDisplay.h"
#include "settings/SettingsStore.h"

#include <QDialog>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include <algorithm>

namespace {

// A memory surface the size of the window, filled with the window colour,
// to draw what a part of the scene must look like.
class Canvas {
public:
    // A new memory DC holds only a one-pixel monochrome bitmap, so a bitmap compatible with the
    // client DC is selected before anything is drawn. The brush is local and must be out of the DC
    // again before the constructor ends and destroys it.
    Canvas(CWnd* wnd, QSize size) : m_client(wnd) {
        m_dc.CreateCompatibleDC(&m_client);
        m_bitmap.CreateCompatibleBitmap(&m_client, size.width(), size.height());
        m_old = m_dc.SelectObject(&m_bitmap);
        CBrush window(GetSysColor(COLOR_WINDOW));
        CBrush* oldBrush = m_dc.SelectObject(&window);
        m_dc.PatBlt(0, 0, size.width(), size.height(), PATCOPY);
        m_dc.SelectObject(oldBrush);
    }
    // Takes the bitmap out of the DC first: members are destroyed in reverse order, so m_bitmap
    // goes while m_dc still exists, and a bitmap must not be deleted while it is selected.
    ~Canvas() { m_dc.SelectObject(m_old); }
    CDC* dc() { return &m_dc; }

private:
    // Declared first because the memory DC and the bitmap are both made compatible with it.
    CClientDC m_client;
    CDC m_dc;
    CBitmap m_bitmap;
    CBitmap* m_old = nullptr;
};

// Black counts the ink expected on the canvas, not the ink found on the screen. Callers ask for a
// minimum of it, since two blank areas would also give no mismatches.
struct Comparison {
    int mismatches = 0;
    int black = 0;
};

// Pixels of r on the screen against the canvas.
Comparison Compare(const QImage& screen, CDC* canvas, const CRect& r) {
    // The right and bottom edges of r are excluded, as in CRect itself. Screen and canvas are read
    // at the same coordinates, so the canvas must be drawn in window coordinates.
    Comparison c;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF want = canvas->GetPixel(x, y);
            if (PixelAt(screen, x, y) != want) ++c.mismatches;
            if (want == RGB(0, 0, 0)) ++c.black;
        }
    return c;
}

// Paints outside a turn carry a negative step and are dropped, so a test need not clear the idle
// paints that came before its turn.
std::vector<int> TurnStepsPainted(const std::vector<PaintRecord>& paints) {
    std::vector<int> steps;
    for (const PaintRecord& p : paints)
        if (p.turnStep >= 0) steps.push_back(p.turnStep);
    return steps;
}

// Both ends are included: Range(27, 50) holds 24 values and Range(0, 120) holds 121.
std::vector<int> Range(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
}

}  // namespace

class ViewInteraction : public SceneFixture {};

// The start value 1 comes out as 2. The fresh start is still pending here; while it is, the next
// turn or pick-up sends the start value through instead of making a step.
TEST_F(ViewInteraction, FirstPaintShowsTheStartValueAndTheViewHasFocus) {
    EXPECT_EQ(view->m_strInput, "1");
    EXPECT_EQ(view->m_strOutput, "2");
    EXPECT_FALSE(view->m_bLayoutPending);
    EXPECT_TRUE(view->m_bFreshStart);
    EXPECT_TRUE(messages.empty()) << "every picture attaches";
    EXPECT_TRUE(QTest::qWaitForWindowActive(widget()));
    EXPECT_TRUE(widget()->hasFocus());
}

// A dropped card is already at the slot, so the turn begins at step 27 and leaves out the slide of
// steps 0 to 26. The second half shows that x advances at the press and not at the release.
TEST_F(ViewInteraction, DragIntoTheDropZoneMakesOneStepAndATurnOf24Frames) {
    // The first drag sends the start value through unchanged.
    DragCardTo(Centre(view->m_rectDropZone));
    // The timer period was noted at the release, so it can still be checked here. After HoldTimer
    // the remaining frames come from the test's own ticks, which makes their number exact.
    EXPECT_EQ(view->m_dX, 1.0);
    EXPECT_EQ(view->m_nTurnStep, 27);
    EXPECT_EQ(timerAtRelease, 20);
    EXPECT_EQ(sound.played.size(), 1u);
    HoldTimer();
    RunToIdle();
    EXPECT_EQ(TurnStepsPainted(view->paints), Range(27, 50));
    EXPECT_FALSE(view->HasTimer(1));

    // The next drag makes exactly one step, at the pick-up.
    view->paints.clear();
    // Taken before the press, because the card's displacement is checked against the pointer's
    // movement from this very point.
    const QPoint from = Centre(view->m_rectInputCard);
    QTest::mousePress(widget(), Qt::LeftButton, {}, from);
    EXPECT_TRUE(view->m_bDragging);
    EXPECT_EQ(view->m_dX, 2.0);
    EXPECT_EQ(view->m_strInput, "2");
    EXPECT_EQ(view->m_strOutput, "4");
    const QPoint drop = Centre(view->m_rectDropZone);
    QTest::mouseMove(widget(), drop);
    EXPECT_EQ(view->m_rectDragCard.left - view->m_rectInputCard.left, drop.x() - from.x());
    QTest::mouseRelease(widget(), Qt::LeftButton, {}, drop);
    Flush();
    // The release adds no second step. With m_bStepTaken cleared by the turn, the next pick-up is
    // free to advance x again.
    EXPECT_EQ(view->m_dX, 2.0);
    EXPECT_FALSE(view->m_bStepTaken);
    EXPECT_FALSE(view->m_bDragging);
    HoldTimer();
    RunToIdle();
    EXPECT_EQ(TurnStepsPainted(view->paints), Range(27, 50));
    EXPECT_EQ(sound.played.size(), 2u);
}

// The zone follows the rule of CRect: its left and top edges belong to it, its right and bottom
// edges do not. The offset (w - 1, h - 1) is the last point that turns, while w or h alone is
// already outside.
TEST_F(ViewInteraction, OnlyTheReleasePointInsideTheZoneStartsATurn) {
    const CRect zone = view->m_rectDropZone;
    const int w = zone.Width(), h = zone.Height();
    struct Case {
        int dx, dy;
        bool turns;
    } cases[] = {
        {0, 0, true}, {w - 1, h - 1, true}, {-1, 10, false}, {w, 10, false}, {10, -1, false}, {10, h, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "release at zone + (" << c.dx << ", " << c.dy << ")");
        // Sounds add up over the cases, so each case compares with the count just before its own
        // drag.
        const size_t sounds = sound.played.size();
        DragCardTo(QPoint(zone.left + c.dx, zone.top + c.dy));
        EXPECT_FALSE(view->m_bDragging);
        EXPECT_EQ(view->m_nTurnStep, c.turns ? 27 : -1);
        EXPECT_EQ(timerAtRelease >= 0, c.turns);
        EXPECT_EQ(sound.played.size(), sounds + (c.turns ? 1 : 0));
        // A turn started by this case must be over before the next drag, because a card can also
        // be dropped during a turn.
        HoldTimer();
        RunToIdle();
    }
}

// After every kind of restart the card in hand shows the start value: a
// card dropped beside the slot keeps it, the next drop puts it through, and
// only the pick-up after that steps.
TEST_F(ViewInteraction, AMissAfterEveryRestartKeepsTheStartValue) {
    const auto closeTheDialog = [&] {
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dlg->reject();
        });
        closer.start(20);
        view->OnParameters();
    };
    const auto typeSeven = [&] {
        QTest::mouseDClick(widget(), Qt::LeftButton, {}, Centre(view->m_rectInputCard));
        QTest::keyClick(widget(), Qt::Key_7);
        QTest::keyClick(widget(), Qt::Key_Return);
    };
    const struct {
        const char* restart;
        std::function<void()> run;
        const char* start;
        const char* next;
    } restarts[] = {
        {"first paint", [] {}, "1", "2"},
        {"memory", [&] { QTest::keyClick(widget(), Qt::Key_C); }, "4", "6"},
        {"dialog closed", closeTheDialog, "4", "6"},
        {"typed entry", typeSeven, "7", "9"},
    };
    view->m_dMemoStartValue_[3] = 4;
    view->m_dMemoIncrease_[3] = 2;
    const CRect zone = view->m_rectDropZone;
    for (const auto& r : restarts) {
        SCOPED_TRACE(r.restart);
        r.run();
        Flush();
        ASSERT_EQ(view->m_strInput, r.start);

        // Most of the card over the slot, the pointer just left of the zone.
        const CRect card = view->m_rectInputCard;
        const QPoint grip(card.left + 1, card.top + 10);
        QTest::mousePress(widget(), Qt::LeftButton, {}, grip);
        EXPECT_EQ(view->m_strInput, r.start);
        const QPoint release(zone.left - 1, zone.top + 10);
        QTest::mouseMove(widget(), release);
        QTest::mouseRelease(widget(), Qt::LeftButton, {}, release);
        Flush();
        EXPECT_EQ(view->m_nTurnStep, -1);

        DragCardTo(Centre(zone));
        EXPECT_EQ(view->m_strInput, r.start);
        EXPECT_EQ(view->m_nTurnStep, 27);
        RunToIdle();

        // The card that went through was the start value; the next one is
        // one increment on, and missing with it keeps that step.
        DragCardTo(Centre(view->m_rectInputCard));
        EXPECT_EQ(view->m_strInput, r.next);
        DragCardTo(Centre(view->m_rectInputCard));
        EXPECT_EQ(view->m_strInput, r.next);
    }
}

// A miss, then a key turns the crank: the card shown goes through, first
// the start value, then each step a pick-up made.
TEST_F(ViewInteraction, TheCrankAfterAMissSendsTheCardShown) {
    for (const char* shown : {"1", "2", "3"}) {
        DragCardTo(Centre(view->m_rectInputCard));
        ASSERT_EQ(view->m_strInput, shown);
        QTest::keyClick(widget(), Qt::Key_Space);
        HoldTimer();
        RunToIdle();
        EXPECT_EQ(view->m_strInput, shown);
    }
}

TEST_F(ViewInteraction, DoubleClickBesideTheCardTurnsTheMachine) {
    // A point clear of the card, where a double-click would open the entry. The assertion below
    // makes sure that it does not hit the Solution switch either.
    const QPoint beside(view->m_rectInputCard.left - 60, view->m_rectInputCard.bottom + 150);
    ASSERT_FALSE(view->m_rectSolutionSwitch.PtInRect(CPoint(beside.x(), beside.y())));
    view->paints.clear();
    QTest::mouseDClick(widget(), Qt::LeftButton, {}, beside);
    EXPECT_EQ(view->m_nTurnStep, 0);
    EXPECT_EQ(view->TimerPeriod(1), 20);
    EXPECT_FALSE(view->m_bEditing);
    // Held before the flush, so that the paints counted below come from the flush and the ticks,
    // not from a timer running in between.
    HoldTimer();
    Flush();
    RunToIdle();
    // Step 0 is painted by the full invalidation at the start.
    EXPECT_EQ(TurnStepsPainted(view->paints), Range(0, 50));
    EXPECT_EQ(view->m_dX, 1.0);  // the fresh start went through unchanged
    // The sound starts again at each frame of the way down, 15 to 26.
    EXPECT_EQ(sound.played.size(), 12u);
}

TEST_F(ViewInteraction, CommandsKeysAndDoubleClicksWaitWhileAnAnimationRuns) {
    // The same inputs are tried during a turn and during the Solution panel, since both count as
    // not idle.
    const QPoint beside(view->m_rectInputCard.left - 60, view->m_rectInputCard.bottom + 150);
    const std::function<void()> starts[] = {
        [&] { view->OnTurnCrank(); },
        [&] { QTest::mouseClick(widget(), Qt::LeftButton, {}, Centre(view->m_rectSolutionSwitch)); },
    };
    for (const auto& start : starts) {
        start();
        ASSERT_FALSE(view->IsIdle());
        HoldTimer();
        for (int i = 0; i < 5; ++i) Tick();
        // Taken five ticks into the animation, so that a restart at step 0 would show as well as a
        // step too many.
        const int turn = view->m_nTurnStep, panel = view->m_nSolutionStep;
        const double x = view->m_dX;

        view->OnTurnCrank();
        QTest::keyClick(widget(), Qt::Key_Space);
        QTest::keyClick(widget(), Qt::Key_A);
        QTest::keyClick(widget(), Qt::Key_Right);
        QTest::mouseDClick(widget(), Qt::LeftButton, {}, beside);
        QTest::mouseClick(widget(), Qt::LeftButton, {}, Centre(view->m_rectSolutionSwitch));
        Flush();
        EXPECT_EQ(view->m_nTurnStep, turn);
        EXPECT_EQ(view->m_nSolutionStep, panel);
        EXPECT_EQ(view->m_dX, x);
        EXPECT_EQ(view->m_nFunctionType, FT_LINEAR);
        // HoldTimer had stopped the timer, so a timer found here would mean that one of the inputs
        // had started an animation.
        EXPECT_FALSE(view->HasTimer(1));

        RunToIdle();
    }
    // Idle again: the command turns the crank.
    view->OnTurnCrank();
    EXPECT_EQ(view->m_nTurnStep, 0);
    EXPECT_TRUE(view->HasTimer(1));
}

// The entry uses a decimal comma: "2,5" is stored as 2.5, shown again with the comma, and doubled
// to "5". Enter also makes the start value pending, so the next turn shows the same pair and not
// the one after it.
TEST_F(ViewInteraction, TypingTwoCommaFiveAndEnterSetsTheStartValue) {
    QTest::mouseDClick(widget(), Qt::LeftButton, {}, Centre(view->m_rectInputCard));
    Flush();
    ASSERT_TRUE(view->m_bEditing);
    EXPECT_EQ(view->m_strEdit, "");
    // Empty: the caret stands at the left of a box sized for one digit.
    EXPECT_TRUE(view->IsCaretShown());
    EXPECT_EQ(view->CaretRect().TopLeft(), view->m_rectEditText.TopLeft());
    EXPECT_EQ(view->CaretRect().Height(), view->m_rectEditText.Height());
    EXPECT_EQ(view->CaretRect().Width(), 2 * GetSystemMetrics(SM_CXBORDER));

    QTest::keyClick(widget(), Qt::Key_2);
    QTest::keyClick(widget(), Qt::Key_Comma);
    QTest::keyClick(widget(), Qt::Key_5);
    Flush();
    EXPECT_EQ(view->m_strEdit, "2,5");
    // With text in the box the caret stands at its right edge, behind the last character.
    EXPECT_EQ(view->CaretRect().TopLeft(), CPoint(view->m_rectEditText.right, view->m_rectEditText.top));
    EXPECT_GT(view->m_rectEditText.Height(), 40);

    QTest::keyClick(widget(), Qt::Key_Return);
    Flush();
    EXPECT_FALSE(view->m_bEditing);
    EXPECT_FALSE(view->IsCaretCreated());
    EXPECT_EQ(view->m_dStartValue, 2.5);
    EXPECT_EQ(view->m_strInput, "2,5");
    EXPECT_EQ(view->m_strOutput, "5");

    // The next turn sends the same pair through the machine.
    view->OnTurnCrank();
    HoldTimer();
    RunToIdle();
    EXPECT_EQ(view->m_strInput, "2,5");
    EXPECT_EQ(view->m_strOutput, "5");
}

TEST_F(ViewInteraction, TypingTable) {
    using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
    const Qt::KeyboardModifiers none;
    struct Case {
        const char* name;
        Keys keys;
        const char* edit;
    } cases[] = {
        {"six", {{Qt::Key_6, none}}, "6"},
        {"shift six", {{Qt::Key_Shift, Qt::ShiftModifier}, {Qt::Key_6, Qt::ShiftModifier}}, "-"},
        {"sixth refused",
         {{Qt::Key_1, none},
          {Qt::Key_2, none},
          {Qt::Key_3, none},
          {Qt::Key_4, none},
          {Qt::Key_5, none},
          {Qt::Key_6, none}},
         "12345"},
        {"period is a comma", {{Qt::Key_Period, none}}, ","},
        {"eight and nine, on the main row and the keypad",
         {{Qt::Key_8, none},
          {Qt::Key_9, none},
          {Qt::Key_8, Qt::KeypadModifier},
          {Qt::Key_9, Qt::KeypadModifier}},
         "8989"},
        {"third decimal refused",
         {{Qt::Key_0, none}, {Qt::Key_Comma, none}, {Qt::Key_0, none}, {Qt::Key_0, none}, {Qt::Key_4, none}},
         "0,00"},
        {"backspace", {{Qt::Key_4, none}, {Qt::Key_Backspace, none}, {Qt::Key_Backspace, none}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseDClick(widget(), Qt::LeftButton, {}, Centre(view->m_rectInputCard));
        Flush();
        ASSERT_TRUE(view->m_bEditing);
        for (size_t i = 0; i < c.keys.size(); ++i) {
            const auto& [key, mods] = c.keys[i];
            if (i + 1 == c.keys.size()) {
                Flush();
                view->paints.clear();
            }
            if (key == Qt::Key_Shift)
                QTest::keyPress(widget(), key, mods);
            else
                QTest::keyClick(widget(), key, mods);
        }
        Flush();
        // The last key of each case repaints the card, a refused one too.
        EXPECT_FALSE(view->paints.empty());
        QTest::keyRelease(widget(), Qt::Key_Shift, none);
        EXPECT_EQ(view->m_strEdit, c.edit);
        EXPECT_FALSE(view->m_bShiftDown);
        QTest::keyClick(widget(), Qt::Key_Return);
        Flush();
    }
}

// The press is used up by closing the entry: the 7 is accepted as the new value, but the switch
// under the pointer does not open its panel.
TEST_F(ViewInteraction, APressWhileTypingOnlyEndsTheEntry) {
    QTest::mouseDClick(widget(), Qt::LeftButton, {}, Centre(view->m_rectInputCard));
    QTest::keyClick(widget(), Qt::Key_7);
    Flush();
    QTest::mouseClick(widget(), Qt::LeftButton, {}, Centre(view->m_rectSolutionSwitch));
    Flush();
    EXPECT_FALSE(view->m_bEditing);
    EXPECT_EQ(view->m_nSolutionStep, -1);
    EXPECT_FALSE(view->m_bDragging);
    EXPECT_EQ(view->m_strInput, "7");
}

// The slot is filled by hand with a = 3, b = -1 and start value 5, so the affine function gives 3
// * 5 - 1 = 14. Recalling it updates the card texts at once and starts no turn.
TEST_F(ViewInteraction, KeyARecallsSlotOne) {
    view->m_dMemoA_[1] = 3;
    view->m_dMemoB_[1] = -1;
    view->m_dMemoStartValue_[1] = 5;
    view->m_dMemoIncrease_[1] = 2;
    view->m_nMemoFunctionType_[1] = FT_AFFINE;
    QTest::keyClick(widget(), Qt::Key_A);
    Flush();
    EXPECT_EQ(view->m_nFunctionType, FT_AFFINE);
    EXPECT_EQ(view->m_strA, "3");
    EXPECT_EQ(view->m_strB, "-1");
    EXPECT_EQ(view->m_strInput, "5");
    EXPECT_EQ(view->m_strOutput, "14");
    EXPECT_TRUE(view->IsIdle());
}

// The panel takes 121 paints, from step 0 to 120. Its left edge moves from 373 to 121 by step 21,
// which is 252 pixels or 12 a step on average, and is back at 373 in the last frame.
TEST_F(ViewInteraction, SolutionPanelFramesAndFormula) {
    const int ox = view->m_nOriginX, oy = view->m_nOriginY;
    QImage before = screen().copy();
    QImage open;
    // The open panel exists only in the middle of the run, so its picture is copied right after
    // the paint of step 21.
    view->afterPaint = [&](const PaintRecord& r) {
        if (r.solutionStep == 21) open = screen().copy();
    };
    view->paints.clear();
    QTest::mouseClick(widget(), Qt::LeftButton, {}, Centre(view->m_rectSolutionSwitch));
    EXPECT_EQ(view->m_nSolutionStep, 0);
    EXPECT_EQ(view->TimerPeriod(1), 40);
    // This rectangle is 270 by 105 pixels, the same area that is compared with the scene before
    // the click at the end of the test.
    EXPECT_EQ(view->m_rectRedraw, CRect(120 + ox, 350 + oy, 390 + ox, 455 + oy));
    HoldTimer();
    Flush();
    RunToIdle();

    std::vector<int> steps;
    // No paint is filtered out here: an idle paint in between would put its negative step into the
    // list and fail the comparison.
    for (const PaintRecord& p : view->paints) steps.push_back(p.solutionStep);
    EXPECT_EQ(steps, Range(0, 120));
    // An assertion that stops the test, because the loop below uses the step as an index into the
    // paints.
    ASSERT_EQ(view->paints.size(), 121u);
    struct Frame {
        int step;
        int left;
    } frames[] = {{0, 373}, {21, 121}, {120, 373}};
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.step);
        const PaintRecord& p = view->paints[f.step];
        // Corners 0 and 1 stay where they are on the right; only corners 2 and 3 travel with the
        // left edge.
        EXPECT_EQ(p.panel[0], CPoint(373 + ox, 351 + oy));
        EXPECT_EQ(p.panel[1], CPoint(382 + ox, 453 + oy));
        EXPECT_EQ(p.panel[2], CPoint(f.left + ox, 453 + oy));
        EXPECT_EQ(p.panel[3], CPoint(f.left + ox, 351 + oy));
    }

    // The open panel: its outline, and the formula inside drawn as the
    // formula display draws it at (150, 380).
    ASSERT_FALSE(open.isNull());
    EXPECT_EQ(PixelAt(open, 121 + ox, 400 + oy), RGB(0, 0, 0));
    EXPECT_EQ(PixelAt(open, 250 + ox, 351 + oy), RGB(0, 0, 0));
    Canvas canvas(view.get(), widget()->size());
    const FormulaGlyphs glyphs{&view->m_dibOverX, &view->m_dibRootX, &view->m_dibXSquare, &view->m_dibXCube};
    DrawFormula(canvas.dc(), 150 + ox, 380 + oy, view->m_nFunctionType, view->m_strA, view->m_strB, glyphs);
    // The rectangle lies just inside the panel's outline, which the canvas does not have and which
    // would count as mismatches.
    const Comparison c = Compare(open, canvas.dc(), CRect(123 + ox, 353 + oy, 372 + ox, 452 + oy));
    EXPECT_EQ(c.mismatches, 0);
    EXPECT_GT(c.black, 50);

    // Closed again: the scene as it was before.
    EXPECT_EQ(screen().copy(120 + ox, 350 + oy, 270, 105), before.copy(120 + ox, 350 + oy, 270, 105));
}

TEST_F(ViewInteraction, OutputCardShowsTheResultAtTheLastFrame) {
    const int ox = view->m_nOriginX, oy = view->m_nOriginY;
    QImage last;
    // Copied during the turn's last paint, because a later paint of the whole window would not
    // draw the result again.
    view->afterPaint = [&](const PaintRecord& r) {
        if (r.turnStep == 50) last = screen().copy();
    };
    view->OnTurnCrank();
    HoldTimer();
    Flush();
    RunToIdle();
    ASSERT_FALSE(last.isNull());
    EXPECT_EQ(view->m_strOutput, "2");

    // The text has slid down seven times 15 pixels, bottom-aligned in the
    // part of its box inside the card.
    CRect text = view->m_rectOutputText;
    text.OffsetRect(0, 7 * 15);
    // The text is moved by 105 pixels and then cut to the card, so the comparison covers only the
    // part that the card can show.
    text = text & view->m_rectOutputCard;
    ASSERT_FALSE(text.IsRectEmpty());
    Canvas canvas(view.get(), widget()->size());
    CFont font;
    font.CreatePointFont(view->m_nOutputFontSize, "arial");
    CFont* old = canvas.dc()->SelectObject(&font);
    CRect box = text;
    canvas.dc()->DrawText(view->m_strOutput, &box, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    // The font is destroyed before the canvas, so it has to leave the canvas DC first.
    canvas.dc()->SelectObject(old);
    const Comparison c = Compare(last, canvas.dc(), text);
    EXPECT_EQ(c.mismatches, 0);
    EXPECT_GT(c.black, 20);

    // The card's outline at full length, filled with the window colour.
    EXPECT_EQ(PixelAt(last, 498 + ox, 580 + oy), RGB(0, 0, 0));
    EXPECT_EQ(PixelAt(last, 440 + ox, 470 + oy), GetSysColor(COLOR_WINDOW));
}

// A period of -5 must end up between 1 and 20 milliseconds. At 20 a turn of 51 frames takes about
// one second, well within the 300 waits of 10 milliseconds that the loop allows.
TEST_F(ViewInteraction, ANegativeStoredPeriodStillRunsTheTurn) {
    view->m_nTimerParameter = -5;
    view->OnTurnCrank();
    EXPECT_GT(view->TimerPeriod(1), 0);
    EXPECT_LE(view->TimerPeriod(1), 20);
    // Real timer: the turn ends by itself.
    for (int i = 0; i < 300 && !view->IsIdle(); ++i) QTest::qWait(10);
    EXPECT_TRUE(view->IsIdle());
}

TEST_F(ViewInteraction, CursorFollowsWhatIsUnderThePointer) {
    const QPoint card = Centre(view->m_rectInputCard);
    const QPoint knob = Centre(view->m_rectSolutionSwitch);
    const QPoint field(view->m_rectInputCard.left - 60, view->m_rectInputCard.bottom + 150);
    // The field comes between the two handles, so that the hand over the knob has to be set anew
    // and cannot be left over from the card.
    struct Case {
        QPoint at;
        HCURSOR want;
    } moves[] = {{card, view->m_hCursorPoint}, {field, view->m_hCursorArrow}, {knob, view->m_hCursorPoint}};
    for (const Case& c : moves) {
        QTest::mouseMove(widget(), c.at);
        EXPECT_EQ(view->GetCursor(), c.want);
    }
    // If both names stood for one cursor, the checks of the grabbing hand below would prove
    // nothing.
    ASSERT_NE(view->m_hCursorPoint, view->m_hCursorGrab);
    QTest::mousePress(widget(), Qt::LeftButton, {}, card);
    EXPECT_EQ(view->GetCursor(), view->m_hCursorGrab);
    QTest::mouseMove(widget(), field);
    EXPECT_EQ(view->GetCursor(), view->m_hCursorGrab);
    QTest::mouseRelease(widget(), Qt::LeftButton, {}, field);
    // The release brings back the pointing hand although the pointer is over the field, without
    // waiting for another mouse move.
    EXPECT_EQ(view->GetCursor(), view->m_hCursorPoint);

    // While typing the card is no handle any more.
    QTest::mouseDClick(widget(), Qt::LeftButton, {}, card);
    // One pixel beside the double-click, so that the pointer really moves.
    QTest::mouseMove(widget(), card + QPoint(1, 1));
    EXPECT_EQ(view->GetCursor(), view->m_hCursorArrow);

    // Leaving and coming back shows the pointing hand at once.
    EXPECT_TRUE(view->OnSetCursor(view.get(), HTNOWHERE, 0));
    EXPECT_TRUE(view->m_bPointerOutside);
    // The arrow is set by hand first, so the hand found below can only come from the call that
    // follows.
    view->SetCursor(view->m_hCursorArrow);
    EXPECT_TRUE(view->OnSetCursor(view.get(), HTCLIENT, WM_MOUSEMOVE));
    EXPECT_FALSE(view->m_bPointerOutside);
    EXPECT_EQ(view->GetCursor(), view->m_hCursorPoint);
}

// The start value 1 less one increment leaves 0 on the card. The first turn sends that 0 through
// unchanged as the fresh start, and the second makes the step to 1, which gives 3 * 1 = 3.
TEST_F(ViewInteraction, ANewDocumentLeavesTheCardOneIncrementBack) {
    view->m_dA = 3;
    view->OnInitialUpdate();
    Flush();
    // The settings of the store replace the machine's: nothing was stored
    // yet, so a = 3 stays; the restart leaves x one increment short.
    EXPECT_EQ(view->m_strInput, "0");
    view->OnTurnCrank();
    HoldTimer();
    RunToIdle();
    EXPECT_EQ(view->m_strInput, "0");
    view->OnTurnCrank();
    HoldTimer();
    RunToIdle();
    EXPECT_EQ(view->m_strInput, "1");
    EXPECT_EQ(view->m_strOutput, "3");
}

TEST_F(ViewInteraction, ANewDocumentKeepsWhatWasSetSinceTheStoreWasRead) {
    // The store holds an older set; the teacher's set since then is what
    // the new document reads back, and it is in the store at once.
    SaveMachineSettings(*view, app());
    // These values differ from the set saved just before, so reading the old set back would show.
    // The text "3,0" must survive as it is, although the number 3 alone could also be written
    // without the decimal.
    view->m_nFunctionType = FT_SQUARE;
    view->m_dA = 3;
    view->m_strA = "3,0";
    view->m_dStartValue = 5;
    view->OnInitialUpdate();
    Flush();
    EXPECT_EQ(view->m_nFunctionType, FT_SQUARE);
    EXPECT_EQ(view->m_dA, 3);
    EXPECT_EQ(view->m_strA, "3,0");
    // The start value 5 less one increment, as after any new document.
    EXPECT_EQ(view->m_strInput, "4");
    EXPECT_EQ(app().GetProfileString("NuvraFonction", "valeur a", ""), "3.000000");
    EXPECT_EQ(app().GetProfileString("NuvraFonction", "TypeFonction", ""), "3");
}

TEST_F(ViewInteraction, TheViewSavesTheSettingsWhenItGoes) {
    view->m_dA = 2.5;
    view->m_strA = "2,50";
    // Destroying the view is what writes the settings, so from here on only the application's
    // store can be read.
    view.reset();
    EXPECT_EQ(app().GetProfileString("NuvraFonction", "m_nFirstUse", ""), "1");
    EXPECT_EQ(app().GetProfileString("NuvraFonction", "valeur a", ""), "2.500000");
    EXPECT_EQ(app().GetProfileString("NuvraFonction", "strA", ""), "2,50");
}

// Two turns are needed to leave the start value: the first uses up the fresh start with 1, the
// second moves on to 2. Closing the dialog goes back to 1 even when it is rejected.
TEST_F(ViewInteraction, ClosingTheParametersDialogRestartsTheSequence) {
    view->OnTurnCrank();
    HoldTimer();
    RunToIdle();
    view->OnTurnCrank();
    HoldTimer();
    RunToIdle();
    ASSERT_EQ(view->m_strInput, "2");

    // OnParameters returns only when the dialog is closed, so something must close it from inside
    // its event loop. The timer repeats, and a timeout that comes before the dialog is open simply
    // does nothing.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dlg->reject();
    });
    closer.start(20);
    view->OnParameters();
    closer.stop();
    EXPECT_TRUE(view->m_bFreshStart);
    EXPECT_EQ(view->m_strInput, "1");
    EXPECT_EQ(view->m_strOutput, "2");
}

class TallWindow : public SceneFixture {
protected:
    // The size must be set before the base SetUp, which builds the window with it. 1100 by 1600
    // reaches past the 1000 by 1500 pixels of the surface on both sides.
    void SetUp() override {
        windowSize = QSize(1100, 1600);
        SceneFixture::SetUp();
    }
};

TEST_F(TallWindow, BeyondTheSurfaceIsTheWindowColourAndTheBands) {
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const int bandsEnd = view->m_nOriginX + 1030;
    int wrong = 0;
    // A grid of every seventh pixel is enough to find a wrong band or a gap, and is far quicker
    // than reading the whole window.
    for (int y = 0; y < 1600; y += 7)
        for (int x = 0; x < 1100; x += 7) {
            // Leaves out the surface itself, so only the strips to its right and below it are
            // tested.
            if (x < 1000 && y < 1500) continue;
            COLORREF want = window;
            if (x < bandsEnd - 1 && y < view->m_nOriginY + 324)
                want = kSky;
            else if (x < bandsEnd - 1 && y < view->m_nOriginY + 799)
                want = kGround;
            if (Pixel(x, y) != want) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    // The last pixel of the surface and the last one of the window, two corners that the grid need
    // not hit.
    EXPECT_EQ(Pixel(999, 1499), window);
    EXPECT_EQ(Pixel(1099, 1599), window);
}

// The window as a paint of the whole client area leaves it, the machine
// idle (such a paint would advance an animation).
QImage WholeRepaint(QWidget* w, const QImage& frame) {
    // repaint() paints before it returns, unlike update(). The frame comes by reference and is
    // copied only afterwards, so a caller passing the live screen gets the new pixels.
    w->repaint();
    return frame.copy();
}

TEST_F(TallWindow, AWholeSceneChangeRepaintsTheSceneAndLeavesTheRestAsItIs) {
    const CRect extent(0, 0, view->m_nOriginX + 1029, view->m_nOriginY + 799);
    // Shown: Qt asked for everything.
    ASSERT_FALSE(view->paints.empty());
    EXPECT_EQ(view->paints.back().box, CRect(0, 0, 1100, 1600));

    view->OnTurnCrank();
    HoldTimer();
    Flush();
    EXPECT_EQ(view->paints.back().box, extent);
    RunToIdle();
    // The same pixels as a paint of everything, the output card and its
    // result included: a repaint the scene did not ask for keeps them.
    const QImage afterTurn = screen().copy();
    EXPECT_EQ(WholeRepaint(widget(), screen()), afterTurn);

    // A new size: all of it again.
    widget()->resize(1150, 1650);
    Flush();
    EXPECT_EQ(view->paints.back().box, CRect(0, 0, 1150, 1650));
    const QRect cardArea = OutputCardArea(*view);
    EXPECT_EQ(screen().copy(cardArea), afterTurn.copy(cardArea));
    // Fitted to the window and back: the same.
    for (bool fit : {true, false}) {
        view->SetFitToWindow(fit);
        Flush();
    }
    EXPECT_EQ(screen().copy(cardArea), afterTurn.copy(cardArea));
}

// The scene's own repaints over the output card blank it, as before the
// first turn: the Solution panel opening, a card picked up.
TEST_F(ViewInteraction, TheScenesOwnRepaintsTakeTheOutputCardAway) {
    const QRect cardArea = OutputCardArea(*view);
    const QImage blank = screen().copy(cardArea);
    const struct {
        const char* repaint;
        std::function<void()> run;
    } repaints[] = {
        {"Solution panel",
         [&] { QTest::mouseClick(widget(), Qt::LeftButton, {}, Centre(view->m_rectSolutionSwitch)); }},
        {"card picked up", [&] { DragCardTo(Centre(view->m_rectInputCard)); }},
    };
    for (const auto& r : repaints) {
        SCOPED_TRACE(r.repaint);
        view->OnTurnCrank();
        HoldTimer();
        Flush();
        RunToIdle();
        const QImage out = screen().copy(cardArea);
        ASSERT_NE(out, blank);
        EXPECT_EQ(WholeRepaint(widget(), screen()).copy(cardArea), out);
        r.run();
        HoldTimer();
        Flush();
        EXPECT_EQ(screen().copy(cardArea), blank);
        RunToIdle();
        EXPECT_EQ(WholeRepaint(widget(), screen()).copy(cardArea), blank);
    }
}

TEST_F(TallWindow, ACardReleasedOutsideTheSceneIsGoneFromThere) {
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const QPoint from = Centre(view->m_rectInputCard);
    // Negative: the distance from the grip back to the card's left edge, which is where the
    // outline is looked for while the card is held.
    const int toLeftEdge = view->m_rectInputCard.left - from.x();
    // The points lie below the scene, and the second is also beyond the surface. For it the height
    // tested is 1495 instead of 1520, since nothing of the card is drawn past the surface.
    for (const QPoint release : {QPoint(900, 1200), QPoint(1040, 1520), QPoint(990, 1000)}) {
        SCOPED_TRACE(release.x());
        QTest::mousePress(widget(), Qt::LeftButton, {}, from);
        QTest::mouseMove(widget(), release);
        Flush();
        // Held there, its outline drawn as far as the surface reaches.
        const QPoint edge(release.x() + toLeftEdge, std::min(release.y(), 1495));
        EXPECT_EQ(Pixel(edge.x(), edge.y()), RGB(0, 0, 0));
        QTest::mouseRelease(widget(), Qt::LeftButton, {}, release);
        Flush();
        EXPECT_EQ(Pixel(edge.x(), edge.y()), window);
        EXPECT_EQ(screen(), WholeRepaint(widget(), screen()));
    }
}

// A dark or high-contrast desktop: around the scene the window shows the
// palette's window colour, and follows it when the desktop changes it; the
// scene itself keeps its colours, its Solution panel white paper under the
// black formula.
class DarkDesktop : public TallWindow {
protected:
    void SetUp() override {
        m_saved = QApplication::palette();
        QPalette dark = m_saved;
        dark.setColor(QPalette::Base, QColor(30, 34, 40));
        QApplication::setPalette(dark);
        TallWindow::SetUp();
    }
    void TearDown() override {
        TallWindow::TearDown();
        QApplication::setPalette(m_saved);
    }

private:
    QPalette m_saved;
};

TEST_F(DarkDesktop, AroundTheSceneIsThePalettesWindowColour) {
    const int bandsEnd = view->m_nOriginX + 1030, groundEnd = view->m_nOriginY + 799;
    const struct {
        int x, y;
    } around[] = {{bandsEnd + 5, 100}, {1099, 100}, {500, groundEnd + 5}, {999, 1499}, {1099, 1599}};
    const auto aroundColours = [&] {
        std::vector<COLORREF> c;
        for (const auto& p : around) c.push_back(Pixel(p.x, p.y));
        return c;
    };
    EXPECT_EQ(aroundColours(), std::vector<COLORREF>(std::size(around), RGB(30, 34, 40)));
    EXPECT_EQ(Pixel(bandsEnd - 5, 100), kSky);
    EXPECT_EQ(Pixel(bandsEnd - 5, groundEnd - 5), kGround);

    view->OnSolutionSwitch();
    HoldTimer();
    Flush();
    while (view->m_nSolutionStep < kPanelOpenFirst) Tick();
    const int ox = view->m_nOriginX, oy = view->m_nOriginY;
    EXPECT_EQ(Pixel(125 + ox, 445 + oy), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(121 + ox, 400 + oy), kBlack);
    RunToIdle();

    // The desktop turns light again: the window shows it at once.
    QPalette light = QApplication::palette();
    light.setColor(QPalette::Base, QColor(250, 240, 200));
    QApplication::setPalette(light);
    Flush();
    EXPECT_EQ(aroundColours(), std::vector<COLORREF>(std::size(around), RGB(250, 240, 200)));
}

// Uses no fixture, because the fixture's view has already had its initial update. The settings go
// to a temporary file, and the hook replaces message boxes, which would otherwise wait for an
// answer.
TEST(ViewBeforeItsInitialUpdate, PaintsTheWindowColourAndNothingElse) {
    CWinApp app("Nuvra");
    QTemporaryDir dir;
    app.SetProfilePath(dir.filePath("nuvra.ini").toStdString());
    SetMessageBoxHook([](const CString&) {});
    {
        // The inner block destroys the view while the application, the settings folder and the
        // message hook still exist.
        CNuvraView view;
        view.GetWidget()->resize(400, 300);
        view.GetWidget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.GetWidget()));
        QCoreApplication::processEvents();
        EXPECT_TRUE(view.m_bLayoutPending);
        EXPECT_EQ(PixelAt(*view.FrontBuffer(), 200, 150), GetSysColor(COLOR_WINDOW));
    }
    SetMessageBoxHook({});
}

// The running turn has already used up the fresh start, so the pick-up advances x from 1 to 2. The
// drop then abandons step 40 and starts again at 27.
TEST_F(ViewInteraction, ACardDroppedDuringATurnRestartsItAtTheSlot) {
    view->OnTurnCrank();
    HoldTimer();
    for (int i = 0; i < 40; ++i) Tick();
    ASSERT_EQ(view->m_nTurnStep, 40);
    // Changed in the middle of the turn: finding 50 at the release proves that the drop started
    // the timer again with the current period.
    view->m_nTimerParameter = 50;
    DragCardTo(Centre(view->m_rectDropZone));
    EXPECT_EQ(view->m_nTurnStep, 27);
    EXPECT_EQ(timerAtRelease, 50);
    EXPECT_EQ(view->m_strInput, "2");
    // At step 27 the moving card stands 150 pixels to the right of its resting place and 108 below
    // it, wherever it was dropped in the zone.
    CRect slot = view->m_rectInputCard;
    slot.OffsetRect(150, 108);
    EXPECT_EQ(view->paints.back().movingCard, slot);
}

TEST_F(ViewInteraction, AFormulaWiderThanThePanelIsCutAtItsRedrawEdge) {
    const int ox = view->m_nOriginX, oy = view->m_nOriginY;
    view->m_strA = "123456789012345678901234567890";  // runs on past x = 390
    const QImage before = screen().copy();
    QImage open;
    view->afterPaint = [&](const PaintRecord& r) {
        // Step 60 lies between the slide out and the slide back, so the panel is fully open in
        // this picture.
        if (r.solutionStep == 60) open = screen().copy();
    };
    QTest::mouseClick(widget(), Qt::LeftButton, {}, Centre(view->m_rectSolutionSwitch));
    HoldTimer();
    Flush();
    RunToIdle();
    ASSERT_FALSE(open.isNull());
    // Ink is counted inside the panel to show that the long formula really reaches that far. From
    // x = 390, the right edge of the redraw box, no pixel may differ from the picture before the
    // click.
    int inkInside = 0, changedBeyond = 0;
    for (int y = 385 + oy; y < 412 + oy; ++y) {
        for (int x = 300 + ox; x < 372 + ox; ++x) inkInside += PixelAt(open, x, y) == RGB(0, 0, 0);
        for (int x = 390 + ox; x < 430 + ox; ++x)
            changedBeyond += PixelAt(open, x, y) != PixelAt(before, x, y);
    }
    EXPECT_GT(inkInside, 20);
    EXPECT_EQ(changedBeyond, 0);
}
