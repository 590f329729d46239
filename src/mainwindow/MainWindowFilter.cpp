#include "MainWindow.h"

#include "HalconAdapterClient.h"
#include "NavigableTreeWidget.h"
#include "NodeTreeItem.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStringMatcher>
#include <QTimer>
#include <QTreeWidgetItem>

#include <functional>
#include <vector>

namespace {

// Flags are written only where they change: on a large document most rows keep their state
// from one keystroke to the next, and every write costs the view work. Rows are addressed by
// their index, which the walks carry down; looking a row's index up from the row searches its
// siblings.
void setRowExpanded(QTreeView *view, const QModelIndex &index, bool expanded)
{
    if (view->isExpanded(index) != expanded)
        view->setExpanded(index, expanded);
}

// The match results of one subtree in pre-order, so that flags can be written in a second
// walk that knows which rows are shown.
struct FilterResults
{
    std::vector<char> matched; // the row or one of its descendants contains the text
    std::vector<int> subtreeEnd; // pre-order position just past the row's descendants
};

// Walks the nodes rather than the rows: a row shows its node's label and value summary and
// has a row for each of its node's children, and the rows below a row may not exist yet.
bool collectMatches(const DictNode &node, const QStringMatcher &matcher, FilterResults &results)
{
    const std::size_t position = results.matched.size();
    results.matched.push_back(0);
    results.subtreeEnd.push_back(0);
    bool childMatched = false;
    for (const std::shared_ptr<DictNode> &child : node.children)
        childMatched = collectMatches(*child, matcher, results) || childMatched;
    // The type column is left out on purpose: type names would match nearly every row.
    const bool matched = childMatched || matcher.indexIn(node.label) >= 0
        || matcher.indexIn(node.valueSummary) >= 0;
    results.matched[position] = matched;
    results.subtreeEnd[position] = static_cast<int>(results.matched.size());
    return matched;
}

struct FilterPass
{
    QTreeView *view;
    const FilterResults &results;
    const std::function<void(QTreeWidgetItem *)> &createRows;
};

bool anyChildMatched(const FilterResults &results, int position)
{
    for (int child = position + 1; child < results.subtreeEnd[position];
         child = results.subtreeEnd[child]) {
        if (results.matched[child])
            return true;
    }
    return false;
}

// Only rows whose parent is shown get their flags written. A row below a hidden row cannot be
// seen whatever its own flag says; leaving it alone spares the view one persistent index per
// row, which is what makes a keystroke over a million rows fast. Rows not made yet get their
// flags when they are made; only the way to a match is made here.
int applyMatches(const FilterPass &pass, QTreeWidgetItem *parent, const QModelIndex &parentIndex,
    int row, int position)
{
    const bool shown = pass.results.matched[position];
    setChildRowHidden(pass.view, parent, parentIndex, row, !shown);
    const int end = pass.results.subtreeEnd[position];
    if (!shown)
        return end;
    QTreeWidgetItem *item = parent->child(row);
    const bool childMatched = anyChildMatched(pass.results, position);
    if (childMatched && NodeTreeItem::of(item)->childRowsPending())
        pass.createRows(item);
    const int childCount = item->childCount();
    if (childCount == 0)
        return end;
    const QModelIndex index = pass.view->model()->index(row, 0, parentIndex);
    int next = position + 1;
    for (int i = 0; i < childCount; ++i)
        next = applyMatches(pass, item, index, i, next);
    if (childMatched)
        setRowExpanded(pass.view, index, true);
    return end;
}

void clearTreeFilterVisibility(
    QTreeView *view, QTreeWidgetItem *parent, const QModelIndex &parentIndex, int row)
{
    setChildRowHidden(view, parent, parentIndex, row, false);
    QTreeWidgetItem *item = parent->child(row);
    const int childCount = item->childCount();
    if (childCount == 0)
        return;
    const QModelIndex index = view->model()->index(row, 0, parentIndex);
    for (int i = 0; i < childCount; ++i)
        clearTreeFilterVisibility(view, item, index, i);
}

// Expanding makes the rows below first; collapsing leaves rows that were never made alone.
void setSubtreeExpanded(QTreeView *view, QTreeWidgetItem *item, const QModelIndex &index,
    bool expanded, const std::function<void(QTreeWidgetItem *)> &ensureRows)
{
    // A row without children shows no difference, and every expanded flag costs the view a
    // persistent index; on a million leaves that is what would make Expand All slow.
    if (NodeTreeItem::of(item)->node()->children.empty())
        return;
    if (expanded)
        ensureRows(item);
    setRowExpanded(view, index, expanded);
    const int childCount = item->childCount();
    for (int i = 0; i < childCount; ++i)
        setSubtreeExpanded(
            view, item->child(i), view->model()->index(i, 0, index), expanded, ensureRows);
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
    // One batch: the view lays the rows out and paints them once, after every flag is written.
    treeWidget->scheduleRelayout();
    treeWidget->setUpdatesEnabled(false);
    applyTreeFilterBelow(treeWidget->invisibleRootItem(), text);
    treeWidget->setUpdatesEnabled(true);
}

void MainWindow::reapplyTreeFilterBelow(QTreeWidgetItem *row)
{
    applyTreeFilterBelow(row, appliedTreeFilter);
}

void MainWindow::applyTreeFilterBelow(QTreeWidgetItem *parent, const QString &text)
{
    const QStringMatcher matcher(text, Qt::CaseInsensitive);
    const QModelIndex parentIndex
        = parent == treeWidget->invisibleRootItem() ? QModelIndex() : treeWidget->rowIndex(parent);
    const std::function<void(QTreeWidgetItem *)> createRows = [this](QTreeWidgetItem *item) {
        createChildRows(item);
    };
    const int count = parent->childCount();
    for (int i = 0; i < count; ++i) {
        if (text.isEmpty()) {
            clearTreeFilterVisibility(treeWidget, parent, parentIndex, i);
            continue;
        }
        FilterResults results;
        collectMatches(*NodeTreeItem::of(parent->child(i))->node(), matcher, results);
        applyMatches(FilterPass{treeWidget, results, createRows}, parent, parentIndex, i, 0);
    }
}

void MainWindow::onTreeContextMenu(const QPoint &pos)
{
    const QPoint globalPos = treeWidget->viewport()->mapToGlobal(pos);
    QTreeWidgetItem *item = treeWidget->itemAt(pos);
    if (!item) {
        if (treeWidget->topLevelItemCount() == 0)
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
    treeWidget->scheduleRelayout();
    setSubtreeExpanded(treeWidget, row, treeWidget->rowIndex(row), expanded,
        [this](QTreeWidgetItem *item) { ensureChildRows(item); });
}

void MainWindow::setAllExpanded(bool expanded)
{
    treeWidget->scheduleRelayout();
    const std::function<void(QTreeWidgetItem *)> ensureRows = [this](QTreeWidgetItem *item) {
        ensureChildRows(item);
    };
    for (int i = 0; i < treeWidget->topLevelItemCount(); ++i)
        setSubtreeExpanded(treeWidget, treeWidget->topLevelItem(i),
            treeWidget->model()->index(i, 0), expanded, ensureRows);
}
