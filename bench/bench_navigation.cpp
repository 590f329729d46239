// Times folder browsing: listing and sorting a folder of many files, and stepping between two
// large documents while the selected key path is found again in the next one, with the share
// of finding and selecting that path.
#include "BenchSupport.h"
#include "MainWindow.h"
#include "NavigableTreeWidget.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A JSON dictionary of rows top-level rows, each holding one value row.
QByteArray wideDocument(int rows)
{
    QByteArray json = "{";
    for (int i = 0; i < rows; ++i)
        json += (i ? ", \"k" : "\"k") + QByteArray::number(i) + "\": {\"v\": 1}";
    return json + "}";
}

// A chain of depth rows ending in "innermost", beside one row named "other".
QByteArray deepDocument(int depth)
{
    const QJsonObject chain{{"label", "level{i}"}, {"nest", depth},
        {"children", QJsonArray{QJsonObject{{"label", "innermost"}, {"values", QJsonArray{1}}}}}};
    const QJsonObject other{{"label", "other"}, {"values", QJsonArray{2}}};
    return QJsonDocument(QJsonObject{{"children", QJsonArray{chain, other}}})
        .toJson(QJsonDocument::Compact);
}

// Rows are made on demand; these make the rows they walk through, without expanding any.
QTreeWidgetItem *innermost(NavigableTreeWidget *tree)
{
    QTreeWidgetItem *row = tree->topLevelItem(0);
    while (row) {
        tree->requestChildRows(row);
        if (row->childCount() == 0)
            break;
        row = row->child(0);
    }
    return row;
}

QTreeWidgetItem *lastLeaf(NavigableTreeWidget *tree)
{
    QTreeWidgetItem *row = tree->topLevelItem(tree->topLevelItemCount() - 1);
    if (row)
        tree->requestChildRows(row);
    return row ? row->child(0) : nullptr;
}

} // namespace

// Reaches the window's own steps of a file change, to tell their share of a step.
class NavigationBenchmark
{
public:
    static const DictNode *currentNode(MainWindow &window)
    {
        return window.nodeFromItem(window.treeWidget->currentItem());
    }

    static bool findItemByPath(MainWindow &window, const DictPath &path)
    {
        return window.findItemByPath(window.treeWidget->invisibleRootItem(), path);
    }

    static bool restoreSelection(MainWindow &window, const DictPath &path)
    {
        return window.restoreSelection(path);
    }
};

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kFiles = 20000;
    constexpr int kRows = 250000;

    QTemporaryDir folder;
    QTemporaryDir large;
    for (int i = 0; i < kFiles; ++i) {
        if (!writeFile(folder.filePath(QStringLiteral("frame_%1.json").arg(i)), "{}")) {
            std::fprintf(stderr, "cannot write the folder\n");
            return 1;
        }
    }
    constexpr int kDepth = 10000;
    QTemporaryDir deep;
    const QByteArray deepContent = deepDocument(kDepth);
    if (!writeFile(deep.filePath(QStringLiteral("a.hdict")), deepContent)
        || !writeFile(deep.filePath(QStringLiteral("b.hdict")), deepContent)) {
        std::fprintf(stderr, "cannot write the deep documents\n");
        return 1;
    }
    const QByteArray document = wideDocument(kRows);
    if (!writeFile(large.filePath(QStringLiteral("a.json")), document)
        || !writeFile(large.filePath(QStringLiteral("b.json")), document)) {
        std::fprintf(stderr, "cannot write the documents\n");
        return 1;
    }

    MainWindow window(QStringLiteral(VEXADICT_FIXTURE_ADAPTER));
    window.resize(1280, 800);
    window.show();
    auto *position = window.findChild<QLabel *>(QStringLiteral("positionLabel"));

    bench::run("navigation: open a folder of 20000 files (list, sort, load the first)",
        [&] { window.openPath(folder.path()); });
    if (position->text() != QStringLiteral("1 / %1 — frame_0.json").arg(kFiles)) {
        std::fprintf(stderr, "unexpected position %s\n", qPrintable(position->text()));
        return 1;
    }

    // Large files are stepped through as a user would: read by the open-format adapter.
    MainWindow jsonWindow(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    jsonWindow.resize(1280, 800);
    jsonWindow.show();
    jsonWindow.openPath(large.filePath(QStringLiteral("a.json")));
    auto *tree = jsonWindow.findChild<NavigableTreeWidget *>(QStringLiteral("treeWidget"));
    tree->setCurrentItem(lastLeaf(tree));
    bench::run("navigation: step to the next file of 500000 rows, last row kept",
        [&] { jsonWindow.findChild<QAction *>(QStringLiteral("nextFileAction"))->trigger(); });
    if (!tree->currentItem() || tree->currentItem() != lastLeaf(tree)) {
        std::fprintf(stderr, "the last row was not selected again\n");
        return 1;
    }

    const DictPath path = NavigationBenchmark::currentNode(jsonWindow)->path();
    bool found = true;
    bench::run("navigation: find the last row's path among 500000 rows",
        [&] { found = NavigationBenchmark::findItemByPath(jsonWindow, path) && found; }, {20});
    tree->setCurrentItem(tree->topLevelItem(0));
    bench::run("navigation: select the last row's path again (find, expand, select, detail panel)",
        [&] { found = NavigationBenchmark::restoreSelection(jsonWindow, path) && found; });
    if (!found) {
        std::fprintf(stderr, "the last row's path was not found again\n");
        return 1;
    }
    jsonWindow.close();

    // Deeper than the JSON parser nests, so the fixture adapter serves this one.
    tree = window.findChild<NavigableTreeWidget *>(QStringLiteral("treeWidget"));
    // The filter hides the whole chain, so every row on the way down is shown again.
    window.openPath(deep.filePath(QStringLiteral("a.hdict")));
    tree->setCurrentItem(innermost(tree));
    const DictPath deepPath = NavigationBenchmark::currentNode(window)->path();
    window.findChild<QLineEdit *>(QStringLiteral("treeFilterEdit"))
        ->setText(QStringLiteral("other"));
    tree->setCurrentItem(tree->topLevelItem(1));
    bench::run("navigation: select a row 10000 levels deep again past the filter",
        [&] { NavigationBenchmark::restoreSelection(window, deepPath); });
    if (tree->currentItem() != innermost(tree) || !tree->topLevelItem(0)->child(0)
        || tree->topLevelItem(0)->isHidden()) {
        std::fprintf(stderr, "the deep row was not selected again\n");
        return 1;
    }
    return 0;
}
