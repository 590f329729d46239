#ifndef NAVIGABLETREEWIDGET_H
#define NAVIGABLETREEWIDGET_H

#include <QHash>
#include <QList>
#include <QTreeWidget>

// The document tree. Page Up and Page Down reach it only while the window's file actions are
// disabled; it then still asks for the neighbouring file instead of scrolling, and swallows
// Control with Page Up or Page Down, which belong to the object actions.
class NavigableTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit NavigableTreeWidget(QWidget *parent = nullptr);
    ~NavigableTreeWidget() override;

    // Removes every row, also those the filter took out of the tree.
    void clearRows();

    // The rows below parent made for its node's children, in their order, whether in the tree
    // or taken out of it by the filter (see NodeTreeItem).
    int childRowCount(const QTreeWidgetItem *parent) const;
    QTreeWidgetItem *childRow(const QTreeWidgetItem *parent, int index) const;
    // The row is in the tree, not taken out of it.
    bool isInTree(const QTreeWidgetItem *row) const
    {
        return row == invisibleRootItem() || row->treeWidget() == this;
    }

    // Changes of which rows are in the tree come in batches, which nest. Rows taken out and
    // put back within one keep the current row and the selection. A current or selected row
    // left out of the tree stops being current or selected, without a signal, since the window
    // still shows what it showed; it becomes so again, as quietly, when it is back in the tree
    // before the user chose another current row. (Hiding it in the view instead would cost
    // every painted row a walk over its later siblings.)
    void beginRowChange();
    void endRowChange();
    // Makes rows, the subsequence of parent's child rows that the filter shows (whose rows are
    // not hidden), the rows below parent in the tree; the others are taken out with the rows
    // below them.
    void setShownChildRows(QTreeWidgetItem *parent, const QList<QTreeWidgetItem *> &rows);
    // The same in two halves around changes further down: with parent's rows out of the tree,
    // the rows below them change without the view. Expansions are kept across. The rows may go
    // back in parts, count rows of rows from first on, in order; the tree is whole again once
    // the last part is back.
    void takeChildRowsOut(QTreeWidgetItem *parent);
    void putChildRowsBack(QTreeWidgetItem *parent, const QList<QTreeWidgetItem *> &rows)
    {
        putChildRowsBack(parent, rows, 0, int(rows.size()));
    }
    void putChildRowsBack(
        QTreeWidgetItem *parent, const QList<QTreeWidgetItem *> &rows, int first, int count);
    // So few rows change below parent that they are taken out and put in one by one: a batch
    // walks every row below the rows it moves, also those that stay.
    static bool fewRowChanges(int removed, int added) { return removed + added <= 64; }

    // Lets a batch of expand and collapse calls share one layout: while a layout is pending,
    // the view only records each change instead of laying out the rows it opens or closes.
    void scheduleRelayout() { scheduleDelayedItemsLayout(); }

    // The rows of a document are made on demand; this asks for the rows below item to exist
    // (the window makes them through childRowsWanted), as expanding it would, without
    // expanding it.
    void requestChildRows(QTreeWidgetItem *item) { emit childRowsWanted(item); }

    // The view's index of a row.
    QModelIndex rowIndex(const QTreeWidgetItem *item) const { return indexFromItem(item); }

    // While the layout is held, the view keeps the rows where it last laid them out and only
    // records what changes; releasing it lays them out once. A change written over several
    // turns of the event loop holds it, so that the rows are not laid out again at each turn.
    // Rows may be taken out while it is held: the view drops what it laid out at every removal
    // and lays the rows out anew on release.
    void holdLayout(bool hold);
    void doItemsLayout() override;

signals:
    void nextFileRequested();
    void previousFileRequested();
    void childRowsWanted(QTreeWidgetItem *item);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Notes the expansion of the rows below row (and of row itself, with withRow) in the rows,
    // and expands those rows again that want it after they were out of the tree.
    void recordExpansion(QTreeWidgetItem *row, const QModelIndex &index, bool withRow);
    void restoreExpansion(QTreeWidgetItem *row, const QModelIndex &index, bool withRow);
    void changeChildRowsInPlace(QTreeWidgetItem *parent, const QList<QTreeWidgetItem *> &rows);
    void rememberAllChildRows(QTreeWidgetItem *parent);
    void keepCurrentAndSelection();
    void restoreCurrentAndSelection();

    bool layoutHeld = false;
    // The complete child rows of each parent some of whose rows are out of the tree.
    QHash<const QTreeWidgetItem *, QList<QTreeWidgetItem *>> rowsOfPartlyShownParents;
    int rowChangeDepth = 0;
    bool rowsWereTakenOut = false;
    // The current and selected rows before the batch, or those a batch left out of the tree.
    QTreeWidgetItem *keptCurrent = nullptr;
    QList<QTreeWidgetItem *> keptSelection;
};

#endif // NAVIGABLETREEWIDGET_H
