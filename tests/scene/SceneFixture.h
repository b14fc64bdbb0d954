// SPDX-License-Identifier: GPL-3.0-or-later
// A real view shown under the offscreen platform, with the sound recorded
// and every paint noted, so tests can drive it with Qt input events and
// step its animations one timer tick at a time.
#pragma once

#include "platform/app.h"
#include "platform/sound.h"
#include "scene/NuvraView.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Aligned 2 x 2 blocks of pixels of img within r (the whole image when r
// is empty) whose four pixels are not all equal: a picture made at half
// the size and doubled has none.
inline int MixedBlocks(const QImage& img, QRect r = QRect()) {
    r = r.isEmpty() ? img.rect() : (r & img.rect());
    int mixed = 0;
    for (int y = r.top() & ~1; y + 1 <= r.bottom(); y += 2)
        for (int x = r.left() & ~1; x + 1 <= r.right(); x += 2) {
            const QRgb p = img.pixel(x, y);
            if (img.pixel(x + 1, y) != p || img.pixel(x, y + 1) != p || img.pixel(x + 1, y + 1) != p) ++mixed;
        }
    return mixed;
}

// Runs this test executable again, offscreen, with more environment and a
// test filter, for what is fixed when the application starts (the screen's
// size, its pixel ratio); expects every test it picks to pass, none skipped.
inline void ExpectRunAgainPasses(const std::vector<std::pair<QString, QString>>& vars,
                                 const QString& filter) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : vars) env.insert(name, value);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    ASSERT_TRUE(child.waitForFinished(240000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ]")) << out.toStdString();
    EXPECT_FALSE(out.contains("[  SKIPPED ]")) << out.toStdString();
}

// The scene's colours, as the pupil sees them.
inline constexpr COLORREF kSky = RGB(0, 206, 0);
inline constexpr COLORREF kGround = RGB(33, 144, 0);
inline constexpr COLORREF kCardFill = RGB(140, 255, 140);
inline constexpr COLORREF kCardText = RGB(100, 100, 100);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);

struct SoundRecorder : ISoundPlayer {
    std::vector<std::string> played;
    void Play(const std::string& path) override { played.push_back(path); }
};

// What the view held when a paint began.
struct PaintRecord {
    int turnStep;
    int solutionStep;
    CPoint panel[4];
    CRect movingCard;
    CRect movingOutputText;
    CRect box;  // the area the paint redraws
};

class RecordingView : public CNuvraView {
public:
    std::vector<PaintRecord> paints;
    // Called after each paint, with the state the paint started from.
    std::function<void(const PaintRecord&)> afterPaint;

    void OnPaint() override {
        PaintRecord r{m_nTurnStep, m_nSolutionStep, {}, m_rectMovingCard, m_rectMovingOutputText, PaintBox()};
        for (int i = 0; i < 4; ++i) r.panel[i] = m_ptPanel[i];
        paints.push_back(r);
        CNuvraView::OnPaint();
        if (afterPaint) afterPaint(r);
    }
};

inline COLORREF PixelAt(const QImage& img, int x, int y) {
    const QRgb p = img.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// The output card as the screen shows it: its outline reaches one column
// past its rectangle.
inline QRect OutputCardArea(const CNuvraView& v) {
    const CRect& card = v.m_rectOutputCard;
    return QRect(card.left, card.top, card.Width() + 1, card.Height());
}

// Delivers pending input and the paint it asked for.
inline void FlushEvents() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The view class is the test's own subclass of CNuvraView.
template <class View>
class SceneFixtureFor : public ::testing::Test {
protected:
    QSize windowSize{1000, 800};

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_app = std::make_unique<CWinApp>("Nuvra");
        m_app->SetProfilePath(m_dir.filePath("nuvra.ini").toStdString());
        // A sound file to find, whatever the working directory holds.
        QFile wav(m_dir.filePath("machine.wav"));
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
        wav.close();
        SetSoundFallbackDirs({m_dir.path().toStdString()});
        SetSoundPlayer(&sound);
        SetMessageBoxHook([this](const CString& text) { messages.push_back(text); });
        view = std::make_unique<View>();
        view->OnInitialUpdate();
        QWidget* w = widget();
        w->resize(windowSize);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        Flush();
    }

    void TearDown() override {
        view.reset();
        SetSoundPlayer(nullptr);
        SetSoundFallbackDirs({});
        SetMessageBoxHook({});
        m_app.reset();
    }

    QWidget* widget() const { return view->GetWidget(); }
    CWinApp& app() const { return *m_app; }
    const QImage& screen() const { return *view->FrontBuffer(); }
    COLORREF Pixel(int x, int y) const { return PixelAt(screen(), x, y); }

    void Flush() { FlushEvents(); }

    // Takes the animation off the real timer so that tests tick it.
    void HoldTimer() { view->KillTimer(1); }
    void Tick() {
        view->OnTimer(1);
        Flush();
    }
    // Ticks until the machine is idle again; returns the ticks made.
    int RunToIdle(int limit = 200) {
        int ticks = 0;
        while (!view->IsIdle() && ticks < limit) {
            Tick();
            ++ticks;
        }
        return ticks;
    }

    QPoint Centre(const CRect& r) const { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    // A drag of the input card released at the given point.
    void DragCardTo(QPoint release) {
        const QPoint from = Centre(view->m_rectInputCard);
        QTest::mousePress(widget(), Qt::LeftButton, {}, from);
        QTest::mouseMove(widget(), (from + release) / 2);
        QTest::mouseMove(widget(), release);
        QTest::mouseRelease(widget(), Qt::LeftButton, {}, release);
        // A drop starts timer 1; the test ticks it from here on, so that a
        // real tick during the flush cannot race the checks.
        timerAtRelease = view->TimerPeriod(1);
        HoldTimer();
        Flush();
    }
    int timerAtRelease = -1;  // period of timer 1 right after the last drop, -1 for none

    SoundRecorder sound;
    std::vector<CString> messages;
    std::unique_ptr<View> view;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CWinApp> m_app;
};

using SceneFixture = SceneFixtureFor<RecordingView>;

// The offscreen screen size is fixed when the application starts: the
// tests of one width run in this executable started again once per width.
inline bool InScreenChild() { return qEnvironmentVariableIsSet("NUVRA_SCREEN_CHILD"); }

inline void RunAtEachScreenWidth(const QString& filter) {
    for (const char* screen : {"1280x1024", "1000x800", "800x600"}) {
        SCOPED_TRACE(screen);
        ExpectRunAgainPasses({{"NUVRA_TEST_SCREEN", screen}, {"NUVRA_SCREEN_CHILD", "1"}}, filter);
    }
}
