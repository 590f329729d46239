/*
 * Supplies the rows of the document tree and draws their icons. A row keeps only a pointer to its
 * node, and data() reads text, icon and address through it on request, while addChildRows makes
 * one level of rows at a time. No row owns its node, so the nodes must outlive the rows.
 */
#include "NodeTreeItem.h"

#include "CachedIcon.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap blankIconPixmap()
{
    QPixmap pixmap(16, 16);
    // A new pixmap's content is undefined until it is filled; transparent keeps the area around
    // the shape see-through.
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
    // Needs at least one point, as the first is read unconditionally.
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

} // namespace

QVariant kindIcon(DictNodeKind kind)
{
    switch (kind) {
    case DictNodeKind::Unknown:
    case DictNodeKind::Container:
        return cachedIcon<drawContainerIcon>();
    case DictNodeKind::Control:
        return cachedIcon<drawControlIcon>();
    case DictNodeKind::Iconic:
        return cachedIcon<drawIconicIcon>();
    }
    // Reached only by a value without a case above; leaving out a default label lets compilers
    // warn about an unhandled kind.
    return {};
}

NodeTreeItem::NodeTreeItem(const DictNode *node) : m_node(node)
{
    // The row starts without child rows, and under the default policy it would show no indicator
    // to expand it by.
    if (!node->children.empty())
        setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

QVariant NodeTreeItem::data(int column, int role) const
{
    QVariant stored = QTreeWidgetItem::data(column, role);
    if (stored.isValid())
        return stored;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return columnText(column);
    case Qt::DecorationRole:
        return column == 0 ? kindIcon(m_node->kind) : QVariant();
    case Qt::UserRole:
        // MainWindow::nodeFromItem reads this pointer back from column 0 as const; the const_cast
        // is needed only because the variant holds a plain void pointer.
        return column == 0
            ? QVariant::fromValue(static_cast<void *>(const_cast<DictNode *>(m_node)))
            : QVariant();
    default:
        return stored;
    }
}

QVariant NodeTreeItem::columnText(int column) const
{
    switch (column) {
    case 0:
        return m_node->label;
    case 1:
        return m_node->typeLabel;
    case 2:
        return m_node->valueSummary;
    default:
        return {};
    }
}

void addChildRows(QTreeWidgetItem *item, const DictNode &node)
{
    // For an item that is a plain QTreeWidgetItem, such as the invisible root, the cast gives null
    // and nothing is noted. Noting comes before the empty check, so a childless node's row counts
    // as made too.
    if (auto *row = dynamic_cast<NodeTreeItem *>(item))
        row->noteChildRowsMade();
    if (node.children.empty())
        return;
    QList<QTreeWidgetItem *> rows;
    rows.reserve(static_cast<qsizetype>(node.children.size()));
    for (const std::shared_ptr<DictNode> &child : node.children)
        rows.append(new NodeTreeItem(child.get()));
    // The item takes ownership. Rows are appended without looking for earlier ones, so a second
    // call would duplicate them. They must keep the order of node.children, because
    // MainWindow::nodeWay uses a node's position there as the row index.
    item->addChildren(rows);
}
