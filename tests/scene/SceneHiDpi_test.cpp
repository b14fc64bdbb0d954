// SPDX-License-Identifier: GPL-3.0-or-later
// The scene on a screen of twice the resolution: text, figures and pictures
// drawn at the device's own pixels, not as blocks of 2 x 2. The device
// pixel ratio is fixed when the application starts, so the parent test
// runs this executable again with QT_SCALE_FACTOR=2.
#include "SceneFixture.h"

#include "platform/wndinternal.h"

#include <QPixmap>

namespace {

bool InChild() { return qEnvironmentVariableIsSet("NUVRA_HIDPI_CHILD"); }

// Mixed blocks of the device pixels under r, 2 of them per unit of r.
int MixedBlocks(const QImage& shot, const CRect& r) {
    return ::MixedBlocks(shot, QRect(2 * r.left, 2 * r.top, 2 * r.Width(), 2 * r.Height()));
}

}  // namespace

TEST(HiDpi, SceneAtDevicePixelRatioTwo) {
    if (InChild()) GTEST_SKIP();
    ExpectRunAgainPasses({{"QT_SCALE_FACTOR", "2"}, {"NUVRA_HIDPI_CHILD", "1"}}, "SceneAtRatioTwo.*");
}

class SceneAtRatioTwo : public SceneFixture {
protected:
    void SetUp() override {
        if (!InChild()) GTEST_SKIP() << "run by HiDpi.SceneAtDevicePixelRatioTwo";
        SceneFixture::SetUp();
    }
    void TearDown() override {
        nuvra_wnd::SetDrawAtDeviceResolution(true);
        SceneFixture::TearDown();
    }
    QImage Shot() {
        const QImage shot = widget()->grab().toImage();
        EXPECT_EQ(shot.size(), widget()->size() * 2);
        return shot;
    }
    // Opens the Solution panel and holds it open, its slanted edge and the
    // formula drawn.
    void OpenPanel() {
        const QPoint knob = Centre(view->m_rectSolutionSwitch);
        QTest::mouseClick(widget(), Qt::LeftButton, {}, knob);
        HoldTimer();
        for (int i = 0; i < 30; ++i) Tick();
        ASSERT_GE(view->m_nSolutionStep, 21);
    }
};

TEST_F(SceneAtRatioTwo, TextFiguresAndPicturesAreDrawnAtDevicePixels) {
    ASSERT_EQ(widget()->devicePixelRatioF(), 2.0);
    EXPECT_EQ(view->DeviceScale(), 2.0);
    OpenPanel();
    const CRect text = view->m_rectInputText;
    const CRect panel(view->m_ptPanel[2].x, view->m_ptPanel[0].y, view->m_ptPanel[1].x + 2,
                      view->m_ptPanel[1].y + 1);
    const CRect picture = view->m_rectCrank;

    const QImage crisp = Shot();
    // The text's and the panel's edges, the picture's every detail.
    EXPECT_GT(MixedBlocks(crisp, text), 40);
    EXPECT_GT(MixedBlocks(crisp, panel), 40);
    EXPECT_GT(MixedBlocks(crisp, picture), 2000);

    // Drawn at scale 1 instead, every pixel is a block.
    nuvra_wnd::SetDrawAtDeviceResolution(false);
    view->Invalidate(FALSE);
    Flush();
    const QImage blocky = Shot();
    EXPECT_EQ(view->DeviceScale(), 1.0);
    for (const CRect& r : {text, panel, picture}) EXPECT_EQ(MixedBlocks(blocky, r), 0);
}

TEST_F(SceneAtRatioTwo, FittedTheDropZoneStillStartsTheTurn) {
    view->SetFitToWindow(true);
    widget()->resize(1920, 1080);  // 3840 x 2160 device pixels
    Flush();
    EXPECT_DOUBLE_EQ(view->DeviceScale(), 2.7);
    const CRect zone = view->SceneToClient(view->m_rectDropZone);
    const QPoint from = Centre(view->SceneToClient(view->m_rectInputCard));
    QTest::mousePress(widget(), Qt::LeftButton, {}, from);
    ASSERT_TRUE(view->m_bDragging);
    QTest::mouseMove(widget(), Centre(zone));
    QTest::mouseRelease(widget(), Qt::LeftButton, {}, Centre(zone));
    HoldTimer();
    EXPECT_EQ(view->m_nTurnStep, 27);
    const QImage shot = widget()->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(3840, 2160));
    // The card text, at 2.7 device pixels per scene pixel, is no blow-up of
    // a smaller frame: its edges step by single device pixels.
    const CRect text = view->SceneToClient(view->m_rectInputText);
    EXPECT_GT(MixedBlocks(shot, CRect(text.left, text.top, text.right, text.bottom)), 40);
}

// Fitted at twice the resolution, the horizon is one device row: the bands
// beside the scene continue the scene's own horizon row, odd or even.
TEST_F(SceneAtRatioTwo, FittedTheBandsContinueTheScenesHorizonRow) {
    view->SetFitToWindow(true);
    for (QSize client : {QSize(1280, 730), QSize(1280, 731), QSize(1500, 777)}) {
        SCOPED_TRACE(std::to_string(client.width()) + "x" + std::to_string(client.height()));
        widget()->resize(client);
        Flush();
        const QImage shot = widget()->grab().toImage();
        const QSize device = client * 2;
        ASSERT_EQ(shot.size(), device);
        // The fit of 1030 x 800 scene pixels into the device pixels, worked
        // out on its own: largest scale, centred on whole pixels.
        const double s = std::min(device.width() / 1030.0, device.height() / 800.0);
        const int ox = (device.width() - int(std::lround(1030 * s))) / 2;
        const int oy = (device.height() - int(std::lround(800 * s))) / 2;
        const auto edge = [](int o, double k, int v) { return int(std::ceil(o + v * k - 0.5)); };
        const int horizon = edge(oy, s, kHorizonRow);
        for (int x : {0, ox - 1, edge(ox, s, 111), device.width() - 1}) {
            EXPECT_EQ(PixelAt(shot, x, horizon - 1), kSky) << x;
            EXPECT_EQ(PixelAt(shot, x, horizon), kGround) << x;
        }
    }
}
