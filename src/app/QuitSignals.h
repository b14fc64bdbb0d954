// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT (Ctrl+C in a terminal), SIGTERM and SIGHUP end the program the way
// its Quit command does, so that the settings are saved. The handler only
// writes a byte to a pipe; the event loop reads it and runs the callback.
// SIGINT and SIGHUP that the program was started ignoring (a background
// job of a script, nohup) stay ignored.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class CQuitSignals : public QObject {
    Q_OBJECT
public:
    // Only one instance may exist at a time; the destructor restores the
    // previous handlers.
    explicit CQuitSignals(std::function<void()> onQuit, QObject* parent = nullptr);
    ~CQuitSignals() override;

    bool IsInstalled() const { return m_bInstalled; }

private:
    void OnReadable();

    std::function<void()> m_onQuit;
    QSocketNotifier* m_pNotifier = nullptr;
    bool m_bInstalled = false;
};
