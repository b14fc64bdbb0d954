// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wnd.h"

#include <QKeyEvent>

namespace {

// X keyboard keycodes (evdev code + 8) of the top-row keys 1..9, 0: the
// same physical keys on every layout, whatever symbol they make.
constexpr quint32 kTopRowFirst = 10;
constexpr quint32 kTopRowLast = 19;

UINT TopRowFromScanCode(quint32 scan) {
    if (scan < kTopRowFirst || scan > kTopRowLast) return 0;
    return scan == kTopRowLast ? 0x30 : 0x31 + (scan - kTopRowFirst);
}

// X keysyms of the keypad with Num Lock on, KP_Multiply to KP_9, in the
// order of their virtual keys (VK_MULTIPLY to VK_NUMPAD9, wrapping at the
// digits); Qt's Wayland plugin sets no keypad modifier, but gives these.
constexpr quint32 kKeysymKeypadMultiply = 0xFFAA;
constexpr quint32 kKeysymKeypadSeparator = 0xFFAC;
constexpr quint32 kKeysymKeypad0 = 0xFFB0;
constexpr quint32 kKeysymKeypad9 = 0xFFB9;

UINT KeypadFromKeysym(quint32 sym) {
    if (sym >= kKeysymKeypad0 && sym <= kKeysymKeypad9) return VK_NUMPAD0 + (sym - kKeysymKeypad0);
    // The separator is the decimal key of the layouts that make a comma there.
    if (sym == kKeysymKeypadSeparator) return VK_DECIMAL;
    if (sym >= kKeysymKeypadMultiply && sym < kKeysymKeypad0)
        return VK_MULTIPLY + (sym - kKeysymKeypadMultiply);
    return 0;
}

UINT KeypadCode(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + static_cast<UINT>(key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Slash: return VK_DIVIDE;
    case Qt::Key_Period:
    case Qt::Key_Comma: return VK_DECIMAL;
    default: return 0;  // navigation keys of the keypad: as the main ones
    }
}

UINT MainCode(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 0x41 + static_cast<UINT>(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0x30 + static_cast<UINT>(key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Clear: return 0x0C;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return 0x2C;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return VK_LWIN;
    case Qt::Key_Super_R: return VK_RWIN;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_Sleep: return VK_SLEEP;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    // The punctuation keys by what they make unshifted on a US layout.
    case Qt::Key_Semicolon: return 0xBA;
    case Qt::Key_Equal: return 0xBB;
    case Qt::Key_Comma: return VK_OEM_COMMA;
    case Qt::Key_Minus: return VK_OEM_MINUS;
    case Qt::Key_Period: return VK_OEM_PERIOD;
    case Qt::Key_Slash: return 0xBF;
    case Qt::Key_QuoteLeft: return 0xC0;
    case Qt::Key_BracketLeft: return 0xDB;
    case Qt::Key_Backslash: return 0xDC;
    case Qt::Key_BracketRight: return 0xDD;
    case Qt::Key_Apostrophe: return 0xDE;
    default: return 0;
    }
}

}  // namespace

UINT VirtualKeyFromEvent(const QKeyEvent* event) {
    if (!event) return 0;
    // The top row first: on AZERTY it makes & é " ' ( - è _ ç à unshifted and
    // the digits only with Shift, but its codes are the digits' either way.
    if (UINT top = TopRowFromScanCode(event->nativeScanCode())) return top;
    if (UINT pad = KeypadFromKeysym(event->nativeVirtualKey())) return pad;
    const int key = event->key();
    if (event->modifiers() & Qt::KeypadModifier) {
        if (UINT pad = KeypadCode(key)) return pad;
    }
    return MainCode(key);
}
