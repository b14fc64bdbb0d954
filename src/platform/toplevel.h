// SPDX-License-Identifier: GPL-3.0-or-later
// Window states of a top-level window, changed in an order that every
// windowing system takes.
#pragma once

class QString;
class QWidget;

// Leaves full screen for the maximised or the normal state. A strict Wayland
// compositor (weston) ends the program when full screen is left straight for
// maximised: there the window goes back to normal first, and is maximised
// once the compositor has confirmed that.
void LeaveFullScreen(QWidget* window, bool maximized);

// Brings the window to the front, out of its minimised state. The token is
// the one the desktop gave the start that asked for it (empty: none): a
// Wayland compositor lets a window forward only with it.
void BringToFront(QWidget* window, const QString& activationToken);
