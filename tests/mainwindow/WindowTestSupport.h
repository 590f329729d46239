// Helpers shared by the main window's tests: an isolated settings store, a window on the
// fixture adapter, fixture documents in a temporary folder, and lookup of tree rows by their
// key path ("Alpha/Gamma").
#ifndef WINDOWTESTSUPPORT_H
#define WINDOWTESTSUPPORT_H

#include "FixtureControl.h"
#include "MainWindow.h"
#include "NavigableTreeWidget.h"
#include "NodeTreeItem.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <memory>

namespace windowtest {

inline void isolateSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("vexadict-tests"));
    // One store per test program: the window tests run in parallel.
    QCoreApplication::setApplicationName(
        QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

inline std::unique_ptr<MainWindow> makeWindow()
{
    auto window = std::make_unique<MainWindow>(FixtureControl::libraryPath());
    window->resize(1000, 700);
    return window;
}

inline QTreeWidget *treeOf(MainWindow &window)
{
    return window.findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
}

// Writes the document into folder under name and returns its path.
inline QString writeDocument(
    const QTemporaryDir &folder, const QString &name, const QJsonObject &document)
{
    const QString path = folder.filePath(name);
    return FixtureControl::writeFixture(path, document) ? path : QString();
}

// A row the filter hides may be out of the tree, without a parent row, so the path comes from
// the nodes.
inline QString rowPath(const QTreeWidgetItem *item)
{
    QStringList parts;
    if (!item)
        return QString();
    for (const DictNode *node = NodeTreeItem::of(item)->node(); node && node->parent;
         node = node->parent)
        parts.prepend(node->label);
    return parts.join(QLatin1Char('/'));
}

// The rows below parent as the document has them, also those the filter took out of the tree.
inline int childRowCount(QTreeWidget *tree, const QTreeWidgetItem *parent)
{
    return qobject_cast<NavigableTreeWidget *>(tree)->childRowCount(parent);
}

inline QTreeWidgetItem *childRow(QTreeWidget *tree, const QTreeWidgetItem *parent, int index)
{
    return qobject_cast<NavigableTreeWidget *>(tree)->childRow(parent, index);
}

inline QTreeWidgetItem *topLevelRow(QTreeWidget *tree, int index)
{
    return childRow(tree, tree->invisibleRootItem(), index);
}

// Hidden by the filter, whether out of the tree or hidden in place.
inline bool isRowHidden(const QTreeWidgetItem *row)
{
    return NodeTreeItem::of(row)->isRowHidden();
}

// A row out of the tree keeps its expansion for when it is back.
inline bool isRowExpanded(QTreeWidget *tree, const QTreeWidgetItem *row)
{
    return qobject_cast<NavigableTreeWidget *>(tree)->isInTree(row)
        ? row->isExpanded()
        : NodeTreeItem::of(row)->expandWanted();
}

// The rows below a row are made on demand; a test looks at them as if they had been made with
// the tree, which the window then does without expanding anything.
inline void makeChildRows(QTreeWidget *tree, QTreeWidgetItem *item)
{
    if (auto *navigable = qobject_cast<NavigableTreeWidget *>(tree))
        navigable->requestChildRows(item);
}

inline QTreeWidgetItem *findRow(QTreeWidget *tree, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    QTreeWidgetItem *item = tree->invisibleRootItem();
    for (const QString &part : parts) {
        makeChildRows(tree, item);
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < childRowCount(tree, item) && !next; ++i) {
            if (childRow(tree, item, i)->text(0) == part)
                next = childRow(tree, item, i);
        }
        if (!next)
            return nullptr;
        item = next;
    }
    return item;
}

// What the user sees: a row is shown when neither it nor an ancestor is hidden.
inline bool isShown(const QTreeWidgetItem *item)
{
    for (; item; item = item->parent()) {
        if (isRowHidden(item))
            return false;
    }
    return true;
}

template <typename Predicate>
void collectRows(QTreeWidget *tree, QTreeWidgetItem *parent, Predicate predicate, QStringList &rows)
{
    makeChildRows(tree, parent);
    for (int i = 0; i < childRowCount(tree, parent); ++i) {
        QTreeWidgetItem *child = childRow(tree, parent, i);
        if (predicate(child))
            rows.append(rowPath(child));
        collectRows(tree, child, predicate, rows);
    }
}

inline QStringList shownRows(QTreeWidget *tree)
{
    QStringList rows;
    collectRows(tree, tree->invisibleRootItem(), isShown, rows);
    return rows;
}

inline QStringList expandedShownRows(QTreeWidget *tree)
{
    QStringList rows;
    collectRows(
        tree, tree->invisibleRootItem(),
        [tree](const QTreeWidgetItem *item) { return isShown(item) && isRowExpanded(tree, item); },
        rows);
    return rows;
}

inline QStringList expandedRows(QTreeWidget *tree)
{
    QStringList rows;
    collectRows(
        tree, tree->invisibleRootItem(),
        [tree](const QTreeWidgetItem *item) { return isRowExpanded(tree, item); }, rows);
    return rows;
}

} // namespace windowtest

#endif // WINDOWTESTSUPPORT_H
