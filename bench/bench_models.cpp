// Times the open-format adapter on generated 3D object models and an ONNX model: a binary PLY
// and a binary PCD of ten million points each, beside a raw read of the same file from the
// page cache, and a 100 MB ONNX model. Also reports the document's memory per value.
#include "BenchSupport.h"
#include "HalconAdapterClient.h"
#include "VxAdapterApi.h"

#include <onnx/onnx_pb.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each point takes 16 bytes, so a cloud's body is 160,000,000 bytes, about 152.588 MB in the
// 1024-based megabytes reported below.
constexpr std::size_t kPoints = 10000000;
// The raw read and the adapter's parse are the best of three runs, the client parses once;
// every figure has three decimals.
constexpr bench::Runs kBestOf{3, bench::Figure::Best, 3};
constexpr bench::Runs kOnce{1, bench::Figure::Mean, 3};

// The file is closed, and so flushed, when `file` goes out of scope, so a caller can open it by
// path as soon as this returns. A short write counts as a failure and ends the program.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// x, y, z and intensity as little-endian floats, point after point.
QByteArray pointRecords()
{
    // The buffer can stay uninitialised because the loop fills all 16 bytes of every point. Floats
    // are stored in the host's byte order, which has to be little-endian to match the headers
    // written in main.
    QByteArray bytes(qsizetype(kPoints * 16), Qt::Uninitialized);
    float *out = reinterpret_cast<float *>(bytes.data());
    for (std::size_t i = 0; i < kPoints; ++i) {
        // The points form a grid 4000 wide and 2500 deep with a spacing of 0.25. Point 4001, for
        // example, becomes x 0.25, y 0.25, z 0.07 and intensity 176.
        out[4 * i] = float(i % 4000) * 0.25f;
        out[4 * i + 1] = float(i / 4000) * 0.25f;
        out[4 * i + 2] = float((i * 7) % 1000) * 0.01f;
        out[4 * i + 3] = float(i % 255);
    }
    return bytes;
}

// Reads the whole file with read(2) into a buffer of its size: the disk-speed reference.
double rawReadMs(const QString &path, std::size_t size)
{
    // Allocating and zeroing the buffer here touches its memory before the clock starts, so the
    // timed reads don't pay for it.
    std::vector<char> buffer(size);
    std::size_t done = 0;
    const auto read = [&] {
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
        // The lambda runs once per timed run, so the count has to start again from zero each time.
        done = 0;
        // read(2) may return fewer bytes than asked for, hence the loop. If the open failed, the
        // loop is skipped, `done` stays 0 and the check after the run reports it.
        while (fd >= 0 && done < size) {
            const ssize_t got = ::read(fd, buffer.data() + done, size - done);
            if (got <= 0)
                break;
            done += std::size_t(got);
        }
        if (fd >= 0)
            ::close(fd);
    };
    const auto check = [&] {
        if (done != size)
            qFatal("cannot read %s", qPrintable(path));
    };
    return bench::timeMs([] {}, read, check, kBestOf);
}

// The second field of statm is the resident size in pages: 1000 pages of 4096 bytes give
// 4,096,000. The result is 0 if the file can't be opened or parsed.
std::size_t residentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE));
}

struct Adapter
{
    // Members are initialised in the order declared, so `library` must stay first: the dlsym calls
    // below use it. RTLD_NOW binds the library's functions at load time, which keeps lazy binding
    // out of the timed parses.
    void *library = dlopen(VEXADICT_OPENFORMATS_ADAPTER, RTLD_NOW);
    decltype(&vx_reader_create) create
        = reinterpret_cast<decltype(create)>(dlsym(library, "vx_reader_create"));
    decltype(&vx_reader_destroy) destroy
        = reinterpret_cast<decltype(destroy)>(dlsym(library, "vx_reader_destroy"));
    decltype(&vx_reader_parse_object_model_3d_file) parseModel3d
        = reinterpret_cast<decltype(parseModel3d)>(
            dlsym(library, "vx_reader_parse_object_model_3d_file"));
    decltype(&vx_reader_parse_dl_model_file) parseDlModel
        = reinterpret_cast<decltype(parseDlModel)>(dlsym(library, "vx_reader_parse_dl_model_file"));
};

// Best-of-runs parse time, each run on a fresh reader made and destroyed outside the timing;
// memory is what the last document holds.
template <typename Parse>
double parseMs(const QString &path, Parse parse, std::size_t *documentBytes = nullptr)
{
    // Being static, this is made once for each type of `parse` and never unloaded, so the three
    // runs, and both clouds, share one loaded library and loading is not timed.
    static Adapter adapter;
    if (!adapter.create)
        qFatal("cannot load the open-format adapter");
    // `vxPath` points into this string, so it must outlive all the runs. The cast relies on VxChar
    // being as wide as char32_t.
    const std::u32string wide = path.toStdU32String();
    const auto *vxPath = reinterpret_cast<const VxChar *>(wide.c_str());
    void *reader = nullptr;
    void *root = nullptr;
    std::size_t before = 0;
    const auto prepare = [&] {
        reader = adapter.create();
        // Taken after the reader is created, so what creating it costs is not counted as document
        // memory.
        before = residentBytes();
    };
    const auto finish = [&] {
        if (!root)
            qFatal("%s did not parse", qPrintable(path));
        // Measured before the reader is destroyed, while the document is still held. Each run
        // overwrites the figure, so the last one stays.
        if (documentBytes)
            *documentBytes = residentBytes() - before;
        adapter.destroy(reader);
    };
    return bench::timeMs(
        prepare, [&] { root = parse(adapter, reader, vxPath); }, finish, kBestOf);
}

void benchmarkCloud(
    const QString &path, const QByteArray &header, const QByteArray &body, const char *format)
{
    writeFile(path, header + body);
    const std::size_t size = std::size_t(header.size() + body.size());
    const double megabytes = double(size) / (1024.0 * 1024.0);
    // The raw read comes before the parses and leaves the file in the page cache, so they are
    // compared with it on equal terms.
    const double rawMs = rawReadMs(path, size);
    std::size_t documentBytes = 0;
    const double adapterMs = parseMs(
        path, [](Adapter &a, void *reader, const VxChar *p) { return a.parseModel3d(reader, p); },
        &documentBytes);
    HalconAdapterClient client(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    const double clientMs = bench::timeMs(
        [&] {
            if (!client.parseObjectModel3dFile(path))
                qFatal("the client could not parse %s", qPrintable(path));
        },
        kOnce);
    const QString prefix = QStringLiteral("models %1 10M points binary").arg(QLatin1String(format));
    bench::report(prefix + " file size", megabytes, "MB", 3);
    bench::report(prefix + " raw read (reference)", megabytes / (rawMs / 1000.0), "MB/s", 3);
    bench::report(prefix + " adapter parse", megabytes / (adapterMs / 1000.0), "MB/s", 3);
    bench::report(prefix + " adapter parse", adapterMs, "ms", 3);
    bench::report(prefix + " client parse with tree build", clientMs, "ms", 3);
    // The cloud has 40,000,000 values, so 160,000,000 bytes of growth would be reported as 4.000,
    // no more than the values themselves take.
    bench::report(prefix + " document memory per value (values are 4 bytes)",
        double(documentBytes) / double(kPoints * 4), "bytes", 3);
}

void benchmarkOnnx(const QTemporaryDir &dir)
{
    // 25 convolution weights of a million floats each, 100 MB in all.
    onnx::ModelProto model;
    model.set_ir_version(8);
    model.add_opset_import()->set_version(13);
    onnx::GraphProto *graph = model.mutable_graph();
    // One weight is 1000 x 100 x 10 floats of 4 bytes, which is 4,000,000 bytes. This size and the
    // dims below must change together.
    std::string raw(4000000, '\0');
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = char(i * 31);
    for (int layer = 0; layer < 25; ++layer) {
        const std::string name = "conv" + std::to_string(layer);
        onnx::NodeProto *node = graph->add_node();
        node->set_name(name);
        node->set_op_type("Conv");
        // Each layer reads the output of the one before, forming a single chain: layer 0 takes
        // "input", layer 3 takes "conv2.out".
        node->add_input(layer ? "conv" + std::to_string(layer - 1) + ".out" : "input");
        node->add_input(name + ".weight");
        node->add_output(name + ".out");
        onnx::TensorProto *weight = graph->add_initializer();
        weight->set_name(name + ".weight");
        weight->set_data_type(onnx::TensorProto::FLOAT);
        for (const int dim : {1000, 100, 10})
            weight->add_dims(dim);
        // The tensor gets its own copy, so the same buffer serves every layer and the model really
        // holds 25 full weights.
        weight->set_raw_data(raw);
    }
    const std::string bytes = model.SerializeAsString();
    const QString path = dir.filePath(QStringLiteral("large.onnx"));
    writeFile(path, QByteArray(bytes.data(), qsizetype(bytes.size())));
    const double megabytes = double(bytes.size()) / (1024.0 * 1024.0);
    const double rawMs = rawReadMs(path, bytes.size());
    const double adapterMs = parseMs(
        path, [](Adapter &a, void *reader, const VxChar *p) { return a.parseDlModel(reader, p); });
    HalconAdapterClient client(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    const double clientMs = bench::timeMs(
        [&] {
            if (!client.parseDlModelFile(path))
                qFatal("the client could not parse the ONNX model");
        },
        kOnce);
    bench::report("models onnx file size", megabytes, "MB", 3);
    bench::report("models onnx raw read (reference)", rawMs, "ms", 3);
    bench::report("models onnx adapter parse", adapterMs, "ms", 3);
    bench::report("models onnx client parse with tree build", clientMs, "ms", 3);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");
    // Generated once and used for both clouds, so PLY and PCD differ only in their headers and
    // their figures can be compared.
    const QByteArray records = pointRecords();
    const QByteArray count = QByteArray::number(qulonglong(kPoints));
    benchmarkCloud(dir.filePath(QStringLiteral("cloud.ply")),
        "ply\nformat binary_little_endian 1.0\nelement vertex " + count
            + "\nproperty float x\nproperty float y\nproperty float z\nproperty float intensity\n"
              "end_header\n",
        records, "ply");
    // Removed before the next cloud is written, so the folder holds one large file at a time.
    QFile::remove(dir.filePath(QStringLiteral("cloud.ply")));
    benchmarkCloud(dir.filePath(QStringLiteral("cloud.pcd")),
        "VERSION 0.7\nFIELDS x y z intensity\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\nWIDTH "
            + count + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + count + "\nDATA binary\n",
        records, "pcd");
    QFile::remove(dir.filePath(QStringLiteral("cloud.pcd")));
    benchmarkOnnx(dir);
    return 0;
}
