// SPDX-License-Identifier: GPL-3.0-or-later
// Window states of a top-level window, changed in an order that every
// windowing system takes.
#pragma once

class QWidget;

// Leaves full screen for the maximised or the normal state. A strict Wayland
// compositor (weston) ends the program when full screen is left straight for
// maximised: there the window goes back to normal first, and is maximised
// once the compositor has confirmed that.
void LeaveFullScreen(QWidget* window, bool maximized);
