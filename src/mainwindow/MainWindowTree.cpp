#include "MainWindow.h"

#include "ColumnWidthMeter.h"
#include "NavigableTreeWidget.h"
#include "NodeTreeItem.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QStyle>
#include <QTreeWidgetItem>
#include <QtMath>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The position of node among the children of parent, or -1.
qsizetype childPosition(const DictNode &parent, const DictNode *node)
{
    const auto &children = parent.children;
    const auto at = std::size_t(node->indexInParent);
    if (at < children.size() && children[at].get() == node)
        return qsizetype(at);
    const auto found = std::find_if(children.cbegin(), children.cend(),
        [node](const std::shared_ptr<DictNode> &child) { return child.get() == node; });
    return found == children.cend() ? -1 : qsizetype(found - children.cbegin());
}

} // namespace

void MainWindow::populateTree(
    const std::shared_ptr<DictNode> &root, const std::optional<DocumentTextWidths> &textWidths)
{
    {
        const QSignalBlocker blocker(treeWidget);
        treeWidget->clearRows();
    }
    // Only now that no row points into it may the previous document go.
    documentReleaser.release(std::exchange(documentRoot, root));
    hasReferenceCanvas = false;
    if (!documentRoot)
        return;

    QList<QTreeWidgetItem *> topLevelItems;
    topLevelItems.reserve(static_cast<qsizetype>(documentRoot->children.size()));
    for (const std::shared_ptr<DictNode> &child : documentRoot->children)
        topLevelItems.append(buildItem(child));
    treeWidget->addTopLevelItems(topLevelItems);

    if (textWidths)
        setKeyAndTypeColumnWidths(*textWidths);
    else
        resizeKeyAndTypeColumnsToContent();
    // New rows are all shown, which is what an empty filter leaves; only a filter text has
    // anything to change.
    if (!treeFilterEdit->text().isEmpty())
        onTreeFilterTextChanged(treeFilterEdit->text());
    else
        appliedTreeFilter.clear();
}

// Only the row itself: the rows below it are made when they are first needed.
QTreeWidgetItem *MainWindow::buildItem(const std::shared_ptr<DictNode> &node)
{
    return new NodeTreeItem(node.get());
}

void MainWindow::ensureChildRows(QTreeWidgetItem *item)
{
    if (item == treeWidget->invisibleRootItem() || !NodeTreeItem::of(item)->childRowsPending())
        return;
    createChildRows(item);
    // New rows take the filter in force, as if they had been there when it was applied.
    if (!appliedTreeFilter.isEmpty())
        applyTreeFilterBelow(item, appliedTreeFilter);
}

void MainWindow::createChildRows(QTreeWidgetItem *item)
{
    addChildRows(item, *NodeTreeItem::of(item)->node());
    NodeTreeItem::of(item)->noteChildRowsMade();
}

QTreeWidgetItem *MainWindow::itemForNode(const DictNode *node)
{
    if (!node || !documentRoot || node == documentRoot.get())
        return nullptr;
    const std::vector<QTreeWidgetItem *> way = nodeWay(node);
    return way.empty() ? nullptr : way.back();
}

// Rows out of the tree have no parent row to go up by, so the way is found from the nodes.
std::vector<QTreeWidgetItem *> MainWindow::nodeWay(const DictNode *node)
{
    // The way up is collected first, so that a deep node costs no recursion.
    std::vector<const DictNode *> up;
    for (const DictNode *step = node; step && step != documentRoot.get(); step = step->parent)
        up.push_back(step);
    std::vector<QTreeWidgetItem *> way;
    way.reserve(up.size());
    QTreeWidgetItem *row = treeWidget->invisibleRootItem();
    const DictNode *parent = documentRoot.get();
    for (auto step = up.rbegin(); step != up.rend(); ++step) {
        ensureChildRows(row);
        const qsizetype position = childPosition(*parent, *step);
        if (position < 0 || position >= treeWidget->childRowCount(row))
            return {};
        row = treeWidget->childRow(row, int(position));
        way.push_back(row);
        parent = *step;
    }
    return way;
}

void MainWindow::resizeKeyAndTypeColumnsToContent()
{
    setKeyAndTypeColumnWidths(
        *measureDocumentTextWidths(*documentRoot, treeWidget->font(), treeWidget->indentation()));
}

void MainWindow::setKeyAndTypeColumnWidths(const DocumentTextWidths &textWidths)
{
    const QFontMetricsF metrics(treeWidget->font());
    // Rounded up, as the labels are: a text a fraction of a pixel wider is elided.
    const auto advance = [&metrics](const QString &text) {
        return qCeil(metrics.horizontalAdvance(text));
    };
    const int keyWidth = qMax(advance(treeWidget->headerItem()->text(0)), textWidths.widestKey);
    const int typeWidth = qMax(advance(treeWidget->headerItem()->text(1)), textWidths.widestType);
    // The view reports no icon size until one is set; rows still draw the style's small icons.
    QSize iconSize = treeWidget->iconSize();
    if (!iconSize.isValid()) {
        const int extent
            = treeWidget->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, treeWidget);
        iconSize = QSize(extent, extent);
    }
    treeWidget->setColumnWidth(0, treeWidget->indentation() + iconSize.width() + 12 + keyWidth);
    treeWidget->setColumnWidth(1, typeWidth + 16);
}

const DictNode *MainWindow::nodeFromItem(const QTreeWidgetItem *item)
{
    if (!item)
        return nullptr;
    const QVariant value = item->data(0, Qt::UserRole);
    if (!value.canConvert<void *>())
        return nullptr;
    return static_cast<const DictNode *>(value.value<void *>());
}
