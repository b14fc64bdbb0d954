// SPDX-License-Identifier: GPL-3.0-or-later
// Window-layer details shared by its implementation files; not for use
// above the platform layer.
#pragma once

#include "platform/wnd.h"

#include <QColor>
#include <QCursor>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <functional>
#include <optional>

// A cursor made on first use: decoding its picture when the program loads
// it would bring in Qt's image readers before the first paint.
struct CursorObject {
    std::function<QCursor()> make;
    std::optional<QCursor> made;
    const QCursor& Cursor() {
        if (!made) made = make ? make() : QCursor();
        return *made;
    }
};

class QWidget;

namespace nuvra_wnd {
// The widget a modal dialog or message box without a parent is owned by.
QWidget* DialogOwner();
// Whether window frames may be views of Qt's backing store (the default) or
// must be images of their own; windows already shown switch at their next
// paint. For tests of the second kind.
void SetFrameOnBackingStore(bool on);
// Our accessibility interfaces (parts a window draws, radio buttons that
// allow none checked) take precedence over Qt's; installed once.
void EnsureAccessibleInterfaces();
// The colour the window system shows in a top-level window wherever the
// program has not painted yet (its first frame, an uncovered area).
void SetNativeBackground(QWidget* window, QColor colour);
// Whether frames are drawn at the screen's resolution (the default) or at
// one pixel per scene pixel and scaled smoothly on their way out.
void SetDrawAtDeviceResolution(bool on);

// The vertical resolution and the size in pixels of the screen a widget is
// on, or of the primary screen for none (96 and {0, 0} without a screen).
int DpiYOf(const QWidget* w);
CSize ScreenSizeOf(const QWidget* w);
// The device pixels of an area of logical pixels at scale device pixels
// each, its edges rounded as drawing rounds them.
inline QSize DeviceSize(double scale, QSize logical) {
    return {CDC::DeviceEdge(scale, logical.width()), CDC::DeviceEdge(scale, logical.height())};
}

// The caret: one per thread, drawn by its owner's paint over what the
// owner drew, inverted while "on". Its blinking repaints only the caret's
// cells: the owner's OnPaint does not run for it.
struct CaretState {
    CWnd::Impl* impl = nullptr;  // of the window that owns it
    QPoint pos;
    QSize size;
    int hideCount = 0;
    bool on = true;
    QPointer<QTimer> blink;  // a child of the owner's widget

    QRect Rect() const { return QRect(pos, size); }
    bool Visible() const { return impl && hideCount == 0; }
};
CaretState& Caret();
// Removes the caret, wherever it is, from the screen and the thread.
void DestroyCaretNow();
// Repaints the cells of r in the window of impl for the caret alone.
void RequestCaretPaint(CWnd::Impl* impl, const QRect& r);
}  // namespace nuvra_wnd
