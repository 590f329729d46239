#ifndef NAVIGABLETREEWIDGET_H
#define NAVIGABLETREEWIDGET_H

#include <QTreeWidget>

// The document tree. Page Up and Page Down reach it only while the window's file actions are
// disabled; it then still asks for the neighbouring file instead of scrolling, and swallows
// Control with Page Up or Page Down, which belong to the object actions.
class NavigableTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit NavigableTreeWidget(QWidget *parent = nullptr);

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
    // Rows must not be removed while it is held.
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
    bool layoutHeld = false;
};

#endif // NAVIGABLETREEWIDGET_H
