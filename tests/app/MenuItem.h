// SPDX-License-Identifier: GPL-3.0-or-later
// A menu bar's item found by its text, in the menu of that name or, with
// no name given, in any menu.
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>

inline QAction* MenuItem(QMenuBar* bar, const QString& item, const QString& menu = {}) {
    for (QAction* m : bar->actions())
        if (m->menu() && (menu.isEmpty() || m->text() == menu))
            for (QAction* a : m->menu()->actions())
                if (a->text() == item) return a;
    return nullptr;
}
