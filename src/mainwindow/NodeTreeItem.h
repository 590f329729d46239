#ifndef NODETREEITEM_H
#define NODETREEITEM_H

#include "DictNode.h"

#include <QTreeWidgetItem>
#include <QVariant>

class QTreeView;

// One row of the document tree. It answers its texts, icon and node address from its node
// instead of keeping copies: a row that stores them costs about ten allocations, which for a
// million rows is most of the time spent building the tree and clearing it again. Whatever is
// set on the row itself comes first, so the row behaves like any other item.
//
// The rows below a row are made when they are first needed (see MainWindow::ensureChildRows);
// until then a row whose node has children shows the expand indicator.
//
// The row also notes whether the view hides it. Asking the view costs a look-up of the row
// among its siblings, which over a quarter of a million siblings made one filter keystroke take
// seconds; every write of the flag goes through setChildRowHidden(), which keeps the note.
class NodeTreeItem : public QTreeWidgetItem
{
public:
    explicit NodeTreeItem(const DictNode *node);

    QVariant data(int column, int role) const override;

    const DictNode *node() const { return m_node; }
    // The node has children whose rows are not made yet.
    bool childRowsPending() const { return childCount() == 0 && !m_node->children.empty(); }
    bool isRowHidden() const { return m_hidden; }

    // Every row of the tree is a NodeTreeItem.
    static NodeTreeItem *of(QTreeWidgetItem *item) { return static_cast<NodeTreeItem *>(item); }

private:
    friend void setChildRowHidden(QTreeView *view, QTreeWidgetItem *parent,
        const QModelIndex &parentIndex, int row, bool hidden);

    QVariant columnText(int column) const;

    const DictNode *m_node;
    bool m_hidden = false;
};

// The icon of a node kind's rows; null for a kind outside the known ones, whose rows have no
// decoration.
QVariant kindIcon(DictNodeKind kind);

// Adds the rows of node's children below item, one level: the rows below those are made when
// they are first needed. They are attached together, since Qt walks the siblings of every row
// it attaches on its own.
void addChildRows(QTreeWidgetItem *item, const DictNode &node);

// Hides or shows the row-th child of parent, whose index in the view is parentIndex (invalid
// for the top level). Nothing is written when the row has that flag already.
void setChildRowHidden(
    QTreeView *view, QTreeWidgetItem *parent, const QModelIndex &parentIndex, int row, bool hidden);

#endif // NODETREEITEM_H
