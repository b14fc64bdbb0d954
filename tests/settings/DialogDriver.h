// SPDX-License-Identifier: GPL-3.0-or-later
// Drives a modal dialog from inside its own loop: the steps run once the
// dialog is on screen, and a dialog they leave open is cancelled, so that
// a failed check never leaves a test waiting.
#pragma once

#include "platform/dialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

inline void WhenOpen(CDialog& dlg, std::function<void()> steps, int triesLeft = 500) {
    QTimer::singleShot(triesLeft == 500 ? 0 : 10, [&dlg, steps, triesLeft] {
        QDialog* q = dlg.GetQDialog();
        if (!q || !q->isVisible()) {
            if (triesLeft > 0) WhenOpen(dlg, steps, triesLeft - 1);
            return;
        }
        QApplication::processEvents();
        steps();
        if (dlg.GetQDialog() && dlg.GetQDialog()->isVisible()) dlg.EndDialog(IDCANCEL);
    });
}

inline QLineEdit* EditOf(CDialog& dlg, int id) {
    QWidget* w = dlg.GetDlgItem(id);
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->lineEdit();
    return qobject_cast<QLineEdit*>(w);
}

// Replaces the text of an edit by typing, one key at a time.
inline void Retype(CDialog& dlg, int id, const QString& text) {
    QLineEdit* e = EditOf(dlg, id);
    if (!e) return;
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}

inline void Click(CDialog& dlg, int id) {
    if (auto* b = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id))) b->click();
}

inline bool IsChecked(CDialog& dlg, int id) {
    auto* b = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id));
    return b && b->isChecked();
}

// The id of the control that has the keyboard focus (a combo box's for its
// field), -1 for none.
inline int FocusedId() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        bool isId = false;
        const int id = w->objectName().toInt(&isId);
        if (isId) return id;
    }
    return -1;
}

// Presses a key where the keyboard focus is; the focus after it.
inline int PressOnFocus(Qt::Key key) {
    if (QWidget* w = QApplication::focusWidget()) QTest::keyClick(w, key);
    return FocusedId();
}

// Lets posted paints run.
inline void Settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QTest::qWait(5);
    }
}

// What a screen reader finds in the dialog: the role and name of each
// control, in the order of the accessible tree.
inline std::vector<std::pair<QAccessible::Role, QString>> AccessibleControls(CDialog& dlg) {
    std::vector<std::pair<QAccessible::Role, QString>> found;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* i, int depth) {
        if (!i || depth > 4) return;
        for (int c = 0; c < i->childCount(); ++c) {
            QAccessibleInterface* child = i->child(c);
            if (!child) continue;
            found.emplace_back(child->role(), child->text(QAccessible::Name));
            walk(child, depth + 1);
        }
    };
    walk(QAccessible::queryAccessibleInterface(dlg.GetQDialog()), 0);
    return found;
}

// The names of the controls of one role, in tree order.
inline QStringList AccessibleNames(CDialog& dlg, QAccessible::Role role) {
    QStringList names;
    for (const auto& [r, name] : AccessibleControls(dlg))
        if (r == role) names << name;
    return names;
}

// The text of the label that a control is labelled by, as a screen reader
// reads it with the control.
inline QString LabelOf(CDialog& dlg, int id) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(dlg.GetDlgItem(id));
    if (!i) return QStringLiteral("<no control>");
    for (const auto& [label, relation] : i->relations(QAccessible::Label))
        return label->text(QAccessible::Name);
    return QString();
}
