// SPDX-License-Identifier: GPL-3.0-or-later
// Window services under the offscreen platform: merged no-erase paints,
// timers, the caret overlay, key and pointer messages, capture, cursors.
#include "platform/app.h"
#include "platform/wnd.h"
#include "platform/wndinternal.h"

#include <QBackingStore>
#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A window whose handlers write down what reaches them instead of acting on it. Key, pointer,
// cursor and show messages share one log, so a test can compare their order as well as their
// content.
class RecordingWnd : public CWnd {
public:
    struct Paint {
        CRect clip;
    };
    // One entry for each OnPaint call, so the size counts the paints and each clip tells which
    // area was marked for it.
    std::vector<Paint> paints;
    std::vector<std::string> log;  // key and pointer messages, in order
    int ticks = 0;
    int destroyed = 0;
    // Counts PostNcDestroy calls in a variable of the test's own, so the count can be read
    // whatever becomes of the window. It may stay null.
    int* postNcDestroyed = nullptr;
    // Goes into the frame unconverted, so it is written as 0x00RRGGBB here, although a Windows
    // COLORREF keeps red in the low byte.
    COLORREF fill = 0;
    bool paintFill = false;

    // Records the clip box before any drawing, so a paint is counted even when paintFill is off
    // and the frame is left alone.
    void OnPaint() override {
        CPaintDC dc(this);
        CRect clip;
        dc.GetClipBox(&clip);
        paints.push_back({clip});
        if (paintFill) {
            // Draw straight into the frame, inside the clip box only.
            QImage* img = dc.Target();
            // Right and bottom are exclusive: a box of (40, 30, 60, 50) fills columns 40 to 59 and
            // rows 30 to 49. The 0xFF on top makes the pixel opaque.
            for (int y = clip.top; y < clip.bottom; ++y)
                for (int x = clip.left; x < clip.right; ++x) img->setPixel(x, y, 0xFF000000u | fill);
        }
    }
    // Only timer 1 is counted; a tick with another id leaves the count as it is.
    void OnTimer(UINT_PTR id) override {
        if (id == 1) ++ticks;
    }
    void OnKeyDown(UINT c, UINT rep, UINT) override {
        log.push_back("down " + std::to_string(c) + " x" + std::to_string(rep));
    }
    void OnKeyUp(UINT c, UINT, UINT) override { log.push_back("up " + std::to_string(c)); }
    void OnLButtonDown(UINT f, CPoint p) override { Mouse("press", f, p); }
    void OnLButtonUp(UINT f, CPoint p) override { Mouse("release", f, p); }
    void OnLButtonDblClk(UINT f, CPoint p) override { Mouse("dblclk", f, p); }
    void OnMouseMove(UINT f, CPoint p) override { Mouse("move", f, p); }
    // Logs the hit code and the message that led to the query, and adds "other" when the window
    // asked about is not this one. TRUE reports the cursor as handled.
    BOOL OnSetCursor(CWnd* w, UINT hit, UINT msg) override {
        log.push_back("setcursor " + std::to_string(hit) + " " + std::to_string(msg) +
                      (w == this ? "" : " other"));
        return TRUE;
    }
    void OnDestroy() override { ++destroyed; }
    void OnShowWindow() override { log.push_back("shown"); }
    void PostNcDestroy() override {
        if (postNcDestroyed) ++*postNcDestroyed;
    }

private:
    // Gives entries such as "press 31,42 f1": the name, the client position, then the flags as a
    // decimal number.
    void Mouse(const char* what, UINT f, CPoint p) {
        log.push_back(std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y) + " f" +
                      std::to_string(f));
    }
};

// Gives each test a shown window of 300 by 200 with empty records. The rectangles and pixel
// positions in the tests rely on that size.
class WndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The setting belongs to no single window, so it is made before this one is created, and
        // TearDown puts it back to true for the tests that follow.
        nuvra_wnd::SetFrameOnBackingStore(FrameOnStore());
        wnd = std::make_unique<RecordingWnd>();
        QWidget* w = wnd->GetWidget();
        w->resize(300, 200);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // Lets the paints and messages of the first showing arrive now, so that the clearing below
        // removes them and they are not counted in the test.
        QTest::qWait(50);
        wnd->paints.clear();
        wnd->log.clear();
    }
    void TearDown() override {
        // A test that stops early at a failed assertion may leave the capture set, so it is given
        // up while the window still exists.
        ReleaseCapture();
        wnd.reset();
        nuvra_wnd::SetFrameOnBackingStore(true);
    }
    // Called from SetUp, when the fixture is fully constructed, so a derived fixture's override
    // decides where the frame lives.
    virtual bool FrameOnStore() const { return true; }
    // Runs the events already waiting, for at most 50 ms. Invalidations paint from the event loop,
    // so their results are looked at after this.
    static void Flush() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }
    // What the screen gets: the pixel in Qt's backing store, whatever the
    // window's frame is.
    QRgb Shown(int x, int y) const {
        // The backing store belongs to the top-level window, so the position is mapped to it
        // first; this keeps the lookup right for a child widget too. The cast needs a store that
        // paints on a QImage. The mask drops alpha, so results compare with plain 0xRRGGBB values.
        QWidget* w = wnd->GetWidget();
        const auto* store = static_cast<const QImage*>(w->backingStore()->paintDevice());
        return store->pixel(w->mapTo(w->window(), QPoint(x, y))) & 0xFFFFFFu;
    }

    std::unique_ptr<RecordingWnd> wnd;
};

// The frame drawn on Qt's backing store in place, and an image of the
// window's own copied out at each paint: both show the same.
class WndFrameTest : public WndTest, public ::testing::WithParamInterface<bool> {
protected:
    // The test parameter picks the frame: true draws on the backing store, false on the window's
    // own image.
    bool FrameOnStore() const override { return GetParam(); }
};
// The names end in "store" or "own" instead of an index, so a failure tells which kind of frame it
// came from.
INSTANTIATE_TEST_SUITE_P(Frames, WndFrameTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "store" : "own"; });

// The merged box is the smallest rectangle around both: left min(10, 100), top min(20, 60), right
// max(30, 140), bottom max(40, 90). It also covers the gap between them.
TEST_F(WndTest, TwoInvalidationsGiveOnePaintCoveringBoth) {
    const CRect a(10, 20, 30, 40), b(100, 60, 140, 90);
    wnd->InvalidateRect(&a, FALSE);
    wnd->InvalidateRect(&b, FALSE);
    EXPECT_TRUE(wnd->paints.empty()) << "an invalidation paints later, not now";
    Flush();
    ASSERT_EQ(wnd->paints.size(), 1u);
    EXPECT_EQ(wnd->paints[0].clip, CRect(10, 20, 140, 90));
    // A second run of the event loop shows that the first paint used up the mark.
    Flush();
    EXPECT_EQ(wnd->paints.size(), 1u);
}

// The pixels are put straight into the frame and paintFill is off, so anything that cleared the
// frame before OnPaint would show as a changed pixel.
TEST_P(WndFrameTest, InvalidationNeverErasesTheFrame) {
    QImage* front = wnd->FrontBuffer();
    front->setPixel(50, 50, 0xFF123456u);
    front->setPixel(5, 5, 0xFF654321u);
    wnd->Invalidate(TRUE);  // even when asked to erase
    Flush();
    ASSERT_EQ(wnd->paints.size(), 1u);
    EXPECT_EQ(wnd->paints[0].clip, CRect(0, 0, 300, 200));
    EXPECT_EQ(front->pixel(50, 50), 0xFF123456u);
    EXPECT_EQ(front->pixel(5, 5), 0xFF654321u);
    EXPECT_EQ(Shown(50, 50), 0x123456u);
}

TEST_P(WndFrameTest, PaintShowsWhatWasDrawnInsideTheClipBox) {
    wnd->paintFill = true;
    wnd->fill = 0x00FF00;
    const CRect r(40, 30, 60, 50);
    wnd->InvalidateRect(&r, FALSE);
    Flush();
    ASSERT_EQ(wnd->paints.size(), 1u);
    EXPECT_EQ(Shown(40, 30), 0x00FF00u);
    EXPECT_EQ(Shown(59, 49), 0x00FF00u);
    // Column 60 is the box's exclusive right edge, the first one the fill must not reach.
    EXPECT_NE(Shown(60, 49), 0x00FF00u);
    // A grab paints again and shows the same.
    const QImage shown = wnd->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(40, 30) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(shown.pixel(59, 49) & 0xFFFFFFu, 0x00FF00u);
}

// UpdateWindow paints inside the call and takes the mark with it, so the event loop finds nothing
// left to paint afterwards.
TEST_F(WndTest, UpdateWindowPaintsAtOnceAndOnlyOnce) {
    const CRect r(5, 5, 15, 15);
    wnd->InvalidateRect(&r, FALSE);
    wnd->UpdateWindow();
    ASSERT_EQ(wnd->paints.size(), 1u);
    EXPECT_EQ(wnd->paints[0].clip, r);
    Flush();
    EXPECT_EQ(wnd->paints.size(), 1u);
    wnd->UpdateWindow();  // nothing marked: no paint
    EXPECT_EQ(wnd->paints.size(), 1u);
}

TEST_F(WndTest, EmptyOrOutsideInvalidationCausesNoPaint) {
    // The first has a height of 30 but no width; the second lies wholly beyond the 300 by 200
    // client area.
    const CRect empty(50, 50, 50, 80), outside(400, 400, 500, 500);
    wnd->InvalidateRect(&empty, FALSE);
    wnd->InvalidateRect(&outside, FALSE);
    Flush();
    EXPECT_TRUE(wnd->paints.empty());
}

TEST_P(WndFrameTest, ResizeRepaintsTheWholeNewClientArea) {
    wnd->GetWidget()->resize(400, 300);
    Flush();
    ASSERT_FALSE(wnd->paints.empty());
    // A resize may bring more than one paint, so only the last has to cover the whole new area.
    EXPECT_EQ(wnd->paints.back().clip, CRect(0, 0, 400, 300));
    ASSERT_EQ(wnd->FrontBuffer()->size(), QSize(400, 300));
    CRect client;
    wnd->GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 400, 300));
}

class WndOwnFrameTest : public WndTest {
protected:
    bool FrameOnStore() const override { return false; }
};

// An own frame carries its old content over to the new size at the same coordinates. The frame is
// asked for again after the resize, so no pointer is held across it.
TEST_F(WndOwnFrameTest, ResizeKeepsAnOwnFrame) {
    wnd->FrontBuffer()->setPixel(7, 9, 0xFFABCDEFu);
    wnd->GetWidget()->resize(400, 300);
    Flush();
    ASSERT_EQ(wnd->FrontBuffer()->size(), QSize(400, 300));
    EXPECT_EQ(wnd->FrontBuffer()->pixel(7, 9), 0xFFABCDEFu);
}

TEST_F(WndTest, TimerTicksAtItsPeriodAndASecondSetTimerReplacesIt) {
    EXPECT_EQ(wnd->SetTimer(1, 20), 1u);
    EXPECT_EQ(wnd->TimerPeriod(1), 20);
    // 400 ms at a period of 20 gives about 20 ticks. The wide bounds allow for a busy machine.
    QTest::qWait(400);
    const int fast = wnd->ticks;
    EXPECT_GE(fast, 5);  // about 20 expected
    EXPECT_LE(fast, 25);

    wnd->SetTimer(1, 250);
    EXPECT_EQ(wnd->TimerPeriod(1), 250);
    wnd->ticks = 0;
    // 600 ms at 250 gives 2 ticks; if the 20 ms timer still ran beside it, there would be about 30
    // more.
    QTest::qWait(600);
    EXPECT_GE(wnd->ticks, 1);  // about 2 expected
    EXPECT_LE(wnd->ticks, 3) << "the first period must no longer run";

    EXPECT_TRUE(wnd->KillTimer(1));
    EXPECT_FALSE(wnd->HasTimer(1));
    wnd->ticks = 0;
    QTest::qWait(300);
    EXPECT_EQ(wnd->ticks, 0);
    // The timer is already gone, and killing one that does not run reports FALSE.
    EXPECT_FALSE(wnd->KillTimer(1));
}

TEST_F(WndTest, PeriodOfZeroOrLessRunsAtTheMinimum) {
    for (int period : {0, -5}) {
        SCOPED_TRACE(period);
        // As a UINT, -5 becomes 4294967291. The window has to read it as a signed number to arrive
        // at the minimum of 10 instead of a wait of weeks.
        wnd->SetTimer(1, static_cast<UINT>(period));
        EXPECT_EQ(wnd->TimerPeriod(1), 10);
        wnd->ticks = 0;
        QTest::qWait(200);
        EXPECT_GE(wnd->ticks, 3);  // it runs...
        EXPECT_LE(wnd->ticks, 25);  // ...but does not spin
        wnd->KillTimer(1);
    }
}

// The timer is removed while its own handler is running. At most one tick may come, though 100 ms
// would hold about ten.
TEST_F(WndTest, KillingTheTimerFromItsOwnTickIsSafe) {
    struct SelfStopping : RecordingWnd {
        void OnTimer(UINT_PTR id) override {
            ++ticks;
            KillTimer(id);
        }
    } w;
    w.GetWidget()->show();
    w.SetTimer(1, 8);
    QTest::qWait(100);
    EXPECT_EQ(w.ticks, 1);
}

TEST_P(WndFrameTest, BlinkingCaretNeverPaintsTheWindow) {
    wnd->FrontBuffer()->fill(QColor(10, 20, 30));
    wnd->Invalidate(FALSE);
    Flush();
    wnd->CreateSolidCaret(2, 20);
    EXPECT_TRUE(wnd->IsCaretCreated());
    EXPECT_FALSE(wnd->IsCaretShown()) << "hidden until shown";
    wnd->SetCaretPos(CPoint(100, 40));
    wnd->ShowCaret();
    EXPECT_TRUE(wnd->IsCaretShown());
    // Position plus size: 100 + 2 and 40 + 20, with right and bottom exclusive. Column 102 below
    // is therefore the first beside the caret.
    EXPECT_EQ(wnd->CaretRect(), CRect(100, 40, 102, 60));
    Flush();
    // Cleared only once the caret is up, so that any paint recorded from here on comes from the
    // blinking.
    wnd->paints.clear();

    // While on, the caret shows the frame under it inverted.
    const QRgb frame = qRgb(10, 20, 30) & 0xFFFFFFu, inverted = qRgb(245, 235, 225) & 0xFFFFFFu;
    EXPECT_EQ(Shown(100, 40), inverted);
    EXPECT_EQ(Shown(101, 59), inverted);
    EXPECT_EQ(Shown(102, 40), frame);
    bool sawOff = false, sawOn = false;
    // Each sample has to be exactly the frame's colour or its inverse, and both must turn up in
    // the 1.7 seconds, so a caret stuck on or off fails.
    for (int i = 0; i < 17; ++i) {  // three blink periods and more
        QTest::qWait(100);
        const QRgb p = Shown(100, 50);
        sawOff |= p == frame;
        sawOn |= p == inverted;
        EXPECT_TRUE(p == frame || p == inverted);
    }
    EXPECT_TRUE(sawOff && sawOn) << "the caret did not blink";
    EXPECT_TRUE(wnd->paints.empty()) << "the caret's blinking ran the window's paint";
}

// Inverting 0x102030 takes each channel from 0xFF: 0x10 gives 0xEF, 0x20 gives 0xDF, 0x30 gives
// 0xCF. The caret is 4 wide, so at x = 20 it covers columns 20 to 23 and 24 shows the frame.
TEST_P(WndFrameTest, CaretShowsTheFrameAsItIsRepaintedAndMovesWithoutAPaint) {
    wnd->paintFill = true;
    wnd->fill = 0x102030;  // 0x00RRGGBB as stored in the frame
    wnd->CreateSolidCaret(4, 10);
    wnd->SetCaretPos(CPoint(20, 20));
    wnd->ShowCaret();
    const CRect around(10, 10, 40, 40);
    wnd->InvalidateRect(&around, FALSE);
    Flush();
    ASSERT_EQ(wnd->paints.size(), 1u);
    EXPECT_EQ(wnd->paints[0].clip, around) << "the caret does not shrink the paint box";
    EXPECT_EQ(Shown(21, 21), 0xEFDFCFu);
    EXPECT_EQ(Shown(24, 21), 0x102030u);

    // Moved over itself and away: the old cells show the frame again.
    wnd->SetCaretPos(CPoint(22, 20));
    Flush();
    EXPECT_EQ(Shown(21, 21), 0x102030u);
    EXPECT_EQ(Shown(22, 21), 0xEFDFCFu);
    EXPECT_EQ(Shown(25, 29), 0xEFDFCFu);
    wnd->HideCaret();
    Flush();
    EXPECT_EQ(Shown(23, 21), 0x102030u);
    EXPECT_EQ(wnd->paints.size(), 1u) << "moving or hiding the caret ran the window's paint";
    wnd->DestroyCaret();
}

// The focus that Tab brings shows as a frame along the client area's edges,
// drawn over the window's own pixels as the caret is: showing it, keeping
// it through a paint and taking it away never run the window's paint
// beyond what was marked, and leave the window's pixels as they were. A
// focus given any other way shows none.
TEST_P(WndFrameTest, FocusFrameShowsOnlyAfterTabAndNeverPaintsTheWindow) {
    QWidget* w = wnd->GetWidget();
    const QRgb highlight = w->palette().color(QPalette::Highlight).rgb() & 0xFFFFFFu;
    wnd->paintFill = true;
    wnd->fill = 0x102030;
    wnd->Invalidate(FALSE);
    Flush();
    wnd->paints.clear();
    // Sends the focus event straight to the widget, so the test chooses the reason without any
    // real change of focus.
    const auto focus = [&](QEvent::Type type, Qt::FocusReason reason) {
        QFocusEvent e(type, reason);
        QApplication::sendEvent(w, &e);
        Flush();
    };
    // The frame is two pixels wide: column 1 and row 198 still belong to it, and (2, 2) is the
    // first point inside it.
    const auto edges = [&] {
        return std::vector<QRgb>{Shown(0, 0), Shown(1, 100), Shown(299, 199), Shown(150, 198), Shown(2, 2)};
    };
    const std::vector<QRgb> framed{highlight, highlight, highlight, highlight, 0x102030u};
    const std::vector<QRgb> bare(5, 0x102030u);

    focus(QEvent::FocusIn, Qt::OtherFocusReason);
    EXPECT_EQ(edges(), bare);
    focus(QEvent::FocusIn, Qt::TabFocusReason);
    EXPECT_EQ(edges(), framed);
    EXPECT_TRUE(wnd->paints.empty()) << "showing the frame ran the window's paint";

    // A paint across an edge draws the window and the frame over it again.
    wnd->fill = 0x405060;
    const CRect corner(0, 0, 50, 50);
    wnd->InvalidateRect(&corner, FALSE);
    Flush();
    ASSERT_EQ(wnd->paints.size(), 1u);
    EXPECT_EQ(wnd->paints[0].clip, corner);
    EXPECT_EQ(Shown(0, 0), highlight);
    EXPECT_EQ(Shown(10, 10), 0x405060u);

    // The corner shows the second fill and the rest the first, because only the corner was painted
    // since the colour changed.
    focus(QEvent::FocusOut, Qt::TabFocusReason);
    EXPECT_EQ(Shown(0, 0), 0x405060u) << "the window's own pixels, as its last paint left them";
    EXPECT_EQ(Shown(0, 100), 0x102030u);
    EXPECT_EQ(Shown(299, 199), 0x102030u);
    // Back with the window's activation: as it was; a click takes it away.
    focus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    EXPECT_EQ(Shown(0, 100), highlight);
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(100, 100));
    Flush();
    EXPECT_EQ(Shown(0, 100), 0x102030u);
    focus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    // The click also ended what the window remembered: coming back by activation now restores no
    // frame, where it did before the click.
    EXPECT_EQ(Shown(0, 100), 0x102030u);
    EXPECT_EQ(wnd->paints.size(), 1u) << "the frame ran the window's paint";
}

// Fitted, the frame runs along the client area's edges too, over the bands
// around the scene as over the scene, and goes as it came.
TEST_P(WndFrameTest, FocusFrameOfAFittedWindowRunsAlongTheClientEdges) {
    QWidget* w = wnd->GetWidget();
    const QRgb highlight = w->palette().color(QPalette::Highlight).rgb() & 0xFFFFFFu;
    // The scale is the smaller of 300/300 and 200/100, so 1. The 100 rows left over are split into
    // two bands of 50.
    const CSize scene(300, 100);  // shown at scale 1, rows 50 to 149, bands above and below
    wnd->FitToClient(&scene);
    wnd->paintFill = true;
    wnd->fill = 0x102030;
    wnd->Invalidate(FALSE);
    Flush();
    // The band's colour is read from the screen, so the test depends on no fixed value, only on
    // its differing from the highlight.
    const QRgb band = Shown(150, 0);
    ASSERT_EQ(Shown(150, 100), 0x102030u);
    ASSERT_NE(band, highlight);
    // The first five points lie on the client area's edges, in the bands and beside the scene.
    // (150, 51) lies just inside the scene's top and would show a frame wrongly drawn around the
    // scene.
    const auto at = [&] {
        return std::vector<QRgb>{Shown(150, 0), Shown(150, 199), Shown(0, 100),  Shown(299, 100),
                                 Shown(0, 20),  Shown(150, 51),  Shown(150, 100)};
    };
    wnd->paints.clear();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w, &in);
    Flush();
    EXPECT_EQ(at(), (std::vector<QRgb>{highlight, highlight, highlight, highlight, highlight, 0x102030u,
                                       0x102030u}));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
    Flush();
    EXPECT_EQ(at(), (std::vector<QRgb>{band, band, 0x102030u, 0x102030u, band, 0x102030u, 0x102030u}));
    EXPECT_TRUE(wnd->paints.empty()) << "the frame ran the window's paint";
}

TEST_F(WndTest, CaretHidingIsCountedAndDestroyingRemovesIt) {
    // A new caret starts hidden once. The calls below take the count of hides from 1 to 0, 1, 2
    // and 1, which is still hidden, then to 0, which is shown. A further show leaves it at 0, so a
    // single hide is enough again.
    wnd->CreateSolidCaret(0, 0);  // zero sizes: one border wide and high
    EXPECT_EQ(wnd->CaretRect().Width(), GetSystemMetrics(SM_CXBORDER));
    wnd->ShowCaret();
    wnd->HideCaret();
    wnd->HideCaret();
    wnd->ShowCaret();
    EXPECT_FALSE(wnd->IsCaretShown()) << "two hides need two shows";
    wnd->ShowCaret();
    EXPECT_TRUE(wnd->IsCaretShown());
    wnd->ShowCaret();  // no credit for extra shows
    wnd->HideCaret();
    EXPECT_FALSE(wnd->IsCaretShown());

    RecordingWnd other;
    // Creating a caret in a second window takes it away from the first, without any DestroyCaret
    // call there.
    other.CreateSolidCaret(2, 10);  // one caret per thread
    EXPECT_FALSE(wnd->IsCaretCreated());
    EXPECT_TRUE(other.IsCaretCreated());
    other.DestroyCaret();
    EXPECT_FALSE(other.IsCaretCreated());
}

TEST_F(WndTest, EachShowingIsToldAndFocusIsGivenOnRequest) {
    QWidget* w = wnd->GetWidget();
    w->hide();
    w->show();
    Flush();
    w->hide();
    w->show();
    Flush();
    EXPECT_EQ(std::count(wnd->log.begin(), wnd->log.end(), "shown"), 2);

    // In a window of the program's, beside a control that has the focus.
    QWidget frame;
    QWidget other(&frame);
    other.setFocusPolicy(Qt::StrongFocus);
    w->setParent(&frame);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    other.setFocus();
    Flush();
    ASSERT_FALSE(w->hasFocus());
    wnd->SetFocus();
    Flush();
    EXPECT_TRUE(w->hasFocus());
    // Deleting a QWidget deletes its children, so the window's widget must leave the local frame
    // before the frame goes out of scope.
    w->setParent(nullptr);
}

// QTest sends Control as a key of its own around Tab, hence 17 before and after 9. The keypad
// modifier is no key and only changes the code of 5 to 101.
TEST_F(WndTest, KeysGiveDownAndUpWithCodes) {
    QWidget* w = wnd->GetWidget();
    QTest::keyClick(w, Qt::Key_A);
    QTest::keyClick(w, Qt::Key_Tab, Qt::ControlModifier);  // not taken by the focus chain
    QTest::keyClick(w, Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(wnd->log, (std::vector<std::string>{"down 65 x1", "up 65", "down 17 x1", "down 9 x1", "up 9",
                                                  "up 17", "down 101 x1", "up 101"}));
}

// Tab and Shift+Tab are the focus chain's: the keyboard focus goes on to
// the other controls of the window and back, and the window's key handlers
// hear nothing of them. Alone in its window, it keeps the focus.
TEST_F(WndTest, TabAndShiftTabMoveTheFocusAndAreNoKeys) {
    // The keys alone, as the keyboard sends them once Shift is held.
    const auto press = [](QWidget* to, Qt::Key key, Qt::KeyboardModifiers mods) {
        // Built by hand because QTest::keyClick with Shift would also send the Shift key itself,
        // which would appear in the log.
        QKeyEvent down(QEvent::KeyPress, key, mods), up(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(to, &down);
        QApplication::sendEvent(to, &up);
    };
    QWidget* w = wnd->GetWidget();
    press(w, Qt::Key_Tab, {});
    press(w, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(wnd->log.empty());

    QWidget frame;
    QWidget before(&frame), after(&frame);
    w->setParent(&frame);
    // A new child joins the end of the focus chain, so the order at this point is before, after,
    // window. Taking "after" out and adding it again gives before, window, after.
    after.setParent(nullptr);
    after.setParent(&frame);  // after the window in the focus chain
    for (QWidget* c : {&before, &after}) c->setFocusPolicy(Qt::StrongFocus);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    wnd->SetFocus();
    Flush();
    // Showing the frame has logged "shown", which would spoil the check for an empty log at the
    // end.
    wnd->log.clear();
    press(w, Qt::Key_Tab, {});
    EXPECT_TRUE(after.hasFocus());
    press(&after, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(w->hasFocus());
    press(w, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(before.hasFocus());
    EXPECT_TRUE(wnd->log.empty());
    w->setParent(nullptr);
}

// A held key comes as pairs of release and press marked as repeats. The repeated release is
// dropped and the repeated press gives another key down, so only the real release gives a key up.
TEST_F(WndTest, AutoRepeatGivesKeyDownsOnlyAndAltKeysAreSystemKeys) {
    QWidget* w = wnd->GetWidget();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QString("b"), false);
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, QString("b"), true);
    QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QString("b"), true);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, QString("b"), false);
    for (QKeyEvent* e : {&press, &repeatRelease, &repeatPress, &release}) QCoreApplication::sendEvent(w, e);
    EXPECT_EQ(wnd->log, (std::vector<std::string>{"down 66 x1", "down 66 x1", "up 66"}));

    wnd->log.clear();
    // Neither the Alt key itself, nor X with Alt held, nor F10 may reach the ordinary key
    // handlers.
    QTest::keyClick(w, Qt::Key_X, Qt::AltModifier);
    QTest::keyClick(w, Qt::Key_F10);
    EXPECT_TRUE(wnd->log.empty());
}

TEST_F(WndTest, PointerMessagesComeWithCursorQueries) {
    QWidget* w = wnd->GetWidget();
    // Puts the pointer near the target first, so whatever comes with its entering the window is
    // cleared from the log.
    QTest::mouseMove(w, QPoint(30, 40));
    Flush();
    wnd->log.clear();
    QTest::mouseMove(w, QPoint(31, 42));
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(31, 42));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(31, 42));
    const std::string move = "setcursor 1 " + std::to_string(WM_MOUSEMOVE);
    const std::string down = "setcursor 1 " + std::to_string(WM_LBUTTONDOWN);
    // A move and a press each ask for the cursor first; the release does not. The flags show the
    // button state after the event: 1 while the left button is down, 0 once it is up.
    EXPECT_EQ(wnd->log,
              (std::vector<std::string>{move, "move 31,42 f0", down, "press 31,42 f1", "release 31,42 f0"}));

    wnd->log.clear();
    QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(12, 13));
    ASSERT_FALSE(wnd->log.empty());
    // A double click brings other pointer messages with it, so only the presence of this entry is
    // checked.
    EXPECT_NE(std::find(wnd->log.begin(), wnd->log.end(), "dblclk 12,13 f1"), wnd->log.end());
}

TEST_F(WndTest, CaptureKeepsMovesComingWithoutCursorQueries) {
    QWidget* w = wnd->GetWidget();
    EXPECT_EQ(wnd->SetCapture(), nullptr);
    EXPECT_EQ(GetCapture(), wnd.get());
    EXPECT_TRUE(wnd->HasCapture());
    wnd->log.clear();
    QTest::mouseMove(w, QPoint(50, 60));
    ASSERT_EQ(wnd->log.size(), 1u) << "no cursor query while captured";
    // Compares only the start of the entry, which leaves the flags at its end open.
    EXPECT_EQ(wnd->log[0].rfind("move 50,60", 0), 0u);

    RecordingWnd other;
    // There is one capture for all windows, so the second window takes it and the first loses it
    // without being asked.
    EXPECT_EQ(other.SetCapture(), wnd.get()) << "taking the capture returns who had it";
    EXPECT_FALSE(wnd->HasCapture());
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WndTest, CursorsFromResourcesFallBackAndAreShared) {
    CWinApp app;
    const HCURSOR point = app.LoadCursor(183);
    const HCURSOR grab = app.LoadCursor(187);
    const HCURSOR arrow = app.LoadStandardCursor(IDC_ARROW);
    ASSERT_NE(point, nullptr);
    ASSERT_NE(grab, nullptr);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(app.LoadCursor(183), point) << "one cursor per id";
    EXPECT_EQ(arrow->Cursor().shape(), Qt::ArrowCursor);
    // Without pictures (no artwork yet), the stand-ins are hands.
    if (point->Cursor().shape() != Qt::BitmapCursor) {
        EXPECT_EQ(point->Cursor().shape(), Qt::PointingHandCursor);
    }
    if (grab->Cursor().shape() != Qt::BitmapCursor) {
        EXPECT_EQ(grab->Cursor().shape(), Qt::ClosedHandCursor);
    }

    // SetCursor returns the cursor set before, which is null the first time, and GetCursor returns
    // the one in force.
    EXPECT_EQ(wnd->SetCursor(point), nullptr);
    EXPECT_EQ(wnd->SetCursor(grab), point);
    EXPECT_EQ(wnd->GetCursor(), grab);
    EXPECT_EQ(wnd->GetWidget()->cursor().shape(), grab->Cursor().shape());
}

TEST_F(WndTest, SurfacesKnowTheScreen) {
    CClientDC dc(wnd.get());
    const QSize screen = wnd->GetWidget()->screen()->geometry().size();
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), screen.width());
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), screen.height());
    // Drawing through the client surface goes straight into the window's frame, not into a copy of
    // it.
    EXPECT_EQ(dc.Target(), wnd->FrontBuffer());
    EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CYBORDER), 1);
}

// Here the widget goes first and the window object outlives it. The window must notice, drop its
// caret and timer and run both destroy handlers once, while the object itself stays for the test
// to delete.
TEST(WndLifetime, WidgetDeletedByItsParentDestroysTheWindow) {
    int post = 0;
    auto* parent = new QWidget;
    auto* w = new RecordingWnd;
    w->postNcDestroyed = &post;
    w->GetWidget()->setParent(parent);
    w->SetTimer(1, 10);
    w->CreateSolidCaret(2, 2);
    delete parent;
    EXPECT_EQ(w->destroyed, 1);
    EXPECT_EQ(post, 1);
    EXPECT_EQ(w->GetWidget(), nullptr);
    EXPECT_FALSE(w->IsCaretCreated());
    EXPECT_FALSE(w->HasTimer(1));
    w->Invalidate();  // harmless once the widget is gone
    delete w;

    // This window is destroyed by its own call. A second call finds nothing left to destroy and
    // returns FALSE.
    RecordingWnd direct;
    EXPECT_TRUE(direct.DestroyWindow());
    EXPECT_EQ(direct.destroyed, 1);
    EXPECT_FALSE(direct.DestroyWindow());
}

}  // namespace
