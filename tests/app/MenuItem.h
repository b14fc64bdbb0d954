// SPDX-License-Identifier: GPL-3.0-or-later
// A menu bar's item found by its text as it reads (mnemonic marks aside),
// in the menu of that name or, with no name given, in any menu.
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>

// A menu text as it reads, without its mnemonic mark.
inline QString ShownText(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'&') text.remove(i, 1);  // "&&" keeps one
    return text;
}

inline QAction* MenuItem(QMenuBar* bar, const QString& item, const QString& menu = {}) {
    for (QAction* m : bar->actions())
        if (m->menu() && (menu.isEmpty() || ShownText(m->text()) == ShownText(menu)))
            for (QAction* a : m->menu()->actions())
                if (ShownText(a->text()) == ShownText(item)) return a;
    return nullptr;
}
