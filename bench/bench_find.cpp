// Times find in tree on a generated document of a million rows: a keystroke in the find field
// with few hits, with a hit on every leaf, in keys and in values, with "Highlight All" painting
// every hit, and the clean-up when the text is cleared or the bar is closed. Each figure
// includes the layout and painting that the change causes, since that is what the user waits
// for.
#include "BenchSupport.h"
#include "MainWindow.h"
#include "NavigableTreeWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <functional>

class FindBenchmark
{
public:
    static void populate(MainWindow &window, const std::shared_ptr<DictNode> &root)
    {
        window.populateTree(root);
    }
    static int matchCount(const MainWindow &window) { return int(window.findMatches.size()); }
    static void showFindBar(MainWindow &window) { window.onFindBarShow(); }
    static void closeFindBar(MainWindow &window) { window.onFindBarClosed(); }
    static void findNext(MainWindow &window) { window.onFindNextRequested(); }
    static QLineEdit *findEdit(MainWindow &window) { return window.findEdit; }
    static QCheckBox *inValues(MainWindow &window) { return window.findInValuesCheckBox; }
    static QCheckBox *highlightAll(MainWindow &window) { return window.findHighlightAllCheckBox; }
};

namespace {

// Every leaf is a tuple of an integer, a real and a string, so that a value search meets each
// kind of value; labels and values are unique.
std::shared_ptr<DictNode> makeDocument(int nodeCount)
{
    return bench::makeDocument(nodeCount, [](int leaf) {
        auto entry = bench::makeNode(QStringLiteral("entry_%1").arg(leaf), DictNodeKind::Control,
            QStringLiteral("tuple[3]"), QString());
        entry->values = {qint64(leaf) * 7, leaf + 0.5, QStringLiteral("item %1").arg(leaf)};
        entry->totalCount = 3;
        return entry;
    });
}

void reportFind(MainWindow &window, const QString &what, const QString &size, const QString &text)
{
    QLineEdit *edit = FindBenchmark::findEdit(window);
    edit->clear();
    QCoreApplication::processEvents();
    const double ms = bench::timeMs([&] { edit->setText(text); });
    bench::report(QStringLiteral("find %1 (%2 hits), %3")
                      .arg(what)
                      .arg(FindBenchmark::matchCount(window))
                      .arg(size),
        ms, "ms");
}

void runSize(MainWindow &window, int nodeCount)
{
    const std::shared_ptr<DictNode> document = makeDocument(nodeCount);
    const QString size = QStringLiteral("%1 nodes").arg(bench::countNodes(*document) - 1);
    FindBenchmark::populate(window, document);
    FindBenchmark::showFindBar(window);
    QCoreApplication::processEvents();

    reportFind(window, QStringLiteral("in keys, nothing"), size, QStringLiteral("zzz"));
    reportFind(window, QStringLiteral("in keys, few"), size, QStringLiteral("entry_42424"));
    reportFind(window, QStringLiteral("in keys, every leaf"), size, QStringLiteral("entry_"));
    bench::run(QStringLiteral("find next among every leaf, %1").arg(size),
        [&] { FindBenchmark::findNext(window); });

    FindBenchmark::inValues(window)->setChecked(true);
    reportFind(
        window, QStringLiteral("in keys and values, digits, few"), size, QStringLiteral("424242"));
    reportFind(window, QStringLiteral("in keys and values, words, few"), size,
        QStringLiteral("item 42424"));
    reportFind(
        window, QStringLiteral("in keys and values, every leaf"), size, QStringLiteral("item"));
    FindBenchmark::inValues(window)->setChecked(false);

    FindBenchmark::highlightAll(window)->setChecked(true);
    reportFind(window, QStringLiteral("in keys highlighting all, few"), size,
        QStringLiteral("entry_42424"));
    reportFind(window, QStringLiteral("in keys highlighting all, every leaf"), size,
        QStringLiteral("entry_"));
    bench::run(QStringLiteral("find text cleared after highlighting every leaf, %1").arg(size),
        [&] { FindBenchmark::findEdit(window)->clear(); });
    FindBenchmark::findEdit(window)->setText(QStringLiteral("entry_"));
    QCoreApplication::processEvents();
    bench::run(QStringLiteral("find bar closed after highlighting every leaf, %1").arg(size),
        [&] { FindBenchmark::closeFindBar(window); });
    FindBenchmark::highlightAll(window)->setChecked(false);
    FindBenchmark::findEdit(window)->clear();

    FindBenchmark::populate(window, nullptr);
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
    for (const int nodeCount : {100000, 1000000})
        runSize(window, nodeCount);
    return 0;
}
