// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's own pictures, the toolbar button and the window icon:
// at a device pixel ratio of 1 exactly the pictures of before, at 2 the
// ones drawn at twice the size instead of an enlargement. The pixel ratio
// is fixed when the application starts, so the parent test runs this
// executable again with QT_SCALE_FACTOR=2.
#include "app/MainFrame.h"
#include "app/NuvraApp.h"
#include "platform/gdi.h"
#include "platform/resources.h"
#include "scene/SceneFixture.h"

#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

namespace {

bool InChild() { return qEnvironmentVariableIsSet("NUVRA_HIDPI_CHILD"); }

constexpr int kMainFrame = 128;

QImage Decoded(const ResourceData& res) {
    QImage image;
    EXPECT_TRUE(DecodePackedDib(res.data, res.size, &image));
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage IconPicture(int size) {
    const ResourceData res = FindIconResource(kMainFrame, size);
    QImage image;
    EXPECT_TRUE(image.loadFromData(res.data, int(res.size), "PNG"));
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Where the picture appears pixel for pixel in the shot, if anywhere.
bool Shows(const QImage& shot, const QImage& picture) {
    const QImage s = shot.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y + picture.height() <= s.height(); ++y)
        for (int x = 0; x + picture.width() <= s.width(); ++x)
            if (s.copy(x, y, picture.width(), picture.height()) == picture) return true;
    return false;
}

class FramePictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        app = std::make_unique<CNuvraApp>();
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        // The icon is set in idle time after the first paint.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !frame->windowIcon().isNull(); }, 5000));
        button = qobject_cast<QToolButton*>(frame->GetToolBar()->widgetForAction(frame->GetTurnAction()));
        ASSERT_NE(button, nullptr);
    }
    void TearDown() override { app.reset(); }

    QTemporaryDir home;
    std::unique_ptr<CNuvraApp> app;
    CMainFrame* frame = nullptr;
    QToolButton* button = nullptr;
};

TEST_F(FramePictures, AtRatioOneThePicturesAreTheSameAsBefore) {
    if (InChild()) GTEST_SKIP();
    ASSERT_EQ(frame->devicePixelRatioF(), 1.0);
    const QImage picture = Decoded(FindBitmapResource(kMainFrame));
    EXPECT_EQ(button->iconSize(), QSize(63, 25));
    EXPECT_EQ(button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_RGB32),
              picture);
    EXPECT_TRUE(Shows(button->grab().toImage(), picture));
    for (int size : {16, 32})
        EXPECT_EQ(frame->windowIcon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32),
                  IconPicture(size))
            << size;
}

TEST(HiDpiFrame, FramePicturesAtDevicePixelRatioTwo) {
    if (InChild()) GTEST_SKIP();
    ExpectRunAgainPasses({{"QT_SCALE_FACTOR", "2"}, {"NUVRA_HIDPI_CHILD", "1"}}, "FramePicturesAtRatioTwo.*");
}

class FramePicturesAtRatioTwo : public FramePictures {
protected:
    void SetUp() override {
        if (!InChild()) GTEST_SKIP() << "run by HiDpiFrame.FramePicturesAtDevicePixelRatioTwo";
        FramePictures::SetUp();
    }
};

TEST_F(FramePicturesAtRatioTwo, TheToolbarButtonShowsTheDoubleSizePicture) {
    ASSERT_EQ(button->devicePixelRatioF(), 2.0);
    EXPECT_EQ(button->iconSize(), QSize(63, 25));
    const QImage twice = Decoded(FindDoubleSizeCompanion(FindBitmapResource(kMainFrame).data));
    ASSERT_EQ(twice.size(), QSize(126, 50));
    const QPixmap shown = button->icon().pixmap(button->iconSize(), 2.0);
    EXPECT_EQ(shown.devicePixelRatio(), 2.0);
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_RGB32), twice);
    // On the button as drawn, its slanted edges stepping by device pixels.
    const QImage shot = button->grab().toImage();
    EXPECT_TRUE(Shows(shot, twice));
    EXPECT_GT(MixedBlocks(twice), 20);
}

TEST_F(FramePicturesAtRatioTwo, TheWindowIconTakesItsLargerPicture) {
    const QIcon icon = frame->windowIcon();
    EXPECT_TRUE(icon.availableSizes().contains(QSize(64, 64)));
    const QPixmap shown = icon.pixmap(QSize(32, 32), 2.0);
    EXPECT_EQ(shown.size(), QSize(64, 64));
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32), IconPicture(64));
    EXPECT_GT(MixedBlocks(shown.toImage()), 50);
}

}  // namespace
