// Times the detail panel on tuples of 250,000 and 3,000,000 reals read through the open-format
// adapter: the capped view when the row becomes current, and "Show All Values" with the complete
// list: its first screen, the whole list filled in from the event loop and the longest stall
// meanwhile.
#include "BenchSupport.h"
#include "DetailFill.h"
#include "HalconAdapterClient.h"
#include "MainWindow.h"
#include "NavigableTreeWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <cstdio>

class DetailBenchmark
{
public:
    static void readArraysAsTuples(MainWindow &window)
    {
        window.jsonImportOptions.overrideDefaults = true;
        window.jsonImportOptions.convertJsonArraysTo = QStringLiteral("tuple");
    }
    // Clicks the button and runs the event loop until the panel holds the whole list; returns
    // the longest time between two turns of the loop after the click, in milliseconds.
    static double clickAndFill(MainWindow &window, QPushButton *button)
    {
        QEventLoop loop;
        QObject::connect(window.detailFill, &DetailFill::filled, &loop, &QEventLoop::quit);
        QElapsedTimer sinceTurn;
        double longest = 0;
        QTimer turns;
        QObject::connect(&turns, &QTimer::timeout, [&] {
            longest = std::max(longest, double(sinceTurn.nsecsElapsed()) / 1e6);
            sinceTurn.start();
        });
        button->click();
        turns.start(0);
        sinceTurn.start();
        if (window.detailFill->isFilling())
            loop.exec();
        longest = std::max(longest, double(sinceTurn.nsecsElapsed()) / 1e6);
        return longest;
    }
    // The adapter's share of "Show All Values": the complete text of the current row.
    static qsizetype fullValueTextLength(MainWindow &window)
    {
        const DictNode *node = MainWindow::nodeFromItem(window.treeWidget->currentItem());
        return node ? window.client->fullValueText(node->handle).size() : 0;
    }
};

namespace {

bool writeTuple(const QString &path, int count)
{
    QByteArray json = "{\"values\": [";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            json += ", ";
        json += QByteArray::number(i * 0.25 + 0.125);
    }
    json += "]}";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
}

// Opens a tuple of count reals and times the panel on it; false when something failed.
bool runCount(int count)
{
    const QString size = QString::number(count);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tuple.json"));
    if (!dir.isValid() || !writeTuple(path, count)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }

    MainWindow window(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    DetailBenchmark::readArraysAsTuples(window);
    window.resize(1280, 800);
    window.show();

    bench::run(QStringLiteral("detail: open file and show capped values of ") + size,
        [&] { window.openPath(path); });

    auto *tree = window.findChild<NavigableTreeWidget *>(QStringLiteral("treeWidget"));
    auto *panel = window.findChild<QPlainTextEdit *>(QStringLiteral("detailPanel"));
    auto *button = window.findChild<QPushButton *>(QStringLiteral("showAllValuesButton"));
    if (!tree || !tree->currentItem() || !button->isVisibleTo(&window)) {
        std::fprintf(stderr, "the tuple did not load as a truncated tuple\n");
        return false;
    }

    // The first screen of the list, painted; the rest follows from the event loop.
    bench::run(QStringLiteral("detail: Show All Values of ") + size + " to the first screen", [&] {
        button->click();
        panel->viewport()->repaint();
    });
    // Again, until the whole list is in the panel, with the longest turn of the event loop
    // after the first screen.
    tree->setCurrentItem(nullptr);
    tree->setCurrentItem(tree->topLevelItem(0));
    double longestStall = 0;
    bench::run(QStringLiteral("detail: Show All Values of ") + size + ", the whole list",
        [&] { longestStall = DetailBenchmark::clickAndFill(window, button); });
    bench::report(QStringLiteral("detail: longest stall while the list of ") + size + " fills in",
        longestStall, "ms");
    const int valueLines = int(panel->toPlainText().count(QStringLiteral("\n  ")));
    if (valueLines != count) {
        std::fprintf(stderr, "expected %d value lines, got %d\n", count, valueLines);
        return false;
    }

    bench::run(QStringLiteral("detail: scroll to the end of all ") + size, [&] {
        panel->moveCursor(QTextCursor::Start);
        panel->moveCursor(QTextCursor::End);
        panel->viewport()->repaint();
    });

    qsizetype length = 0;
    bench::run(
        QStringLiteral("detail: adapter's complete text of ") + size + " (part of Show All Values)",
        [&] { length = DetailBenchmark::fullValueTextLength(window); });
    if (length == 0) {
        std::fprintf(stderr, "no complete value text\n");
        return false;
    }

    bench::run(QStringLiteral("detail: back to the capped view of ") + size, [&] {
        tree->setCurrentItem(nullptr);
        tree->setCurrentItem(tree->topLevelItem(0));
    });
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const int count : {250000, 3000000}) {
        if (!runCount(count))
            return 1;
    }
    return 0;
}
