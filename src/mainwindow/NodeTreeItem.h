#ifndef NODETREEITEM_H
#define NODETREEITEM_H

#include "DictNode.h"

#include <QTreeWidgetItem>
#include <QVariant>

// One row of the document tree. It answers its texts, icon and node address from its node
// instead of keeping copies: a row that stores them costs about ten allocations, which for a
// million rows is most of the time spent building the tree and clearing it again. Whatever is
// set on the row itself comes first, so the row behaves like any other item.
//
// The rows below a row are made when they are first needed (see MainWindow::ensureChildRows);
// until then a row whose node has children shows the expand indicator.
//
// The filter's verdict lives on the row, not in the view: a row the filter hides is taken out
// of its parent's rows (see NavigableTreeWidget::setShownChildRows), so the view lays out and
// looks up only the rows it shows. Hiding a row in the view costs a persistent index per hidden
// row and a look-up per row in every layout, which over a quarter of a million siblings costs
// far more than matching them.
class NodeTreeItem : public QTreeWidgetItem
{
public:
    explicit NodeTreeItem(const DictNode *node);

    QVariant data(int column, int role) const override;

    const DictNode *node() const { return m_node; }
    // The node has children whose rows are not made yet. Rows taken out of the tree leave no
    // child behind, so the row notes that they were made.
    bool childRowsPending() const { return !m_childRowsMade && !m_node->children.empty(); }
    void noteChildRowsMade() { m_childRowsMade = true; }
    bool childRowsMade() const { return m_childRowsMade; }
    // Hidden by the filter (or by a way shown below a hidden row); such a row is out of the
    // tree.
    bool isRowHidden() const { return m_hidden; }
    void setRowHidden(bool hidden) { m_hidden = hidden; }
    // Whether the row is to be expanded once it is in the tree again: the view forgets the
    // expansion of rows taken out of it.
    bool expandWanted() const { return m_expandWanted; }
    void setExpandWanted(bool expand) { m_expandWanted = expand; }

    // Every row of the tree is a NodeTreeItem.
    static NodeTreeItem *of(QTreeWidgetItem *item) { return static_cast<NodeTreeItem *>(item); }
    static const NodeTreeItem *of(const QTreeWidgetItem *item)
    {
        return static_cast<const NodeTreeItem *>(item);
    }

private:
    QVariant columnText(int column) const;

    const DictNode *m_node;
    bool m_hidden = false;
    bool m_expandWanted = false;
    bool m_childRowsMade = false;
};

// The icon of a node kind's rows; null for a kind outside the known ones, whose rows have no
// decoration.
QVariant kindIcon(DictNodeKind kind);

// Adds the rows of node's children below item, one level: the rows below those are made when
// they are first needed. They are attached together, since Qt walks the siblings of every row
// it attaches on its own.
void addChildRows(QTreeWidgetItem *item, const DictNode &node);

#endif // NODETREEITEM_H
