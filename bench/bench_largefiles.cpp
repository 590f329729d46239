// Times the window on large and deep files the way a user meets them: open to the first rows
// painted, the memory per node, the longest stall of the event loop while a file loads, and
// the stall of a filter keystroke, of clearing the filter and of a find keystroke, and the
// longest stall while the document is closed again. Each figure stands beside the raw
// simdjson parse of the same file, measured in the same run.
//
// Documents: records shaped like exported inspection results (many small objects) of about a
// million nodes, the same shape at 100 MB, a chain ten thousand levels deep (served by the
// fixture adapter, since JSON readers refuse such depth), a JSON file nested a thousand levels
// deep with 100,000 leaves at the bottom, a JSON chain deeper than the adapter allows, and
// samples/large_tuple.json, whose 250,000 values are rows under one parent (its filter figures
// stand beside a plain matching pass over the same nodes). Pass "quick" to leave out the 100 MB
// file.
#include "FixtureControl.h"
#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStatusBar>
#include <QStringMatcher>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <simdjson.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

// Reaches the window's document and its running filter pass.
class LargeFilesBenchmark
{
public:
    static bool filterRunning(const MainWindow &window) { return bool(window.treeFilterPass); }
    static const DictNode *document(const MainWindow &window) { return window.documentRoot.get(); }
};

namespace {

void report(const QString &name, double figure, const char *unit)
{
    std::printf("%s | %.3f | %s\n", qPrintable(name), figure, unit);
    std::fflush(stdout);
}

// Resident and peak resident memory of the process, in bytes.
qint64 statusField(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size())) * 1024;
    }
    return 0;
}

qint64 residentBytes()
{
    return statusField("VmRSS");
}

qint64 peakBytes()
{
    return statusField("VmHWM");
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// One record of inspection results: 17 nodes, 5 of them dictionaries (arrays become
// dictionaries in the default import).
void appendRecord(QByteArray &json, int i)
{
    const QByteArray n = QByteArray::number(i);
    json += "{\"id\": " + n + ", \"name\": \"part " + n + "\", \"ok\": "
        + (i % 7 ? "true" : "false") + ", \"score\": " + QByteArray::number(i * 0.37, 'g', 7)
        + ", \"camera\": \"cam" + QByteArray::number(i % 4) + "\", \"time\": \"2026-03-"
        + QByteArray::number(10 + i % 18) + "T08:" + QByteArray::number(10 + i % 50)
        + "\", \"position\": {\"x\": " + QByteArray::number(i % 1000 * 1.5) + ", \"y\": "
        + QByteArray::number(i / 1000 * 2.25) + ", \"angle\": " + QByteArray::number(i % 360)
        + "}, \"defects\": [" + QByteArray::number(i % 5) + ", " + QByteArray::number(i % 3)
        + "], \"result\": {\"code\": " + QByteArray::number(i % 9) + ", \"text\": \""
        + (i % 9 ? "pass" : "fail") + "\"}}";
}

constexpr int kNodesPerRecord = 17;

QByteArray recordsByNodes(int nodeCount)
{
    QByteArray json = "{\"results\": [";
    const int records = nodeCount / kNodesPerRecord;
    for (int i = 0; i < records; ++i) {
        if (i > 0)
            json += ",\n";
        appendRecord(json, i);
    }
    return json + "]}";
}

QByteArray recordsBySize(qint64 bytes)
{
    QByteArray json = "{\"results\": [";
    json.reserve(bytes + 4096);
    for (int i = 0; json.size() < bytes; ++i) {
        if (i > 0)
            json += ",\n";
        appendRecord(json, i);
    }
    return json + "]}";
}

// A chain of dictionaries depth levels deep whose innermost one holds leaves keys.
QByteArray nestedWithLeaves(int depth, int leaves)
{
    QByteArray json;
    for (int i = 0; i < depth; ++i)
        json += "{\"n\": ";
    json += "{";
    for (int i = 0; i < leaves; ++i)
        json += (i ? ", \"k" : "\"k") + QByteArray::number(i) + "\": " + QByteArray::number(i % 10);
    json += "}";
    for (int i = 0; i < depth; ++i)
        json += "}";
    return json;
}

// The reference: what a plain program spends to parse the file with simdjson.
double simdjsonParseMs(const QString &path)
{
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        simdjson::padded_string json;
        if (simdjson::padded_string::load(path.toStdString()).get(json))
            qFatal("simdjson cannot read %s", qPrintable(path));
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(json).get(root))
            qFatal("simdjson cannot parse %s", qPrintable(path));
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// Records the longest time the event loop went without running a zero timer.
class StallMeter
{
public:
    StallMeter()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        longest = 0;
        clock.start();
        last = 0;
        timer.start();
    }
    double stop()
    {
        tick();
        timer.stop();
        return longest / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
};

// Runs the event loop until done() holds or timeoutMs pass; returns whether done() held.
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void runFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct OpenFigures
{
    double firstRowsMs = 0;
    double longestStallMs = 0;
    qint64 addedBytes = 0;
    qint64 peakAddedBytes = 0;
    int topLevelRows = 0;
};

// Opens path in window and waits for the first rows, painted; the window is shown.
OpenFigures openAndWait(MainWindow &window, const QString &path, int timeoutMs = 120000)
{
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    QCoreApplication::processEvents();
    OpenFigures figures;
    const qint64 before = residentBytes();
    resetPeak();
    const qint64 peakBefore = peakBytes();
    StallMeter stalls;
    stalls.start();
    QElapsedTimer timer;
    timer.start();
    QTimer::singleShot(0, &window, [&window, path] { window.openPath(path); });
    const bool shown = runUntil([&] { return tree->topLevelItemCount() > 0; }, timeoutMs);
    tree->viewport()->repaint();
    figures.firstRowsMs = timer.nsecsElapsed() / 1e6;
    // Whatever the load still finishes after its first rows belongs to the stall figure too.
    runFor(300);
    figures.longestStallMs = stalls.stop();
    figures.addedBytes = residentBytes() - before;
    figures.peakAddedBytes = peakBytes() - peakBefore;
    figures.topLevelRows = shown ? tree->topLevelItemCount() : 0;
    return figures;
}

// The longest stall from a text change in edit until the window has been idle for a while.
double textChangeStallMs(QLineEdit *edit, const QString &text)
{
    QCoreApplication::processEvents();
    StallMeter stalls;
    stalls.start();
    QTimer::singleShot(0, edit, [edit, text] { edit->setText(text); });
    runFor(600);
    return stalls.stop();
}

struct FilterFigures
{
    double longestStallMs = 0;
    double settledMs = 0; // from the change to the filtered rows laid out
};

// A text change in the filter field: the longest stall until the window has been idle for a
// while, and the time until the filter's pass is complete and its rows are laid out.
FilterFigures filterChange(MainWindow &window, QLineEdit *filter, const QString &text)
{
    QCoreApplication::processEvents();
    FilterFigures figures;
    StallMeter stalls;
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, filter, [filter, text] { filter->setText(text); });
    QCoreApplication::processEvents();
    runUntil([&] { return !LargeFilesBenchmark::filterRunning(window); }, 60000);
    QCoreApplication::processEvents();
    figures.settledMs = clock.nsecsElapsed() / 1e6;
    runFor(600);
    figures.longestStallMs = stalls.stop();
    return figures;
}

int countMatches(const DictNode &node, const QStringMatcher &matcher)
{
    int count = matcher.indexIn(node.label) >= 0 || matcher.indexIn(node.valueSummary) >= 0;
    for (const std::shared_ptr<DictNode> &child : node.children)
        count += countMatches(*child, matcher);
    return count;
}

// The reference of the filter's own work: one plain case-insensitive pass over the nodes.
double plainMatchPassMs(const DictNode &root, const QString &text)
{
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QStringMatcher matcher(text, Qt::CaseInsensitive);
        volatile int count = countMatches(root, matcher);
        (void)count;
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

struct FilterChange
{
    QString kind; // "keystroke" or "cleared"
    QString hits; // "few hits, ", "many hits, " or empty
    QString text;
};

void reportFilterChanges(
    MainWindow &window, const QString &size, const QList<FilterChange> &changes)
{
    auto *filter = window.findChild<QLineEdit *>(QStringLiteral("treeFilterEdit"));
    for (const FilterChange &change : changes) {
        const FilterFigures figures = filterChange(window, filter, change.text);
        report(QStringLiteral("filter %1 stall, %2%3").arg(change.kind, change.hits, size),
            figures.longestStallMs, "ms");
        report(
            QStringLiteral("filter %1 to rows laid out, %2%3").arg(change.kind, change.hits, size),
            figures.settledMs, "ms");
    }
}

void closeDocument(MainWindow &window, const QString &emptyFolder)
{
    window.openPath(emptyFolder);
    QCoreApplication::processEvents();
}

// The longest stall from closing the open document (opening an empty folder) until the window
// has been idle for a while.
double closeStallMs(MainWindow &window, const QString &emptyFolder)
{
    QCoreApplication::processEvents();
    StallMeter stalls;
    stalls.start();
    QTimer::singleShot(0, &window, [&window, emptyFolder] { window.openPath(emptyFolder); });
    runFor(300);
    return stalls.stop();
}

void benchmarkRecords(MainWindow &window, const QTemporaryDir &dir, const QString &emptyFolder)
{
    const QString folder = dir.filePath(QStringLiteral("records"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/records.json");
    const QByteArray json = recordsByNodes(1000000);
    if (!writeFile(path, json))
        qFatal("cannot write %s", qPrintable(path));
    // The records and the array that holds them; the root has no row.
    const int nodeCount = 1000000 / kNodesPerRecord * kNodesPerRecord + 1;
    const double referenceMs = simdjsonParseMs(path);
    const QString size = QStringLiteral("records, %1 nodes, %2 MB")
                             .arg(nodeCount)
                             .arg(json.size() / 1048576.0, 0, 'f', 1);
    report(QStringLiteral("reference: raw simdjson parse, %1").arg(size), referenceMs, "ms");

    const OpenFigures open = openAndWait(window, path);
    if (open.topLevelRows == 0)
        qFatal("the records did not open");
    report(QStringLiteral("open to first rows painted, %1").arg(size), open.firstRowsMs, "ms");
    report(QStringLiteral("open to first rows relative to the raw parse, %1").arg(size),
        open.firstRowsMs / referenceMs, "ratio");
    report(QStringLiteral("longest event-loop stall while opening, %1").arg(size),
        open.longestStallMs, "ms");
    report(QStringLiteral("memory per node, rows included, %1").arg(size),
        double(open.addedBytes) / nodeCount, "bytes");
    report(QStringLiteral("peak memory per node while opening, %1").arg(size),
        double(open.peakAddedBytes) / nodeCount, "bytes");

    report(QStringLiteral("reference: plain matching pass over the nodes, %1").arg(size),
        plainMatchPassMs(*LargeFilesBenchmark::document(window), QStringLiteral("part 4")), "ms");
    reportFilterChanges(window, size,
        {{QStringLiteral("keystroke"), QStringLiteral("few hits, "), QStringLiteral("part 4242")},
            {QStringLiteral("keystroke"), QStringLiteral("many hits, "), QStringLiteral("part 4")},
            {QStringLiteral("cleared"), QString(), QString()}});

    window.findChild<QAction *>(QStringLiteral("findInTreeAction"))->trigger();
    auto *find = window.findChild<QLineEdit *>(QStringLiteral("findEdit"));
    report(QStringLiteral("find keystroke stall, few hits, %1").arg(size),
        textChangeStallMs(find, QStringLiteral("angle")), "ms");
    report(QStringLiteral("find keystroke stall, no hit, %1").arg(size),
        textChangeStallMs(find, QStringLiteral("zzz")), "ms");
    find->clear();
    QCoreApplication::processEvents();
    report(QStringLiteral("longest event-loop stall while closing, %1").arg(size),
        closeStallMs(window, emptyFolder), "ms");
}

void benchmarkLargeRecords(MainWindow &window, const QTemporaryDir &dir, const QString &emptyFolder)
{
    const QString folder = dir.filePath(QStringLiteral("large"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/large.json");
    if (!writeFile(path, recordsBySize(100LL * 1024 * 1024)))
        qFatal("cannot write %s", qPrintable(path));
    const double referenceMs = simdjsonParseMs(path);
    const QString size = QStringLiteral("records, 100 MB");
    report(QStringLiteral("reference: raw simdjson parse, %1").arg(size), referenceMs, "ms");
    const OpenFigures open = openAndWait(window, path);
    if (open.topLevelRows == 0)
        qFatal("the 100 MB records did not open");
    report(QStringLiteral("open to first rows painted, %1").arg(size), open.firstRowsMs, "ms");
    report(QStringLiteral("longest event-loop stall while opening, %1").arg(size),
        open.longestStallMs, "ms");
    report(QStringLiteral("peak memory added while opening, %1").arg(size),
        open.peakAddedBytes / 1048576.0, "MB");
    report(QStringLiteral("longest event-loop stall while closing, %1").arg(size),
        closeStallMs(window, emptyFolder), "ms");
}

void benchmarkDeepJson(MainWindow &window, const QTemporaryDir &dir, const QString &emptyFolder)
{
    const QString folder = dir.filePath(QStringLiteral("deep"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/deep.json");
    const QByteArray json = nestedWithLeaves(1000, 100000);
    if (!writeFile(path, json))
        qFatal("cannot write %s", qPrintable(path));
    const QString size
        = QStringLiteral("1,000 deep with 100,000 leaves, %1 KB").arg(json.size() / 1024);
    report(
        QStringLiteral("reference: raw simdjson parse, %1").arg(size), simdjsonParseMs(path), "ms");
    const OpenFigures open = openAndWait(window, path);
    if (open.topLevelRows == 0)
        qFatal("the deep JSON did not open");
    report(QStringLiteral("open to first rows painted, %1").arg(size), open.firstRowsMs, "ms");
    report(QStringLiteral("memory added, %1").arg(size), open.addedBytes / 1048576.0, "MB");
    report(
        QStringLiteral("peak memory added, %1").arg(size), open.peakAddedBytes / 1048576.0, "MB");
    closeDocument(window, emptyFolder);

    // Deeper than the reader allows: refused with its message.
    const QString tooDeep = folder + QStringLiteral("/too_deep.json");
    if (!writeFile(tooDeep, nestedWithLeaves(10000, 1)))
        qFatal("cannot write %s", qPrintable(tooDeep));
    window.openPath(tooDeep);
    const bool refused = runUntil(
        [&] { return window.statusBar()->currentMessage().contains(QStringLiteral("deeper")); },
        10000);
    report(QStringLiteral("JSON chain 10,000 deep refused with the reader's message"),
        refused ? 1 : 0, "yes");
    closeDocument(window, emptyFolder);
}

void benchmarkSiblings(MainWindow &window, const QString &emptyFolder)
{
    const QString path = QStringLiteral(VEXADICT_SAMPLES_DIR "/large_tuple.json");
    const QString size = QStringLiteral("250,000 siblings (large_tuple.json)");
    report(
        QStringLiteral("reference: raw simdjson parse, %1").arg(size), simdjsonParseMs(path), "ms");
    const OpenFigures open = openAndWait(window, path);
    if (open.topLevelRows == 0)
        qFatal("large_tuple.json did not open");
    // The user opens the row that holds the values.
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    QTreeWidgetItem *values = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = tree->topLevelItem(i);
        if (row->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator)
            values = row;
    }
    if (!values)
        qFatal("large_tuple.json has no row of values");
    tree->expandItem(values);
    QCoreApplication::processEvents();
    if (values->childCount() < 250000)
        qFatal("large_tuple.json shows %d values", values->childCount());
    report(QStringLiteral("reference: plain matching pass over the nodes, %1").arg(size),
        plainMatchPassMs(*LargeFilesBenchmark::document(window), QStringLiteral("7")), "ms");
    reportFilterChanges(window, size,
        {{QStringLiteral("keystroke"), QStringLiteral("few hits, "), QStringLiteral("12345")},
            {QStringLiteral("keystroke"), QStringLiteral("many hits, "), QStringLiteral("7")},
            {QStringLiteral("cleared"), QString(), QString()}});

    // A find hit among the rows the filter hides is shown at its place among the others.
    auto *filter = window.findChild<QLineEdit *>(QStringLiteral("treeFilterEdit"));
    filterChange(window, filter, QStringLiteral("12345"));
    window.findChild<QAction *>(QStringLiteral("findInTreeAction"))->trigger();
    auto *find = window.findChild<QLineEdit *>(QStringLiteral("findEdit"));
    report(QStringLiteral("find keystroke stall, hit hidden by the filter, %1").arg(size),
        textChangeStallMs(find, QStringLiteral("[200000]")), "ms");
    if (!tree->currentItem() || tree->currentItem()->text(0) != QLatin1String("[200000]"))
        qFatal("find did not reach the row the filter hides");
    closeDocument(window, emptyFolder);
}

void benchmarkDeepChain(const QTemporaryDir &dir)
{
    FixtureControl fixture;
    if (!fixture.isOpen())
        qFatal("cannot load the fixture adapter");
    const QString folder = dir.filePath(QStringLiteral("chain"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/chain.hdict");
    constexpr int kDepth = 10000;
    const QJsonObject chain{{"children",
        QJsonArray{QJsonObject{{"label", "level{i}"}, {"nest", kDepth},
            {"children",
                QJsonArray{QJsonObject{{"label", "innermost"}, {"values", QJsonArray{1}}}}}}}}};
    if (!FixtureControl::writeFixture(path, chain))
        qFatal("cannot write %s", qPrintable(path));
    MainWindow window(FixtureControl::libraryPath());
    window.resize(1280, 800);
    window.show();
    const OpenFigures open = openAndWait(window, path);
    if (open.topLevelRows == 0)
        qFatal("the deep chain did not open");
    const QString size = QStringLiteral("chain 10,000 deep (fixture adapter)");
    report(QStringLiteral("open to first rows painted, %1").arg(size), open.firstRowsMs, "ms");
    report(QStringLiteral("memory added, %1").arg(size), open.addedBytes / 1048576.0, "MB");
    report(
        QStringLiteral("peak memory added, %1").arg(size), open.peakAddedBytes / 1048576.0, "MB");
}

// Each document is opened in a process of its own, so that memory one document leaves to the
// allocator does not hide what the next one needs.
int runScenario(const QByteArray &scenario)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");
    const QString emptyFolder = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(emptyFolder);
    if (scenario == "chain") {
        benchmarkDeepChain(dir);
        return 0;
    }
    MainWindow window(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    window.resize(1280, 800);
    window.show();
    QCoreApplication::processEvents();
    if (scenario == "records")
        benchmarkRecords(window, dir, emptyFolder);
    else if (scenario == "deep")
        benchmarkDeepJson(window, dir, emptyFolder);
    else if (scenario == "siblings")
        benchmarkSiblings(window, emptyFolder);
    else if (scenario == "large")
        benchmarkLargeRecords(window, dir, emptyFolder);
    else
        qFatal("unknown scenario %s", scenario.constData());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QByteArray argument = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (!argument.isEmpty() && argument != "quick")
        return runScenario(argument);
    QStringList scenarios{"records", "siblings", "deep", "chain"};
    if (argument != "quick")
        scenarios.append(QStringLiteral("large"));
    for (const QString &scenario : scenarios) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {scenario});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            qFatal("the %s benchmark failed", qPrintable(scenario));
    }
    return 0;
}
