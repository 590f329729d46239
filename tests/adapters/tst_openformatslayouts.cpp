#include "DisplayRange.h"
#include "HalconAdapterClient.h"
#include "OpenFormatsTestSupport.h"
#include "SampleHistogram.h"
#include "SampleRenderer.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <openjpeg.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// The open-format adapter on the less common layouts of each image format, written here with
// the codec libraries themselves, and on files whose headers or data are damaged.
class TestOpenFormatsLayouts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tiffLayouts_data();
    void tiffLayouts();
    void jpeg2000Layouts_data();
    void jpeg2000Layouts();
    void cmykJpeg();
    void tilesFarLargerThanTheImage();
    void oversizedHeaders_data();
    void oversizedHeaders();
    void corruptData_data();
    void corruptData();
    void refusedAtExtraction_data();
    void refusedAtExtraction();

private:
    QTemporaryDir dir;
    std::unique_ptr<HalconAdapterClient> client;
};

namespace {

enum class Domain { Full, RightHalf };

// Sample c of pixel (x, y): a ramp that reaches low and high within the image. The domain
// channel, where there is one, is zero in the left half.
struct Pattern
{
    int width = 40;
    int height = 34;
    int colours = 1;
    Domain domain = Domain::Full;
    double low = 0;
    double high = 255;

    // Halved on the way, so that a range spanning nearly all doubles stays finite; for any
    // other range halving and doubling again change nothing.
    double value(int x, int y, int c) const
    {
        const int lastStep = (width - 1) + (height - 1) + 2 * (colours - 1);
        const double step = double(x + y + 2 * c) / lastStep;
        return std::floor(2 * (low / 2 + (high / 2 - low / 2) * step));
    }
    double alpha(int x) const { return x < width / 2 ? 0 : high; }
    int samples() const { return colours + (domain == Domain::Full ? 0 : 1); }
};

// The display bytes the viewer must get: bytes as they are, wider samples stretched from
// their value range (which the pattern spans) to 0..255.
int expectedByte(const Pattern &pattern, double value, bool stretched)
{
    if (!stretched)
        return int(value);
    // Halved and divided first, so that a range spanning nearly all doubles stays finite.
    return int(std::floor(
        (value / 2 - pattern.low / 2) / (pattern.high / 2 - pattern.low / 2) * 255.0 + 0.5));
}

// Compares every pixel; tolerance allows for lossy colour conversions, and a stretched value
// that falls on a half may round either way.
bool matches(
    const QImage &image, const Pattern &pattern, bool stretched, int tolerance, QString &mismatch)
{
    tolerance = std::max(tolerance, stretched ? 1 : 0);
    if (image.size() != QSize(pattern.width, pattern.height)) {
        mismatch = QStringLiteral("size %1 x %2").arg(image.width()).arg(image.height());
        return false;
    }
    for (int y = 0; y < pattern.height; ++y)
        for (int x = 0; x < pattern.width; ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int actual[] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
            for (int c = 0; c < 3; ++c) {
                const int source = pattern.colours == 1 ? 0 : c;
                const int expected = expectedByte(pattern, pattern.value(x, y, source), stretched);
                if (std::abs(actual[c] - expected) > tolerance) {
                    mismatch = QStringLiteral("pixel %1,%2 channel %3: %4 instead of %5")
                                   .arg(x)
                                   .arg(y)
                                   .arg(c)
                                   .arg(actual[c])
                                   .arg(expected);
                    return false;
                }
            }
            if (pattern.domain == Domain::RightHalf
                && qAlpha(pixel) != (pattern.alpha(x) > 0 ? 255 : 0)) {
                mismatch = QStringLiteral("domain at %1,%2").arg(x).arg(y);
                return false;
            }
        }
    return true;
}

struct TiffLayout
{
    quint16 photometric = PHOTOMETRIC_MINISBLACK;
    quint16 bits = 8;
    quint16 format = SAMPLEFORMAT_UINT;
    quint16 planar = PLANARCONFIG_CONTIG;
    quint32 tile = 0; // 0: strips
    quint16 compression = COMPRESSION_NONE;
    int blankPagesBefore = 0; // pages of zeros written before the pattern's page
};

void storeSample(uchar *out, double value, const TiffLayout &layout)
{
    switch (layout.bits) {
    case 8:
        *out = layout.format == SAMPLEFORMAT_INT ? uchar(qint8(value)) : uchar(value);
        return;
    case 16: {
        const quint16 raw
            = layout.format == SAMPLEFORMAT_INT ? quint16(qint16(value)) : quint16(value);
        std::memcpy(out, &raw, 2);
        return;
    }
    case 64:
        std::memcpy(out, &value, 8);
        return;
    default: {
        const float real = float(value);
        std::memcpy(out, &real, 4);
        return;
    }
    }
}

// One plane (or all samples interleaved, plane -1) of the rectangle x0, y0, w, h; pixels
// outside the image are zero, as in a partial tile.
QByteArray tiffBlock(
    const Pattern &pattern, const TiffLayout &layout, int x0, int y0, int w, int h, int plane)
{
    const int perPixel = plane < 0 ? pattern.samples() : 1;
    const int bytes = layout.bits / 8;
    QByteArray block(w * h * perPixel * bytes, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x0 + x >= pattern.width || y0 + y >= pattern.height)
                continue;
            for (int s = 0; s < perPixel; ++s) {
                const int c = plane < 0 ? s : plane;
                const double v = c < pattern.colours ? pattern.value(x0 + x, y0 + y, c)
                                                     : pattern.alpha(x0 + x);
                storeSample(
                    reinterpret_cast<uchar *>(block.data()) + ((y * w + x) * perPixel + s) * bytes,
                    v, layout);
            }
        }
    return block;
}

bool writeTiffPage(TIFF *tiff, const Pattern &pattern, const TiffLayout &layout)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, quint32(pattern.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, quint32(pattern.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, quint16(pattern.samples()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, layout.format);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.planar);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    if (layout.compression == COMPRESSION_JPEG) {
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (pattern.domain != Domain::Full) {
        const quint16 extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, quint16(1), extra);
    }
    const bool separate = layout.planar == PLANARCONFIG_SEPARATE;
    const int planes = separate ? pattern.samples() : 1;
    bool ok = true;
    if (layout.tile) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, layout.tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, layout.tile);
        const int t = int(layout.tile);
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < pattern.height; y += t)
                for (int x = 0; x < pattern.width; x += t) {
                    QByteArray block
                        = tiffBlock(pattern, layout, x, y, t, t, separate ? plane : -1);
                    ok = ok
                        && TIFFWriteTile(
                               tiff, block.data(), quint32(x), quint32(y), 0, quint16(plane))
                            >= 0;
                }
    } else {
        TIFFSetField(
            tiff, TIFFTAG_ROWSPERSTRIP, quint32(layout.compression == COMPRESSION_JPEG ? 16 : 5));
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < pattern.height; ++y) {
                QByteArray line
                    = tiffBlock(pattern, layout, 0, y, pattern.width, 1, separate ? plane : -1);
                ok = ok && TIFFWriteScanline(tiff, line.data(), quint32(y), quint16(plane)) >= 0;
            }
    }
    return ok && TIFFWriteDirectory(tiff);
}

bool writeTiff(const QString &path, const Pattern &pattern, const TiffLayout &layout)
{
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        return false;
    Pattern blank = pattern;
    blank.low = blank.high = 0;
    bool ok = true;
    for (int page = 0; page < layout.blankPagesBefore; ++page)
        ok = ok && writeTiffPage(tiff, blank, layout);
    ok = ok && writeTiffPage(tiff, pattern, layout);
    TIFFClose(tiff);
    return ok;
}

// A palette image: index (x + y) % 4 into four colours, with 4 or 8 bits per index.
bool writePaletteTiff(const QString &path, const Pattern &pattern, quint16 bits)
{
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, quint32(pattern.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, quint32(pattern.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, quint16(1));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::vector<quint16> red(1u << bits), green(1u << bits), blue(1u << bits);
    for (int i = 0; i < 4; ++i) {
        red[i] = quint16(pattern.value(i, 0, 0) * 257);
        green[i] = quint16(pattern.value(i, 0, 1) * 257);
        blue[i] = quint16(pattern.value(i, 0, 2) * 257);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    bool ok = true;
    for (int y = 0; y < pattern.height; ++y) {
        QByteArray line((pattern.width * bits + 7) / 8, '\0');
        for (int x = 0; x < pattern.width; ++x) {
            const int index = (x + y) % 4;
            if (bits == 8)
                line[x] = char(index);
            else
                line[x / 2] = char(line[x / 2] | (index << (x % 2 ? 0 : 4)));
        }
        ok = ok && TIFFWriteScanline(tiff, line.data(), quint32(y), 0) >= 0;
    }
    TIFFClose(tiff);
    return ok;
}

struct Jp2Layout
{
    int components = 1;
    int precision = 8;
    bool isSigned = false;
};

// A lossless JPEG 2000 file; components past the colours and the domain repeat the first.
bool writeJp2(const QString &path, const Pattern &pattern, const Jp2Layout &layout)
{
    std::vector<opj_image_cmptparm_t> parameters(std::size_t(layout.components));
    for (opj_image_cmptparm_t &component : parameters) {
        std::memset(&component, 0, sizeof component);
        component.dx = component.dy = 1;
        component.w = OPJ_UINT32(pattern.width);
        component.h = OPJ_UINT32(pattern.height);
        component.prec = OPJ_UINT32(layout.precision);
        component.sgnd = layout.isSigned ? 1 : 0;
    }
    opj_image_t *image = opj_image_create(OPJ_UINT32(layout.components), parameters.data(),
        layout.components >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    if (!image)
        return false;
    image->x1 = OPJ_UINT32(pattern.width);
    image->y1 = OPJ_UINT32(pattern.height);
    for (int c = 0; c < layout.components; ++c)
        for (int y = 0; y < pattern.height; ++y)
            for (int x = 0; x < pattern.width; ++x) {
                const double v = c < pattern.colours ? pattern.value(x, y, c)
                    : c == pattern.colours && pattern.domain != Domain::Full
                    ? pattern.alpha(x)
                    : pattern.value(x, y, 0);
                image->comps[c].data[y * pattern.width + x] = OPJ_INT32(v);
            }
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.numresolution = 3;
    settings.tcp_numlayers = 1;
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    settings.tcp_mct = layout.components >= 3 ? 1 : 0;
    opj_codec_t *codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_stream_t *stream
        = opj_stream_create_default_file_stream(path.toLocal8Bit().constData(), OPJ_FALSE);
    const bool ok = codec && stream && opj_setup_encoder(codec, &settings, image)
        && opj_start_compress(codec, image, stream) && opj_encode(codec, stream)
        && opj_end_compress(codec, stream);
    if (stream)
        opj_stream_destroy(stream);
    if (codec)
        opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok;
}

// The stored samples hand out the pattern's own values, and under the default range they show
// exactly as the adapter's 8-bit image does.
bool samplesMatch(const HalconAdapterClient &client, const DictNode &node, int index,
    const QImage &image, const Pattern &pattern, VxSampleType type, QString &mismatch)
{
    const std::optional<SampleFormat> format = client.imageSampleFormat(node.handle, index);
    const std::optional<ImageSamples> samples = client.extractImageSamples(node.handle, index);
    // What the header tells ahead is what the decoded samples are.
    if (!format || !samples || format->type != samples->type
        || format->channels != samples->channels) {
        mismatch = QStringLiteral("the sample format told ahead differs");
        return false;
    }
    if (!samples || samples->type != type || samples->channels != pattern.colours
        || samples->width != pattern.width || samples->height != pattern.height) {
        mismatch = QStringLiteral("samples missing or of another layout");
        return false;
    }
    for (int y = 0; y < pattern.height; ++y)
        for (int x = 0; x < pattern.width; ++x)
            for (int c = 0; c < pattern.colours; ++c)
                if (samples->valueAt(x, y, c) != pattern.value(x, y, c)) {
                    mismatch = QStringLiteral("sample %1,%2,%3").arg(x).arg(y).arg(c);
                    return false;
                }
    DisplayRangeSettings settings;
    settings.adoptSampleType(samples->type, samples->channels);
    const QImage shown
        = renderSamples(*samples, settings.resolve(SampleHistogram(*samples)), image);
    if (shown != image) {
        mismatch = QStringLiteral("the default range shows other bytes than the adapter");
        return false;
    }
    return true;
}

QByteArray littleEndian32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A BMP header (file header and info header) without pixel data.
QByteArray bmpHeader(qint32 width, qint32 height, quint16 bits)
{
    QByteArray info = littleEndian32(40) + littleEndian32(width) + littleEndian32(height);
    QByteArray planes(4, '\0');
    qToLittleEndian<quint16>(1, planes.data());
    qToLittleEndian<quint16>(bits, planes.data() + 2);
    info += planes + littleEndian32(0) + QByteArray(20, '\0');
    return "BM" + littleEndian32(54 + 64) + littleEndian32(0) + littleEndian32(54) + info
        + QByteArray(64, '\0');
}

// A baseline JPEG start claiming the given size, followed by the end marker.
QByteArray jpegHeader(quint16 width, quint16 height)
{
    QByteArray sof("\xFF\xC0\x00\x0B\x08", 5);
    QByteArray size(4, '\0');
    qToBigEndian(height, size.data());
    qToBigEndian(width, size.data() + 2);
    return QByteArray("\xFF\xD8", 2) + sof + size + QByteArray("\x01\x01\x11\x00", 4)
        + QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10) + QByteArray("\xFF\xD9", 2);
}

// The main header of a JPEG 2000 codestream with one empty tile: enough for the header to
// be read, whatever size and component count it claims.
QByteArray jpeg2000Header(quint32 width, quint32 height, quint16 components)
{
    auto be16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    QByteArray siz = be16(0) + be32(width) + be32(height) + be32(0) + be32(0) + be32(width)
        + be32(height) + be32(0) + be32(0) + be16(components);
    for (quint16 c = 0; c < components; ++c)
        siz += QByteArray("\x07\x01\x01", 3); // 8 bits, not subsampled
    const QByteArray cod("\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01", 10);
    const QByteArray qcd("\x40\x40", 2);
    return QByteArray("\xFF\x4F\xFF\x51", 4) + be16(quint16(siz.size() + 2)) + siz
        + QByteArray("\xFF\x52", 2) + be16(quint16(cod.size() + 2)) + cod
        + QByteArray("\xFF\x5C", 2) + be16(quint16(qcd.size() + 2)) + qcd
        + QByteArray("\xFF\x90\x00\x0A\x00\x00\x00\x00\x00\x0E\x00\x01\xFF\x93", 14)
        + QByteArray("\xFF\xD9", 2);
}

} // namespace

Q_DECLARE_METATYPE(Pattern)
Q_DECLARE_METATYPE(TiffLayout)
Q_DECLARE_METATYPE(Jp2Layout)
Q_DECLARE_METATYPE(VxSampleType)

void TestOpenFormatsLayouts::initTestCase()
{
    QVERIFY(dir.isValid());
    client = std::make_unique<HalconAdapterClient>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    QVERIFY(client->isLoaded());
}

void TestOpenFormatsLayouts::tiffLayouts_data()
{
    QTest::addColumn<Pattern>("pattern");
    QTest::addColumn<TiffLayout>("layout");
    QTest::addColumn<int>("paletteBits"); // 0: not a palette image
    QTest::addColumn<QString>("detail"); // the pixel type line
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("stretched");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<VxSampleType>("sampleType");

    const Pattern grey;
    Pattern rgb;
    rgb.colours = 3;
    Pattern rgbDomain = rgb;
    rgbDomain.domain = Domain::RightHalf;
    Pattern wide = rgb;
    wide.low = 1000;
    wide.high = 61000;
    Pattern signedGrey;
    signedGrey.low = -3000;
    signedGrey.high = 2000;
    const QString byte = QStringLiteral("pixel type: byte");
    TiffLayout tiled;
    tiled.tile = 16;
    QTest::newRow("tiled grey, partial tiles")
        << grey << tiled << 0 << byte << 1 << false << 0 << VxSampleType::UInt8;
    TiffLayout tiledWide = tiled;
    tiledWide.photometric = PHOTOMETRIC_RGB;
    tiledWide.bits = 16;
    tiledWide.compression = COMPRESSION_ADOBE_DEFLATE;
    QTest::newRow("tiled 16-bit rgb, compressed")
        << wide << tiledWide << 0 << "pixel type: uint2" << 3 << true << 0 << VxSampleType::UInt16;
    TiffLayout separate;
    separate.photometric = PHOTOMETRIC_RGB;
    separate.planar = PLANARCONFIG_SEPARATE;
    QTest::newRow("planar rgb strips")
        << rgb << separate << 0 << byte << 3 << false << 0 << VxSampleType::UInt8;
    QTest::newRow("planar rgb with alpha strips")
        << rgbDomain << separate << 0 << byte << 3 << false << 0 << VxSampleType::UInt8;
    TiffLayout separateTiles = separate;
    separateTiles.tile = 32;
    separateTiles.compression = COMPRESSION_LZW;
    QTest::newRow("planar rgb with alpha tiles")
        << rgbDomain << separateTiles << 0 << byte << 3 << false << 0 << VxSampleType::UInt8;
    QTest::newRow("palette of 8 bits")
        << rgb << TiffLayout() << 8 << byte << 3 << false << 0 << VxSampleType::UInt8;
    QTest::newRow("palette of 4 bits")
        << rgb << TiffLayout() << 4 << byte << 3 << false << 0 << VxSampleType::UInt8;
    TiffLayout ycbcr;
    ycbcr.photometric = PHOTOMETRIC_YCBCR;
    ycbcr.compression = COMPRESSION_JPEG;
    QTest::newRow("jpeg-compressed ycbcr")
        << rgb << ycbcr << 0 << byte << 3 << false << 24 << VxSampleType::UInt8;
    TiffLayout signedLayout;
    signedLayout.bits = 16;
    signedLayout.format = SAMPLEFORMAT_INT;
    QTest::newRow("signed 16-bit grey") << signedGrey << signedLayout << 0 << "pixel type: int2"
                                        << 1 << true << 0 << VxSampleType::Int16;
    Pattern allDoubles;
    allDoubles.low = -std::numeric_limits<double>::max();
    allDoubles.high = std::numeric_limits<double>::max();
    TiffLayout doubles;
    doubles.bits = 64;
    doubles.format = SAMPLEFORMAT_IEEEFP;
    QTest::newRow("64-bit float grey spanning all doubles")
        << allDoubles << doubles << 0 << "pixel type: real (64-bit)" << 1 << true << 0
        << VxSampleType::Float64;
    TiffLayout whiteIsZero;
    whiteIsZero.photometric = PHOTOMETRIC_MINISWHITE;
    QTest::newRow("min-is-white grey")
        << grey << whiteIsZero << 0 << byte << 1 << false << 0 << VxSampleType::UInt8;
    TiffLayout signedWhiteIsZero = signedLayout;
    signedWhiteIsZero.photometric = PHOTOMETRIC_MINISWHITE;
    // Large enough that their strips are read on several threads, with a last strip of fewer
    // rows than the others.
    Pattern largeWide = wide;
    largeWide.width = 1501;
    largeWide.height = 1403;
    TiffLayout wideStrips;
    wideStrips.photometric = PHOTOMETRIC_RGB;
    wideStrips.bits = 16;
    QTest::newRow("large 16-bit rgb strips") << largeWide << wideStrips << 0 << "pixel type: uint2"
                                             << 3 << true << 0 << VxSampleType::UInt16;
    Pattern largeGrey;
    largeGrey.width = 2003;
    largeGrey.height = 1601;
    TiffLayout laterPage;
    laterPage.compression = COMPRESSION_ADOBE_DEFLATE;
    laterPage.blankPagesBefore = 2;
    QTest::newRow("large compressed grey strips on the third page")
        << largeGrey << laterPage << 0 << byte << 1 << false << 0 << VxSampleType::UInt8;
    QTest::newRow("min-is-white signed 16-bit grey")
        << signedGrey << signedWhiteIsZero << 0 << "pixel type: int2" << 1 << true << 0
        << VxSampleType::Int16;
}

void TestOpenFormatsLayouts::tiffLayouts()
{
    QFETCH(Pattern, pattern);
    QFETCH(TiffLayout, layout);
    QFETCH(int, paletteBits);
    QFETCH(bool, stretched);
    QFETCH(int, tolerance);
    const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".tif");
    QVERIFY(paletteBits ? writePaletteTiff(path, pattern, quint16(paletteBits))
                        : writeTiff(path, pattern, layout));
    QString error;
    const std::shared_ptr<DictNode> root = client->parseObjectFile(path, &error);
    QVERIFY2(root && root->children.size() == 1, qPrintable(error));
    const DictNode *node = root->children.front().get();
    const int page = layout.blankPagesBefore;
    QCOMPARE(node->objectCount(), page + 1);
    if (page == 0)
        QTEST(node->detailLines().value(2), "detail");
    QTEST(client->imageChannelCount(node->handle, page).value_or(-1), "channels");
    const std::optional<QImage> image = client->extractImage(node->handle, page);
    QVERIFY(image);
    if (paletteBits) { // four colours, the first four of the pattern's first row
        for (int y = 0; y < pattern.height; ++y)
            for (int x = 0; x < pattern.width; ++x) {
                const QRgb pixel = image->pixel(x, y);
                const QRgb expected = qRgb(int(pattern.value((x + y) % 4, 0, 0)),
                    int(pattern.value((x + y) % 4, 0, 1)), int(pattern.value((x + y) % 4, 0, 2)));
                QVERIFY2(pixel == expected, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        return;
    }
    if (layout.photometric == PHOTOMETRIC_MINISWHITE) { // the lowest value shows white
        for (int y = 0; y < pattern.height; ++y)
            for (int x = 0; x < pattern.width; ++x) {
                const int expected = 255 - expectedByte(pattern, pattern.value(x, y, 0), stretched);
                QVERIFY2(std::abs(qGray(image->pixel(x, y)) - expected) <= (stretched ? 1 : 0),
                    qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        return;
    }
    QString mismatch;
    QVERIFY2(matches(*image, pattern, stretched, tolerance, mismatch), qPrintable(mismatch));
    if (tolerance == 0) {
        QFETCH(VxSampleType, sampleType);
        QVERIFY2(samplesMatch(*client, *node, page, *image, pattern, sampleType, mismatch),
            qPrintable(mismatch));
    }
}

void TestOpenFormatsLayouts::jpeg2000Layouts_data()
{
    QTest::addColumn<Pattern>("pattern");
    QTest::addColumn<Jp2Layout>("layout");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("stretched");
    QTest::addColumn<VxSampleType>("sampleType");

    Pattern wide;
    wide.low = 100;
    wide.high = 65000;
    QTest::newRow("16-bit grey") << wide << Jp2Layout{1, 16, false} << "pixel type: uint2" << true
                                 << VxSampleType::UInt16;
    Pattern twelve;
    twelve.high = 4095;
    QTest::newRow("12-bit grey") << twelve << Jp2Layout{1, 12, false} << "pixel type: uint2" << true
                                 << VxSampleType::UInt16;
    Pattern signedWide;
    signedWide.low = -20000;
    signedWide.high = 15000;
    QTest::newRow("signed 16-bit grey") << signedWide << Jp2Layout{1, 16, true}
                                        << "pixel type: int2" << true << VxSampleType::Int16;
    Pattern signedByte;
    signedByte.low = -100;
    signedByte.high = 90;
    signedByte.colours = 3;
    QTest::newRow("signed 8-bit rgb")
        << signedByte << Jp2Layout{3, 8, true} << "pixel type: int1" << true << VxSampleType::Int8;
    Pattern greyDomain;
    greyDomain.domain = Domain::RightHalf;
    QTest::newRow("grey with alpha") << greyDomain << Jp2Layout{2, 8, false} << "pixel type: byte"
                                     << false << VxSampleType::UInt8;
    Pattern rgbDomain = greyDomain;
    rgbDomain.colours = 3;
    QTest::newRow("five components, the fourth alpha")
        << rgbDomain << Jp2Layout{5, 8, false} << "pixel type: byte" << false
        << VxSampleType::UInt8;
}

void TestOpenFormatsLayouts::jpeg2000Layouts()
{
    QFETCH(Pattern, pattern);
    QFETCH(Jp2Layout, layout);
    QFETCH(bool, stretched);
    const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".jp2");
    QVERIFY(writeJp2(path, pattern, layout));
    QString error;
    const std::shared_ptr<DictNode> root = client->parseObjectFile(path, &error);
    QVERIFY2(root && root->children.size() == 1, qPrintable(error));
    const DictNode *node = root->children.front().get();
    QTEST(node->detailLines().value(2), "detail");
    QCOMPARE(client->imageChannelCount(node->handle, 0).value_or(-1), pattern.colours);
    const std::optional<QImage> image = client->extractImage(node->handle, 0);
    QVERIFY(image);
    QString mismatch;
    QVERIFY2(matches(*image, pattern, stretched, 0, mismatch), qPrintable(mismatch));
    QFETCH(VxSampleType, sampleType);
    QVERIFY2(samplesMatch(*client, *node, 0, *image, pattern, sampleType, mismatch),
        qPrintable(mismatch));
}

void TestOpenFormatsLayouts::cmykJpeg()
{
    // Left half red, right half blue, stored as CMYK.
    QString error;
    const std::shared_ptr<DictNode> root
        = client->parseObjectFile(QStringLiteral(VEXADICT_TEST_DATA_DIR "/cmyk.jpg"), &error);
    QVERIFY2(root && root->children.size() == 1, qPrintable(error));
    const DictNode *node = root->children.front().get();
    QCOMPARE(client->imageChannelCount(node->handle, 0).value_or(-1), 3);
    const std::optional<QImage> image = client->extractImage(node->handle, 0);
    QVERIFY(image);
    QCOMPARE(image->format(), QImage::Format_RGB888);
    const QRgb left = image->pixel(4, 8);
    const QRgb right = image->pixel(image->width() - 5, 8);
    QVERIFY2(qRed(left) > 200 && qGreen(left) < 60 && qBlue(left) < 60,
        qPrintable(QString::number(left, 16)));
    QVERIFY2(qBlue(right) > 200 && qRed(right) < 60 && qGreen(right) < 60,
        qPrintable(QString::number(right, 16)));
}

void TestOpenFormatsLayouts::tilesFarLargerThanTheImage()
{
    // Allowed, but far past what any writer uses: decoding would allocate the whole tile.
    TiffLayout layout;
    layout.tile = 2048;
    layout.compression = COMPRESSION_ADOBE_DEFLATE;
    const QString path = dir.filePath(QStringLiteral("huge_tiles.tif"));
    QVERIFY(writeTiff(path, Pattern(), layout));
    QString error;
    const std::shared_ptr<DictNode> root = client->parseObjectFile(path, &error);
    QVERIFY2(root && root->children.size() == 1, qPrintable(error));
    QVERIFY(!client->extractImage(root->children.front()->handle, 0));
    layout.tile = 1024; // the largest tile taken whatever the image's size
    QVERIFY(writeTiff(path, Pattern(), layout));
    const std::shared_ptr<DictNode> reread = client->parseObjectFile(path, &error);
    QVERIFY2(reread && reread->children.size() == 1, qPrintable(error));
    const std::optional<QImage> image = client->extractImage(reread->children.front()->handle, 0);
    QVERIFY(image);
    QString mismatch;
    QVERIFY2(matches(*image, Pattern(), false, 0, mismatch), qPrintable(mismatch));
}

void TestOpenFormatsLayouts::oversizedHeaders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("errorPart");

    QTest::newRow("bmp of 2^31 - 1 square")
        << "a.bmp" << bmpHeader(0x7FFFFFFF, 0x7FFFFFFF, 24) << "BMP";
    QTest::newRow("bmp of 65535 bits per pixel")
        << "a.bmp" << bmpHeader(0x40000000, -0x40000000, 0xFFFF) << "BMP";
    QTest::newRow("bmp of 2^31 pixels") << "a.bmp" << bmpHeader(65536, 32768, 8) << "BMP";
    QTest::newRow("bmp of negative width") << "a.bmp" << bmpHeader(-16, 16, 24) << "BMP";
    QTest::newRow("jpeg of 65500 square") << "a.jpg" << jpegHeader(65500, 65500) << "too large";
    QTest::newRow("jpeg of 65535 square") << "a.jpg" << jpegHeader(65535, 65535) << "JPEG";
    QTest::newRow("jpeg of zero width") << "a.jpg" << jpegHeader(0, 16) << "JPEG";
    QTest::newRow("jpeg 2000 of 70000 square")
        << "a.jp2" << jpeg2000Header(70000, 70000, 1) << "too large";
    QTest::newRow("jpeg 2000 of many large components")
        << "a.jp2" << jpeg2000Header(16384, 16384, 100) << "100 components";
}

void TestOpenFormatsLayouts::oversizedHeaders()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = writeFile(QDir(dir.path()), name, bytes);
    QVERIFY(!path.isEmpty());
    QString error;
    QVERIFY(!client->parseObjectFile(path, &error));
    QFETCH(QString, errorPart);
    QVERIFY2(error.contains(errorPart), qPrintable(error));
}

void TestOpenFormatsLayouts::corruptData_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<bool>("decodes"); // what the codec makes of it: a picture or a refusal

    QTest::newRow("zip-compressed tiff") << "zip.tif" << false;
    QTest::newRow("uncompressed tiff") << "plain.tif" << true;
    QTest::newRow("jpeg") << "rgb_plasma.jpg" << true;
    QTest::newRow("png") << "rgb_plasma.png" << false;
    QTest::newRow("bmp") << "rgb_plasma.bmp" << true;
    QTest::newRow("jpeg 2000") << "rgb_plasma.jp2" << true;
}

void TestOpenFormatsLayouts::corruptData()
{
    QFETCH(QString, sample);
    QByteArray bytes;
    if (sample.endsWith(QLatin1String(".tif"))) {
        Pattern pattern;
        pattern.width = 200;
        pattern.height = 150;
        pattern.colours = 3;
        TiffLayout layout;
        layout.photometric = PHOTOMETRIC_RGB;
        layout.compression
            = sample == QLatin1String("zip.tif") ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE;
        const QString written = dir.filePath(QStringLiteral("written_") + sample);
        QVERIFY(writeTiff(written, pattern, layout));
        bytes = readFile(written);
    } else if (sample.endsWith(QLatin1String(".bmp"))) {
        QImage picture(samplePath(QStringLiteral("rgb_plasma.png")));
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "BMP"));
    } else {
        bytes = readFile(samplePath(sample));
    }
    QVERIFY(bytes.size() > 1024);
    const QByteArray intactBytes = bytes;
    // Damage a stretch in the middle, well inside the image data and away from every header.
    const int middle = int(bytes.size() / 2);
    for (int i = 0; i < 64; ++i)
        bytes[middle + i] = char(0xA5 ^ (i * 37));
    const QString path = writeFile(QDir(dir.path()), "corrupt_" + sample, bytes);
    const QString intactPath = writeFile(QDir(dir.path()), "intact_" + sample, intactBytes);
    // Each parse ends the nodes of the one before, so the intact picture is taken first.
    std::shared_ptr<DictNode> root = client->parseObjectFile(intactPath);
    QVERIFY(root && root->children.size() == 1);
    const std::optional<QImage> intact = client->extractImage(root->children.front()->handle, 0);
    QVERIFY(intact);
    QString error;
    root = client->parseObjectFile(path, &error);
    QVERIFY2(root && root->children.size() == 1, qPrintable(error));
    const DictNode *node = root->children.front().get();
    const std::optional<QImage> image = client->extractImage(node->handle, 0);
    QFETCH(bool, decodes);
    QCOMPARE(bool(image), decodes);
    if (image) {
        QCOMPARE(image->size(), intact->size());
        QVERIFY(*image != *intact);
    }
}

void TestOpenFormatsLayouts::refusedAtExtraction_data()
{
    QTest::addColumn<QString>("file"); // in the test data folder

    // One palette column mapped from the first of three codestream components: decoding
    // leaves one component where the header announced three.
    QTest::newRow("jpeg 2000 palette of fewer components") << "palette_from_rgb.jp2";
}

void TestOpenFormatsLayouts::refusedAtExtraction()
{
    QFETCH(QString, file);
    QString error;
    const std::shared_ptr<DictNode> root
        = client->parseObjectFile(QStringLiteral(VEXADICT_TEST_DATA_DIR "/") + file, &error);
    QVERIFY2(root && root->children.size() == 1, qPrintable(error));
    QVERIFY(!client->extractImage(root->children.front()->handle, 0));
}

QTEST_GUILESS_MAIN(TestOpenFormatsLayouts)
#include "tst_openformatslayouts.moc"
