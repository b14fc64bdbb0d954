// Window-layer details shared by its implementation files; not for use
// above the platform layer.
#pragma once

#include <QCursor>

struct CursorObject {
    QCursor cursor;
};

class QWidget;

namespace nuvra_wnd {
// The widget a modal dialog or message box without a parent is owned by.
QWidget* DialogOwner();
}  // namespace nuvra_wnd
