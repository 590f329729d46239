// Times the adapter client: building wide and deep documents from the fixture adapter and
// dropping them again, building a generated JSON document of about a million nodes through the
// open-format adapter, and copying a large image out of the adapter. The build figures include
// the adapter's own work per call, which a real adapter has as well. The heap figures count the
// bytes the finished tree holds, measured as the heap it releases when it is dropped.
#include "BenchSupport.h"
#include "FixtureControl.h"
#include "HalconAdapterClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <vector>

namespace {

double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

qint64 countNodes(const DictNode &root)
{
    qint64 count = 0;
    std::vector<const DictNode *> pending{&root};
    while (!pending.empty()) {
        const DictNode *node = pending.back();
        pending.pop_back();
        ++count;
        for (const auto &child : node->children)
            pending.push_back(child.get());
    }
    return count;
}

QString writeDocument(const QTemporaryDir &dir, const QString &name, const QJsonObject &root)
{
    const QString path = dir.filePath(name);
    if (!FixtureControl::writeFixture(path, root))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

struct BuildNames
{
    const char *build;
    const char *perNode;
    const char *bytesPerNode;
    const char *drop;
};

void benchmarkBuild(HalconAdapterClient &client, const QString &path, const BuildNames &names)
{
    std::shared_ptr<DictNode> root;
    const double buildMs = bench::timeMs([&] { root = client.parseFile(path, nullptr); });
    if (!root)
        qFatal("%s: the document did not parse", names.build);
    const double nodes = double(countNodes(*root));
    const double heapWithTree = heapInUse();
    const double dropMs = bench::timeMs([&] { root.reset(); });
    bench::report(names.build, buildMs, "ms", 3);
    bench::report(names.perNode, buildMs * 1e6 / nodes, "ns/node", 3);
    bench::report(names.bytesPerNode, (heapWithTree - heapInUse()) / nodes, "bytes/node", 3);
    bench::report(names.drop, dropMs, "ms", 3);
}

// Inspection records with nested dictionaries, arrays of dictionaries and plain arrays: 17
// nodes per record, so that about a million nodes take a few tens of megabytes.
QByteArray generateJson(int records)
{
    QByteArray json = "{\"source\": \"generated\", \"parts\": [";
    for (int i = 0; i < records; ++i) {
        if (i > 0)
            json += ",\n";
        const QByteArray n = QByteArray::number(i);
        json += "{\"id\": " + n + ", \"name\": \"part " + n + "\", \"ok\": "
            + (i % 7 ? "true" : "false") + ", \"score\": " + QByteArray::number(i * 0.37, 'g', 9)
            + ", \"position\": {\"x\": " + QByteArray::number(i % 1000 * 1.5)
            + ", \"y\": " + QByteArray::number(i / 1000 * 2.25)
            + "}, \"holes\": [{\"d\": 4.02, \"ok\": true}, {\"d\": 3.98, \"ok\": null}], "
              "\"profile\": [12, 15, 19, 22, 25, 21, 18, 14]}";
    }
    json += "]}";
    return json;
}

void benchmarkFixture(const QTemporaryDir &dir)
{
    FixtureControl fixture;
    if (!fixture.isOpen())
        qFatal("no fixture adapter");
    fixture.setRecording(false);
    HalconAdapterClient client(FixtureControl::libraryPath());

    constexpr int kWide = 1'000'000;
    const QJsonObject entry{
        {"label", "key_{i}"}, {"values", QJsonArray{1, 2.5, "x"}}, {"repeat", kWide}};
    benchmarkBuild(client,
        writeDocument(
            dir, QStringLiteral("wide.hdict"), QJsonObject{{"children", QJsonArray{entry}}}),
        {"client build 1M control nodes", "client build per node", "client tree heap per node",
            "client drop 1M-node tree"});

    constexpr int kDeep = 10'000;
    const QJsonObject level{{"label", "level_{i}"}, {"nest", kDeep}};
    benchmarkBuild(client,
        writeDocument(
            dir, QStringLiteral("deep.hdict"), QJsonObject{{"children", QJsonArray{level}}}),
        {"client build 10k-deep chain", "client build per deep node",
            "client deep tree heap per node", "client drop 10k-deep tree"});

    const QJsonObject image{{"width", 10'000}, {"height", 10'000}, {"format", "rgba"},
        {"fill", QJsonArray{10, 20, 30, 255}}};
    const QJsonObject bundle{
        {"label", "img"}, {"objects", QJsonArray{QJsonObject{{"image", image}}}}};
    std::shared_ptr<DictNode> root
        = client.parseObjectFile(writeDocument(dir, QStringLiteral("image.hobj"),
                                     QJsonObject{{"children", QJsonArray{bundle}}}),
            nullptr);
    if (!root)
        qFatal("the image fixture did not parse");
    std::optional<QImage> pixels;
    bench::run("client extract 100 MP RGBA image (fixture fill + copy)",
        [&] { pixels = client.extractImage(root->children.front()->handle, 0); },
        {1, bench::Figure::Mean, 3});
    if (!pixels)
        qFatal("the image did not extract");
}

#ifdef VEXADICT_OPENFORMATS_ADAPTER
// The second parse on the same client is timed, as when the user steps to the next file of a
// folder; the first one also pays for the reader's buffers.
void benchmarkJson(const QTemporaryDir &dir)
{
    constexpr int kRecords = 60'000;
    const QString path = dir.filePath(QStringLiteral("records.json"));
    QFile file(path);
    const QByteArray json = generateJson(kRecords);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    HalconAdapterClient client(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    if (!client.parseFile(path, nullptr))
        qFatal("the generated JSON did not parse");
    benchmarkBuild(client, path,
        {"client open 1M-node JSON (open-format adapter, parse + build)",
            "client open JSON per node", "client JSON tree heap per node",
            "client drop 1M-node JSON tree"});
}
#endif

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");
    benchmarkFixture(dir);
#ifdef VEXADICT_OPENFORMATS_ADAPTER
    benchmarkJson(dir);
#endif
    bench::report("client benchmark peak resident set", peakResidentMegabytes(), "MB", 3);
    return 0;
}
