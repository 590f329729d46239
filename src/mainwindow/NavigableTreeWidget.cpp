#include "NavigableTreeWidget.h"

#include "NodeTreeItem.h"
#include "WideSectionHeaderView.h"

#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QSignalBlocker>

#include <utility>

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

NavigableTreeWidget::~NavigableTreeWidget()
{
    clearRows();
}

void NavigableTreeWidget::clearRows()
{
    // A row out of the tree has neither a parent nor the tree; rows below it go with it.
    std::vector<QTreeWidgetItem *> outOfTree;
    for (const QList<QTreeWidgetItem *> &rows : std::as_const(rowsOfPartlyShownParents)) {
        for (QTreeWidgetItem *row : rows) {
            if (!row->parent() && !row->treeWidget())
                outOfTree.push_back(row);
        }
    }
    rowsOfPartlyShownParents.clear();
    rowsHiddenInPlace.clear();
    clear();
    for (QTreeWidgetItem *row : outOfTree)
        delete row;
}

int NavigableTreeWidget::childRowCount(const QTreeWidgetItem *parent) const
{
    const auto rows = rowsOfPartlyShownParents.constFind(parent);
    return rows != rowsOfPartlyShownParents.cend() ? int(rows->size()) : parent->childCount();
}

QTreeWidgetItem *NavigableTreeWidget::childRow(const QTreeWidgetItem *parent, int index) const
{
    const auto rows = rowsOfPartlyShownParents.constFind(parent);
    return rows != rowsOfPartlyShownParents.cend() ? rows->at(index) : parent->child(index);
}

void NavigableTreeWidget::beginRowChange()
{
    if (rowChangeDepth++ > 0)
        return;
    rowsWereTakenOut = false;
    currentBeforeChange = currentItem();
    selectionBeforeChange = selectedItems();
    const auto pinWay = [this](QTreeWidgetItem *row) {
        for (; row && !NodeTreeItem::of(row)->isPinned(); row = row->parent()) {
            NodeTreeItem::of(row)->setPinned(true);
            pinnedRows.push_back(row);
        }
    };
    pinWay(currentBeforeChange);
    for (QTreeWidgetItem *row : std::as_const(selectionBeforeChange))
        pinWay(row);
}

// Rows taken out of the model drop out of the selection and may move the current index; the
// same rows are back in the tree now, so the state before is written again, quietly, since to
// the user nothing changed.
void NavigableTreeWidget::endRowChange()
{
    if (--rowChangeDepth > 0)
        return;
    for (QTreeWidgetItem *row : pinnedRows)
        NodeTreeItem::of(row)->setPinned(false);
    pinnedRows.clear();
    if (rowsWereTakenOut) {
        const QSignalBlocker blocker(selectionModel());
        QItemSelection selection;
        for (QTreeWidgetItem *row : std::as_const(selectionBeforeChange)) {
            const QModelIndex index = indexFromItem(row);
            if (index.isValid())
                selection.select(index, index);
        }
        selectionModel()->select(
            selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const QModelIndex current
            = currentBeforeChange ? indexFromItem(currentBeforeChange) : QModelIndex();
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        viewport()->update();
    }
    currentBeforeChange = nullptr;
    selectionBeforeChange.clear();
}

void NavigableTreeWidget::setShownChildRows(
    QTreeWidgetItem *parent, const QList<QTreeWidgetItem *> &rows)
{
    takeChildRowsOut(parent);
    putChildRowsBack(parent, rows);
}

void NavigableTreeWidget::takeChildRowsOut(QTreeWidgetItem *parent)
{
    const bool inTree = isInTree(parent);
    if (inTree)
        recordExpansion(parent);
    QList<QTreeWidgetItem *> taken;
    {
        const QSignalBlocker blocker(selectionModel());
        taken = parent->takeChildren();
    }
    rowsWereTakenOut = rowsWereTakenOut || (inTree && !taken.isEmpty());
    // The complete rows stay known while none is in the tree.
    if (!rowsOfPartlyShownParents.contains(parent))
        rowsOfPartlyShownParents.insert(parent, taken);
}

void NavigableTreeWidget::putChildRowsBack(
    QTreeWidgetItem *parent, const QList<QTreeWidgetItem *> &rows)
{
    {
        const QSignalBlocker blocker(selectionModel());
        parent->insertChildren(0, rows);
    }
    const auto all = rowsOfPartlyShownParents.find(parent);
    if (all != rowsOfPartlyShownParents.end() && all->size() == rows.size())
        rowsOfPartlyShownParents.erase(all);
    if (!isInTree(parent))
        return;
    restoreExpansion(parent);
    // Qt hides a row it had hidden in place again when it comes back; only pinned rows the
    // filter hides are to be hidden.
    for (QTreeWidgetItem *row : rows) {
        NodeTreeItem *item = NodeTreeItem::of(row);
        if (item->isRowHidden() && !item->isViewHidden()) {
            row->setHidden(true);
            item->setViewHidden(true);
            rowsHiddenInPlace.append(row);
        }
    }
    showRowsHiddenInPlace();
}

void NavigableTreeWidget::showRowsHiddenInPlace()
{
    for (qsizetype i = rowsHiddenInPlace.size() - 1; i >= 0; --i) {
        QTreeWidgetItem *row = rowsHiddenInPlace.at(i);
        NodeTreeItem *item = NodeTreeItem::of(row);
        if (item->isRowHidden() || !isInTree(row))
            continue;
        row->setHidden(false);
        item->setViewHidden(false);
        rowsHiddenInPlace.removeAt(i);
    }
}

// Walked with the view's indexes, which cost nothing per row, rather than the rows', which
// look each row up among its siblings once they have moved.
void NavigableTreeWidget::recordExpansion(QTreeWidgetItem *parent)
{
    std::vector<std::pair<QTreeWidgetItem *, QModelIndex>> open{{parent, indexFromItem(parent)}};
    while (!open.empty()) {
        const auto [row, index] = open.back();
        open.pop_back();
        const int count = row->childCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem *child = row->child(i);
            if (child->childCount() == 0)
                continue;
            const QModelIndex childIndex = model()->index(i, 0, index);
            NodeTreeItem::of(child)->setExpandWanted(isExpanded(childIndex));
            open.emplace_back(child, childIndex);
        }
    }
}

void NavigableTreeWidget::restoreExpansion(QTreeWidgetItem *parent)
{
    std::vector<std::pair<QTreeWidgetItem *, QModelIndex>> open{{parent, indexFromItem(parent)}};
    while (!open.empty()) {
        const auto [row, index] = open.back();
        open.pop_back();
        const int count = row->childCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem *child = row->child(i);
            if (child->childCount() == 0)
                continue;
            const QModelIndex childIndex = model()->index(i, 0, index);
            if (NodeTreeItem::of(child)->expandWanted() && !isExpanded(childIndex))
                setExpanded(childIndex, true);
            open.emplace_back(child, childIndex);
        }
    }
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
