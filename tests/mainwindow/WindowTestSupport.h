// Helpers shared by the main window's tests: an isolated settings store, a window on the
// fixture adapter, fixture documents in a temporary folder, and lookup of tree rows by their
// key path ("Alpha/Gamma").
#ifndef WINDOWTESTSUPPORT_H
#define WINDOWTESTSUPPORT_H

#include "FixtureControl.h"
#include "MainWindow.h"
#include "NavigableTreeWidget.h"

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

inline QString rowPath(const QTreeWidgetItem *item)
{
    QStringList parts;
    for (; item; item = item->parent())
        parts.prepend(item->text(0));
    return parts.join(QLatin1Char('/'));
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
        for (int i = 0; i < item->childCount() && !next; ++i) {
            if (item->child(i)->text(0) == part)
                next = item->child(i);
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
        if (item->isHidden())
            return false;
    }
    return true;
}

template <typename Predicate>
void collectRows(QTreeWidget *tree, QTreeWidgetItem *parent, Predicate predicate, QStringList &rows)
{
    makeChildRows(tree, parent);
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem *child = parent->child(i);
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
        [](const QTreeWidgetItem *item) { return isShown(item) && item->isExpanded(); }, rows);
    return rows;
}

inline QStringList expandedRows(QTreeWidget *tree)
{
    QStringList rows;
    collectRows(
        tree, tree->invisibleRootItem(),
        [](const QTreeWidgetItem *item) { return item->isExpanded(); }, rows);
    return rows;
}

} // namespace windowtest

#endif // WINDOWTESTSUPPORT_H
