#include "MainWindow.h"

#include "HalconAdapterClient.h"
#include "NavigableTreeWidget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStringMatcher>
#include <QTreeWidgetItem>

#include <vector>

namespace {

// Flags are written only where they change: on a large document most rows keep their state
// from one keystroke to the next, and every write costs the view work.
void setItemHidden(QTreeWidgetItem *item, bool hidden)
{
    if (item->isHidden() != hidden)
        item->setHidden(hidden);
}

void setItemExpanded(QTreeWidgetItem *item, bool expanded)
{
    if (item->isExpanded() != expanded)
        item->setExpanded(expanded);
}

// The match results of one subtree in pre-order, so that flags can be written in a second
// walk that knows which rows are shown.
struct FilterResults
{
    std::vector<char> matched; // the row or one of its descendants contains the text
    std::vector<int> subtreeEnd; // pre-order position just past the row's descendants
};

// Walks the nodes rather than the rows: a row shows its node's label and value summary and
// has a row for each of its node's children, and reading the texts off the nodes spares the
// view's item lookups and a variant per text on every row.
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

// Only rows whose parent is shown get their flags written. A row below a hidden row cannot be
// seen whatever its own flag says; leaving it alone spares the view one persistent index per
// row, which is what makes a keystroke over a million rows fast.
int applyMatches(QTreeWidgetItem *item, const FilterResults &results, int position)
{
    const bool shown = results.matched[position];
    setItemHidden(item, !shown);
    if (!shown)
        return results.subtreeEnd[position];
    int next = position + 1;
    bool childMatched = false;
    const int childCount = item->childCount();
    for (int i = 0; i < childCount; ++i) {
        childMatched = childMatched || results.matched[next];
        next = applyMatches(item->child(i), results, next);
    }
    if (childMatched)
        setItemExpanded(item, true);
    return next;
}

bool applyTreeFilter(QTreeWidgetItem *item, const DictNode &node, const QStringMatcher &matcher)
{
    FilterResults results;
    const bool matched = collectMatches(node, matcher, results);
    applyMatches(item, results, 0);
    return matched;
}

void clearTreeFilterVisibility(QTreeWidgetItem *item)
{
    setItemHidden(item, false);
    const int childCount = item->childCount();
    for (int i = 0; i < childCount; ++i)
        clearTreeFilterVisibility(item->child(i));
}

void setSubtreeExpanded(QTreeWidgetItem *item, bool expanded)
{
    // A row without children shows no difference, and every expanded flag costs the view a
    // persistent index; on a million leaves that is what would make Expand All slow.
    const int childCount = item->childCount();
    if (childCount == 0)
        return;
    setItemExpanded(item, expanded);
    for (int i = 0; i < childCount; ++i)
        setSubtreeExpanded(item->child(i), expanded);
}

void copyToClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

} // namespace

void MainWindow::onTreeFilterTextChanged(const QString &text)
{
    applyTreeFilterBelow(treeWidget->invisibleRootItem(), text);
}

void MainWindow::reapplyTreeFilterBelow(QTreeWidgetItem *row)
{
    applyTreeFilterBelow(row, treeFilterEdit->text());
}

void MainWindow::applyTreeFilterBelow(QTreeWidgetItem *parent, const QString &text)
{
    const QStringMatcher matcher(text, Qt::CaseInsensitive);
    const int count = parent->childCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *row = parent->child(i);
        const DictNode *node = nodeFromItem(row);
        if (text.isEmpty())
            clearTreeFilterVisibility(row);
        else if (node)
            applyTreeFilter(row, *node, matcher);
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
        menu.addAction(tr("Expand All"), this, [this] {
            treeWidget->scheduleRelayout();
            for (int i = 0; i < treeWidget->topLevelItemCount(); ++i)
                setSubtreeExpanded(treeWidget->topLevelItem(i), true);
        });
        menu.addAction(tr("Collapse All"), this, [this] {
            treeWidget->scheduleRelayout();
            for (int i = 0; i < treeWidget->topLevelItemCount(); ++i)
                setSubtreeExpanded(treeWidget->topLevelItem(i), false);
        });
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
    if (item->childCount() > 0) {
        if (!menu.isEmpty())
            menu.addSeparator();
        menu.addAction(tr("Expand"), this, [this, item] {
            treeWidget->scheduleRelayout();
            setSubtreeExpanded(item, true);
        });
        menu.addAction(tr("Collapse"), this, [this, item] {
            treeWidget->scheduleRelayout();
            setSubtreeExpanded(item, false);
        });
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
