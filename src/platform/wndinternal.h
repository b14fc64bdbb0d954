// Window-layer details shared by its implementation files; not for use
// above the platform layer.
#pragma once

#include <QColor>
#include <QCursor>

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
}  // namespace nuvra_wnd
