// Times the open-format adapter on a generated 100 MB JSON file: the parse alone, the adapter
// side of the tree walk (every vx_node_* call the client's walk makes, without building its
// tree), and the client's whole parse with the tree, decoding a large image in several formats,
// and saving many images into one TIFF.
#include "BenchSupport.h"
#include "HalconAdapterClient.h"
#include "VxAdapterApi.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// A step timed once, with three decimals like every figure here.
constexpr bench::Runs kOnce{1, bench::Figure::Mean, 3};

// Records of inspection results with nested values, arrays of dictionaries and plain arrays,
// repeated until the file reaches about targetBytes.
QByteArray generateJson(qint64 targetBytes)
{
    QByteArray json;
    json.reserve(targetBytes + 4096);
    json += "{\"source\": \"generated\", \"parts\": [";
    for (int i = 0; json.size() < targetBytes; ++i) {
        if (i > 0)
            json += ",\n";
        const QByteArray n = QByteArray::number(i);
        json += "{\"id\": " + n + ", \"name\": \"part " + n + "\", \"ok\": "
            + (i % 7 ? "true" : "false") + ", \"score\": " + QByteArray::number(i * 0.37, 'g', 9)
            + ", \"image\": \"images/part_" + n + ".png\", \"position\": {\"x\": "
            + QByteArray::number(i % 1000 * 1.5) + ", \"y\": " + QByteArray::number(i / 1000 * 2.25)
            + "}, \"holes\": [{\"d\": 4.02, \"ok\": true}, {\"d\": 3.98, \"ok\": null}], "
              "\"profile\": [12, 15, 19, 22, 25, 21, 18, 14]}";
    }
    json += "]}";
    return json;
}

struct Walker
{
#define VX_FN(name) decltype(&::name) name = nullptr;
    VX_FN(vx_node_label)
    VX_FN(vx_node_kind)
    VX_FN(vx_node_type_label)
    VX_FN(vx_node_value_summary)
    VX_FN(vx_node_path_segment_kind)
    VX_FN(vx_node_path_index)
    VX_FN(vx_node_child_count)
    VX_FN(vx_node_child_at)
    VX_FN(vx_node_value_count)
    VX_FN(vx_node_total_count)
    VX_FN(vx_node_truncated)
    VX_FN(vx_node_value_type_at)
    VX_FN(vx_node_value_string_at)
    VX_FN(vx_node_value_int_at)
    VX_FN(vx_node_value_real_at)
#undef VX_FN
    std::size_t characters = 0; // keeps the texts from being optimised away
    std::size_t nodes = 0;
    // What the walk asks for: the whole walk, all but the value summaries, or only the shape
    // of the tree (kinds, child counts, children and their path segments), the least any walk
    // through this interface can ask.
    enum class Scope { Everything, NoSummaries, Structure };
    Scope scope = Scope::Everything;

    void take(const VxChar *text)
    {
        characters += std::size_t(text[0]);
    }

    // The same calls, in the same order, as the client's walk.
    void walk(void *node)
    {
        ++nodes;
        const bool texts = scope != Scope::Structure;
        if (texts)
            take(vx_node_label(node));
        const std::int32_t kind = vx_node_kind(node);
        if (texts)
            take(vx_node_type_label(node));
        if (scope == Scope::Everything)
            take(vx_node_value_summary(node));
        if (texts && kind == std::int32_t(DictNodeKind::Control)) {
            characters += std::size_t(vx_node_total_count(node) + vx_node_truncated(node));
            const std::int32_t values = vx_node_value_count(node);
            for (std::int32_t i = 0; i < values; ++i) {
                switch (vx_node_value_type_at(node, i)) {
                case 0:
                    take(vx_node_value_string_at(node, i));
                    break;
                case 1:
                    characters += std::size_t(vx_node_value_int_at(node, i) & 1);
                    break;
                default:
                    characters += vx_node_value_real_at(node, i) > 0 ? 1 : 0;
                    break;
                }
            }
        }
        const std::int32_t children = vx_node_child_count(node);
        for (std::int32_t i = 0; i < children; ++i) {
            void *child = vx_node_child_at(node, i);
            if (vx_node_path_segment_kind(child))
                characters += std::size_t(vx_node_path_index(child));
            else if (texts)
                take(vx_node_label(child));
            walk(child);
        }
    }
};

template <typename T> bool resolve(void *library, const char *name, T &function)
{
    function = reinterpret_cast<T>(dlsym(library, name));
    return function != nullptr;
}

void benchmarkJson(const QTemporaryDir &dir)
{
    const QByteArray json = generateJson(100LL * 1024 * 1024);
    const QString path = dir.filePath(QStringLiteral("large.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    const double megabytes = double(json.size()) / (1024.0 * 1024.0);

    void *library = dlopen(VEXADICT_OPENFORMATS_ADAPTER, RTLD_NOW);
    if (!library)
        qFatal("cannot load the open-format adapter");
    decltype(&vx_reader_create) create = nullptr;
    decltype(&vx_reader_destroy) destroy = nullptr;
    decltype(&vx_reader_parse_file) parseFile = nullptr;
    Walker walker;
    bool ok = resolve(library, "vx_reader_create", create)
        && resolve(library, "vx_reader_destroy", destroy)
        && resolve(library, "vx_reader_parse_file", parseFile);
#define VX_RESOLVE(name) ok = ok && resolve(library, #name, walker.name);
    VX_RESOLVE(vx_node_label)
    VX_RESOLVE(vx_node_kind)
    VX_RESOLVE(vx_node_type_label)
    VX_RESOLVE(vx_node_value_summary)
    VX_RESOLVE(vx_node_path_segment_kind)
    VX_RESOLVE(vx_node_path_index)
    VX_RESOLVE(vx_node_child_count)
    VX_RESOLVE(vx_node_child_at)
    VX_RESOLVE(vx_node_value_count)
    VX_RESOLVE(vx_node_total_count)
    VX_RESOLVE(vx_node_truncated)
    VX_RESOLVE(vx_node_value_type_at)
    VX_RESOLVE(vx_node_value_string_at)
    VX_RESOLVE(vx_node_value_int_at)
    VX_RESOLVE(vx_node_value_real_at)
#undef VX_RESOLVE
    if (!ok)
        qFatal("the open-format adapter lacks a function");

    const std::u32string widePath = path.toStdU32String();
    const auto *vxPath = reinterpret_cast<const VxChar *>(widePath.c_str());
    // The first parse on a fresh reader also pays for the parser's buffers; later parses on
    // the same reader (the next file of a folder) reuse them.
    void *reader = create();
    void *root = nullptr;
    const auto parse = [&] {
        root = parseFile(reader, vxPath);
        if (!root)
            qFatal("the generated JSON did not parse");
    };
    const double firstParseMs = bench::timeMs(parse);
    const double bestParseMs = bench::timeMs(parse, {3, bench::Figure::Best});
    auto timeWalk = [&](Walker::Scope scope) {
        walker.scope = scope;
        walker.nodes = 0;
        return bench::timeMs([&] { walker.walk(root); });
    };
    const double walkMs = timeWalk(Walker::Scope::Everything);
    const double walkWithoutSummariesMs = timeWalk(Walker::Scope::NoSummaries);
    const double structureMs = timeWalk(Walker::Scope::Structure);
    destroy(reader);
    dlclose(library);

    bench::report("openformats json file size", megabytes, "MB", 3);
    bench::report("openformats json first parse on a fresh reader", firstParseMs, "ms", 3);
    bench::report(
        "openformats json first parse throughput", megabytes / (firstParseMs / 1000.0), "MB/s", 3);
    bench::report("openformats json parse on a used reader (best of 3)", bestParseMs, "ms", 3);
    bench::report("openformats json parse throughput on a used reader",
        megabytes / (bestParseMs / 1000.0), "MB/s", 3);
    bench::report("openformats json nodes", double(walker.nodes), "nodes", 3);
    bench::report("openformats adapter side of the walk", walkMs, "ms", 3);
    bench::report("openformats adapter side of the walk per node",
        walkMs * 1e6 / double(walker.nodes), "ns", 3);
    bench::report("openformats walk cost relative to parse", walkMs / bestParseMs, "ratio", 3);
    bench::report("openformats adapter side of the walk without value summaries",
        walkWithoutSummariesMs, "ms", 3);
    bench::report(
        "openformats adapter side of a walk of the tree's shape only", structureMs, "ms", 3);

    HalconAdapterClient client(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    std::shared_ptr<DictNode> tree;
    bench::run("openformats client parse with tree build", [&] { tree = client.parseFile(path); },
        {1, bench::Figure::Mean, 3});
    if (!tree)
        qFatal("the client could not parse the generated JSON");
}

// Parses path and extracts its image; milliseconds, or a fatal error.
double extractionMs(HalconAdapterClient &client, const QString &path)
{
    const std::shared_ptr<DictNode> root = client.parseObjectFile(path);
    if (!root || root->children.empty())
        qFatal("%s did not parse", qPrintable(path));
    return bench::timeMs(
        [&] {
            if (!client.extractImage(root->children.front()->handle, 0))
                qFatal("%s did not decode", qPrintable(path));
        },
        kOnce);
}

// The same picture as PNG, beside Qt's own read of it, and as TIFF stored upright and stored
// turned (Orientation 6), which the adapter turns back.
void benchmarkEncoded(HalconAdapterClient &client, const QTemporaryDir &dir, const QImage &image)
{
    const QString png = dir.filePath(QStringLiteral("large.png"));
    QImageWriter pngWriter(png);
    pngWriter.setQuality(100); // the least compression: the decoder's time, not zlib's, counts
    if (!pngWriter.write(image))
        qFatal("cannot write %s", qPrintable(png));
    bench::run(
        "Qt's own read of the 100 MP PNG (reference)",
        [&] {
            if (QImage(png).isNull())
                qFatal("Qt cannot read %s", qPrintable(png));
        },
        kOnce);
    bench::report("openformats 100 MP PNG extraction", extractionMs(client, png), "ms", 3);

    const QString upright = dir.filePath(QStringLiteral("upright.tif"));
    const QString turned = dir.filePath(QStringLiteral("turned.tif"));
    QImageWriter uprightWriter(upright);
    QImageWriter turnedWriter(turned);
    turnedWriter.setTransformation(QImageIOHandler::TransformationRotate90);
    if (!uprightWriter.write(image) || !turnedWriter.write(image))
        qFatal("cannot write the TIFF files");
    bench::report("openformats 100 MP TIFF extraction, upright (reference)",
        extractionMs(client, upright), "ms", 3);
    bench::report(
        "openformats 100 MP TIFF extraction, orientation 6", extractionMs(client, turned), "ms", 3);
}

void benchmarkImage(const QTemporaryDir &dir)
{
    constexpr int kSide = 10000; // 100 megapixels
    QImage image(kSide, kSide, QImage::Format_RGB888);
    for (int y = 0; y < kSide; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < kSide * 3; ++x)
            line[x] = uchar((x * 7 + y * 3) & 0xFF);
    }
    const QString path = dir.filePath(QStringLiteral("large.bmp"));
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    HalconAdapterClient client(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    std::shared_ptr<DictNode> root;
    bench::run(
        "openformats 100 MP BMP parse (header only)", [&] { root = client.parseObjectFile(path); },
        kOnce);
    if (!root || root->children.empty())
        qFatal("the large image did not parse");
    std::optional<QImage> extracted;
    bench::run(
        "openformats 100 MP BMP extraction",
        [&] { extracted = client.extractImage(root->children.front()->handle, 0); }, kOnce);
    if (!extracted)
        qFatal("the large image did not decode");
    // The window asks for the sample format first and fetches no samples of byte images.
    std::optional<SampleFormat> format;
    bench::run(
        "openformats 100 MP BMP sample format (header only)",
        [&] { format = client.imageSampleFormat(root->children.front()->handle, 0); }, kOnce);
    if (!format || format->type != VxSampleType::UInt8)
        qFatal("the large image told no byte sample format");
    benchmarkEncoded(client, dir, image);
}

// A 16-bit image: its 8-bit extraction, then its stored samples, which the reader kept from
// that extraction and the client holds without copying them.
void benchmarkWideImage(const QTemporaryDir &dir)
{
    constexpr int kSide = 10000; // 100 megapixels
    QImage image(kSide, kSide, QImage::Format_Grayscale16);
    for (int y = 0; y < kSide; ++y) {
        auto *line = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int x = 0; x < kSide; ++x)
            line[x] = quint16((x * 7 + y * 3) & 0xFFF);
    }
    const QString path = dir.filePath(QStringLiteral("large16.tif"));
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    image = QImage();
    HalconAdapterClient client(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    const std::shared_ptr<DictNode> root = client.parseObjectFile(path);
    if (!root || root->children.empty())
        qFatal("the large 16-bit image did not parse");
    void *node = root->children.front()->handle;
    bool extracted = false;
    bool sampled = false;
    const double extractMs
        = bench::timeMs([&] { extracted = client.extractImage(node, 0).has_value(); }, kOnce);
    const double samplesMs
        = bench::timeMs([&] { sampled = client.extractImageSamples(node, 0).has_value(); }, kOnce);
    if (!extracted || !sampled)
        qFatal("the large 16-bit image did not decode");
    bench::report("openformats 100 MP 16-bit TIFF extraction", extractMs, "ms", 3);
    bench::report(
        "openformats 100 MP 16-bit TIFF stored samples after the extraction", samplesMs, "ms", 3);
}

// Saving many images into one TIFF: a sequence naming one small PNG on every line (each
// frame decoded and written in turn), then the multi-page TIFF that made, saved again (each
// page read on from the one before). Reading the TIFF's headers is the same-run reference:
// one pass over the same pages.
void benchmarkMultiPageSave(const QTemporaryDir &dir)
{
    constexpr int kPages = 10000;
    QImage frame(32, 24, QImage::Format_Grayscale8);
    frame.fill(90);
    const QString framePath = dir.filePath(QStringLiteral("frame.png"));
    if (!frame.save(framePath))
        qFatal("cannot write %s", qPrintable(framePath));
    QByteArray lines;
    for (int i = 0; i < kPages; ++i)
        lines += "frame.png\n";
    const QString sequencePath = dir.filePath(QStringLiteral("frames.seq"));
    QFile sequence(sequencePath);
    if (!sequence.open(QIODevice::WriteOnly) || sequence.write(lines) != lines.size())
        qFatal("cannot write %s", qPrintable(sequencePath));
    sequence.close();

    HalconAdapterClient client(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    const QString pagesPath = dir.filePath(QStringLiteral("pages.tif"));
    // With progress, the adapter reports every page written and asks whether to go on.
    auto timeSave = [&](const QString &source, const QString &target, bool withProgress) {
        const std::shared_ptr<DictNode> root = client.parseObjectFile(source);
        if (!root || root->children.empty())
            qFatal("cannot open %s", qPrintable(source));
        return bench::timeMs(
            [&] {
                QString error;
                SaveProgress progress;
                if (!client.saveObjectAs(root->children.front()->handle, target, &error,
                        withProgress ? &progress : nullptr))
                    qFatal("cannot save %s: %s", qPrintable(target), qPrintable(error));
                if (withProgress && progress.done.load() != kPages)
                    qFatal("the save reported %lld pages", progress.done.load());
            },
            kOnce);
    };
    const double sequenceMs = timeSave(sequencePath, pagesPath, false);
    const double progressMs
        = timeSave(sequencePath, dir.filePath(QStringLiteral("reported.tif")), true);
    const double headersMs = bench::timeMs(
        [&] {
            if (!client.parseObjectFile(pagesPath))
                qFatal("cannot open %s", qPrintable(pagesPath));
        },
        kOnce);
    const double pagesMs = timeSave(pagesPath, dir.filePath(QStringLiteral("copy.tif")), false);
    bench::report("openformats save of a 10000-frame sequence to TIFF", sequenceMs, "ms", 3);
    bench::report(
        "openformats save of a 10000-frame sequence to TIFF, with progress", progressMs, "ms", 3);
    bench::report("openformats save of a 10000-page TIFF to TIFF", pagesMs, "ms", 3);
    bench::report(
        "openformats reference: open of the 10000-page TIFF (headers)", headersMs, "ms", 3);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");
    benchmarkJson(dir);
    benchmarkImage(dir);
    benchmarkWideImage(dir);
    benchmarkMultiPageSave(dir);
    return 0;
}
