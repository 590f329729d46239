/*
 * Disables a window's direct child widgets, shortcut actions and shortcuts on construction, notes
 * each one it changed, and enables just those on destruction.
 */
#include "WindowInputLock.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QShortcut>
#include <QStatusBar>

WindowInputLock::WindowInputLock(QMainWindow *window)
{
    // Noted before anything is disabled, since disabling the focused widget takes the focus from
    // it.
    QWidget *focused = QApplication::focusWidget();
    if (focused && window->isAncestorOf(focused))
        focus = focused;
    // Only what is enabled now is disabled, so that what was off stays off afterwards.
    for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Child windows such as dialogs stay usable.
        if (!child->isWindow() && child != window->statusBar() && child->isEnabled()) {
            child->setEnabled(false);
            widgets.append(child);
        }
    }
    for (QAction *action : window->findChildren<QAction *>()) {
        if (!action->shortcuts().isEmpty() && action->isEnabled()) {
            action->setEnabled(false);
            actions.append(action);
        }
    }
    for (QShortcut *shortcut : window->findChildren<QShortcut *>()) {
        if (shortcut->isEnabled()) {
            shortcut->setEnabled(false);
            shortcuts.append(shortcut);
        }
    }
}

WindowInputLock::~WindowInputLock()
{
    // Objects destroyed while the lock was held have become null pointers and are skipped.
    for (const QPointer<QWidget> &widget : std::as_const(widgets)) {
        if (widget)
            widget->setEnabled(true);
    }
    for (const QPointer<QAction> &action : std::as_const(actions)) {
        if (action)
            action->setEnabled(true);
    }
    for (const QPointer<QShortcut> &shortcut : std::as_const(shortcuts)) {
        if (shortcut)
            shortcut->setEnabled(true);
    }
    // Comes last because a widget takes no focus until it and its parents are enabled again.
    if (focus && focus->isEnabled())
        focus->setFocus();
}
