// Times the tree of the main window on generated documents: building the rows, sizing the Key
// and Type columns (also for kerned keys), filter keystrokes, clearing the filter, replacing the
// document (also with the old one released), and expanding and collapsing everything. Each figure
// includes the layout and painting that the change causes, since that is what the user waits for;
// a filter figure lasts until the filter is complete.
#include "BenchSupport.h"
#include "MainWindow.h"
#include "NavigableTreeWidget.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

class TreeBenchmark
{
public:
    static void populate(MainWindow &window, const std::shared_ptr<DictNode> &root)
    {
        window.populateTree(root);
    }

    static void resizeColumns(MainWindow &window) { window.resizeKeyAndTypeColumnsToContent(); }

    // Sets the filter text and runs the window's events until the filter is complete: a large
    // document is filtered in slices between events.
    static void filterFully(MainWindow &window, QLineEdit *filter, const QString &text)
    {
        filter->setText(text);
        waitForFilter(window);
    }

    static void waitForFilter(MainWindow &window)
    {
        while (window.treeFilterPass)
            QCoreApplication::processEvents();
    }

    // Chooses the entry named choice in the tree's context menu over the first row.
    static void chooseInMenuOfFirstRow(MainWindow &window, const QString &choice)
    {
        QTimer::singleShot(0, &window, [choice] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            menu->close();
            for (QAction *action : menu->actions()) {
                if (action->text() == choice)
                    action->trigger();
            }
        });
        QTreeWidget *tree = window.treeWidget;
        const QRect rect = tree->visualItemRect(tree->topLevelItem(0));
        window.onTreeContextMenu(
            QPoint(tree->header()->sectionViewportPosition(1) + 2, rect.center().y()));
    }
};

namespace {

// Leaf labels and values are unique.
std::shared_ptr<DictNode> makeDocument(int nodeCount)
{
    return bench::makeDocument(nodeCount, [](int leaf) {
        return bench::makeNode(QStringLiteral("entry_%1").arg(leaf), DictNodeKind::Control,
            QStringLiteral("real"), QStringLiteral("%1.5").arg(leaf));
    });
}

void runSize(MainWindow &window, QLineEdit *filter, int nodeCount)
{
    const std::shared_ptr<DictNode> document = makeDocument(nodeCount);
    const std::shared_ptr<DictNode> replacement = makeDocument(nodeCount);
    const QString size = QStringLiteral("%1 nodes").arg(bench::countNodes(*document) - 1);

    filter->clear();
    bench::run(QStringLiteral("tree populate, %1").arg(size),
        [&] { TreeBenchmark::populate(window, document); });
    bench::run(QStringLiteral("tree key and type column widths, %1").arg(size),
        [&] { TreeBenchmark::resizeColumns(window); });
    bench::run(QStringLiteral("tree filter keystroke hiding almost all, %1").arg(size),
        [&] { TreeBenchmark::filterFully(window, filter, QStringLiteral("entry_4242")); });
    bench::run(QStringLiteral("tree filter keystroke showing much, %1").arg(size),
        [&] { TreeBenchmark::filterFully(window, filter, QStringLiteral("entry_4")); });
    bench::run(QStringLiteral("tree filter keystroke showing all, %1").arg(size),
        [&] { TreeBenchmark::filterFully(window, filter, QStringLiteral("_")); });
    bench::run(QStringLiteral("tree filter cleared, %1").arg(size),
        [&] { TreeBenchmark::filterFully(window, filter, QString()); });
    bench::run(QStringLiteral("tree document replaced, %1").arg(size),
        [&] { TreeBenchmark::populate(window, replacement); });
    TreeBenchmark::filterFully(window, filter, QStringLiteral("entry_4242"));
    bench::run(QStringLiteral("tree document replaced under a filter, %1").arg(size), [&] {
        TreeBenchmark::populate(window, document);
        TreeBenchmark::waitForFilter(window);
    });
    TreeBenchmark::filterFully(window, filter, QString());

    // As when stepping between files: the window holds the only reference to the old document,
    // which is released while its rows are replaced.
    std::shared_ptr<DictNode> previous = makeDocument(nodeCount);
    TreeBenchmark::populate(window, previous);
    previous.reset();
    QCoreApplication::processEvents();
    const std::shared_ptr<DictNode> next = makeDocument(nodeCount);
    bench::run(QStringLiteral("tree document replaced, the previous one released, %1").arg(size),
        [&] { TreeBenchmark::populate(window, next); });

    // One row holding the whole document: its Expand and Collapse reach every row.
    auto all = bench::makeNode(
        QStringLiteral("all"), DictNodeKind::Container, QStringLiteral("dict"), QString());
    all->children = document->children;
    auto wrapped
        = bench::makeNode(QString(), DictNodeKind::Container, QStringLiteral("dict"), QString());
    wrapped->children.push_back(all);
    TreeBenchmark::populate(window, wrapped);
    QCoreApplication::processEvents();
    // The first menu of the process costs its own set-up; that is not what is measured here.
    TreeBenchmark::chooseInMenuOfFirstRow(window, QStringLiteral("Collapse"));
    bench::run(QStringLiteral("tree Expand on a row above all, %1").arg(size),
        [&] { TreeBenchmark::chooseInMenuOfFirstRow(window, QStringLiteral("Expand")); });
    bench::run(QStringLiteral("tree Collapse on a row above all, %1").arg(size),
        [&] { TreeBenchmark::chooseInMenuOfFirstRow(window, QStringLiteral("Collapse")); });
    // Kerned keys whose characters add up wider than they are: every label is a candidate
    // for the widest.
    const std::shared_ptr<DictNode> kerned = bench::makeDocument(nodeCount, [](int leaf) {
        return bench::makeNode(QStringLiteral("AVAVAVAVAVAV_%1").arg(leaf % 10),
            DictNodeKind::Control, QStringLiteral("real"), QStringLiteral("%1.5").arg(leaf));
    });
    TreeBenchmark::populate(window, kerned);
    bench::run(QStringLiteral("tree key and type column widths, kerned keys, %1").arg(size),
        [&] { TreeBenchmark::resizeColumns(window); });
    TreeBenchmark::populate(window, nullptr);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainWindow window(QStringLiteral("/nonexistent/libvexadict_adapter_none.so"));
    window.resize(1280, 800);
    window.show();
    QCoreApplication::processEvents();
    auto *filter = window.findChild<QLineEdit *>(QStringLiteral("treeFilterEdit"));
    for (const int nodeCount : {100000, 1000000})
        runSize(window, filter, nodeCount);
    return 0;
}
