#include "HalconAdapterClient.h"
#include "OpenFormatsTestSupport.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <openjpeg.h>
#include <tiffio.h>
#include <zlib.h>

#include <sys/resource.h>

#include <cstring>
#include <functional>
#include <vector>

// The variants of each file format that third-party test suites hold, read through the
// open-format adapter: each must read as an independent reference reader reads it, or be
// refused with a reason that names it.
class TestOpenFormatsVariants : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void imageVariants_data();
    void imageVariants();
    void jsonSyntaxErrors_data();
    void jsonSyntaxErrors();
    void jsonValues_data();
    void jsonValues();

private:
    QTemporaryDir dir;
    std::unique_ptr<HalconAdapterClient> client;
};

void TestOpenFormatsVariants::initTestCase()
{
    QVERIFY(dir.isValid());
    client = std::make_unique<HalconAdapterClient>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    QVERIFY(client->isLoaded());
}

namespace {

// The picture every image fixture shows, as it is meant to be seen: an index per pixel that
// differs from pixel to pixel, shown as that grey or as a colour of the index. Wider than
// high, so that a transposed or unrotated picture shows.
constexpr int kWidth = 6;
constexpr int kHeight = 4;

int indexAt(int x, int y)
{
    return 10 + 40 * x + 9 * y;
}

QRgb colourOf(int index)
{
    return qRgb(index, 255 - index, (index * 7) % 256);
}

// The picture as grey (one channel) or colour; function gives each pixel's value.
QImage picture(const std::function<QRgb(int, int)> &pixel, int width = kWidth, int height = kHeight)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, pixel(x, y));
    return image;
}

QImage greyPicture()
{
    return picture([](int x, int y) { return qRgb(indexAt(x, y), indexAt(x, y), indexAt(x, y)); });
}

QImage colourPicture()
{
    return picture([](int x, int y) { return colourOf(indexAt(x, y)); });
}

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A BMP with an info header of headerSize bytes (40, 108 or 124); a negative height stores
// the rows top-down. The pixel data is given as it is stored.
QByteArray bmpFile(int headerSize, qint32 width, qint32 height, quint16 bits,
    const std::vector<QRgb> &palette, const QByteArray &pixels, quint32 compression = 0)
{
    QByteArray info = le32(quint32(headerSize)) + le32(quint32(width)) + le32(quint32(height))
        + le16(1) + le16(bits) + le32(compression) + le32(quint32(pixels.size())) + le32(2835)
        + le32(2835) + le32(quint32(palette.size())) + le32(0);
    info += QByteArray(headerSize - info.size(), '\0');
    QByteArray colours;
    for (const QRgb colour : palette)
        colours += char(qBlue(colour)) + QByteArray(1, char(qGreen(colour)))
            + QByteArray(1, char(qRed(colour))) + QByteArray(1, '\0');
    const quint32 offset = quint32(14 + info.size() + colours.size());
    return "BM" + le32(offset + quint32(pixels.size())) + le32(0) + le32(offset) + info + colours
        + pixels;
}

// The rows of image as BMP stores them: bottom-up unless topDown, each padded to 4 bytes;
// value gives the bytes of one pixel.
QByteArray bmpRows(
    const QImage &image, bool topDown, int bits, const std::function<QByteArray(QRgb)> &value)
{
    QByteArray rows;
    for (int i = 0; i < image.height(); ++i) {
        const int y = topDown ? i : image.height() - 1 - i;
        QByteArray row;
        if (bits == 1) {
            row = QByteArray((image.width() + 7) / 8, '\0');
            for (int x = 0; x < image.width(); ++x)
                if (value(image.pixel(x, y)).at(0))
                    row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        } else {
            for (int x = 0; x < image.width(); ++x)
                row += value(image.pixel(x, y));
        }
        rows += row + QByteArray((4 - row.size() % 4) % 4, '\0');
    }
    return rows;
}

std::vector<QRgb> greyPalette()
{
    std::vector<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back(qRgb(i, i, i));
    return palette;
}

long peakMemoryKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

void TestOpenFormatsVariants::imageVariants_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QImage>("reference"); // null when the file is refused
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("detail"); // the pixel type line
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<QString>("errorPart");

    const QDir folder(dir.path());
    auto add = [&](const char *tag, const QString &path, const QImage &reference, int channels,
                   const QString &detail = QStringLiteral("pixel type: byte"), int tolerance = 0) {
        QTest::newRow(tag) << path << reference << channels << detail << tolerance << QString();
    };
    auto refuse = [&](const char *tag, const QString &path, const QString &errorPart) {
        QTest::newRow(tag) << path << QImage() << 0 << QString() << 0 << errorPart;
    };
    auto bgr = [](QRgb c) {
        return QByteArray(1, char(qBlue(c))) + char(qGreen(c)) + char(qRed(c));
    };
    auto index = [](QRgb c) {
        return QByteArray(1, char(qRed(c)));
    };

    // BMP: top-down (negative height) in each header version, grey palettes and bilevel.
    add("top-down bmp, 24 bits, V3 header",
        writeFile(folder, "topdown24.bmp",
            bmpFile(40, kWidth, -kHeight, 24, {}, bmpRows(colourPicture(), true, 24, bgr))),
        colourPicture(), 3);
    add("top-down bmp, grey palette, V5 header",
        writeFile(folder, "topdown_grey.bmp",
            bmpFile(
                124, kWidth, -kHeight, 8, greyPalette(), bmpRows(greyPicture(), true, 8, index))),
        greyPicture(), 1);
    std::vector<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours.push_back(colourOf(i));
    const QImage indices = greyPicture(); // the index of each pixel as its grey
    add("top-down bmp, colour palette, V4 header",
        writeFile(folder, "topdown_palette.bmp",
            bmpFile(108, kWidth, -kHeight, 8, colours, bmpRows(indices, true, 8, index))),
        colourPicture(), 3);
    add("bottom-up bmp, grey palette",
        writeFile(folder, "grey.bmp",
            bmpFile(
                40, kWidth, kHeight, 8, greyPalette(), bmpRows(greyPicture(), false, 8, index))),
        greyPicture(), 1);
    const QImage bilevel = picture(
        [](int x, int y) { return indexAt(x, y) > 120 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); });
    add("bilevel bmp",
        writeFile(folder, "bilevel.bmp",
            bmpFile(40, kWidth, kHeight, 1, {qRgb(0, 0, 0), qRgb(255, 255, 255)},
                bmpRows(bilevel, false, 1, index))),
        bilevel, 1);
    // Two runs of a large picture, then the file ends: no end-of-bitmap code.
    refuse("truncated rle4 bmp",
        writeFile(folder, "truncated_rle4.bmp",
            bmpFile(40, 2554, 18803, 4, {qRgb(0, 0, 0), qRgb(255, 255, 255)},
                QByteArray("\xFF\x11\xFF\x11\x00\x00\x10\x01", 8), 2)),
        "Truncated BMP file");

    // JPEG of 12 bits: a frame header (SOF1) of precision 12, then a scan and the end.
    const QByteArray frame("\xFF\xC1\x00\x0B\x0C\x00\x04\x00\x06\x01\x01\x11\x00", 13);
    refuse("12-bit jpeg",
        writeFile(folder, "twelve.jpg",
            QByteArray("\xFF\xD8", 2) + frame
                + QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\xFF\xD9", 12)),
        "12-bit JPEG is not supported");
}

void TestOpenFormatsVariants::imageVariants()
{
    QFETCH(QString, path);
    QFETCH(QImage, reference);
    QFETCH(int, tolerance);
    QFETCH(QString, errorPart);
    QVERIFY(!path.isEmpty());
    const long memoryBefore = peakMemoryKb();
    // Twice: a decoder that reads memory it never wrote gives another result the second time.
    for (int round = 0; round < 2; ++round) {
        QString error;
        const std::shared_ptr<DictNode> root = client->parseObjectFile(path, &error);
        if (!errorPart.isEmpty()) {
            QVERIFY(!root);
            QVERIFY2(error.contains(errorPart), qPrintable(error));
            // Refused before any buffer of the claimed size was sized.
            QVERIFY2(peakMemoryKb() - memoryBefore < 64 * 1024,
                qPrintable(QString::number(peakMemoryKb() - memoryBefore)));
            continue;
        }
        QVERIFY2(root && root->children.size() == 1, qPrintable(error));
        const DictNode *node = root->children.front().get();
        QTEST(node->detailLines.value(2), "detail");
        QTEST(client->imageChannelCount(node->handle, 0).value_or(-1), "channels");
        const std::optional<QImage> image = client->extractImage(node->handle, 0);
        QVERIFY(image);
        QCOMPARE(image->size(), reference.size());
        for (int y = 0; y < reference.height(); ++y)
            for (int x = 0; x < reference.width(); ++x) {
                const QRgb actual = image->pixel(x, y);
                const QRgb expected = reference.pixel(x, y);
                const bool close = std::abs(qRed(actual) - qRed(expected)) <= tolerance
                    && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance
                    && std::abs(qBlue(actual) - qBlue(expected)) <= tolerance
                    && qAlpha(actual) == qAlpha(expected);
                QVERIFY2(close,
                    qPrintable(QStringLiteral("pixel %1,%2: %3 instead of %4")
                                   .arg(x)
                                   .arg(y)
                                   .arg(actual, 8, 16, QLatin1Char('0'))
                                   .arg(expected, 8, 16, QLatin1Char('0'))));
            }
    }
}

void TestOpenFormatsVariants::jsonSyntaxErrors_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");

    QTest::newRow("newline in a string") << QByteArray("{\"a\": \"x\ny\"}") << 1 << 9;
    QTest::newRow("tab in a string") << QByteArray("{\"a\": \"x\ty\"}") << 1 << 9;
    QTest::newRow("control character in a key") << QByteArray("{\n\"k\x01\": 1}") << 2 << 3;
    QTest::newRow("zero byte in a string") << QByteArray("{\"a\":\n \"b\0\"}", 12) << 2 << 4;
    QTest::newRow("unterminated string") << QByteArray("{\"a\": \"xy") << 1 << 7;
    QTest::newRow("unterminated key") << QByteArray("{\n  \"ab") << 2 << 3;
    QTest::newRow("unterminated escape") << QByteArray("{\"a\": \"x\\") << 1 << 7;
    QTest::newRow("deep unclosed nesting")
        << QByteArray(5000, '[').prepend("{\"a\":\n") << 2 << 5001;
    QTest::newRow("unclosed object") << QByteArray("{\"a\": [1, 2]") << 1 << 13;
    QTest::newRow("missing value") << QByteArray("{\"a\": 1,\n  \"b\": }") << 2 << 8;
    QTest::newRow("trailing comma") << QByteArray("{\"a\": 1,}") << 1 << 9;
    QTest::newRow("trailing comma in an array") << QByteArray("{\"a\": [1,\n]}") << 2 << 1;
    QTest::newRow("missing colon") << QByteArray("{\"a\" 1}") << 1 << 6;
    QTest::newRow("missing comma") << QByteArray("{\"a\": [1\n  2]}") << 2 << 3;
    QTest::newRow("unknown escape") << QByteArray("{\"a\": \"\\x\"}") << 1 << 9;
    QTest::newRow("short unicode escape") << QByteArray("{\"a\": \"\\u12G4\"}") << 1 << 12;
    QTest::newRow("leading zero") << QByteArray("{\"a\": 01}") << 1 << 8;
    QTest::newRow("fraction without digits") << QByteArray("{\"a\": 1.}") << 1 << 9;
    QTest::newRow("exponent without digits") << QByteArray("{\"a\": 1e+}") << 1 << 10;
    QTest::newRow("single quotes") << QByteArray("{'a': 1}") << 1 << 2;
    QTest::newRow("misspelt literal") << QByteArray("{\"a\": tru}") << 1 << 10;
    QTest::newRow("zero byte after a value") << QByteArray("{\"a\": 1\0}", 9) << 1 << 8;
    QTest::newRow("trailing content") << QByteArray("{\"a\": 1}\n x") << 2 << 2;
}

void TestOpenFormatsVariants::jsonSyntaxErrors()
{
    QFETCH(QByteArray, json);
    QFETCH(int, line);
    QFETCH(int, column);
    const QString path = writeFile(QDir(dir.path()), QStringLiteral("bad.json"), json);
    QString error;
    QVERIFY(!client->parseFile(path, &error));
    const QString where = QStringLiteral("at line %1, column %2:").arg(line).arg(column);
    QVERIFY2(error.startsWith(QLatin1String("Invalid JSON ")) && error.contains(where),
        qPrintable(error));
}

void TestOpenFormatsVariants::jsonValues_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key"); // of the one top-level entry
    QTest::addColumn<QString>("typeLabel");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("fullText");

    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{\"a\": 1}") << "a"
                                     << "integer" << QVariantList{qint64(1)} << "[1]";
    // The contract's texts end at a zero: it shows as the escape that wrote it.
    QTest::newRow("zero in a key and a value")
        << QByteArray(R"({"a\u0000b": "c\u0000d"})") << R"(a\u0000b)"
        << "string" << QVariantList{QStringLiteral(R"(c\u0000d)")} << R"([c\u0000d])";
    QTest::newRow("just below the int64 range")
        << QByteArray(R"({"n": -9223372036854775809})") << "n"
        << "real" << QVariantList{-9223372036854775808.0} << "[-9223372036854776000]";
    QTest::newRow("the most negative int64")
        << QByteArray(R"({"n": -9223372036854775808})") << "n"
        << "integer" << QVariantList{std::numeric_limits<qint64>::min()}
        << "[-9223372036854775808]";
    QTest::newRow("just above the uint64 range")
        << QByteArray(R"({"n": 18446744073709551616})") << "n"
        << "real" << QVariantList{18446744073709551616.0} << "[18446744073709552000]";
    QTest::newRow("far beyond both ends in a tuple")
        << QByteArray(R"({"t": [-100000000000000000000000, 7, 1e2, 100000000000000000000000]})")
        << "t"
        << "tuple[4]" << QVariantList{-1e23, qint64(7), 100.0, 1e23} << "[-1e+23, 7, 100, 1e+23]";
    QTest::newRow("a huge integer inside a string stays text")
        << QByteArray(
               R"({"s": "-99999999999999999999 \" 99999999999999999999", "n": -99999999999999999999})")
        << "s"
        << "string"
        << QVariantList{QStringLiteral(R"(-99999999999999999999 " 99999999999999999999)")}
        << R"([-99999999999999999999 " 99999999999999999999])";
}

void TestOpenFormatsVariants::jsonValues()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    const QString path = writeFile(QDir(dir.path()), QStringLiteral("values.json"), json);
    JsonImportOptions options;
    options.overrideDefaults = true;
    options.convertJsonArraysTo = QStringLiteral("tuple");
    QString error;
    const std::shared_ptr<DictNode> root = client->parseFileWithOptions(path, options, &error);
    QVERIFY2(root && !root->children.empty(), qPrintable(error));
    const DictNode *node = root->children.front().get();
    QCOMPARE(node->label, key);
    QCOMPARE(node->path.value(0).key, key);
    QTEST(node->typeLabel, "typeLabel");
    QTEST(node->values, "values");
    QTEST(client->fullValueText(node->handle), "fullText");
}

QTEST_GUILESS_MAIN(TestOpenFormatsVariants)
#include "tst_openformatsvariants.moc"
