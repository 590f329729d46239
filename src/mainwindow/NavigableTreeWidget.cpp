#include "NavigableTreeWidget.h"

#include "WideSectionHeaderView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

NavigableTreeWidget::NavigableTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    // With the settings the tree view gave the header it replaces.
    const QHeaderView *plainHeader = header();
    auto *wideHeader = new WideSectionHeaderView(Qt::Horizontal, this);
    wideHeader->setSectionsMovable(plainHeader->sectionsMovable());
    wideHeader->setSectionsClickable(plainHeader->sectionsClickable());
    wideHeader->setStretchLastSection(plainHeader->stretchLastSection());
    wideHeader->setDefaultAlignment(plainHeader->defaultAlignment());
    setHeader(wideHeader);
}

void NavigableTreeWidget::holdLayout(bool hold)
{
    if (layoutHeld == hold)
        return;
    layoutHeld = hold;
    if (!hold)
        scheduleDelayedItemsLayout();
}

void NavigableTreeWidget::doItemsLayout()
{
    // Keeping a layout pending makes the view record expansions and new rows without laying
    // them out.
    if (layoutHeld) {
        scheduleDelayedItemsLayout();
        return;
    }
    QTreeWidget::doItemsLayout();
}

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

// The menu key asks for the menu of the current row's current column, at that cell, in the
// viewport's coordinates as a right click gives them; Qt would place it at the tree's corner.
bool NavigableTreeWidget::event(QEvent *event)
{
    if (event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard
        && currentIndex().isValid() && contextMenuPolicy() == Qt::CustomContextMenu) {
        scrollTo(currentIndex());
        emit customContextMenuRequested(visualRect(currentIndex()).center());
        event->accept();
        return true;
    }
    return QTreeWidget::event(event);
}
