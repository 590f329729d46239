/*
 * Runs the open-format adapter, through one shared client, on bundled samples, on images written
 * here and on deliberately damaged files. Most checks follow one path: parse a file into a node
 * tree, take its image node, extract pictures by handle and index, and compare them with what Qt
 * reads or what was written. The saving tests go the other way, from a parsed node to a file that
 * is parsed again. Small builders make PNG and TIFF bytes with chosen sizes, and a scoped limit
 * makes writes fail. The client must load first, and a root has to outlive the node pointers taken
 * from it.
 */
#include "DecodedImageCache.h"
#include "HalconAdapterClient.h"
#include "OpenFormatsTestSupport.h"

#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>

// After <cstdio>, whose FILE it uses.
#include <jpeglib.h>

// The open-format adapter on the bundled samples, on images it writes, and on broken files.
class TestOpenFormatsImages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the private slots in this order, with this one before all others. A slot whose
    // name ends in _data is not a test itself: it fills the table from which the slot of the same
    // name without the ending is run, once per row.
    void initTestCase();
    void samples_data();
    void samples();
    void pixelsAreTheFilesOwn_data();
    void pixelsAreTheFilesOwn();
    void valueRangeIsStretched_data();
    void valueRangeIsStretched();
    void alphaBecomesTheDomain_data();
    void alphaBecomesTheDomain();
    void pagesKeepTheirOrder();
    void colourJpegHoldsWhatTheCacheCounts_data();
    void colourJpegHoldsWhatTheCacheCounts();
    void saveAndReadBack_data();
    void saveAndReadBack();
    void saveSeveralNodes();
    void saveRefused_data();
    void saveRefused();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void saveToAPipeIsRefused_data();
    void saveToAPipeIsRefused();
    void saveOverItself_data();
    void saveOverItself();
    void saveReplacesTheFileALinkNames_data();
    void saveReplacesTheFileALinkNames();
    void brokenFiles_data();
    void brokenFiles();
    void corruptImageDataFailsAtExtraction();
    void damagedPngChunkFailsAtExtraction();
    void sequenceWithAMissingFrame();
    void sequenceNamingAPipeAndAFolder();
    void sequenceTakesOnlyTheFirstPage();

private:
    // The error pointer may be left out when a test checks only whether a tree comes back.
    std::shared_ptr<DictNode> parse(const QString &path, QString *error = nullptr);

    // Shared by the tests, so a file written by one row stays for the next ones; rows that need to
    // inspect a folder's complete contents make a folder of their own. It is declared before the
    // client and therefore outlives it on destruction.
    QTemporaryDir dir;
    // Created in initTestCase() and used by every test, since both parsing and the later calls on
    // node handles go through it.
    std::unique_ptr<HalconAdapterClient> client;
};

namespace {

// The single child of a parsed image file, or null if there was no root or it has another number
// of children. The pointer is borrowed from the tree, so callers keep the root in a variable of
// their own for as long as they use the node.
const DictNode *imageNode(const std::shared_ptr<DictNode> &root)
{
    return root && root->children.size() == 1 ? root->children.front().get() : nullptr;
}

// Builds one complete PNG chunk: big-endian length, type, data and checksum. The length counts the
// data alone while the checksum covers type and data, so 13 bytes of IHDR data give a chunk of 4 +
// 4 + 13 + 4 = 25 bytes. With both fields correct, a test's file is refused for the reason under
// test and not for a broken chunk.
QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    const QByteArray body = type + data;
    QByteArray checksum(4, '\0');
    // The inner crc32() call with a null buffer returns zlib's starting value; the outer one runs
    // over the type and data from there.
    qToBigEndian<quint32>(
        quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(body.constData()),
            uInt(body.size()))),
        checksum.data());
    return chunk + body + checksum;
}

// A PNG whose header claims the given size, with a token of image data.
QByteArray pngWithSize(quint32 width, quint32 height)
{
    // An IHDR holds 13 bytes: width and height of four bytes each, then five single-byte fields.
    // The last three, for compression, filter and interlace, stay at zero, which is the plain
    // choice for each.
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 0; // grey
    // Sixteen zero bytes are not a valid zlib stream, so a file built here can only serve tests
    // that expect a refusal from the header, before any pixel is decoded.
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", ihdr)
        + pngChunk("IDAT", QByteArray(16, '\0')) + pngChunk("IEND", {});
}

// An uncompressed little-endian grey TIFF header claiming the given size.
QByteArray tiffWithSize(quint32 width, quint32 height)
{
    // One directory entry in the order in which the file stores it: 2 + 2 + 4 + 4 = 12 bytes. The
    // fields are written one by one below, so the struct's own layout in memory does not matter.
    struct Entry
    {
        quint16 tag, type;
        quint32 count, value;
    };
    // Entries must be in ascending order of tag. Tag 273 points at offset 8 and tag 279 gives 16
    // bytes, matching the pixel bytes appended below; tag 278 repeats the height so that the image
    // is one single strip. Changing the header or the number of pixel bytes means changing these
    // values too.
    const Entry entries[]
        = {{256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
            {273, 4, 1, 8}, {277, 3, 1, 1}, {278, 4, 1, height}, {279, 4, 1, 16}};
    // The explicit length keeps the NUL, at which a QByteArray made from a plain C string would
    // stop.
    QByteArray bytes("II*\0", 4);
    bytes += QByteArray(4, '\0');
    bytes += QByteArray(16, '\x7F'); // "pixel data" at offset 8
    // The directory follows the pixel bytes, so its offset is known only now: 8 + 16 = 24. It goes
    // into the four bytes left empty after the signature.
    qToLittleEndian<quint32>(quint32(bytes.size()), bytes.data() + 4);
    QByteArray ifd(2, '\0');
    qToLittleEndian<quint16>(quint16(std::size(entries)), ifd.data());
    for (const Entry &entry : entries) {
        QByteArray raw(12, '\0');
        qToLittleEndian(entry.tag, raw.data());
        qToLittleEndian(entry.type, raw.data() + 2);
        qToLittleEndian(entry.count, raw.data() + 4);
        // Type 3 is a 16-bit value, which sits in the first two bytes of the four-byte value
        // field; the other two stay zero.
        if (entry.type == 3)
            qToLittleEndian<quint16>(quint16(entry.value), raw.data() + 8);
        else
            qToLittleEndian(entry.value, raw.data() + 8);
        ifd += raw;
    }
    // Four zero bytes after the entries are the link to a next directory and end the list, so the
    // file has one page. It comes to 24 + 2 + 9 * 12 + 4 = 138 bytes, whatever size it claims.
    return bytes + ifd + QByteArray(4, '\0');
}

// The leading fraction of a bundled sample, to imitate an incomplete copy. The byte count is
// rounded down and pays no heed to the format's structure, so the cut may fall inside a chunk,
// strip or segment.
QByteArray firstPart(const QString &sample, double fraction)
{
    const QByteArray bytes = readFile(samplePath(sample));
    return bytes.left(int(bytes.size() * fraction));
}

// Caps the size of every file the process writes, as a full disk or a quota would; a write
// past the cap fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    // Only the soft limit is lowered; the hard one stays, which lets the destructor raise the soft
    // limit again without privileges. The cap holds for the whole process, so an instance should
    // live just around the call that is meant to fail.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous);
        // The signal is ignored before the cap is set, because its default action would end the
        // test process at the first write past the cap.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = previous;
        limit.rlim_cur = bytes;
        active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Undoes the constructor in reverse: the cap goes first, so there is no moment in which it is
    // still in force while the old signal handler is back.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    // False if the cap could not be set. A test has to check this, or a save that succeeds for
    // lack of a cap would look like an error in the adapter.
    bool isActive() const { return active; }

private:
    struct rlimit previous
    {
    };
    // The handler that was installed before, put back on destruction so that later code sees the
    // process as it was.
    void (*previousHandler)(int) = nullptr;
    bool active = false;
};

// The darkest and the brightest grey value in the image. The search starts from the opposite ends,
// so an image without pixels gives the inverted pair {255, 0}, which no real image can produce.
QPair<int, int> greyRange(const QImage &image)
{
    int low = 255;
    int high = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            low = qMin(low, qGray(image.pixel(x, y)));
            high = qMax(high, qGray(image.pixel(x, y)));
        }
    return {low, high};
}

} // namespace

// If a check fails here, Qt Test runs none of the other tests, so they may use the folder and the
// client without checking them again.
void TestOpenFormatsImages::initTestCase()
{
    QVERIFY(dir.isValid());
    client = std::make_unique<HalconAdapterClient>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    QVERIFY(client->isLoaded());
}

// Sends a path to one of the client's two entry points by its suffix: JSON to parseFile(),
// everything else, sequences included, to parseObjectFile(). The comparison is case-sensitive, so
// the suffix has to be written in lower case.
std::shared_ptr<DictNode> TestOpenFormatsImages::parse(const QString &path, QString *error)
{
    if (path.endsWith(QLatin1String(".json")))
        return client->parseFile(path, error);
    return client->parseObjectFile(path, error);
}

// One table serves three kinds of node, and samples() looks at different columns for each. The -1
// in the last two columns of control and container rows is a filler that is never compared, since
// samples() returns before it reaches the images.
void TestOpenFormatsImages::samples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("arrays"); // JSON array mode; empty for the defaults
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeLabel");
    QTest::addColumn<int>("count"); // children, values or objects by kind
    QTest::addColumn<QVariant>("firstValue");
    QTest::addColumn<int>("pixelFormat");
    QTest::addColumn<int>("channels");

    const int control = int(DictNodeKind::Control);
    const int container = int(DictNodeKind::Container);
    const int iconic = int(DictNodeKind::Iconic);
    // The expected first value is taken from the sample itself through Qt's JSON parser, so it
    // stays right if the sample is generated anew with other numbers.
    const QJsonObject large
        = QJsonDocument::fromJson(readFile(samplePath("large_tuple.json"))).object();
    const qint64 firstHeight = large.value(QLatin1String("heights")).toArray().at(0).toInteger();

    QTest::newRow("json text") << "plate_results.json"
                               << ""
                               << "name" << control << "string" << 1
                               << QVariant(QStringLiteral("plate inspection")) << -1 << -1;
    // A JSON boolean arrives as an integer, true as 1.
    QTest::newRow("json true") << "plate_results.json"
                               << ""
                               << "passed" << control << "integer" << 1 << QVariant(qint64(1)) << -1
                               << -1;
    QTest::newRow("json file name") << "plate_results.json"
                                    << ""
                                    << "images/overview" << control << "string" << 1
                                    << QVariant(QStringLiteral("rgb_plasma.png")) << -1 << -1;
    QTest::newRow("json array of dicts")
        << "plate_results.json"
        << ""
        << "measurements" << container << "dict" << 5 << QVariant() << -1 << -1;
    QTest::newRow("json value in an array of dicts")
        << "plate_results.json"
        << ""
        << "measurements/[4]/diameter_mm" << control << "real" << 1 << QVariant(4.04) << -1 << -1;
    // The same array is read twice. By default its 250000 values become 250000 children of a
    // container; in the tuple mode of the next row they become one control node with 250000
    // values.
    QTest::newRow("large array as dict")
        << "large_tuple.json"
        << ""
        << "heights" << container << "dict" << 250000 << QVariant() << -1 << -1;
    QTest::newRow("large array as tuple")
        << "large_tuple.json"
        << "tuple"
        << "heights" << control << "tuple[250000]" << 250000 << QVariant(firstHeight) << -1 << -1;
    QTest::newRow("grey png") << "gray_gradient.png"
                              << ""
                              << "image" << iconic << "image" << 1 << QVariant()
                              << int(QImage::Format_Grayscale8) << 1;
    // The alpha channel makes the extracted picture RGBA8888, but it is not counted as a channel:
    // the node still reports 1, and the colour PNG with alpha further down reports 3.
    QTest::newRow("grey png with alpha")
        << "gray_alpha.png"
        << ""
        << "image" << iconic << "image" << 1 << QVariant() << int(QImage::Format_RGBA8888) << 1;
    QTest::newRow("rgb png") << "rgb_plasma.png"
                             << ""
                             << "image" << iconic << "image" << 1 << QVariant()
                             << int(QImage::Format_RGB888) << 3;
    QTest::newRow("rgba png") << "rgba_domain.png"
                              << ""
                              << "image" << iconic << "image" << 1 << QVariant()
                              << int(QImage::Format_RGBA8888) << 3;
    QTest::newRow("jpeg") << "rgb_plasma.jpg"
                          << ""
                          << "image" << iconic << "image" << 1 << QVariant()
                          << int(QImage::Format_RGB888) << 3;
    QTest::newRow("jpeg 2000") << "rgb_plasma.jp2"
                               << ""
                               << "image" << iconic << "image" << 1 << QVariant()
                               << int(QImage::Format_RGB888) << 3;
    // The expected format is that of the extracted picture, not of the file: 16-bit and float
    // pixels are both handed out as 8-bit grey.
    QTest::newRow("16-bit tiff") << "depth_16bit.tif"
                                 << ""
                                 << "image" << iconic << "image" << 1 << QVariant()
                                 << int(QImage::Format_Grayscale8) << 1;
    QTest::newRow("float tiff") << "height_float.tif"
                                << ""
                                << "image" << iconic << "image" << 1 << QVariant()
                                << int(QImage::Format_Grayscale8) << 1;
    QTest::newRow("multi-page tiff")
        << "pages_multi.tif"
        << ""
        << "image" << iconic << "images[3]" << 3 << QVariant() << int(QImage::Format_RGB888) << 3;
    QTest::newRow("sequence") << "spot.seq"
                              << ""
                              << "image" << iconic << "images[4]" << 4 << QVariant()
                              << int(QImage::Format_Grayscale8) << 1;
}

void TestOpenFormatsImages::samples()
{
    QFETCH(QString, file);
    QFETCH(QString, arrays);
    QFETCH(QString, path);
    QFETCH(int, count);
    QString error;
    std::shared_ptr<DictNode> root;
    // The plain entry point is used for the defaults; only a row that names an array mode goes
    // through the one that takes options, with overrideDefaults set so that the mode applies.
    if (arrays.isEmpty()) {
        root = parse(samplePath(file), &error);
    } else {
        JsonImportOptions options;
        options.overrideDefaults = true;
        options.convertJsonArraysTo = arrays;
        root = client->parseFileWithOptions(samplePath(file), options, &error);
    }
    QVERIFY2(root, qPrintable(error));
    const DictNode *node = findNode(root.get(), path);
    QVERIFY(node);
    QTEST(int(node->kind), "kind");
    QTEST(node->typeLabel, "typeLabel");
    QVERIFY(!node->valueSummary.isEmpty());
    // The summary is a short text for display and must stay so however large the node is, even for
    // the array of 250000 values.
    QVERIFY(node->valueSummary.size() < 200);

    // Container and control rows are finished inside the switch. What comes after it may therefore
    // rely on an iconic node with a handle.
    switch (node->kind) {
    case DictNodeKind::Container:
        QCOMPARE(int(node->children.size()), count);
        return;
    case DictNodeKind::Control:
        QCOMPARE(node->totalCount, count);
        // A control node carries at most 1000 values and reports the full number separately. For
        // 250000 values it holds 1000 with totalCount 250000 and truncated set; for a single value
        // it holds 1 and is not truncated.
        QCOMPARE(node->values.size(), qMin(count, 1000));
        QCOMPARE(node->truncated, count > 1000);
        QTEST(node->values.value(0), "firstValue");
        return;
    default:
        break;
    }
    QCOMPARE(node->objectCount(), count);
    QCOMPARE(node->objectClass(), QStringLiteral("image"));
    QVERIFY(node->isImage());
    QVERIFY(!node->detailLines().isEmpty());
    // The entry count has to agree with the lines actually built, so that a caller may use it in
    // place of building them.
    QCOMPARE(node->detailEntryCount(), int(node->detailLines().size()));
    for (int index = 0; index < count; ++index) {
        const std::optional<QImage> image = client->extractImage(node->handle, index);
        QVERIFY2(image, qPrintable(QString::number(index)));
        QTEST(int(image->format()), "pixelFormat");
        // A missing channel count turns into -1, which no iconic row expects, so the comparison
        // fails instead of reading an empty optional.
        QTEST(client->imageChannelCount(node->handle, index).value_or(-1), "channels");
    }
    // The valid indices are 0 to count - 1. The first one past the end must give an empty result,
    // and so must requests for region runs or contour points, which an image node does not have.
    QVERIFY(!client->extractImage(node->handle, count));
    QVERIFY(!client->imageChannelCount(node->handle, count));
    QVERIFY(!client->extractRegionRuns(node->handle, 0));
    QVERIFY(!client->extractContourPoints(node->handle, 0));
    // Only a node with a single image is checked for a size line of its own in the details.
    if (count == 1) {
        const QImage image = *client->extractImage(node->handle, 0);
        QVERIFY(node->detailLines().contains(
            QStringLiteral("size: %1 x %2").arg(image.width()).arg(image.height())));
    }
}

void TestOpenFormatsImages::pixelsAreTheFilesOwn_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("layout"); // QImage::Format of the file's pixels
    QTest::addColumn<int>("width");

    // Lines of one to three samples more than a multiple of four need padding in the viewer's
    // pixels; the others can keep the decoded buffer.
    for (const QString &suffix :
        {QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("tif")}) {
        for (const QImage::Format layout :
            {QImage::Format_Grayscale8, QImage::Format_RGB888, QImage::Format_RGBA8888}) {
            // With three bytes per pixel, these widths give lines of 12, 15, 18 and 21 bytes,
            // which covers every remainder modulo four. Grey lines of 4 to 7 bytes do the same;
            // RGBA lines are always a multiple of four.
            for (const int width : {4, 5, 6, 7}) {
                const QString name = QStringLiteral("%1, format %2, %3 wide")
                                         .arg(suffix)
                                         .arg(int(layout))
                                         .arg(width);
                QTest::newRow(qPrintable(name)) << suffix << int(layout) << width;
            }
        }
    }
}

// Writes a tiny picture with Qt, reads it through the adapter and compares it pixel by pixel with
// what Qt reads from the same file. A wrong line length would show from the second line on, which
// is why the picture has three.
void TestOpenFormatsImages::pixelsAreTheFilesOwn()
{
    QFETCH(QString, suffix);
    QFETCH(int, layout);
    QFETCH(int, width);
    QImage written(width, 3, QImage::Format(layout));
    for (int y = 0; y < written.height(); ++y) {
        // The factors keep every component within 0 to 255 at the largest width: x = 6 and y = 2
        // give 240, 160 and 75. Even columns are fully transparent and odd ones opaque, so both
        // sides of the domain occur in every line.
        for (int x = 0; x < width; ++x)
            written.setPixel(x, y, qRgba(x * 40, y * 80, 255 - x * 30, x % 2 ? 255 : 0));
    }
    // Layout and width are part of the name, so no row can read a file left by another.
    const QString path
        = dir.filePath(QStringLiteral("pixels_%1_%2.%3").arg(layout).arg(width).arg(suffix));
    QVERIFY(written.save(path));
    // What Qt itself reads back is the reference: BMP, for one, keeps no alpha.
    const QImage reference(path);
    const bool domain = reference.hasAlphaChannel();
    const std::shared_ptr<DictNode> root = parse(path);
    const DictNode *node = imageNode(root);
    QVERIFY(node);
    const std::optional<QImage> image = client->extractImage(node->handle, 0);
    QVERIFY(image);
    QCOMPARE(image->size(), written.size());
    for (int y = 0; y < written.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb expected = reference.pixel(x, y);
            const QRgb actual = image->pixel(x, y);
            // The domain is a yes or no for each pixel: alpha 0 in the file is outside and stays
            // 0, while any other alpha counts as inside and becomes 255. A file without alpha is
            // inside everywhere.
            QCOMPARE(qAlpha(actual), domain ? (qAlpha(expected) > 0 ? 255 : 0) : 255);
            // Outside the domain the colour has no meaning, so it is not compared.
            if (qAlpha(actual) == 0)
                continue;
            QCOMPARE(qRed(actual), qRed(expected));
            QCOMPARE(qGreen(actual), qGreen(expected));
            QCOMPARE(qBlue(actual), qBlue(expected));
        }
    }
}

void TestOpenFormatsImages::valueRangeIsStretched_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("pixelType");
    QTest::newRow("16-bit") << "depth_16bit.tif"
                            << "pixel type: uint2";
    QTest::newRow("float") << "height_float.tif"
                           << "pixel type: real";
}

// For 16-bit and float files the smallest value in the image has to become 0 and the largest 255.
// The picture must reach both ends, so a plain cut to the upper eight bits would pass only if the
// data happened to fill the whole range.
void TestOpenFormatsImages::valueRangeIsStretched()
{
    QFETCH(QString, file);
    const std::shared_ptr<DictNode> root = parse(samplePath(file));
    const DictNode *node = imageNode(root);
    QVERIFY(node);
    // The pixel type is expected on the third detail line. value() yields an empty string if there
    // are fewer lines, so the row fails without an assertion in the list.
    QTEST(node->detailLines().value(2), "pixelType");
    const std::optional<QImage> image = client->extractImage(node->handle, 0);
    QVERIFY(image);
    QCOMPARE(greyRange(*image), qMakePair(0, 255));
}

// For each sample, one point where its alpha is zero and one where it is not; a changed sample
// needs new points.
void TestOpenFormatsImages::alphaBecomesTheDomain_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QPoint>("outside");
    QTest::addColumn<QPoint>("inside");
    QTest::newRow("rgba") << "rgba_domain.png" << QPoint(2, 2) << QPoint(80, 60);
    QTest::newRow("grey with alpha") << "gray_alpha.png" << QPoint(5, 5) << QPoint(100, 60);
}

void TestOpenFormatsImages::alphaBecomesTheDomain()
{
    QFETCH(QString, file);
    QFETCH(QPoint, outside);
    QFETCH(QPoint, inside);
    const std::shared_ptr<DictNode> root = parse(samplePath(file));
    const DictNode *node = imageNode(root);
    QVERIFY(node);
    QVERIFY(node->detailLines().contains(QStringLiteral("domain: from the alpha channel")));
    const std::optional<QImage> image = client->extractImage(node->handle, 0);
    QVERIFY(image);
    QCOMPARE(qAlpha(image->pixel(outside)), 0);
    QCOMPARE(qAlpha(image->pixel(inside)), 255);
    // The colour inside the domain is the file's own.
    const QImage reference = QImage(samplePath(file)).convertToFormat(QImage::Format_RGBA8888);
    // A QColor built from a QRgb ignores the alpha, so this compares red, green and blue alone.
    QCOMPARE(QColor(image->pixel(inside)).rgb(), QColor(reference.pixel(inside)).rgb());
}

// Each page of the sample has a colour of its own, so pages that were swapped, repeated or left
// out show up at a single pixel.
void TestOpenFormatsImages::pagesKeepTheirOrder()
{
    const std::shared_ptr<DictNode> root = parse(samplePath("pages_multi.tif"));
    const DictNode *node = imageNode(root);
    QVERIFY(node);
    const QList<QColor> expected{QColor(200, 40, 40), QColor(40, 200, 40), QColor(40, 40, 200)};
    for (int page = 0; page < 3; ++page) {
        const std::optional<QImage> image = client->extractImage(node->handle, page);
        QVERIFY(image);
        QCOMPARE(image->pixelColor(10, 10), expected.at(page));
    }
}

namespace {

// A CMYK JPEG, stored inverted as Adobe's writers store it (libjpeg writes the Adobe marker).
bool writeCmykJpeg(const QString &path, int width, int height)
{
    // libjpeg's standard error manager ends the process on a fatal error, so false comes back only
    // when the file cannot be opened or closed.
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // jpeg_set_defaults() derives the colour space of the file from in_color_space, so the input
    // fields have to be filled in before it and any change to the defaults would come after it.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> line(std::size_t(width) * 4);
    // jpeg_finish_compress() requires exactly image_height lines to have been written. The
    // components grow at different rates down the image, for example (10 + 3 * 2) % 256 = 16 for x
    // = 10, y = 3, c = 2, so they are not copies of one another.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                line[std::size_t(x) * 4 + std::size_t(c)] = JSAMPLE((x + y * c) % 256);
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_stdio_dest() leaves the file open, so it is closed here, and a failure to write out the
    // buffered rest counts as a failure.
    return std::fclose(file) == 0;
}

} // namespace

void TestOpenFormatsImages::colourJpegHoldsWhatTheCacheCounts_data()
{
    QTest::addColumn<bool>("cmyk");
    QTest::newRow("ycbcr") << false;
    QTest::newRow("cmyk") << true;
}

// A colour JPEG is shown at three bytes per pixel, and the memory the image holds is no more
// than that, which the cache counts: decoded straight to three bytes, or (CMYK, which Qt
// decodes into 32-bit pixels) packed from four with the unused quarter given back.
void TestOpenFormatsImages::colourJpegHoldsWhatTheCacheCounts()
{
    QFETCH(bool, cmyk);
    // 1500 pixels at three bytes make 4500, a multiple of four, so the lines need no padding and
    // the expected size is exactly 3 * 1500 * 1000 = 4500000 bytes.
    const int width = 1500;
    const int height = 1000;
    const QString path = dir.filePath(QStringLiteral("held%1.jpg").arg(int(cmyk)));
    if (cmyk) {
        QVERIFY(writeCmykJpeg(path, width, height));
    } else {
        QImage picture(width, height, QImage::Format_RGB888);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        QVERIFY(QImageWriter(path).write(picture));
    }
    const std::shared_ptr<DictNode> root = parse(path);
    const DictNode *node = imageNode(root);
    QVERIFY(node);
    std::optional<QImage> image = client->extractImage(node->handle, 0);
    QVERIFY(image);
    QCOMPARE(image->format(), QImage::Format_RGB888);
    DecodedImage decoded;
    decoded.image = *image;
    const qint64 pixels = qint64(width) * height;
    // First the figure that the cache works with, then below the memory really in use; the test
    // holds the two against each other.
    QCOMPARE(decoded.bytes(), 3 * pixels);
    // The resident pages of the allocation the pixels live in.
    auto *start = const_cast<uchar *>(image->constBits());
    // Gives the usable size of the heap block, which may exceed the request. It needs the address
    // at which the block starts, so this relies on the pixels beginning there. The pointer comes
    // from constBits() because bits() would detach the image from the copy in decoded, and a fresh
    // copy would be measured instead.
    const std::size_t allocated = ::malloc_usable_size(start);
    QVERIFY(allocated >= std::size_t(3 * pixels));
    const auto pageSize = quintptr(::sysconf(_SC_PAGESIZE));
    // mincore() accepts only an address at the start of a page, so the start is rounded down; the
    // result needs one byte per page, so the length is rounded up.
    const quintptr first = reinterpret_cast<quintptr>(start) / pageSize * pageSize;
    const quintptr end = reinterpret_cast<quintptr>(start) + allocated;
    std::vector<unsigned char> resident((end - first + pageSize - 1) / pageSize);
    QCOMPARE(::mincore(reinterpret_cast<void *>(first), end - first, resident.data()), 0);
    // Only the lowest bit of each byte tells whether the page is in memory; the other bits are not
    // defined for use.
    const auto held = qint64(std::count_if(
        resident.begin(), resident.end(), [](unsigned char page) { return page & 1; }));
    // A few pages at the ends are shared with the allocator's own records.
    QVERIFY2(held * qint64(pageSize) <= 3 * pixels + 4 * qint64(pageSize),
        qPrintable(QStringLiteral("%1 pages held").arg(held)));
}

// Several rows share a target name, so a later row saves over the file of an earlier one. Rows
// that are not lossless have only size and format compared, as JPEG does not return the exact
// pixels.
void TestOpenFormatsImages::saveAndReadBack_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("typeLabel");
    QTest::addColumn<QStringList>("detailLines");
    QTest::addColumn<bool>("lossless");

    QTest::newRow("rgb png to tiff")
        << "rgb_plasma.png"
        << "out.tif"
        << "image" << QStringList{"channels: 3", "pixel type: byte"} << true;
    QTest::newRow("grey png to png")
        << "gray_gradient.png"
        << "out.png"
        << "image" << QStringList{"channels: 1", "domain: full image"} << true;
    QTest::newRow("rgba png to png keeps the domain")
        << "rgba_domain.png"
        << "out.png"
        << "image" << QStringList{"channels: 3", "domain: from the alpha channel"} << true;
    QTest::newRow("grey with alpha to tiff keeps one channel")
        << "gray_alpha.png"
        << "out.tiff"
        << "image" << QStringList{"channels: 1", "domain: from the alpha channel"} << true;
    QTest::newRow("16-bit tiff to tiff keeps 16 bits")
        << "depth_16bit.tif"
        << "out.tif"
        << "image" << QStringList{"channels: 1", "pixel type: uint2"} << true;
    QTest::newRow("16-bit tiff to png keeps 16 bits")
        << "depth_16bit.tif"
        << "out.png"
        << "image" << QStringList{"channels: 1", "pixel type: uint2"} << true;
    QTest::newRow("float tiff to tiff") << "height_float.tif"
                                        << "out.tif"
                                        << "image" << QStringList{"pixel type: real"} << true;
    QTest::newRow("rgb to bmp") << "rgb_plasma.png"
                                << "out.bmp"
                                << "image" << QStringList{"channels: 3"} << true;
    QTest::newRow("grey to jpeg") << "gray_gradient.png"
                                  << "out.jpg"
                                  << "image" << QStringList{"channels: 1"} << false;
    QTest::newRow("pages to a multi-page tiff") << "pages_multi.tif"
                                                << "out.tif"
                                                << "images[3]" << QStringList{} << true;
    QTest::newRow("sequence to a multi-page tiff") << "spot.seq"
                                                   << "frames.tif"
                                                   << "images[4]" << QStringList{} << true;
}

// Saves a node and compares the pictures extracted before and after. For 16-bit and float data
// these pictures are 8-bit views, so they alone could not show a loss of depth; the pixel type in
// the detail lines does that.
void TestOpenFormatsImages::saveAndReadBack()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, lossless);
    const std::shared_ptr<DictNode> original = parse(samplePath(source));
    const DictNode *node = imageNode(original);
    QVERIFY(node);
    QList<QImage> expected;
    // A failed extraction leaves a null image in the list. Its size matches no image read back, so
    // the failure surfaces in the comparison below.
    for (int i = 0; i < node->objectCount(); ++i)
        expected << client->extractImage(node->handle, i).value_or(QImage());
    const QString path = dir.filePath(target);
    QString error;
    QVERIFY2(client->saveObjectAs(node->handle, path, &error), qPrintable(error));

    const std::shared_ptr<DictNode> saved = parse(path, &error);
    const DictNode *readBack = imageNode(saved);
    QVERIFY2(readBack, qPrintable(error));
    QTEST(readBack->typeLabel, "typeLabel");
    QFETCH(QStringList, detailLines);
    for (const QString &line : detailLines)
        QVERIFY2(readBack->detailLines().contains(line), qPrintable(line));
    QCOMPARE(readBack->objectCount(), int(expected.size()));
    for (int i = 0; i < readBack->objectCount(); ++i) {
        const std::optional<QImage> image = client->extractImage(readBack->handle, i);
        QVERIFY(image);
        QCOMPARE(image->size(), expected.at(i).size());
        QCOMPARE(image->format(), expected.at(i).format());
        if (lossless)
            QCOMPARE(*image, expected.at(i));
    }
}

// The same handle given twice must produce two pages, and a format that holds one image must
// refuse the pair with an error that points to the multi-page TIFF.
void TestOpenFormatsImages::saveSeveralNodes()
{
    const std::shared_ptr<DictNode> original = parse(samplePath("rgb_plasma.png"));
    const DictNode *node = imageNode(original);
    QVERIFY(node);
    const QImage expected = client->extractImage(node->handle, 0).value_or(QImage());
    QString error;
    QVERIFY(!client->saveObjectsAs({node->handle, node->handle}, dir.filePath("two.png"), &error));
    QVERIFY2(error.contains(QLatin1String("multi-page TIFF")), qPrintable(error));
    const QString path = dir.filePath(QStringLiteral("two.tif"));
    QVERIFY2(client->saveObjectsAs({node->handle, node->handle}, path, &error), qPrintable(error));

    const std::shared_ptr<DictNode> saved = parse(path, &error);
    const DictNode *readBack = imageNode(saved);
    QVERIFY2(readBack, qPrintable(error));
    QCOMPARE(readBack->typeLabel, QStringLiteral("images[2]"));
    for (int page = 0; page < 2; ++page)
        QCOMPARE(client->extractImage(readBack->handle, page).value_or(QImage()), expected);
}

// The rows fall into three groups: suffixes that cannot be written, pixel types or page counts
// that the chosen format cannot hold, and a place that does not exist. The expected text is a part
// of the message, so the rest of its wording may change.
void TestOpenFormatsImages::saveRefused_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("errorPart");

    QTest::newRow("hobj") << "rgb_plasma.png"
                          << "out.hobj"
                          << "needs HALCON";
    QTest::newRow("unknown suffix") << "rgb_plasma.png"
                                    << "out.xyz"
                                    << "Cannot save as .xyz";
    QTest::newRow("no suffix") << "rgb_plasma.png"
                               << "out"
                               << "no suffix";
    QTest::newRow("jpeg 2000") << "rgb_plasma.png"
                               << "out.jp2"
                               << "Cannot save as .jp2";
    QTest::newRow("float to png") << "height_float.tif"
                                  << "out.png"
                                  << "save it as TIFF";
    QTest::newRow("16-bit to jpeg") << "depth_16bit.tif"
                                    << "out.jpg"
                                    << "save it as TIFF";
    QTest::newRow("pages to png") << "pages_multi.tif"
                                  << "out.png"
                                  << "multi-page TIFF";
    QTest::newRow("unwritable place") << "rgb_plasma.png"
                                      << "/nonexistent/folder/out.tif"
                                      << "Cannot write";
}

void TestOpenFormatsImages::saveRefused()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    const std::shared_ptr<DictNode> original = parse(samplePath(source));
    const DictNode *node = imageNode(original);
    QVERIFY(node);
    QString error;
    // An absolute target is passed on as it is, because QTemporaryDir::filePath() takes only
    // relative names and returns an empty path for others.
    QVERIFY(!client->saveObjectAs(
        node->handle, target.startsWith('/') ? target : dir.filePath(target), &error));
    QFETCH(QString, errorPart);
    QVERIFY2(error.contains(errorPart), qPrintable(error));
}

void TestOpenFormatsImages::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");

    QTest::newRow("png") << "rgb_plasma.png"
                         << "out.png";
    QTest::newRow("jpeg") << "rgb_plasma.png"
                          << "out.jpg";
    QTest::newRow("bmp") << "rgb_plasma.png"
                         << "out.bmp";
    QTest::newRow("tiff") << "rgb_plasma.png"
                          << "out.tif";
    QTest::newRow("multi-page tiff") << "pages_multi.tif"
                                     << "out.tiff";
}

void TestOpenFormatsImages::failedSaveKeepsTheOldFile()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    const std::shared_ptr<DictNode> original = parse(samplePath(source));
    const DictNode *node = imageNode(original);
    QVERIFY(node);
    // A folder of its own allows the listing below to prove that nothing but the target is left
    // behind.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // 33 bytes repeated 20 times are 660, more than the cap of 512. The file therefore has to be
    // written before the cap is set.
    const QByteArray old = QByteArray("the old file, which must survive\n").repeated(20);
    const QString path = writeFile(QDir(folder.path()), target, old);
    QVERIFY(!path.isEmpty());
    QString error;
    {
        // The cap lasts to the end of this block only, since the second save below must succeed.
        // The images are large enough in every format here to pass 512 bytes.
        const FileSizeLimit limit(512);
        QVERIFY(limit.isActive());
        QVERIFY(!client->saveObjectAs(node->handle, path, &error));
    }
    QVERIFY2(error.contains(QLatin1String("File too large")), qPrintable(error));
    QCOMPARE(readFile(path), old);
    // Hidden files are listed as well, so a leftover temporary file is noticed even if its name
    // begins with a dot.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{target});
    // Without the cap the same save goes through.
    QVERIFY2(client->saveObjectAs(node->handle, path, &error), qPrintable(error));
    // Shows that the target can be replaced at all, so the first save failed because of the cap
    // and not for some other reason.
    QVERIFY(readFile(path) != old);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{target});
}

void TestOpenFormatsImages::saveToAPipeIsRefused_data()
{
    QTest::addColumn<QString>("target");

    QTest::newRow("png") << "pipe.png";
    QTest::newRow("tiff") << "pipe.tif";
}

void TestOpenFormatsImages::saveToAPipeIsRefused()
{
    // Opening a pipe for writing waits for a reader that never comes.
    QFETCH(QString, target);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = QDir(folder.path()).filePath(target);
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    const std::shared_ptr<DictNode> original = parse(samplePath("rgb_plasma.png"));
    const DictNode *node = imageNode(original);
    QVERIFY(node);
    QString error;
    QVERIFY(!client->saveObjectAs(node->handle, path, &error));
    QVERIFY2(error.contains(QLatin1String("not a regular file")), qPrintable(error));
    struct stat status
    {
    };
    // The refusal must also leave the pipe in place and not replace it with a regular file.
    // lstat() looks at the name itself without following a link.
    QVERIFY(::lstat(QFile::encodeName(path).constData(), &status) == 0);
    QVERIFY(S_ISFIFO(status.st_mode));
}

void TestOpenFormatsImages::saveOverItself_data()
{
    QTest::addColumn<QString>("source");

    QTest::newRow("pages of a tiff") << "pages_multi.tif";
    QTest::newRow("png") << "rgba_domain.png";
}

void TestOpenFormatsImages::saveOverItself()
{
    // The pages are read from the file while it is being replaced.
    QFETCH(QString, source);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = QDir(folder.path()).filePath(source);
    // Works on a copy, since the save overwrites its own source and the bundled sample must stay
    // as it is.
    QVERIFY(QFile::copy(samplePath(source), path));
    const std::shared_ptr<DictNode> original = parse(path);
    const DictNode *node = imageNode(original);
    QVERIFY(node);
    // Taken before the save: afterwards the path holds the new file, and the old pixels could no
    // longer be read from it for comparison.
    QList<QImage> expected;
    for (int i = 0; i < node->objectCount(); ++i)
        expected << client->extractImage(node->handle, i).value_or(QImage());
    QString error;
    QVERIFY2(client->saveObjectAs(node->handle, path, &error), qPrintable(error));
    const std::shared_ptr<DictNode> saved = parse(path, &error);
    const DictNode *readBack = imageNode(saved);
    QVERIFY2(readBack, qPrintable(error));
    QCOMPARE(readBack->objectCount(), int(expected.size()));
    for (int i = 0; i < readBack->objectCount(); ++i)
        QCOMPARE(client->extractImage(readBack->handle, i).value_or(QImage()), expected.at(i));
}

void TestOpenFormatsImages::saveReplacesTheFileALinkNames_data()
{
    QTest::addColumn<QString>("suffix");

    QTest::newRow("tiff") << "tif";
    QTest::newRow("png") << "png";
}

void TestOpenFormatsImages::saveReplacesTheFileALinkNames()
{
    // The file is replaced, with its permissions; the link stays a link.
    QFETCH(QString, suffix);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDir place(folder.path());
    // The old content is no image, so parsing this file successfully at the end proves that the
    // save reached it through the link.
    const QString file = writeFile(place, QStringLiteral("real.") + suffix, "old");
    // Group read without write or access for others is an unusual set, which a newly created file
    // would hardly get by default.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QString link = place.filePath(QStringLiteral("link.") + suffix);
    QVERIFY(QFile::link(file, link));
    const std::shared_ptr<DictNode> original = parse(samplePath("gray_gradient.png"));
    const DictNode *node = imageNode(original);
    QVERIFY(node);
    QString error;
    QVERIFY2(client->saveObjectAs(node->handle, link, &error), qPrintable(error));
    QVERIFY(QFileInfo(link).isSymLink());
    // Qt reports the rights of the current user next to those of the owner. The test runs as the
    // owner, so the User flags are expected although they were never set.
    QCOMPARE(QFile::permissions(file),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
            | QFile::ReadGroup);
    const std::shared_ptr<DictNode> saved = parse(file, &error);
    QVERIFY2(imageNode(saved), qPrintable(error));
    // The listing is sorted by name, so the link comes before the real file. Any third entry would
    // be something the save left behind.
    QCOMPARE(place.entryList(QDir::Files | QDir::Hidden | QDir::System),
        (QStringList{"link." + suffix, "real." + suffix}));
}

void TestOpenFormatsImages::brokenFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("errorPart");

    // Made with Qt when the table is built. The inner scope ends the buffer before its bytes are
    // used, and half of them serve as the truncated file.
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        QImage(64, 64, QImage::Format_RGB888).save(&buffer, "BMP");
    }
    QTest::newRow("empty png") << "a.png" << QByteArray() << "Not a valid PNG";
    QTest::newRow("png signature only")
        << "a.png" << QByteArray("\x89PNG\r\n\x1A\n", 8) << "Not a valid PNG";
    QTest::newRow("truncated png")
        << "a.png" << firstPart("rgb_plasma.png", 0.5) << "Truncated PNG";
    QTest::newRow("png of zero width") << "a.png" << pngWithSize(0, 10) << "no pixels";
    // 70000 * 70000 is 4900000000, more than 32 bits can hold; an unsigned 32-bit product would
    // wrap round to 605032704 and look acceptable.
    QTest::newRow("png of absurd size") << "a.png" << pngWithSize(70000, 70000) << "too large";
    // The pixel count is just under 2^62. It still fits into a signed 64-bit integer, but no
    // longer once it is multiplied by four, so the check has to hold up against overflow in the
    // byte count too.
    QTest::newRow("png of maximum size")
        << "a.png" << pngWithSize(0x7FFFFFFF, 0x7FFFFFFF) << "too large";
    QTest::newRow("truncated jpeg")
        << "a.jpg" << firstPart("rgb_plasma.jpg", 0.6) << "Truncated JPEG";
    // The text ends in the marker that closes a JPEG, so it cannot be dismissed as merely
    // truncated and must be recognised as no JPEG at all.
    QTest::newRow("text as jpeg") << "a.jpg" << QByteArray("hello\xFF\xD9") << "Not a valid JPEG";
    QTest::newRow("truncated jpeg 2000")
        << "a.jp2" << firstPart("rgb_plasma.jp2", 0.7) << "Truncated JPEG 2000";
    QTest::newRow("text as jpeg 2000")
        << "a.jp2" << QByteArray("not an image") << "Not a valid JPEG 2000";
    QTest::newRow("truncated bmp") << "a.bmp" << bmp.left(bmp.size() / 2) << "Truncated BMP";
    QTest::newRow("truncated os/2 bmp")
        << "a.bmp" << readFile(QStringLiteral(VEXADICT_TEST_DATA_DIR "/bombs/os2.bmp"))
        << "Truncated BMP";
    // The headers take 14 + 12 = 26 bytes. One pixel of 24 bits fills a line of four bytes with
    // its padding, so the complete file would have 30 bytes, as its size field says; with three
    // zero bytes it has 29 and is cut by one.
    QTest::newRow("os/2 bmp of one pixel")
        << "a.bmp"
        << QByteArray("BM\x1e\0\0\0\0\0\0\0\x1a\0\0\0\x0c\0\0\0\x01\0\x01\0\x01\0\x18\0", 26)
            + QByteArray(3, '\0')
        << "Truncated BMP";
    // The four bytes after the 14-byte file header give the length of the next header: 0x29 is 41,
    // the number that the error must name. The zeros behind it keep the file from being merely too
    // short.
    QTest::newRow("bmp header of no known size")
        << "a.bmp"
        << QByteArray("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x29\0\0\0", 18) + QByteArray(40, '\0')
        << "no BMP header is 41 bytes long";
    QTest::newRow("truncated tiff") << "a.tif" << firstPart("height_float.tif", 0.5) << "TIFF";
    QTest::newRow("text as tiff") << "a.tif" << QByteArray("plain text, no image")
                                  << "Not a valid TIFF";
    QTest::newRow("tiff of absurd size") << "a.tif" << tiffWithSize(70000, 70000) << "too large";
    QTest::newRow("tiff of zero height") << "a.tif" << tiffWithSize(10, 0) << "TIFF";
    QTest::newRow("binary sequence") << "a.seq" << QByteArray("a.png\0b.png", 11) << "not text";
    // Blank lines and lines beginning with # are skipped, which leaves no frame here.
    QTest::newRow("empty sequence")
        << "a.seq" << QByteArray("\n# nothing\n\n") << "names no image files";
    // A sequence is refused only when none of its images can be used; with at least one good frame
    // it opens, as sequenceWithAMissingFrame() shows.
    QTest::newRow("sequence of missing files")
        << "a.seq" << QByteArray("x.png\ny.tif\n") << "None of the 2 images";
    // The file names itself. Refusing a sequence as a frame also rules out following such a
    // reference without end.
    QTest::newRow("sequence naming a sequence")
        << "a.seq" << QByteArray("a.seq\n") << "Not an image file";
}

void TestOpenFormatsImages::brokenFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = writeFile(QDir(dir.path()), name, bytes);
    QVERIFY(!path.isEmpty());
    QString error;
    QVERIFY(!parse(path, &error));
    QFETCH(QString, errorPart);
    QVERIFY2(error.contains(errorPart), qPrintable(error));
}

// Parsing looks at the structure and not at the pixels, so this file opens normally and the
// failure has to come from extractImage() as an empty result.
void TestOpenFormatsImages::corruptImageDataFailsAtExtraction()
{
    // The chunk structure is intact, so only decoding can tell that the data is garbage.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(32, ihdr.data());
    qToBigEndian<quint32>(32, ihdr.data() + 4);
    ihdr[8] = 8;
    const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", ihdr)
        + pngChunk("IDAT", QByteArray(64, '\xA5')) + pngChunk("IEND", {});
    const std::shared_ptr<DictNode> root
        = parse(writeFile(QDir(dir.path()), QStringLiteral("garbage.png"), png));
    const DictNode *node = imageNode(root);
    QVERIFY(node);
    QVERIFY(!client->extractImage(node->handle, 0));
}

// A byte of image data changed on the way (the chunk's CRC no longer fits it) is caught,
// whatever the inflated data would have been.
void TestOpenFormatsImages::damagedPngChunkFailsAtExtraction()
{
    QByteArray png = readFile(samplePath("rgb_plasma.png"));
    const qsizetype idat = png.indexOf("IDAT");
    QVERIFY(idat > 0);
    // The length field is the four bytes before the chunk type, and the data starts four bytes
    // after the type's first letter. For a length of 100 the changed byte is at idat + 4 + 50,
    // well inside the data.
    const quint32 length = qFromBigEndian<quint32>(png.constData() + idat - 4);
    QVERIFY(length > 20);
    // Flipping one bit always changes the byte, whatever it was, while the stored checksum stays
    // as it is.
    png[idat + 4 + length / 2] = char(png[idat + 4 + length / 2] ^ 0x10);
    const std::shared_ptr<DictNode> root
        = parse(writeFile(QDir(dir.path()), QStringLiteral("damaged.png"), png));
    const DictNode *node = imageNode(root);
    QVERIFY(node);
    QVERIFY(!client->extractImage(node->handle, 0));
}

void TestOpenFormatsImages::sequenceWithAMissingFrame()
{
    QFile::copy(samplePath("frames/frame_1.png"), dir.filePath("one.png"));
    QFile::copy(samplePath("gray_alpha.png"), dir.filePath("two.png"));
    // The three lines differ on purpose: a Windows line end, a name with spaces around it, and an
    // absolute path. Relative names are looked up in the folder of the sequence file, and the
    // spaces are not part of the name.
    const QString path = writeFile(QDir(dir.path()), QStringLiteral("gap.seq"),
        "one.png\r\n  missing.png  \n" + dir.filePath("two.png").toUtf8() + "\n");
    QString error;
    const std::shared_ptr<DictNode> root = parse(path, &error);
    const DictNode *node = imageNode(root);
    QVERIFY2(node, qPrintable(error));
    // The missing frame keeps its place, so the indices still match the lines of the file. Closing
    // the gap would shift every later frame.
    QCOMPARE(node->typeLabel, QStringLiteral("images[3]"));
    QCOMPARE(node->detailLines().size(), 3);
    QVERIFY2(node->detailLines().at(1).startsWith(QStringLiteral("[1] missing.png: Cannot open")),
        qPrintable(node->detailLines().at(1)));
    QVERIFY(client->extractImage(node->handle, 0));
    QVERIFY(!client->extractImage(node->handle, 1));
    QVERIFY(!client->imageChannelCount(node->handle, 1));
    const std::optional<QImage> last = client->extractImage(node->handle, 2);
    QVERIFY(last);
    // The frame with alpha is the third one, so its format confirms that index 2 really leads to
    // the third line.
    QCOMPARE(last->format(), QImage::Format_RGBA8888);
}

void TestOpenFormatsImages::sequenceNamingAPipeAndAFolder()
{
    // Opening a pipe would wait for a writer forever; a folder is no image either.
    const QDir folder(dir.path());
    QVERIFY(::mkfifo(QFile::encodeName(folder.filePath("pipe.png")).constData(), 0600) == 0);
    QVERIFY(folder.mkpath(QStringLiteral("folder.tif")));
    QFile::copy(samplePath("frames/frame_2.png"), folder.filePath("frame.png"));
    const QString path
        = writeFile(folder, QStringLiteral("special.seq"), "pipe.png\nfolder.tif\nframe.png\n");
    QString error;
    const std::shared_ptr<DictNode> root = parse(path, &error);
    const DictNode *node = imageNode(root);
    QVERIFY2(node, qPrintable(error));
    QCOMPARE(node->detailLines().size(), 3);
    // In the order of the sequence's first two lines, as the loop compares them by index. Both
    // frames have to fail alone, leaving the third usable.
    const QStringList reasons{"not a regular file", "it is a folder"};
    for (int index = 0; index < 2; ++index) {
        QVERIFY2(node->detailLines().at(index).endsWith(reasons.at(index)),
            qPrintable(node->detailLines().at(index)));
        QVERIFY(!client->extractImage(node->handle, index));
    }
    QVERIFY(client->extractImage(node->handle, 2));
}

void TestOpenFormatsImages::sequenceTakesOnlyTheFirstPage()
{
    // A frame is the first page of its file: a damaged page after it does not matter, and the
    // pages after it are not read again for every line that names the file.
    const QString tiff = QStringLiteral(VEXADICT_TEST_DATA_DIR "/second_page_cut.tif");
    QString error;
    // Establishes that the file itself is refused because of its second page. Without this the
    // sequence below would prove nothing.
    QVERIFY(!parse(tiff, &error));
    QVERIFY2(error.contains(QLatin1String("page 2")), qPrintable(error));
    // The last line has no line end and must count as a frame all the same. Naming one file twice
    // gives two frames.
    const QString path = writeFile(
        QDir(dir.path()), QStringLiteral("first_pages.seq"), (tiff + '\n' + tiff).toUtf8());
    const std::shared_ptr<DictNode> root = parse(path, &error);
    const DictNode *node = imageNode(root);
    QVERIFY2(node, qPrintable(error));
    QCOMPARE(node->typeLabel, QStringLiteral("images[2]"));
    for (int index = 0; index < 2; ++index) {
        const std::optional<QImage> image = client->extractImage(node->handle, index);
        QVERIFY(image);
        QCOMPARE(image->size(), QSize(4, 4));
    }
}

// Runs with a QCoreApplication, which is enough for QImage, so the tests need no display.
QTEST_GUILESS_MAIN(TestOpenFormatsImages)
#include "tst_openformatsimages.moc"
