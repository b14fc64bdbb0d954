// SPDX-License-Identifier: GPL-3.0-or-later
// Virtual-key codes from Qt key events: letters by the letter they make, the
// top row by its physical key on every layout, the keypad by its own codes.
#include "platform/wnd.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    quint32 scanCode;  // X keycode; 0 where the platform gives none
    UINT expected;
    quint32 keysym = 0;  // 0 where the platform gives none
};

constexpr auto None = Qt::NoModifier;
constexpr auto Pad = Qt::KeypadModifier;
constexpr auto Shift = Qt::ShiftModifier;

const KeyCase kCases[] = {
    // Letters: by the letter, wherever the layout has it (AZERTY's A key
    // sits where QWERTY has Q and reports Key_A).
    {"A", Qt::Key_A, None, 24, 0x41},
    {"J", Qt::Key_J, None, 0, 0x4A},
    {"Z", Qt::Key_Z, Shift, 0, 0x5A},
    // Top row without a scan code (offscreen): by the Qt key.
    {"digit 0", Qt::Key_0, None, 0, 0x30},
    {"digit 6", Qt::Key_6, None, 0, 0x36},
    {"digit 9 shifted", Qt::Key_9, Shift, 0, 0x39},
    // AZERTY top row, unshifted: & é " ' ( - è _ ç à on keycodes 10..19.
    {"ampersand", Qt::Key_Ampersand, None, 10, 0x31},
    {"e acute", Qt::Key_Eacute, None, 11, 0x32},
    {"double quote", Qt::Key_QuoteDbl, None, 12, 0x33},
    {"apostrophe", Qt::Key_Apostrophe, None, 13, 0x34},
    {"left paren", Qt::Key_ParenLeft, None, 14, 0x35},
    {"minus on 6", Qt::Key_Minus, None, 15, 0x36},
    {"e grave", Qt::Key_Egrave, None, 16, 0x37},
    {"underscore", Qt::Key_Underscore, None, 17, 0x38},
    {"c cedilla", Qt::Key_Ccedilla, None, 18, 0x39},
    {"a grave", Qt::Key_Agrave, None, 19, 0x30},
    // The same keys with Shift make the digits (AZERTY) or symbols (QWERTY).
    {"shift 1 azerty", Qt::Key_1, Shift, 10, 0x31},
    {"shift 1 qwerty", Qt::Key_Exclam, Shift, 10, 0x31},
    {"shift 2 qwerty", Qt::Key_At, Shift, 11, 0x32},
    {"shift 6 qwerty", Qt::Key_AsciiCircum, Shift, 15, 0x36},
    // Keypad, by the modifier Qt puts on its keys.
    {"keypad 0", Qt::Key_0, Pad, 90, 0x60},
    {"keypad 5", Qt::Key_5, Pad, 84, 0x65},
    {"keypad 9", Qt::Key_9, Pad, 0, 0x69},
    {"keypad minus", Qt::Key_Minus, Pad, 82, 0x6D},
    {"keypad point", Qt::Key_Period, Pad, 91, 0x6E},
    {"keypad comma", Qt::Key_Comma, Pad, 91, 0x6E},
    {"keypad plus", Qt::Key_Plus, Pad, 0, 0x6B},
    {"keypad star", Qt::Key_Asterisk, Pad, 0, 0x6A},
    {"keypad slash", Qt::Key_Slash, Pad, 0, 0x6F},
    {"keypad enter", Qt::Key_Enter, Pad, 104, 0x0D},
    {"keypad insert (no num lock)", Qt::Key_Insert, Pad, 90, 0x2D},
    // Qt's Wayland plugin puts no keypad modifier on the keypad's keys: they
    // are told by their keysym, which X gives as well.
    {"keypad minus by keysym", Qt::Key_Minus, None, 82, 0x6D, 0xFFAD},
    {"keypad 0 by keysym", Qt::Key_0, None, 90, 0x60, 0xFFB0},
    {"keypad 3 by keysym", Qt::Key_3, None, 89, 0x63, 0xFFB3},
    {"keypad 9 by keysym", Qt::Key_9, None, 81, 0x69, 0xFFB9},
    {"keypad plus by keysym", Qt::Key_Plus, None, 86, 0x6B, 0xFFAB},
    {"keypad star by keysym", Qt::Key_Asterisk, None, 63, 0x6A, 0xFFAA},
    {"keypad slash by keysym", Qt::Key_Slash, None, 106, 0x6F, 0xFFAF},
    {"keypad point by keysym", Qt::Key_Period, None, 91, 0x6E, 0xFFAE},
    {"keypad comma (separator) by keysym", Qt::Key_Comma, None, 91, 0x6E, 0xFFAC},
    // Num Lock off: the keypad's navigation keys are the main ones.
    {"keypad end by keysym", Qt::Key_End, None, 87, 0x23, 0xFF9C},
    {"keypad enter by keysym", Qt::Key_Enter, None, 104, 0x0D, 0xFF8D},
    // The main block's minus and digits keep theirs.
    {"minus by keysym", Qt::Key_Minus, None, 20, 0xBD, 0x2D},
    {"digit 3 (top row) by keysym", Qt::Key_3, None, 12, 0x33, 0x33},
    // Main-block punctuation.
    {"comma", Qt::Key_Comma, None, 0, 0xBC},
    {"period", Qt::Key_Period, None, 0, 0xBE},
    {"minus", Qt::Key_Minus, None, 0, 0xBD},
    // Control keys.
    {"shift", Qt::Key_Shift, Shift, 50, 16},
    {"control", Qt::Key_Control, Qt::ControlModifier, 0, 17},
    {"alt", Qt::Key_Alt, Qt::AltModifier, 0, 18},
    {"backspace", Qt::Key_Backspace, None, 0, 8},
    {"tab", Qt::Key_Tab, None, 0, 9},
    {"return", Qt::Key_Return, None, 36, 13},
    {"escape", Qt::Key_Escape, None, 0, 27},
    {"space", Qt::Key_Space, None, 0, 0x20},
    {"left", Qt::Key_Left, None, 0, 0x25},
    {"up", Qt::Key_Up, None, 0, 0x26},
    {"right", Qt::Key_Right, None, 0, 0x27},
    {"down", Qt::Key_Down, None, 0, 0x28},
    {"insert", Qt::Key_Insert, None, 0, 0x2D},
    {"delete", Qt::Key_Delete, None, 0, 0x2E},
    {"F1", Qt::Key_F1, None, 0, 0x70},
    {"F12", Qt::Key_F12, None, 0, 0x7B},
    {"left logo key", Qt::Key_Super_L, None, 0, 0x5B},
    {"menu key", Qt::Key_Menu, None, 0, 0x5D},
    // A dead key has no code.
    {"dead circumflex", Qt::Key_Dead_Circumflex, None, 34, 0},
};

TEST(VirtualKey, Table) {
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const QKeyEvent press(QEvent::KeyPress, c.key, c.mods, c.scanCode, c.keysym, 0);
        EXPECT_EQ(VirtualKeyFromEvent(&press), c.expected);
        const QKeyEvent release(QEvent::KeyRelease, c.key, c.mods, c.scanCode, c.keysym, 0);
        EXPECT_EQ(VirtualKeyFromEvent(&release), c.expected);
    }
    EXPECT_EQ(VirtualKeyFromEvent(nullptr), 0u);
}

}  // namespace
