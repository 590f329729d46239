// Times the adapter client against the fixture adapter: building wide and deep documents,
// dropping them again, and copying a large image out of the adapter. The figures include the
// fixture's own work per call, which a real adapter has as well.
#include "FixtureControl.h"
#include "HalconAdapterClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void report(const char *name, double figure, const char *unit)
{
    std::printf("%s | %.3f | %s\n", name, figure, unit);
}

QString writeDocument(const QTemporaryDir &dir, const QString &name, const QJsonObject &root)
{
    const QString path = dir.filePath(name);
    if (!FixtureControl::writeFixture(path, root))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void benchmarkBuild(HalconAdapterClient &client, const QString &path, const char *buildName,
    const char *perNodeName, const char *dropName, double nodes)
{
    QElapsedTimer timer;
    timer.start();
    std::shared_ptr<DictNode> root = client.parseFile(path, nullptr);
    const double buildMs = double(timer.nsecsElapsed()) / 1e6;
    if (!root)
        qFatal("the fixture document did not parse");
    report(buildName, buildMs, "ms");
    report(perNodeName, buildMs * 1e6 / nodes, "ns/node");
    timer.restart();
    root.reset();
    report(dropName, double(timer.nsecsElapsed()) / 1e6, "ms");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    FixtureControl fixture;
    if (!dir.isValid() || !fixture.isOpen())
        qFatal("no temporary folder or no fixture adapter");
    fixture.setRecording(false);
    HalconAdapterClient client(FixtureControl::libraryPath());

    constexpr int kWide = 1'000'000;
    const QJsonObject entry{
        {"label", "key_{i}"}, {"values", QJsonArray{1, 2.5, "x"}}, {"repeat", kWide}};
    benchmarkBuild(client,
        writeDocument(
            dir, QStringLiteral("wide.hdict"), QJsonObject{{"children", QJsonArray{entry}}}),
        "client build 1M control nodes", "client build per node", "client drop 1M-node tree",
        kWide + 1.0);

    constexpr int kDeep = 10'000;
    const QJsonObject level{{"label", "level_{i}"}, {"nest", kDeep}};
    benchmarkBuild(client,
        writeDocument(
            dir, QStringLiteral("deep.hdict"), QJsonObject{{"children", QJsonArray{level}}}),
        "client build 10k-deep chain", "client build per deep node", "client drop 10k-deep tree",
        kDeep + 1.0);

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
    QElapsedTimer timer;
    timer.start();
    const std::optional<QImage> pixels = client.extractImage(root->children.front()->handle, 0);
    const double extractMs = double(timer.nsecsElapsed()) / 1e6;
    if (!pixels)
        qFatal("the image did not extract");
    report("client extract 100 MP RGBA image (fixture fill + copy)", extractMs, "ms");
    return 0;
}
