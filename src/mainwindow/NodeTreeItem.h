#ifndef NODETREEITEM_H
#define NODETREEITEM_H

#include "DictNode.h"

#include <QTreeWidgetItem>
#include <QVariant>

// A row answers its texts, icon and node address from its node instead of keeping copies. A
// row that stores them costs about ten allocations, which for a million rows is most of the
// time spent building the tree and clearing it again. Whatever is set on the row itself
// comes first, so the row behaves like any other item.
class NodeTreeItem : public QTreeWidgetItem
{
public:
    explicit NodeTreeItem(const DictNode *node) : node(node) { }

    QVariant data(int column, int role) const override;

private:
    QVariant columnText(int column) const;

    const DictNode *node;
};

// The icon of a node kind's rows; null for a kind outside the known ones, whose rows have no
// decoration.
QVariant kindIcon(DictNodeKind kind);

// Rows are attached to their parent before their own children exist: Qt walks the whole
// subtree of every row it attaches, so attaching finished subtrees would cost the depth of
// the document once per row.
void addChildRows(QTreeWidgetItem *item, const DictNode &node);

#endif // NODETREEITEM_H
