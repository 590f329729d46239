// Times the detail panel on a tuple of 250,000 reals read through the open-format adapter:
// the capped view when the row becomes current, and "Show All Values" with the complete list.
#include "BenchSupport.h"
#include "HalconAdapterClient.h"
#include "MainWindow.h"
#include "NavigableTreeWidget.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

class DetailBenchmark
{
public:
    static void readArraysAsTuples(MainWindow &window)
    {
        window.jsonImportOptions.overrideDefaults = true;
        window.jsonImportOptions.convertJsonArraysTo = QStringLiteral("tuple");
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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kCount = 250000;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tuple.json"));
    if (!dir.isValid() || !writeTuple(path, kCount)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    MainWindow window(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    DetailBenchmark::readArraysAsTuples(window);
    window.resize(1280, 800);
    window.show();

    bench::run(
        "detail: open file and show capped values of 250000", [&] { window.openPath(path); });

    auto *tree = window.findChild<NavigableTreeWidget *>(QStringLiteral("treeWidget"));
    auto *panel = window.findChild<QPlainTextEdit *>(QStringLiteral("detailPanel"));
    auto *button = window.findChild<QPushButton *>(QStringLiteral("showAllValuesButton"));
    if (!tree || !tree->currentItem() || !button->isVisibleTo(&window)) {
        std::fprintf(stderr, "the tuple did not load as a truncated tuple\n");
        return 1;
    }

    bench::run("detail: Show All Values of 250000", [&] { button->click(); });
    const int valueLines = int(panel->toPlainText().count(QStringLiteral("\n  ")));
    if (valueLines != kCount) {
        std::fprintf(stderr, "expected %d value lines, got %d\n", kCount, valueLines);
        return 1;
    }

    qsizetype length = 0;
    bench::run("detail: adapter's complete text of 250000 (part of Show All Values)",
        [&] { length = DetailBenchmark::fullValueTextLength(window); });
    if (length == 0) {
        std::fprintf(stderr, "no complete value text\n");
        return 1;
    }

    bench::run("detail: back to the capped view", [&] {
        tree->setCurrentItem(nullptr);
        tree->setCurrentItem(tree->topLevelItem(0));
    });
    return 0;
}
