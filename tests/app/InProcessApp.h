// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture for the application object in the test's own process, on a
// configuration directory of its own, with its message boxes recorded.
#pragma once

#include "app/NuvraApp.h"
#include "platform/app.h"
#include "scene/NuvraView.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

class InProcessApp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        config = root.filePath("config");
        work = root.filePath("work");
        ASSERT_TRUE(QDir().mkpath(config));
        ASSERT_TRUE(QDir().mkpath(work));
        m_savedConfig = qgetenv("XDG_CONFIG_HOME");
        m_savedCurrent = QDir::currentPath();
        SetMessageBoxHook([this](const CString& text) { messages.push_back(text); });
    }
    void TearDown() override {
        app.reset();
        SetMessageBoxHook({});
        qputenv("XDG_CONFIG_HOME", m_savedConfig);
        QDir::setCurrent(m_savedCurrent);
    }

    // The application object on the configuration directory, up to its
    // first paint.
    void StartInProcess() {
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
        app = std::make_unique<CNuvraApp>();
        app->ParseCommandLine({});
        ASSERT_TRUE(app->InitInstance());
        ASSERT_NE(app->GetView(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !app->GetView()->m_bLayoutPending; }, 10000));
    }

    QTemporaryDir root;
    QString config;
    QString work;
    std::unique_ptr<CNuvraApp> app;
    std::vector<CString> messages;

private:
    QByteArray m_savedConfig;
    QString m_savedCurrent;
};
