#include "MainWindow.h"

#include "ColumnWidthMeter.h"
#include "NavigableTreeWidget.h"
#include "NodeTreeItem.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QStyle>
#include <QTreeWidgetItem>

void MainWindow::populateTree(const std::shared_ptr<DictNode> &root)
{
    {
        const QSignalBlocker blocker(treeWidget);
        treeWidget->clear();
    }
    // Only now that no row points into it may the previous document go.
    documentRoot = root;
    hasReferenceCanvas = false;
    if (!documentRoot)
        return;

    QList<QTreeWidgetItem *> topLevelItems;
    topLevelItems.reserve(static_cast<qsizetype>(documentRoot->children.size()));
    for (const std::shared_ptr<DictNode> &child : documentRoot->children)
        topLevelItems.append(buildItem(child));
    treeWidget->addTopLevelItems(topLevelItems);

    resizeKeyAndTypeColumnsToContent();
    // New rows are all shown, which is what an empty filter leaves; only a filter text has
    // anything to change.
    if (!treeFilterEdit->text().isEmpty())
        onTreeFilterTextChanged(treeFilterEdit->text());
}

QTreeWidgetItem *MainWindow::buildItem(const std::shared_ptr<DictNode> &node)
{
    auto *item = new NodeTreeItem(node.get());
    addChildRows(item, *node);
    return item;
}

void MainWindow::resizeKeyAndTypeColumnsToContent()
{
    const QFontMetricsF metrics(treeWidget->font());
    const int indentation = treeWidget->indentation();
    ColumnWidthMeter meter(metrics);
    for (const std::shared_ptr<DictNode> &child : documentRoot->children)
        accumulateColumnWidths(meter, child.get(), indentation);
    const int keyWidth = qMax(meter.advance(treeWidget->headerItem()->text(0)), meter.widestKey());
    const int typeWidth
        = qMax(meter.advance(treeWidget->headerItem()->text(1)), meter.widestType());
    // The view reports no icon size until one is set; rows still draw the style's small icons.
    QSize iconSize = treeWidget->iconSize();
    if (!iconSize.isValid()) {
        const int extent
            = treeWidget->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, treeWidget);
        iconSize = QSize(extent, extent);
    }
    treeWidget->setColumnWidth(0, indentation + iconSize.width() + 12 + keyWidth);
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
