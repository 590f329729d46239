#include "MainWindow.h"

#include "HalconAdapterClient.h"
#include "NavigableTreeWidget.h"
#include "NodeTreeItem.h"
#include "TreeFilterPass.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeWidgetItem>

#include <functional>

namespace {

void setRowExpanded(QTreeView *view, const QModelIndex &index, bool expanded)
{
    if (view->isExpanded(index) != expanded)
        view->setExpanded(index, expanded);
}

void setChildSubtreesExpanded(NavigableTreeWidget *view, QTreeWidgetItem *item,
    const QModelIndex &index, bool expanded,
    const std::function<void(QTreeWidgetItem *)> &ensureRows);

// Expanding makes the rows below first; collapsing leaves rows that were never made alone. Rows
// the filter took out of the tree are walked too: they note the flag and get it when they are
// put back.
void setSubtreeExpanded(NavigableTreeWidget *view, QTreeWidgetItem *item, const QModelIndex &index,
    bool expanded, const std::function<void(QTreeWidgetItem *)> &ensureRows)
{
    // A row without children shows no difference, and every expanded flag costs the view a
    // persistent index; on a million leaves that is what would make Expand All slow.
    if (NodeTreeItem::of(item)->node()->children.empty())
        return;
    if (expanded)
        ensureRows(item);
    const bool inTree = view->isInTree(item);
    if (inTree)
        setRowExpanded(view, index, expanded);
    NodeTreeItem::of(item)->setExpandWanted(expanded);
    setChildSubtreesExpanded(view, item, index, expanded, ensureRows);
}

void setChildSubtreesExpanded(NavigableTreeWidget *view, QTreeWidgetItem *item,
    const QModelIndex &index, bool expanded,
    const std::function<void(QTreeWidgetItem *)> &ensureRows)
{
    const bool inTree = view->isInTree(item);
    const int count = view->childRowCount(item);
    int rowInTree = 0;
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *child = view->childRow(item, i);
        const bool childInTree = inTree && view->isInTree(child);
        const QModelIndex childIndex
            = childInTree ? view->model()->index(rowInTree++, 0, index) : QModelIndex();
        setSubtreeExpanded(view, child, childIndex, expanded, ensureRows);
    }
}

void copyToClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

} // namespace

void MainWindow::onTreeFilterTextChanged(const QString &text)
{
    treeFilterTypingPause->stop();
    appliedTreeFilter = text;
    if (!treeFilterSlice) {
        treeFilterSlice = new QTimer(this);
        treeFilterSlice->setSingleShot(true);
        treeFilterSlice->setInterval(0);
        connect(treeFilterSlice, &QTimer::timeout, this, &MainWindow::runTreeFilterSlice);
        // A pass holds rows; once they are gone it must not go on. The model also announces
        // its reset while the window is torn down, after this window's members are gone, so the
        // counter lives on with the connection.
        treeRowsGeneration = std::make_shared<quint64>(0);
        const auto rowsGone = [generation = treeRowsGeneration] {
            ++*generation;
        };
        // Rows go only all at once; the rows the filter itself takes out of the tree stay.
        connect(treeWidget->model(), &QAbstractItemModel::modelAboutToBeReset, treeFilterSlice,
            rowsGone);
    }
    if (!documentRoot) {
        endTreeFilterPass();
        return;
    }
    // The pass of an earlier text is dropped where it stands: this one writes every flag that
    // can show, whatever state that one left.
    treeFilterPass = std::make_unique<TreeFilterPass>(treeWidget, treeWidget->invisibleRootItem(),
        QModelIndex(), *documentRoot, text,
        [this](QTreeWidgetItem *item) { createChildRows(item); });
    treeFilterPassGeneration = *treeRowsGeneration;
    if (!treeFilterHoldsView) {
        // One batch: the view lays the rows out and paints them once, after every flag is
        // written.
        treeFilterHoldsView = true;
        treeWidget->setUpdatesEnabled(false);
    }
    runTreeFilterSlice();
}

void MainWindow::runTreeFilterSlice()
{
    if (!treeFilterPass || treeFilterPassGeneration != *treeRowsGeneration) {
        endTreeFilterPass();
        return;
    }
    // While the user types on, the text this pass filters for is outdated; the end of the
    // typing pause starts the pass for the new one.
    if (treeFilterTypingPause->isActive()) {
        treeFilterPass.reset();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    treeWidget->scheduleRelayout();
    // The user may choose another current row between two slices; each slice keeps its own.
    treeWidget->beginRowChange();
    for (;;) {
        const bool matching = treeFilterPass->isMatching();
        if (treeFilterPass->run(treeFilterSlicing.chunkSteps))
            break;
        // Writing the rows is the longest step; it starts a slice of its own.
        const bool rowsNext = matching && !treeFilterPass->isMatching();
        if (treeFilterPass->steps() >= treeFilterSlicing.synchronousSteps
            && (rowsNext || clock.elapsed() >= treeFilterSlicing.sliceMs)) {
            treeWidget->endRowChange();
            // The rest follows after the window's pending events.
            treeWidget->holdLayout(true);
            treeFilterSlice->start();
            return;
        }
    }
    treeWidget->endRowChange();
    endTreeFilterPass();
}

void MainWindow::finishTreeFilter()
{
    if (treeFilterPass && treeFilterPassGeneration == *treeRowsGeneration) {
        treeWidget->beginRowChange();
        treeFilterPass->runToEnd();
        treeWidget->endRowChange();
    }
    endTreeFilterPass();
}

void MainWindow::endTreeFilterPass()
{
    if (treeFilterSlice)
        treeFilterSlice->stop();
    treeFilterPass.reset();
    if (!treeFilterHoldsView)
        return;
    treeFilterHoldsView = false;
    treeWidget->holdLayout(false);
    treeWidget->setUpdatesEnabled(true);
}

void MainWindow::applyTreeFilterBelow(QTreeWidgetItem *parent, const QString &text)
{
    const bool topLevel = parent == treeWidget->invisibleRootItem();
    const DictNode *node = topLevel ? documentRoot.get() : NodeTreeItem::of(parent)->node();
    if (!node)
        return;
    const bool indexed = !topLevel && treeWidget->isInTree(parent);
    TreeFilterPass pass(treeWidget, parent, indexed ? treeWidget->rowIndex(parent) : QModelIndex(),
        *node, text, [this](QTreeWidgetItem *item) { createChildRows(item); });
    treeWidget->beginRowChange();
    pass.runToEnd();
    treeWidget->endRowChange();
}

void MainWindow::onTreeContextMenu(const QPoint &pos)
{
    const QPoint globalPos = treeWidget->viewport()->mapToGlobal(pos);
    QTreeWidgetItem *item = treeWidget->itemAt(pos);
    if (!item) {
        // Rows the filter hides count: the menu is for the document, shown or not.
        if (treeWidget->childRowCount(treeWidget->invisibleRootItem()) == 0)
            return;
        QMenu menu(this);
        menu.addAction(tr("Expand All"), this, [this] { setAllExpanded(true); });
        menu.addAction(tr("Collapse All"), this, [this] { setAllExpanded(false); });
        menu.exec(globalPos);
        return;
    }

    const DictNode *node = nodeFromItem(item);
    if (!node)
        return;
    QMenu menu(this);
    const int column = treeWidget->columnAt(pos.x());
    if (column == 0) {
        const QString key = node->label;
        menu.addAction(tr("Copy Key"), this, [key] { copyToClipboard(key); });
        menu.addAction(
            tr("Filter by this Key"), this, [this, key] { treeFilterEdit->setText(key); });
    } else if (column == 2) {
        // A row shows only the start of a long tuple; the clipboard gets every element.
        const QString value = node->kind == DictNodeKind::Control
            ? client->fullValueText(node->handle)
            : node->valueSummary;
        menu.addAction(tr("Copy Value"), this, [value] { copyToClipboard(value); });
    }
    if (!node->children.empty()) {
        if (!menu.isEmpty())
            menu.addSeparator();
        menu.addAction(tr("Expand"), this, [this, item] { setRowSubtreeExpanded(item, true); });
        menu.addAction(tr("Collapse"), this, [this, item] { setRowSubtreeExpanded(item, false); });
    }
    if (!menu.isEmpty())
        menu.exec(globalPos);
}

QString MainWindow::currentRowValueText() const
{
    const DictNode *node = nodeFromItem(treeWidget->currentItem());
    if (!node)
        return QString();
    return node->kind == DictNodeKind::Control ? client->fullValueText(node->handle)
                                               : node->valueSummary;
}

void MainWindow::onCopyCurrentValue()
{
    if (nodeFromItem(treeWidget->currentItem()))
        copyToClipboard(currentRowValueText());
}

void MainWindow::onCopyCurrentKey()
{
    if (const DictNode *node = nodeFromItem(treeWidget->currentItem()))
        copyToClipboard(node->label);
}

void MainWindow::onCopyCurrentPath()
{
    if (nodeFromItem(treeWidget->currentItem()))
        copyToClipboard(currentRowPathText());
}

void MainWindow::setRowSubtreeExpanded(QTreeWidgetItem *row, bool expanded)
{
    finishTreeFilter();
    treeWidget->scheduleRelayout();
    setSubtreeExpanded(treeWidget, row, treeWidget->rowIndex(row), expanded,
        [this](QTreeWidgetItem *item) { ensureChildRows(item); });
}

void MainWindow::setAllExpanded(bool expanded)
{
    finishTreeFilter();
    treeWidget->scheduleRelayout();
    setChildSubtreesExpanded(treeWidget, treeWidget->invisibleRootItem(), QModelIndex(), expanded,
        [this](QTreeWidgetItem *item) { ensureChildRows(item); });
}
