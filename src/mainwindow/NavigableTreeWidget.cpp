#include "NavigableTreeWidget.h"

#include "NodeTreeItem.h"
#include "WideSectionHeaderView.h"

#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QSignalBlocker>

#include <utility>
#include <vector>

namespace {

// Calls visit(item, index) for row itself when withRow is set, and for every row below it in
// the tree whose child rows were made: only those can be expanded. A row may be expanded while
// all its rows are out of the tree. Walked with the view's indexes, which cost nothing per row,
// rather than the rows', which look each row up among its siblings once they have moved.
template <typename Visit>
void forEachRowWithChildRows(const QAbstractItemModel *model, QTreeWidgetItem *row,
    const QModelIndex &index, bool withRow, const Visit &visit)
{
    if (withRow) {
        if (!NodeTreeItem::of(row)->childRowsMade())
            return;
        visit(row, index);
    }
    std::vector<std::pair<QTreeWidgetItem *, QModelIndex>> open{{row, index}};
    while (!open.empty()) {
        const auto [item, itemIndex] = open.back();
        open.pop_back();
        const int count = item->childCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem *child = item->child(i);
            if (!NodeTreeItem::of(child)->childRowsMade())
                continue;
            const QModelIndex childIndex = model->index(i, 0, itemIndex);
            visit(child, childIndex);
            open.emplace_back(child, childIndex);
        }
    }
}

} // namespace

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
    keptCurrent = nullptr;
    keptSelection.clear();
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
    if (rowChangeDepth++ == 0)
        rowsWereTakenOut = false;
}

// Called before rows go out: a batch that takes none out reads no selection, which may be large.
void NavigableTreeWidget::keepCurrentAndSelection()
{
    if (rowsWereTakenOut)
        return;
    rowsWereTakenOut = true;
    // Without a current row the rows an earlier batch left out are still the ones to restore.
    QTreeWidgetItem *current = currentItem();
    if (current || !keptCurrent) {
        keptCurrent = current;
        keptSelection = current ? selectedItems() : QList<QTreeWidgetItem *>();
    }
}

void NavigableTreeWidget::endRowChange()
{
    if (--rowChangeDepth > 0)
        return;
    const bool keptCurrentBack = keptCurrent && !currentItem() && isInTree(keptCurrent);
    if (rowsWereTakenOut || keptCurrentBack)
        restoreCurrentAndSelection();
    if (!keptCurrent || isInTree(keptCurrent)) {
        keptCurrent = nullptr;
        keptSelection.clear();
    }
}

// Rows taken out of the model drop out of the selection and move the current index. What is
// in the tree of the rows before is written again, quietly: to the user nothing changed.
void NavigableTreeWidget::restoreCurrentAndSelection()
{
    const QSignalBlocker blocker(selectionModel());
    QItemSelection selection;
    for (QTreeWidgetItem *row : std::as_const(keptSelection)) {
        if (!isInTree(row))
            continue;
        const QModelIndex index = indexFromItem(row);
        selection.select(index, index);
    }
    selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QModelIndex current
        = keptCurrent && isInTree(keptCurrent) ? indexFromItem(keptCurrent) : QModelIndex();
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    viewport()->update();
}

void NavigableTreeWidget::setShownChildRows(
    QTreeWidgetItem *parent, const QList<QTreeWidgetItem *> &rows)
{
    const bool topLevel = parent == invisibleRootItem();
    int kept = 0;
    for (const QTreeWidgetItem *row : rows) {
        if (topLevel ? row->treeWidget() == this : row->parent() == parent)
            ++kept;
    }
    if (kept == rows.size() && kept == parent->childCount())
        return;
    if (fewRowChanges(parent->childCount() - kept, int(rows.size()) - kept)) {
        changeChildRowsInPlace(parent, rows);
        return;
    }
    takeChildRowsOut(parent);
    putChildRowsBack(parent, rows);
}

void NavigableTreeWidget::rememberAllChildRows(QTreeWidgetItem *parent)
{
    if (rowsOfPartlyShownParents.contains(parent))
        return;
    QList<QTreeWidgetItem *> rows;
    rows.reserve(parent->childCount());
    for (int i = 0; i < parent->childCount(); ++i)
        rows.append(parent->child(i));
    rowsOfPartlyShownParents.insert(parent, rows);
}

void NavigableTreeWidget::changeChildRowsInPlace(
    QTreeWidgetItem *parent, const QList<QTreeWidgetItem *> &rows)
{
    rememberAllChildRows(parent);
    const bool inTree = isInTree(parent);
    const QModelIndex parentIndex = inTree ? indexFromItem(parent) : QModelIndex();
    for (int i = parent->childCount() - 1; i >= 0; --i) {
        if (!NodeTreeItem::of(parent->child(i))->isRowHidden())
            continue;
        if (inTree) {
            recordExpansion(parent->child(i), model()->index(i, 0, parentIndex), true);
            keepCurrentAndSelection();
        }
        const QSignalBlocker blocker(selectionModel());
        parent->takeChild(i);
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (parent->child(i) == rows.at(i))
            continue;
        {
            const QSignalBlocker blocker(selectionModel());
            parent->insertChild(i, rows.at(i));
        }
        if (inTree)
            restoreExpansion(rows.at(i), model()->index(i, 0, parentIndex), true);
    }
    if (rows.size() == rowsOfPartlyShownParents.value(parent).size())
        rowsOfPartlyShownParents.remove(parent);
}

void NavigableTreeWidget::takeChildRowsOut(QTreeWidgetItem *parent)
{
    const bool inTree = isInTree(parent);
    if (inTree)
        recordExpansion(parent, indexFromItem(parent), false);
    rememberAllChildRows(parent);
    if (inTree && parent->childCount() > 0)
        keepCurrentAndSelection();
    const QSignalBlocker blocker(selectionModel());
    parent->takeChildren();
}

void NavigableTreeWidget::putChildRowsBack(
    QTreeWidgetItem *parent, const QList<QTreeWidgetItem *> &rows, int first, int count)
{
    {
        const QSignalBlocker blocker(selectionModel());
        parent->insertChildren(first, rows.mid(first, count));
    }
    if (first + count == rows.size()) {
        const auto all = rowsOfPartlyShownParents.find(parent);
        if (all != rowsOfPartlyShownParents.end() && all->size() == rows.size())
            rowsOfPartlyShownParents.erase(all);
    }
    if (!isInTree(parent))
        return;
    const QModelIndex parentIndex = indexFromItem(parent);
    for (int i = first; i < first + count; ++i)
        restoreExpansion(rows.at(i), model()->index(i, 0, parentIndex), true);
}

void NavigableTreeWidget::recordExpansion(
    QTreeWidgetItem *row, const QModelIndex &index, bool withRow)
{
    forEachRowWithChildRows(
        model(), row, index, withRow, [this](QTreeWidgetItem *item, const QModelIndex &itemIndex) {
            NodeTreeItem::of(item)->setExpandWanted(isExpanded(itemIndex));
        });
}

void NavigableTreeWidget::restoreExpansion(
    QTreeWidgetItem *row, const QModelIndex &index, bool withRow)
{
    forEachRowWithChildRows(
        model(), row, index, withRow, [this](QTreeWidgetItem *item, const QModelIndex &itemIndex) {
            if (NodeTreeItem::of(item)->expandWanted() && !isExpanded(itemIndex))
                setExpanded(itemIndex, true);
        });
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
