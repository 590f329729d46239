#include "MainWindow.h"

#include "HalconAdapterClient.h"
#include "NavigableTreeWidget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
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

bool collectMatches(const QTreeWidgetItem *item, const QString &text, FilterResults &results)
{
    const std::size_t position = results.matched.size();
    results.matched.push_back(0);
    results.subtreeEnd.push_back(0);
    bool childMatched = false;
    const int childCount = item->childCount();
    for (int i = 0; i < childCount; ++i)
        childMatched = collectMatches(item->child(i), text, results) || childMatched;
    // The type column is left out on purpose: type names would match nearly every row.
    const bool matched = childMatched || item->text(0).contains(text, Qt::CaseInsensitive)
        || item->text(2).contains(text, Qt::CaseInsensitive);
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

bool applyTreeFilter(QTreeWidgetItem *item, const QString &text)
{
    FilterResults results;
    const bool matched = collectMatches(item, text, results);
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
    const int count = treeWidget->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *row = treeWidget->topLevelItem(i);
        if (text.isEmpty())
            clearTreeFilterVisibility(row);
        else
            applyTreeFilter(row, text);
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
            for (int i = 0; i < treeWidget->topLevelItemCount(); ++i)
                setSubtreeExpanded(treeWidget->topLevelItem(i), true);
        });
        menu.addAction(tr("Collapse All"), this, [this] {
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
        menu.addAction(tr("Expand"), this, [item] { setSubtreeExpanded(item, true); });
        menu.addAction(tr("Collapse"), this, [item] { setSubtreeExpanded(item, false); });
    }
    if (!menu.isEmpty())
        menu.exec(globalPos);
}
