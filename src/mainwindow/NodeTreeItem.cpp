#include "NodeTreeItem.h"

#include <QTreeView>

NodeTreeItem::NodeTreeItem(const DictNode *node, const QIcon &icon) : m_node(node), m_icon(icon)
{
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
        switch (column) {
        case 0:
            return m_node->label;
        case 1:
            return m_node->typeLabel;
        case 2:
            return m_node->valueSummary;
        default:
            return stored;
        }
    case Qt::DecorationRole:
        return column == 0 && !m_icon.isNull() ? QVariant(m_icon) : QVariant();
    case Qt::UserRole:
        return column == 0
            ? QVariant::fromValue(static_cast<void *>(const_cast<DictNode *>(m_node)))
            : QVariant();
    default:
        return stored;
    }
}

void setChildRowHidden(
    QTreeView *view, QTreeWidgetItem *parent, const QModelIndex &parentIndex, int row, bool hidden)
{
    NodeTreeItem *item = NodeTreeItem::of(parent->child(row));
    if (item->m_hidden == hidden)
        return;
    view->setRowHidden(row, parentIndex, hidden);
    item->m_hidden = hidden;
}
