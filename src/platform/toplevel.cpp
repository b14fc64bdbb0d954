// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/toplevel.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// Maximises its window once the compositor reports the normal state, unless
// full screen was asked again meanwhile; leaving full screen again replaces it.
class MaximizeWhenNormal final : public QObject {
public:
    // Found by its name: the class has no meta-object of its own.
    static constexpr const char* kName = "nuvra-maximize-when-normal";

    explicit MaximizeWhenNormal(QWidget* window) : QObject(window), m_window(window) {
        setObjectName(kName);
        connect(window->windowHandle(), &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
            if (state != Qt::WindowNoState) return;
            deleteLater();
            if (m_window && !(m_window->windowState() & Qt::WindowFullScreen)) m_window->showMaximized();
        });
    }

private:
    QPointer<QWidget> m_window;
};

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace

void LeaveFullScreen(QWidget* window, bool maximized) {
    if (!window) return;
    const auto pending = window->findChildren<QObject*>(QString::fromLatin1(MaximizeWhenNormal::kName),
                                                        Qt::FindDirectChildrenOnly);
    qDeleteAll(pending);
    if (!maximized) {
        window->showNormal();
        return;
    }
    if (!OnWayland() || !window->windowHandle()) {
        window->showMaximized();
        return;
    }
    // Qt reports the state asked at once, before the compositor's answer:
    // the watch starts after the request, for the answer alone.
    window->showNormal();
    new MaximizeWhenNormal(window);
}

void BringToFront(QWidget* window, const QString& activationToken) {
    if (!window) return;
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    // Qt's Wayland plugin activates a window with the token it finds there.
    if (OnWayland() && !activationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    window->show();
    window->raise();
    window->activateWindow();
}
