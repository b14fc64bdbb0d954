// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Carries quit signals from the handler into the event loop over one process-wide pipe, since a
// signal handler is given no object to work on. The constructor opens the pipe before installing
// handlers and the destructor restores the old handlers before closing it, so OnSignal has a pipe
// to write to while it is installed. A read end of -1 means no instance holds the pipe.
int g_pipe[2] = {-1, -1};

struct QuitSignal {
    int number;
    bool keepIgnored;  // left alone when the program was started ignoring it
    struct sigaction old;
    bool installed;
};
QuitSignal g_signals[] = {
    {SIGTERM, false, {}, false},
    {SIGHUP, true, {}, false},
    {SIGINT, true, {}, false},
};

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a pending request.
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);
    // The write may change errno, which the interrupted code may be about to read.
    errno = saved;
}

}  // namespace

CQuitSignals::CQuitSignals(std::function<void()> onQuit, QObject* parent)
    : QObject(parent), m_onQuit(std::move(onQuit)) {
    // Neither end blocks: the handler can't hang on a full pipe, and the drain in OnReadable stops
    // once it is empty. A second instance returns here, not installed, and leaves the first one's
    // pipe alone.
    if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (g_pipe[0] < 0) g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    m_pNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CQuitSignals::OnReadable);

    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (QuitSignal& q : g_signals) {
        q.installed = false;
        if (sigaction(q.number, nullptr, &q.old) != 0) continue;
        if (q.keepIgnored && q.old.sa_handler == SIG_IGN) continue;
        q.installed = sigaction(q.number, &sa, nullptr) == 0;
    }
    m_bInstalled = true;
}

CQuitSignals::~CQuitSignals() {
    if (!m_bInstalled) return;
    for (QuitSignal& q : g_signals) {
        if (q.installed) sigaction(q.number, &q.old, nullptr);
        q.installed = false;
    }
    // Deleted by hand, since the base class would delete this child only after its descriptor is
    // closed.
    delete m_pNotifier;
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void CQuitSignals::OnReadable() {
    char buffer[64];
    // Emptied first, or the notifier would fire again; signals that pile up give one callback.
    while (read(g_pipe[0], buffer, sizeof buffer) > 0) {}
    if (m_onQuit) m_onQuit();
}
