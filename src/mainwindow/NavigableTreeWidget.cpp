#include "NavigableTreeWidget.h"

#include <QKeyEvent>

NavigableTreeWidget::NavigableTreeWidget(QWidget *parent) : QTreeWidget(parent) { }

void NavigableTreeWidget::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool pageKey = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    // The keypad flag comes with Page keys of the number block; it is no modifier the user holds.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (pageKey && modifiers == Qt::NoModifier) {
        if (key == Qt::Key_PageUp)
            emit previousFileRequested();
        else
            emit nextFileRequested();
        event->accept();
        return;
    }
    if (pageKey && modifiers == Qt::ControlModifier) {
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
