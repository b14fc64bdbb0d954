// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs on a screen of twice the resolution: the About box's icon,
// the kind pictures and the formula preview of the parameters dialog at
// the device's own pixels. The pixel ratio is fixed when the application
// starts, so the parent test runs this executable again with
// QT_SCALE_FACTOR=2.
#include "app/AboutDlg.h"
#include "scene/SceneFixture.h"
#include "settings/DialogDriver.h"
#include "settings/ParametersDlg.h"

#include <QLabel>

namespace {

bool InChild() { return qEnvironmentVariableIsSet("NUVRA_HIDPI_CHILD"); }

constexpr int kPreview = 1003;

}  // namespace

TEST(HiDpiDialogs, DialogsAtDevicePixelRatioTwo) {
    if (InChild()) GTEST_SKIP();
    ExpectRunAgainPasses({{"QT_SCALE_FACTOR", "2"}, {"NUVRA_HIDPI_CHILD", "1"}}, "DialogsAtRatioTwo.*");
}

class DialogsAtRatioTwo : public ::testing::Test {
protected:
    void SetUp() override {
        if (!InChild()) GTEST_SKIP() << "run by HiDpiDialogs.DialogsAtDevicePixelRatioTwo";
    }
};

TEST_F(DialogsAtRatioTwo, TheAboutIconIsTheDoubleSizeOne) {
    CAboutDlg dlg;
    bool seen = false;
    WhenOpen(dlg, [&] {
        for (QLabel* label : dlg.GetQDialog()->findChildren<QLabel*>()) {
            if (label->pixmap().isNull()) continue;
            seen = true;
            EXPECT_EQ(label->pixmap().size(), QSize(64, 64));
            EXPECT_EQ(label->pixmap().devicePixelRatio(), 2.0);
            EXPECT_EQ(label->size(), QSize(32, 32));
            EXPECT_GT(MixedBlocks(label->pixmap().toImage()), 50);
        }
    });
    dlg.DoModal();
    EXPECT_TRUE(seen);
}

TEST_F(DialogsAtRatioTwo, KindPicturesAndThePreviewAreDrawnAtDevicePixels) {
    CNuvraMachine m;
    m.m_nFunctionType = 6;  // a/x + b: a fraction, its bar and the glyph of x
    CParametersDlg dlg;
    int pictures = 0;
    WhenOpen(dlg, [&] {
        for (QLabel* label : dlg.GetQDialog()->findChildren<QLabel*>()) {
            if (label->pixmap().isNull()) continue;
            ++pictures;
            EXPECT_EQ(label->pixmap().devicePixelRatio(), 2.0);
            EXPECT_EQ(label->size(), QSize(100, 35));
            EXPECT_GT(MixedBlocks(label->pixmap().toImage()), 50);
        }
        QApplication::processEvents();
        CDC* dc = dlg.GetControlDC(kPreview);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(dc->DeviceScale(), 2.0);
        const CRect rc = dlg.GetControlClientRect(kPreview);
        const QImage preview = dc->Target()->copy();
        dlg.ReleaseControlDC(kPreview, dc);
        EXPECT_EQ(preview.size(), QSize(2 * rc.Width(), 2 * rc.Height()));
        EXPECT_GT(MixedBlocks(preview), 100);
    });
    RunParametersDialog(m, dlg);
    EXPECT_EQ(pictures, 7);
}
