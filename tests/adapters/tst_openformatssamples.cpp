// The open-format adapter hands out the stored samples of every format it reads, and the
// client takes them over through the optional contract function.
#include "HalconAdapterClient.h"
#include "OpenFormatsTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <limits>

// QtTest carries a column's value in a QVariant, so the enum has to be a known metatype before
// addColumn and QFETCH can use it in tiffSamples.
Q_DECLARE_METATYPE(VxSampleType)

namespace {

// Both constants are doubles. The cast to float in writeGreyTiff keeps a NaN a NaN and an infinity
// an infinity with its sign.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A one-line grey TIFF of the given values in the given sample layout.
bool writeGreyTiff(const QString &path, const QList<double> &values, quint16 bits, quint16 format)
{
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        return false;
    // TIFFSetField takes variable arguments and reads each with the type the tag prescribes. The
    // casts matter here: size() is wider than the 32 bits that are read for the width.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, quint32(values.size()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, quint32(1));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, quint16(1));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    // Depth alone does not settle the type: 32 bits may hold an unsigned, a signed or a float
    // sample, and the data rows use all three.
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, quint32(1));
    QByteArray line;
    for (double v : values) {
        // Each branch fills just the first four bytes, so bits may be 8, 16 or 32. A depth of 64
        // would append bytes that were never set.
        char raw[8];
        if (format == SAMPLEFORMAT_IEEEFP) {
            // This branch fits 32 bits only, since half of a float's bytes would not be a shorter
            // float.
            const float real = float(v);
            std::memcpy(raw, &real, 4);
        } else if (format == SAMPLEFORMAT_INT) {
            // Cutting a two's complement number to its low bytes keeps its value as long as it
            // fits: -1 is FF FF FF FF and becomes FF FF, while -32768 is stored as 00 80.
            const qint32 integer = qint32(v);
            std::memcpy(raw, &integer, 4);
        } else {
            // Unsigned values take a path of their own because 4000000000 lies above the largest
            // qint32, 2147483647.
            const quint32 integer = quint32(v);
            std::memcpy(raw, &integer, 4);
        }
        // Little-endian host: the low bytes come first, whatever the width.
        line.append(raw, bits / 8);
    }
    // The file is closed whether or not the line could be written, and the caller learns of a
    // failed write from the result.
    const bool ok = TIFFWriteScanline(tiff, line.data(), 0, 0) >= 0;
    TIFFClose(tiff);
    return ok;
}

// Exact equality that also accepts NaN against NaN, which == alone would reject. Infinities
// compare equal only when their signs agree.
bool sameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

// The tests share one folder and one loaded adapter. Each openImage call replaces root, so a node
// pointer from an earlier call must not be used after it.
class TestOpenFormatsSamples : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tiffSamples_data();
    void tiffSamples();
    void sixteenBitPngGrey();
    void sixteenBitPngWithDomain();
    void sequenceFrames();
    void refusedForNonImages();

private:
    const DictNode *openImage(const QString &path);

    // Members are destroyed from the last to the first: the tree goes before the client that
    // parsed it, and the folder with the test files goes last.
    QTemporaryDir dir;
    std::unique_ptr<HalconAdapterClient> client;
    std::shared_ptr<DictNode> root;
};

void TestOpenFormatsSamples::initTestCase()
{
    // A check that fails in initTestCase keeps QtTest from running the test functions, so none of
    // them has to ask again whether client is set.
    QVERIFY(dir.isValid());
    client = std::make_unique<HalconAdapterClient>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    QVERIFY(client->isLoaded());
    QVERIFY(client->hasImageSamples());
}

// Returns the file's single top-level node, or null with the reason as a warning. The pointer is
// borrowed from root. QVERIFY cannot stand in here, because it returns without a value, so callers
// check the result themselves.
const DictNode *TestOpenFormatsSamples::openImage(const QString &path)
{
    QString error;
    root = client->parseObjectFile(path, &error);
    if (!root || root->children.size() != 1) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    return root->children.front().get();
}

void TestOpenFormatsSamples::tiffSamples_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("format");
    QTest::addColumn<VxSampleType>("type");
    QTest::newRow("8-bit") << QList<double>{0, 17, 255} << 8 << int(SAMPLEFORMAT_UINT)
                           << VxSampleType::UInt8;
    QTest::newRow("16-bit") << QList<double>{0, 32639, 65535} << 16 << int(SAMPLEFORMAT_UINT)
                            << VxSampleType::UInt16;
    // The largest value of 12 bits, 4095, has to come back as 4095: samples are compared as
    // stored, not spread over the 16 bits that hold them.
    QTest::newRow("12-bit in 16") << QList<double>{0, 17, 800, 4095} << 16 << int(SAMPLEFORMAT_UINT)
                                  << VxSampleType::UInt16;
    QTest::newRow("signed 16-bit") << QList<double>{-32768, -1, 0, 32767} << 16
                                   << int(SAMPLEFORMAT_INT) << VxSampleType::Int16;
    QTest::newRow("32-bit unsigned")
        << QList<double>{0, 4000000000.0} << 32 << int(SAMPLEFORMAT_UINT) << VxSampleType::UInt32;
    QTest::newRow("32-bit signed")
        << QList<double>{-2000000000.0, 7} << 32 << int(SAMPLEFORMAT_INT) << VxSampleType::Int32;
    // 0.7312 has no exact float, so it is rounded to one first. The double read back then equals
    // the expected one exactly, with no tolerance.
    QTest::newRow("32-bit float with NaN and infinities")
        << QList<double>{double(0.7312f), kNaN, kInf, -kInf, -1.5} << 32 << int(SAMPLEFORMAT_IEEEFP)
        << VxSampleType::Float32;
}

void TestOpenFormatsSamples::tiffSamples()
{
    QFETCH(QList<double>, values);
    QFETCH(int, bits);
    QFETCH(int, format);
    QFETCH(VxSampleType, type);
    // Row names differ from each other, so each row gets a file of its own.
    const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".tif");
    QVERIFY(writeGreyTiff(path, values, quint16(bits), quint16(format)));
    const DictNode *node = openImage(path);
    QVERIFY(node);
    const std::optional<ImageSamples> samples = client->extractImageSamples(node->handle, 0);
    QVERIFY(samples);
    QCOMPARE(samples->type, type);
    QCOMPARE(samples->channels, 1);
    QCOMPARE(samples->width, int(values.size()));
    QCOMPARE(samples->height, 1);
    // sameValue is used instead of QCOMPARE, which compares doubles only approximately. The
    // message names the column that failed.
    for (int x = 0; x < values.size(); ++x)
        QVERIFY2(
            sameValue(samples->valueAt(x, 0, 0), values.at(x)), qPrintable(QString::number(x)));
}

void TestOpenFormatsSamples::sixteenBitPngGrey()
{
    QImage image(3, 2, QImage::Format_Grayscale16);
    const quint16 values[2][3] = {{0, 1000, 32639}, {4095, 65535, 7}};
    // Copied row by row because QImage pads its lines to four bytes: three samples take 6 bytes,
    // but the second line starts at byte 8.
    for (int y = 0; y < 2; ++y)
        std::memcpy(image.scanLine(y), values[y], sizeof values[y]);
    const QString path = dir.filePath(QStringLiteral("grey16.png"));
    QVERIFY(image.save(path));
    const DictNode *node = openImage(path);
    QVERIFY(node);
    const std::optional<ImageSamples> samples = client->extractImageSamples(node->handle, 0);
    QVERIFY(samples);
    QCOMPARE(samples->type, VxSampleType::UInt16);
    // The samples are packed without padding: 3 pixels of 2 bytes make 6, not the 8 bytes of the
    // QImage line that was saved.
    QCOMPARE(samples->bytesPerLine, qsizetype(6));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            QCOMPARE(samples->valueAt(x, y, 0), double(values[y][x]));
}

void TestOpenFormatsSamples::sixteenBitPngWithDomain()
{
    QImage image(2, 1, QImage::Format_RGBA64);
    image.setPixelColor(0, 0, QColor::fromRgba64(4095, 17, 800, 65535));
    // This pixel is fully transparent yet has a colour. The format does not premultiply, so the
    // 300 in blue survives into the file and is looked for below.
    image.setPixelColor(1, 0, QColor::fromRgba64(100, 200, 300, 0));
    const QString path = dir.filePath(QStringLiteral("rgba16.png"));
    QVERIFY(image.save(path));
    const DictNode *node = openImage(path);
    QVERIFY(node);
    const std::optional<ImageSamples> samples = client->extractImageSamples(node->handle, 0);
    QVERIFY(samples);
    // The alpha channel is the domain, which stays with the 8-bit image.
    QCOMPARE(samples->channels, 3);
    // Two pixels of three channels with two bytes each, 12 in all. A stored alpha channel would
    // make it 16.
    QCOMPARE(samples->bytesPerLine, qsizetype(2 * 3 * 2));
    QCOMPARE(samples->valueAt(0, 0, 0), 4095.0);
    QCOMPARE(samples->valueAt(0, 0, 1), 17.0);
    QCOMPARE(samples->valueAt(0, 0, 2), 800.0);
    QCOMPARE(samples->valueAt(1, 0, 2), 300.0);
    // The displayed image is where the transparency shows: the second pixel, saved with alpha 0,
    // must have alpha 0 there as well.
    const std::optional<QImage> shown = client->extractImage(node->handle, 0);
    QVERIFY(shown);
    QCOMPARE(shown->pixelColor(1, 0).alpha(), 0);
}

void TestOpenFormatsSamples::sequenceFrames()
{
    for (int frame = 0; frame < 2; ++frame) {
        QImage image(2, 1, QImage::Format_Grayscale16);
        // Frame 0 holds 1000 and 60000, frame 1 holds 2000 and 60001, so both pixels tell which
        // frame was read. 60001 would also be lost in a round trip through 8 bits.
        const quint16 values[2] = {quint16(1000 * (frame + 1)), quint16(60000 + frame)};
        std::memcpy(image.scanLine(0), values, sizeof values);
        QVERIFY(image.save(dir.filePath(QStringLiteral("frame%1.png").arg(frame))));
    }
    const QString path
        = writeFile(QDir(dir.path()), QStringLiteral("frames.seq"), "frame0.png\nframe1.png\n");
    // The sequence opens as one node with two objects, and the second argument of the extract
    // functions picks the frame.
    const DictNode *node = openImage(path);
    QVERIFY(node);
    QCOMPARE(node->objectCount(), 2);
    for (int frame = 0; frame < 2; ++frame) {
        const std::optional<ImageSamples> samples
            = client->extractImageSamples(node->handle, frame);
        QVERIFY(samples);
        QCOMPARE(samples->valueAt(0, 0, 0), 1000.0 * (frame + 1));
        QCOMPARE(samples->valueAt(1, 0, 0), 60000.0 + frame);
    }
    // The index is one past the last frame, which must give no samples instead of those of another
    // frame.
    QVERIFY(!client->extractImageSamples(node->handle, 2));
    // The samples kept from an extraction are handed out for that object only, and once.
    QVERIFY(client->extractImage(node->handle, 0));
    // The image of frame 0 was extracted just before. Samples kept from it would give 1000 here,
    // so 2000 proves that the index is respected.
    std::optional<ImageSamples> other = client->extractImageSamples(node->handle, 1);
    QVERIFY(other);
    QCOMPARE(other->valueAt(0, 0, 0), 2000.0);
    QVERIFY(client->extractImage(node->handle, 1));
    // The first round may be served from the extraction just above, the second has to do without
    // it, and both must give the same value.
    for (int twice = 0; twice < 2; ++twice) {
        other = client->extractImageSamples(node->handle, 1);
        QVERIFY(other);
        QCOMPARE(other->valueAt(1, 0, 0), 60001.0);
    }
}

void TestOpenFormatsSamples::refusedForNonImages()
{
    const QString path = writeFile(QDir(dir.path()), QStringLiteral("a.json"), "{\"a\": 1}");
    QString error;
    // The tree must be kept in root while the handle of its first child is in use below.
    root = client->parseFile(path, &error);
    QVERIFY2(root, qPrintable(error));
    QVERIFY(!client->extractImageSamples(root->children.front()->handle, 0));
    // A null handle has to be answered with no samples, like a node that is no image.
    QVERIFY(!client->extractImageSamples(nullptr, 0));
}

// A QCoreApplication is enough, as QImage needs no window system. The moc file is included because
// the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestOpenFormatsSamples)
#include "tst_openformatssamples.moc"
