#include "MainWindow.h"

#include "NavigableTreeWidget.h"
#include "mainwindow/NodeTreeItem.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTreeWidgetItem>
#include <QtMath>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace {

QPixmap blankIconPixmap()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPen iconPen(const QColor &color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QPainterPath closedPath(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.moveTo(*points.begin());
    for (auto it = points.begin() + 1; it != points.end(); ++it)
        path.lineTo(*it);
    path.closeSubpath();
    return path;
}

QIcon drawContainerIcon()
{
    QPixmap pixmap = blankIconPixmap();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(iconPen(QColor(150, 110, 20), 1.0));
    painter.setBrush(QColor(230, 179, 61));
    painter.drawPath(
        closedPath({{1.5, 4.5}, {6.5, 4.5}, {7.5, 6.0}, {14.5, 6.0}, {14.5, 13.0}, {1.5, 13.0}}));
    painter.end();
    return QIcon(pixmap);
}

QIcon drawControlIcon()
{
    QPixmap pixmap = blankIconPixmap();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(74, 137, 217));
    painter.drawRoundedRect(QRectF(2, 2, 12, 12), 3, 3);
    painter.setPen(iconPen(Qt::white, 1.3));
    painter.drawLine(QPointF(5, 5.7), QPointF(11, 5.7));
    painter.drawLine(QPointF(5, 8), QPointF(11, 8));
    painter.drawLine(QPointF(5, 10.3), QPointF(9, 10.3));
    painter.end();
    return QIcon(pixmap);
}

QIcon drawIconicIcon()
{
    QPixmap pixmap = blankIconPixmap();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(52, 156, 133));
    painter.drawRoundedRect(QRectF(2, 2, 12, 12), 3, 3);
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawEllipse(QRectF(4.7, 4.7, 2.6, 2.6));
    painter.drawPath(closedPath({{3.3, 12.3}, {6.8, 7.8}, {9.2, 10.6}, {11.2, 8.3}, {13.3, 12.3}}));
    painter.end();
    return QIcon(pixmap);
}

const QIcon &containerIcon()
{
    static QIcon icon;
    if (icon.isNull())
        icon = drawContainerIcon();
    return icon;
}

const QIcon &controlIcon()
{
    static QIcon icon;
    if (icon.isNull())
        icon = drawControlIcon();
    return icon;
}

const QIcon &iconicIcon()
{
    static QIcon icon;
    if (icon.isNull())
        icon = drawIconicIcon();
    return icon;
}

// Null for a kind outside the known ones: such a row has no decoration.
QIcon kindIcon(DictNodeKind kind)
{
    switch (kind) {
    case DictNodeKind::Unknown:
    case DictNodeKind::Container:
        return containerIcon();
    case DictNodeKind::Control:
        return controlIcon();
    case DictNodeKind::Iconic:
        return iconicIcon();
    }
    return {};
}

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

// Shaping a text exactly costs microseconds, too much for a million labels. Labels are ranked
// by the sum of their cached character advances instead, and only the widest few are shaped;
// texts outside the simple scripts, where that sum is unreliable, are always shaped. Type
// labels repeat a lot, so each distinct one is shaped once.
class ColumnWidthMeter
{
public:
    explicit ColumnWidthMeter(const QFontMetricsF &metrics) : metrics(metrics) { }

    void addKey(const QString &label, int offset)
    {
        const int estimate = estimatedAdvance(label) + offset;
        if (candidates.size() < kCandidateCount) {
            candidates.push_back({estimate, &label, offset});
            std::push_heap(candidates.begin(), candidates.end(), std::greater<>());
        } else if (estimate > candidates.front().estimate) {
            std::pop_heap(candidates.begin(), candidates.end(), std::greater<>());
            candidates.back() = {estimate, &label, offset};
            std::push_heap(candidates.begin(), candidates.end(), std::greater<>());
        }
    }

    void addType(const QString &typeLabel)
    {
        auto it = typeAdvances.constFind(typeLabel);
        if (it == typeAdvances.constEnd())
            it = typeAdvances.insert(typeLabel, advance(typeLabel));
        typeWidth = qMax(typeWidth, it.value());
    }

    int widestKey() const
    {
        int width = 0;
        for (const Candidate &candidate : candidates)
            width = qMax(width, advance(*candidate.label) + candidate.offset);
        return width;
    }

    int widestType() const { return typeWidth; }

    // Rounded up: a text a fraction of a pixel wider than its column is elided.
    int advance(const QString &text) const { return qCeil(metrics.horizontalAdvance(text)); }

private:
    struct Candidate
    {
        int estimate;
        const QString *label;
        int offset;
        bool operator>(const Candidate &other) const { return estimate > other.estimate; }
    };
    static constexpr std::size_t kCandidateCount = 64;

    int estimatedAdvance(const QString &text)
    {
        qreal sum = 0;
        for (const QChar ch : text) {
            const char16_t code = ch.unicode();
            if (code >= 0x300)
                return advance(text);
            qreal &cached = charAdvances[code];
            if (cached < 0)
                cached = metrics.horizontalAdvance(ch);
            sum += cached;
        }
        return qCeil(sum);
    }

    const QFontMetricsF &metrics;
    std::vector<Candidate> candidates;
    QHash<QString, int> typeAdvances;
    std::array<qreal, 0x300> charAdvances = makeUnknownAdvances();
    int typeWidth = 0;

    static std::array<qreal, 0x300> makeUnknownAdvances()
    {
        std::array<qreal, 0x300> advances;
        advances.fill(-1);
        return advances;
    }
};

// Walks in pre-order with a stack of its own: the meter's work makes a frame per level large
// enough that a document some thousand levels deep would overflow the call stack.
void accumulateColumnWidths(ColumnWidthMeter &meter, const DictNode *top, int indentation)
{
    std::vector<std::pair<const DictNode *, int>> pending{{top, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        meter.addKey(node->label, indentation * depth);
        meter.addType(node->typeLabel);
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            pending.emplace_back(child->get(), depth + 1);
    }
}

} // namespace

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
    else
        appliedTreeFilter.clear();
}

// Only the row itself: the rows below it are made when they are first needed.
QTreeWidgetItem *MainWindow::buildItem(const std::shared_ptr<DictNode> &node)
{
    return new NodeTreeItem(node.get(), kindIcon(node->kind));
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
    const DictNode *node = NodeTreeItem::of(item)->node();
    QList<QTreeWidgetItem *> rows;
    rows.reserve(static_cast<qsizetype>(node->children.size()));
    for (const std::shared_ptr<DictNode> &child : node->children)
        rows.append(buildItem(child));
    item->addChildren(rows);
}

QTreeWidgetItem *MainWindow::itemForNode(const DictNode *node)
{
    if (!node || !documentRoot || node == documentRoot.get())
        return nullptr;
    // The way up is collected first, so that a deep node costs no recursion.
    std::vector<const DictNode *> way;
    for (const DictNode *step = node; step && step != documentRoot.get(); step = step->parent)
        way.push_back(step);
    QTreeWidgetItem *row = treeWidget->invisibleRootItem();
    const DictNode *parent = documentRoot.get();
    for (auto step = way.rbegin(); step != way.rend(); ++step) {
        ensureChildRows(row);
        const qsizetype position = childPosition(*parent, *step);
        if (position < 0 || position >= row->childCount())
            return nullptr;
        row = row->child(int(position));
        parent = *step;
    }
    return row;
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
