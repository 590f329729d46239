#include "AdapterWalk.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>

// Every input of the fuzz corpus (tests/fuzz/corpus/<family>/) through the fuzz targets' walk,
// with the adapter loaded as the viewer loads it and built as the tests are (with the
// sanitizers in their build): the seeds, and every input that ever made a target fail.
class TestFuzzCorpus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everyInputIsWalked_data();
    void everyInputIsWalked();
    void regressions_data();
    void regressions();

private:
    WalkResult walk(const QString &family, const QString &name);

    void *library = nullptr;
    VxFunctions vx;
    QTemporaryDir output;
};

namespace {

const QString kCorpus = QStringLiteral(VEXADICT_FUZZ_CORPUS_DIR);

ParseKind parseKindOf(const QString &family)
{
    if (family == QLatin1String("json"))
        return ParseKind::Dictionary;
    if (family == QLatin1String("model3d"))
        return ParseKind::ObjectModel3d;
    return family == QLatin1String("onnx") ? ParseKind::DlModel : ParseKind::Object;
}

// The suffix each target writes its input with (see tests/fuzz/fuzz_*.cpp).
QString suffixFor(const QString &family, const QByteArray &bytes)
{
    if (family == QLatin1String("qtimage")) {
        if (bytes.startsWith("\x89PNG"))
            return QStringLiteral(".png");
        return bytes.startsWith("BM") ? QStringLiteral(".bmp") : QStringLiteral(".jpg");
    }
    if (family == QLatin1String("tiff"))
        return QStringLiteral(".tif");
    if (family == QLatin1String("model3d"))
        return QString::fromLatin1(objectModel3dSuffix(uchar(bytes.at(0))));
    return QLatin1Char('.') + family;
}

} // namespace

void TestFuzzCorpus::initTestCase()
{
    QVERIFY(output.isValid());
    library = dlopen(VEXADICT_OPENFORMATS_ADAPTER, RTLD_NOW);
    QVERIFY2(library, dlerror());
    bool resolved = true;
#define VX_RESOLVE(name)                                                                           \
    vx.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                          \
    resolved = resolved && vx.name;
    VX_WALK_FUNCTIONS(VX_RESOLVE)
#undef VX_RESOLVE
    QVERIFY(resolved);
    // Sequences name these frames, as the fuzz folder holds them (tests/fuzz/fuzz_seq.cpp).
    const QDir frames(output.path());
    const QString samples = QStringLiteral(VEXADICT_SAMPLES_DIR "/");
    QVERIFY(QFile::copy(samples + "gray_gradient.png", frames.filePath("frame.png")));
    QVERIFY(QFile::copy(samples + "pages_multi.tif", frames.filePath("frame.tif")));
    QVERIFY(QFile::copy(samples + "rgb_plasma.jpg", frames.filePath("frame.jpg")));
    QVERIFY(QFile::copy(samples + "rgb_plasma.jp2", frames.filePath("frame.jp2")));
}

void TestFuzzCorpus::cleanupTestCase()
{
    if (library)
        dlclose(library);
}

// Copies the input beside the frames under the suffix its target gives it, and walks it.
WalkResult TestFuzzCorpus::walk(const QString &family, const QString &name)
{
    QFile source(QDir(kCorpus).filePath(family + QLatin1Char('/') + name));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = source.readAll();
    if (bytes.isEmpty())
        return {};
    const QString path
        = QDir(output.path()).filePath(QStringLiteral("input") + suffixFor(family, bytes));
    // The 3D target's first byte picks the suffix and is no part of the file.
    if (family == QLatin1String("model3d"))
        bytes.remove(0, 1);
    QFile input(path);
    if (!input.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || input.write(bytes) != bytes.size())
        return {};
    input.close();
    return walkAdapterFile(vx, parseKindOf(family), QFile::encodeName(path).toStdString(),
        QFile::encodeName(output.path()).toStdString());
}

void TestFuzzCorpus::everyInputIsWalked_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("name");
    const QDir corpus(kCorpus);
    for (const QString &family : corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString &name : QDir(corpus.filePath(family)).entryList(QDir::Files))
            QTest::newRow(qPrintable(family + QLatin1Char('/') + name)) << family << name;
    }
}

void TestFuzzCorpus::everyInputIsWalked()
{
    // A file either opens into a tree or is refused with a reason.
    QFETCH(QString, family);
    QFETCH(QString, name);
    const WalkResult result = walk(family, name);
    const QString error = QString::fromStdWString(result.error);
    QVERIFY2(result.parsed ? result.nodes > 0 : !error.isEmpty(), qPrintable(name));
    QVERIFY2(!error.contains(QLatin1String("Unknown error")), qPrintable(error));
    for (const std::wstring &later : result.laterErrors) {
        const QString text = QString::fromStdWString(later);
        QVERIFY2(
            !text.isEmpty() && !text.contains(QLatin1String("Unknown error")), qPrintable(name));
    }
}

void TestFuzzCorpus::regressions_data()
{
    // Inputs of the corpus that once made the adapter fail, with what it must do now.
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QString>("errorPart");

    QTest::newRow("tiff claiming 16 GB of float samples")
        << "tiff"
        << "float_rgba.tif" << false << "to decode; the limit is";
    QTest::newRow("cmyk tiff claiming a 4 GB raster")
        << "tiff"
        << "cmyk.tif" << false << "to decode; the limit is";
    QTest::newRow("png header claiming 2^30 pixels")
        << "qtimage"
        << "rgba16.png" << false << "to decode; the limit is";
    QTest::newRow("jpeg without scan data") << "qtimage"
                                            << "rgb.jpg" << false << "to decode; the limit is";
    QTest::newRow("jpeg 2000 claiming 16 GB of components")
        << "jp2"
        << "rgba16.j2k" << false << "to decode; the limit is";
    QTest::newRow("bmp header of no known size, read as OS/2's")
        << "qtimage"
        << "bmp_header_size.bmp" << false << "no BMP header is 268439846 bytes long";
    // 650 MB of tile parameters: more than the fuzz targets' limit, less than the default.
    QTest::newRow("jpeg 2000 header claiming 59599 tiles")
        << "jp2"
        << "many_tiles.j2k" << false << "The image is too large";
    QTest::newRow("tiff whose second page is cut") << "tiff"
                                                   << "second_page_cut.tif" << false << "page 2";
    QTest::newRow("pcd header with a line of a vertical tab only")
        << "model3d"
        << "pcd_blank_line_of_vertical_tab.bin" << false << "PCD";
    QTest::newRow("pcd header whose DATA line ends the file without a line end")
        << "model3d"
        << "pcd_data_line_without_line_end.bin" << false << "more than the 0 bytes of data hold";
    QTest::newRow("ply header whose end_header line ends the file without a line end")
        << "model3d"
        << "ply_end_header_without_line_end.bin" << false << "declares 1 vertex records";
    // assimp leaks the mesh it was building when it throws (tests/fuzz/lsan.supp).
    QTest::newRow("stl whose vertex lacks a coordinate") << "model3d"
                                                         << "stl_cut_vertex.bin" << false << "STL";
}

void TestFuzzCorpus::regressions()
{
    QFETCH(QString, family);
    QFETCH(QString, name);
    QFETCH(bool, parses);
    QFETCH(QString, errorPart);
    const WalkResult result = walk(family, name);
    QCOMPARE(result.parsed, parses);
    const QString error = QString::fromStdWString(result.error);
    QVERIFY2(error.contains(errorPart), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestFuzzCorpus)
#include "tst_fuzzcorpus.moc"
