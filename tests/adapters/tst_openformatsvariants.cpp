/*
 * Builds small image and JSON files in a temporary folder and checks what the open-format adapter
 * makes of them. One formula gives each pixel an index, and from it come both the stored bytes and
 * the picture expected on screen, so files and references agree by construction. The image rows
 * are built by data functions that write the file through libtiff, OpenJPEG or by hand and pass on
 * its path with the reference; the test then reads it through the one client that initTestCase
 * loads. Further tests save transparent images and read them back, and compare the positions of
 * JSON errors and the values of JSON entries.
 */
#include "HalconAdapterClient.h"
#include "OpenFormatsTestSupport.h"

#include <QImageReader>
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
    void wideSamplesAreStretched_data();
    void wideSamplesAreStretched();
    void savingKeepsColourUnderTransparency_data();
    void savingKeepsColourUnderTransparency();
    void jsonSyntaxErrors_data();
    void jsonSyntaxErrors();
    void jsonValues_data();
    void jsonValues();

private:
    QTemporaryDir dir;
    // Loaded once and used by all tests, so whatever the adapter keeps between calls carries over
    // from one file to the next.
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

// The values run from 10 at the top left to 237 at the bottom right. They fit a byte and never
// repeat, since going down a whole column adds 27 and the next column starts 40 higher.
int indexAt(int x, int y)
{
    return 10 + 40 * x + 9 * y;
}

// Red is the index itself, green falls as it rises and blue jumps about, so swapped channels show.
// Index 10 gives 10, 245, 70. Helpers below rely on qRed to get the index back.
QRgb colourOf(int index)
{
    return qRgb(index, 255 - index, (index * 7) % 256);
}

// The picture as grey (one channel) or colour; function gives each pixel's value.
QImage picture(const std::function<QRgb(int, int)> &pixel, int width = kWidth, int height = kHeight)
{
    // The format has alpha, so a function may return a transparent pixel; qRgb gives an opaque
    // one. Each pixel is set, so the image needs no fill first.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, pixel(x, y));
    return image;
}

// Red, green and blue are alike, so the same picture serves as an image of palette indices: any
// channel gives the index.
QImage greyPicture()
{
    return picture([](int x, int y) { return qRgb(indexAt(x, y), indexAt(x, y), indexAt(x, y)); });
}

QImage colourPicture()
{
    return picture([](int x, int y) { return colourOf(indexAt(x, y)); });
}

// The stored layout that the TIFF Orientation tag says shows as the picture: the inverse of
// the turn or mirror that shows it.
QImage storedFor(const QImage &shown, int orientation)
{
    // A quarter turn clockwise moves the pixel x, y to column height - 1 - y and row x.
    // Orientations 5 to 8 therefore store the picture 4 wide and 6 high.
    const QImage turned = shown.transformed(QTransform().rotate(90));
    switch (orientation) {
    case 2:
        // Mirrors and the half turn undo themselves, so for 2, 3 and 4 the stored form is made by
        // the same step that shows it.
        return shown.mirrored(true, false);
    case 3:
        return shown.transformed(QTransform().rotate(180));
    case 4:
        return shown.mirrored(false, true);
    case 5: // transposed
        // Mirroring the turned picture left to right puts pixel x, y at column y and row x, which
        // is the transposition.
        return turned.mirrored(true, false);
    case 6:
        // A reader shows this orientation by turning the file clockwise, so it is stored turned
        // the other way. Orientation 8 is the reverse case.
        return shown.transformed(QTransform().rotate(-90));
    case 7: // transposed across the other diagonal
        return turned.mirrored(false, true);
    case 8:
        return turned;
    default:
        return shown;
    }
}

// The picture as Qt's own TIFF reader shows the file, turned by its Orientation tag.
QImage shownByQt(const QString &path)
{
    QImageReader reader(path);
    // Has to be set before read, which otherwise returns the pixels as stored, without the turn.
    reader.setAutoTransform(true);
    // Comparing QImages includes their format, hence the conversion to that of picture(). A file
    // that cannot be read gives a null image, which equals no reference.
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// What the viewer shows for raw values spread over [low, high]: that range stretched to bytes.
int stretched(double value, double low, double high)
{
    // Adding a half before floor rounds to the nearest byte. 356 in the range 100 to 4195 gives
    // 15.94 and so 16. high must be above low, because the difference is the divisor.
    return int(std::floor((value - low) / (high - low) * 255.0 + 0.5));
}

// The defaults describe an upright 8-bit grey image, and a fixture sets only what differs.
// greyPalette counts only with the palette photometric.
struct TiffFixture
{
    quint16 photometric = PHOTOMETRIC_MINISBLACK;
    quint16 bits = 8;
    quint16 orientation = 1;
    quint16 samplesPerPixel = 1;
    quint16 format = SAMPLEFORMAT_UINT;
    bool greyPalette = false;
};

// The bits of a whole number from 1 to 2047 as a float of 16 bits (5 exponent bits) or of
// 24 bits (7 exponent bits): sign, biased exponent, mantissa without its leading one.
quint32 smallFloatBits(int value, int bits)
{
    // Traced for 10 in 16 bits: 10 mantissa bits and a bias of 15, exponent 3 because 8 is the
    // highest power of two within 10, mantissa 2 shifted by 7, which together give 0x4900. In 24
    // bits the bias is 63 and the result 0x424000.
    const int exponentBits = bits == 16 ? 5 : 7;
    const int mantissaBits = bits - 1 - exponentBits;
    const int bias = (1 << (exponentBits - 1)) - 1;
    int exponent = 0;
    // Finds the position of the highest set bit. The value must be at least 1, since 0 has no
    // leading one to drop.
    while (value >> (exponent + 1))
        ++exponent;
    // For 2047 the exponent is 10, as many as the 16-bit form has mantissa bits, so the shift is
    // 0. A larger value would need a negative shift, which sets the upper limit.
    const quint32 mantissa = quint32(value - (1 << exponent)) << (mantissaBits - exponent);
    return quint32(exponent + bias) << mantissaBits | mantissa;
}

// The colour picture of a non-byte image as the viewer shows it: one stretch for all channels,
// from the lowest to the highest sample of any.
QImage stretchedColourPicture()
{
    // Starting at the wrong ends lets the first sample replace both.
    int lowest = 255;
    int highest = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (const int v : {qRed(colourOf(indexAt(x, y))), qGreen(colourOf(indexAt(x, y))),
                     qBlue(colourOf(indexAt(x, y)))}) {
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
    // The range found is 3 to 253, both from blue: index 37 at 0, 3 and index 219 at 5, 1. Red and
    // green are stretched by these limits too, so red 10 becomes 7 and not 0.
    return picture([&](int x, int y) {
        const QRgb colour = colourOf(indexAt(x, y));
        auto s = [&](int v) {
            return stretched(v, lowest, highest);
        };
        return qRgb(s(qRed(colour)), s(qGreen(colour)), s(qBlue(colour)));
    });
}

// Samples of any depth, packed most significant bit first, every row starting on a byte.
QByteArray packRow(const std::vector<quint32> &samples, int bits)
{
    // The bit count is rounded up to whole bytes: six samples of 10 bits are 60 bits and take 8
    // bytes, whose last four bits stay zero.
    QByteArray row(int((samples.size() * std::size_t(bits) + 7) / 8), '\0');
    // Runs on across the samples without stopping at byte limits, so a 12-bit sample may end in
    // the middle of a byte and the next one starts there.
    std::size_t bit = 0;
    for (const quint32 value : samples)
        for (int b = bits - 1; b >= 0; --b, ++bit)
            if (value >> b & 1)
                row[int(bit / 8)] = char(row[int(bit / 8)] | (0x80 >> (bit % 8)));
    return row;
}

// Writes the stored image; sample gives the value of channel c at a stored pixel.
bool writeTiff(const QString &path, const TiffFixture &fixture, const QImage &stored,
    const std::function<quint32(QRgb, int)> &sample)
{
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, quint32(stored.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, quint32(stored.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, fixture.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, fixture.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, fixture.format);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, fixture.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, fixture.orientation);
    // Three rows a strip split the four-row picture into strips of three and one, so a reader has
    // to go from one strip to the next and cope with a short last one.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, quint32(3));
    if (fixture.photometric == PHOTOMETRIC_PALETTE) {
        // The tables have 256 entries, as many as 8-bit indices can address, so a palette fixture
        // must keep its depth at 8.
        std::vector<quint16> red(256), green(256), blue(256);
        for (int i = 0; i < 256; ++i) {
            const QRgb colour = fixture.greyPalette ? qRgb(i, i, i) : colourOf(i);
            // The colour map holds 16-bit values. Times 257 repeats the byte in both halves and
            // takes 255 exactly to 65535.
            red[i] = quint16(qRed(colour) * 257);
            green[i] = quint16(qGreen(colour) * 257);
            blue[i] = quint16(qBlue(colour) * 257);
        }
        // The three tables end with this block, before any row is written; libtiff keeps its own
        // copy of them.
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    bool ok = true;
    for (int y = 0; y < stored.height(); ++y) {
        // The channels of one pixel lie next to each other, as the contiguous planar configuration
        // set above promises.
        std::vector<quint32> samples;
        for (int x = 0; x < stored.width(); ++x)
            for (int c = 0; c < fixture.samplesPerPixel; ++c)
                samples.push_back(sample(stored.pixel(x, y), c));
        QByteArray row = packRow(samples, fixture.bits);
        // After a failed row the && skips the remaining writes, but the loop ends normally and the
        // file is still closed.
        ok = ok && TIFFWriteScanline(tiff, row.data(), quint32(y), 0) >= 0;
    }
    TIFFClose(tiff);
    return ok;
}

// A one-channel image asks only for channel 0 and so gets the red value, which is the index in
// greyPicture. That makes this function fit grey and palette files as well as RGB.
quint32 channelOf(QRgb pixel, int c)
{
    return quint32(c == 0 ? qRed(pixel) : c == 1 ? qGreen(pixel) : qBlue(pixel));
}

// The byte order is fixed by the file format, so these helpers write it explicitly and give the
// same bytes on any host.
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

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A BMP with an info header of headerSize bytes (40, 108 or 124); a negative height stores
// the rows top-down. The pixel data is given as it is stored.
QByteArray bmpFile(int headerSize, qint32 width, qint32 height, quint16 bits,
    const std::vector<QRgb> &palette, const QByteArray &pixels, quint32 compression = 0)
{
    // The fields up to here make exactly 40 bytes, the smallest header size this function can
    // write. A height of -4 passes through the cast as its two's complement, FC FF FF FF.
    QByteArray info = le32(quint32(headerSize)) + le32(quint32(width)) + le32(quint32(height))
        + le16(1) + le16(bits) + le32(compression) + le32(quint32(pixels.size())) + le32(2835)
        + le32(2835) + le32(quint32(palette.size())) + le32(0);
    // The longer headers are filled up with zeros: 68 bytes for 108 and 84 for 124.
    info += QByteArray(headerSize - info.size(), '\0');
    QByteArray colours;
    // Each palette entry takes four bytes: blue, green, red and a zero.
    for (const QRgb colour : palette)
        colours += char(qBlue(colour)) + QByteArray(1, char(qGreen(colour)))
            + QByteArray(1, char(qRed(colour))) + QByteArray(1, '\0');
    // The pixel data follows the 14-byte file header, the info header and the palette. With 124
    // bytes of header and 256 colours that is 14 + 124 + 1024 = 1162.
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
        // Bottom-up files start with the last row of the picture, so i = 0 reads y = height - 1.
        // The sign of the height given to bmpFile must agree with topDown.
        const int y = topDown ? i : image.height() - 1 - i;
        QByteArray row;
        // At one bit a pixel, value only decides whether the bit is set, which selects the second
        // palette colour. The leftmost pixel takes the highest bit of its byte.
        if (bits == 1) {
            row = QByteArray((image.width() + 7) / 8, '\0');
            for (int x = 0; x < image.width(); ++x)
                if (value(image.pixel(x, y)).at(0))
                    row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        } else {
            for (int x = 0; x < image.width(); ++x)
                row += value(image.pixel(x, y));
        }
        // The outer remainder keeps a full row from getting four extra bytes. Six pixels of 24
        // bits are 18 bytes and get 2 more; six bytes of indices get 2 as well.
        rows += row + QByteArray((4 - row.size() % 4) % 4, '\0');
    }
    return rows;
}

// Entry i is the grey i, so the indices are the grey values themselves and such files are expected
// to read as one channel.
std::vector<QRgb> greyPalette()
{
    std::vector<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back(qRgb(i, i, i));
    return palette;
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    // The checksum covers the type and the data but not the length, hence the separate body.
    const QByteArray body = QByteArray(type) + data;
    // The inner crc32 call, with no buffer, returns the start value that zlib wants for a new
    // checksum.
    const quint32 crc = quint32(crc32(crc32(0, nullptr, 0),
        reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
    return be32(quint32(data.size())) + body + be32(crc);
}

// A 16-bit RGB PNG whose transparency key is red: every fourth pixel is red, the others
// black, white or green, so that every channel spans 0 to 65535.
QByteArray png16WithKey()
{
    QByteArray header = be32(kWidth) + be32(kHeight);
    // The length is given because the bytes contain zeros, at the first of which a plain literal
    // would end.
    header += QByteArray("\x10\x02\x00\x00\x00", 5);
    QByteArray raw;
    for (int y = 0; y < kHeight; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < kWidth; ++x) {
            const QRgb colour = QList<QRgb>{
                qRgb(255, 0, 0), qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 255, 0)}[(x + y) % 4];
            // Each byte is written twice to make 16 bits: 255 becomes 65535 and 0 stays 0.
            // Stretching 0 to 65535 back to bytes thus returns the very colours listed here.
            for (const int v : {qRed(colour), qGreen(colour), qBlue(colour)})
                raw += QByteArray(2, char(v));
        }
    }
    const QByteArray key("\xFF\xFF\x00\x00\x00\x00", 6);
    // qCompress puts four bytes with the uncompressed length before the zlib stream. PNG wants the
    // bare stream, so mid(4) drops them.
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("tRNS", key)
        + pngChunk("IDAT", qCompress(raw).mid(4)) + pngChunk("IEND", QByteArray());
}

// The test table carries these as int, and the test casts them back to choose the file and the
// expected picture.
enum class PngKind { Rgba8, Rgba16, GreyAlpha8, PaletteKey, RgbKey8 };

// The transparency key of an RGB image, a colour the picture does not hold.
constexpr QRgb kKeyColour = qRgb(1, 2, 3);

// What the colour picture becomes with the key colour in its transparent half.
QImage keyedPicture()
{
    // The key replaces the columns 0 to 2. It cannot occur elsewhere, because the red of the
    // colour picture is never below 10 and that of the key is 1.
    return picture(
        [](int x, int y) { return x < kWidth / 2 ? kKeyColour : colourOf(indexAt(x, y)); });
}

// A PNG of the colour (or grey) picture, transparent in its left half; the palette's alpha
// comes in a tRNS chunk.
QByteArray transparentPng(PngKind kind)
{
    const bool grey = kind == PngKind::GreyAlpha8;
    const int depth = kind == PngKind::Rgba16 ? 16 : 8;
    // These are PNG's own codes for the layout of a pixel, and the samples pushed below must match
    // in number: one for a palette, two for grey with alpha, three for RGB, four for RGBA.
    const char colourType = kind == PngKind::PaletteKey ? 3
        : grey                                          ? 4
        : kind == PngKind::RgbKey8                      ? 2
                                                        : 6;
    QByteArray header = be32(kWidth) + be32(kHeight) + char(depth) + colourType;
    header += QByteArray(3, '\0');
    QByteArray raw;
    for (int y = 0; y < kHeight; ++y) {
        raw += '\0';
        for (int x = 0; x < kWidth; ++x) {
            const int index = indexAt(x, y);
            const QRgb colour = colourOf(index);
            const int alpha = x < kWidth / 2 ? 0 : 255;
            // Transparent pixels keep their real colour in the file. Without it the saving test
            // could not tell a kept colour from a blackened one.
            QList<int> samples;
            if (kind == PngKind::PaletteKey)
                samples = {index};
            else if (kind == PngKind::RgbKey8)
                samples = {qRed(keyedPicture().pixel(x, y)), qGreen(keyedPicture().pixel(x, y)),
                    qBlue(keyedPicture().pixel(x, y))};
            else if (grey)
                samples = {index, alpha};
            else
                samples = {qRed(colour), qGreen(colour), qBlue(colour), alpha};
            // At depth 16 the byte is repeated, so 200 is stored as 200 * 257 = 51400. At depth 8
            // it is written once.
            for (const int v : samples)
                raw += QByteArray(depth / 8, char(v));
        }
    }
    QByteArray chunks = pngChunk("IHDR", header);
    if (kind == PngKind::RgbKey8)
        chunks += pngChunk("tRNS", QByteArray("\0\x01\0\x02\0\x03", 6));
    if (kind == PngKind::PaletteKey) {
        // Index i has colour i and is transparent when it lies in the left half.
        QByteArray palette;
        // Transparency can be set by index because no index occurs twice: the left half uses 10 to
        // 117 and the right half starts at 130. All other entries stay opaque.
        QByteArray alphas(256, '\xFF');
        for (int i = 0; i < 256; ++i)
            palette += QByteArray(1, char(qRed(colourOf(i)))) + char(qGreen(colourOf(i)))
                + char(qBlue(colourOf(i)));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth / 2; ++x)
                alphas[indexAt(x, y)] = '\0';
        // PNG requires the palette before its transparency and both before the image data.
        chunks += pngChunk("PLTE", palette) + pngChunk("tRNS", alphas);
    }
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunks + pngChunk("IDAT", qCompress(raw).mid(4))
        + pngChunk("IEND", QByteArray());
}

QImage png16Reference()
{
    return picture([](int x, int y) {
        const QRgb colour = QList<QRgb>{
            qRgb(255, 0, 0), qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 255, 0)}[(x + y) % 4];
        // The keyed pixels keep their red and only lose their alpha. White shares the full red
        // channel but not the others, so it must stay opaque: a key matches only as a whole
        // colour.
        return (x + y) % 4 == 0 ? qRgba(255, 0, 0, 0) : colour;
    });
}

// sYCC of a colour, full-range ITU-R BT.601.
void toYcc(QRgb colour, int &y, int &cb, int &cr)
{
    // A grey keeps its value as y and gets 128 for both chroma parts, because the factors of each
    // chroma line add up to zero. Rounding to whole numbers loses a little, so the JPEG 2000 rows
    // allow a tolerance.
    const double r = qRed(colour);
    const double g = qGreen(colour);
    const double b = qBlue(colour);
    y = qBound(0, int(std::lround(0.299 * r + 0.587 * g + 0.114 * b)), 255);
    cb = qBound(0, int(std::lround(128 - 0.168736 * r - 0.331264 * g + 0.5 * b)), 255);
    cr = qBound(0, int(std::lround(128 + 0.5 * r - 0.418688 * g - 0.081312 * b)), 255);
}

// A lossless sYCC JPEG 2000 file of shown with the chroma subsampled by dx and dy (2 and 2 for
// 4:2:0, 2 and 1 for 4:2:2); the picture must have one colour per dx x dy block.
bool writeSyccJp2(const QString &path, const QImage &shown, int dx, int dy)
{
    const int w = shown.width();
    const int h = shown.height();
    opj_image_cmptparm_t parameters[3];
    // Clears the fields that are not set below, among them the offsets and the sign flag, so the
    // components start at 0, 0 with unsigned samples.
    std::memset(parameters, 0, sizeof parameters);
    for (int c = 0; c < 3; ++c) {
        const int stepX = c > 0 ? dx : 1;
        const int stepY = c > 0 ? dy : 1;
        parameters[c].dx = OPJ_UINT32(stepX);
        parameters[c].dy = OPJ_UINT32(stepY);
        // Rounded up, so a last odd column or row still gets a chroma sample. For 6 by 4 with
        // steps of 2 the chroma planes are 3 by 2.
        parameters[c].w = OPJ_UINT32((w + stepX - 1) / stepX);
        parameters[c].h = OPJ_UINT32((h + stepY - 1) / stepY);
        parameters[c].prec = 8;
    }
    opj_image_t *image = opj_image_create(3, parameters, OPJ_CLRSPC_SYCC);
    if (!image)
        return false;
    // The components got their sizes above, but the extent of the whole image has to be set
    // separately, in full pixels.
    image->x1 = OPJ_UINT32(w);
    image->y1 = OPJ_UINT32(h);
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < int(parameters[c].h); ++y)
            for (int x = 0; x < int(parameters[c].w); ++x) {
                int ycc[3];
                // Takes the top left pixel of each chroma block without averaging. That is exact
                // only if the block has a single colour, as the caller must ensure. All three
                // parts are computed and one is kept.
                toYcc(shown.pixel(x * int(parameters[c].dx), y * int(parameters[c].dy)), ycc[0],
                    ycc[1], ycc[2]);
                image->comps[c].data[y * int(parameters[c].w) + x] = ycc[c];
            }
    }
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.numresolution = 2;
    settings.tcp_numlayers = 1;
    // In OpenJPEG a rate of 0 for the single layer means no data is dropped, so the remaining
    // differences come from the colour conversion.
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    // The components are converted already and may differ in size, so the encoder must not apply a
    // colour transform of its own.
    settings.tcp_mct = 0;
    opj_codec_t *codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_stream_t *stream
        = opj_stream_create_default_file_stream(path.toLocal8Bit().constData(), OPJ_FALSE);
    // The calls build on each other, and the chain stops at the first that fails. The clean-up
    // after it runs in either case and skips what was never created.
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

// A little-endian TIFF of one strip, 65535 pixels wide and one high, whose header claims
// samplesPerPixel samples: a line of all of them would take 4 GB.
QByteArray tiffWithSamples(quint16 samplesPerPixel)
{
    struct Entry
    {
        quint16 tag;
        quint16 type;
        quint32 value;
    };
    // The entries stand in ascending order of their tags, as TIFF demands. The value of 273 is a
    // placeholder that the loop replaces.
    const Entry entries[] = {{256, 3, 65535}, {257, 3, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
        {273, 4, 0}, {277, 3, samplesPerPixel}, {278, 3, 1}, {279, 4, 1}};
    // The header has 8 bytes, the entry count 2, the nine entries 12 each and the link to the next
    // directory 4, so the strip starts at byte 122.
    const quint32 dataOffset = 8 + 2 + quint32(std::size(entries)) * 12 + 4;
    QByteArray bytes = "II" + le16(42) + le32(8) + le16(quint16(std::size(entries)));
    for (const Entry &entry : entries) {
        bytes += le16(entry.tag) + le16(entry.type) + le32(1);
        const quint32 value = entry.tag == 273 ? dataOffset : entry.value;
        // The value field has four bytes. A 16-bit value fills the first two and zeros follow, a
        // 32-bit value takes all four.
        bytes += entry.type == 3 ? le16(quint16(value)) + le16(0) : le32(value);
    }
    // The zero ends the list of directories. One byte of data follows, as entry 279 states,
    // however many samples the header claims.
    return bytes + le32(0) + QByteArray(1, '\x80');
}

long peakMemoryKb()
{
    // The peak never falls, so the difference of two readings shows only growth beyond the highest
    // use so far, not each allocation. The test expects the unit to be kilobytes, as on Linux.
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
    // Most fixtures read as bytes and match exactly, so these are the defaults. The empty error
    // text marks the row as one that must load.
    auto add = [&](const char *tag, const QString &path, const QImage &reference, int channels,
                   const QString &detail = QStringLiteral("pixel type: byte"), int tolerance = 0) {
        QTest::newRow(tag) << path << reference << channels << detail << tolerance << QString();
    };
    auto refuse = [&](const char *tag, const QString &path, const QString &errorPart) {
        // errorPart must not be empty, as the test tells refused files from readable ones by it
        // alone.
        QTest::newRow(tag) << path << QImage() << 0 << QString() << 0 << errorPart;
    };
    // BMP stores the channels as blue, green, red.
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
    // Entry i is colourOf(i), so the index image seen through this palette is the colour picture.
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
    // No index in the columns 0 to 2 is above 117 and the columns 3 to 5 start at 130, so the left
    // half is black and the right half white.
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

    // PNG: a 16-bit transparency key, a damaged header checksum.
    add("16-bit rgb png with a transparency key", writeFile(folder, "key16.png", png16WithKey()),
        png16Reference(), 3, "pixel type: uint2");
    QByteArray badChecksum = png16WithKey();
    // The signature has 8 bytes, the chunk's length and type another 8 and the header data 13, so
    // this is the first byte of the checksum. Changing it with an exclusive or of a nonzero value
    // cannot leave it as it was.
    badChecksum[8 + 8 + 13] = char(badChecksum[8 + 8 + 13] ^ 0x5A);
    refuse("png with a bad header checksum", writeFile(folder, "bad_ihdr.png", badChecksum),
        "checksum (CRC) of the image header (IHDR) is wrong");

    // TIFF: the same picture in every orientation, grey, RGB and palette; Qt's own TIFF reader
    // confirms that each file shows the picture.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        TiffFixture grey;
        grey.orientation = quint16(orientation);
        // Copied from grey, so all three fixtures of a round share the orientation.
        TiffFixture rgb = grey;
        rgb.photometric = PHOTOMETRIC_RGB;
        rgb.samplesPerPixel = 3;
        TiffFixture palette = grey;
        palette.photometric = PHOTOMETRIC_PALETTE;
        const QString suffix = QStringLiteral("_%1.tif").arg(orientation);
        const QString greyPath = folder.filePath("grey" + suffix);
        const QString rgbPath = folder.filePath("rgb" + suffix);
        const QString palettePath = folder.filePath("palette" + suffix);
        QVERIFY(writeTiff(greyPath, grey, storedFor(greyPicture(), orientation), channelOf));
        QVERIFY(writeTiff(rgbPath, rgb, storedFor(colourPicture(), orientation), channelOf));
        QVERIFY(writeTiff(palettePath, palette, storedFor(indices, orientation), channelOf));
        QCOMPARE(shownByQt(greyPath), greyPicture());
        QCOMPARE(shownByQt(rgbPath), colourPicture());
        QCOMPARE(shownByQt(palettePath), colourPicture());
        const QByteArray tag = QByteArray::number(orientation);
        add(("grey tiff, orientation " + tag).constData(), greyPath, greyPicture(), 1);
        add(("rgb tiff, orientation " + tag).constData(), rgbPath, colourPicture(), 3);
        add(("palette tiff, orientation " + tag).constData(), palettePath, colourPicture(), 3);
    }
    // Stored as a palette image, but with only greys in the palette, so one channel is expected
    // where the colour palettes give three.
    TiffFixture greyPaletteTiff;
    greyPaletteTiff.photometric = PHOTOMETRIC_PALETTE;
    greyPaletteTiff.greyPalette = true;
    const QString greyPalettePath = folder.filePath("grey_palette.tif");
    QVERIFY(writeTiff(greyPalettePath, greyPaletteTiff, indices, channelOf));
    add("grey palette tiff", greyPalettePath, greyPicture(), 1);

    // TIFF of depths without a type of their own: raw values, stretched for the display.
    const double low = indexAt(0, 0);
    // The index runs from 10 to 237. Multiplying all samples by one factor does not change the
    // stretched result, so every depth below can share one reference: 12 bits store 160 to 3792
    // and show the same bytes.
    const double high = indexAt(kWidth - 1, kHeight - 1);
    auto stretchedGrey = [&] {
        return picture([&](int x, int y) {
            const int v = stretched(indexAt(x, y), low, high);
            return qRgb(v, v, v);
        });
    };
    struct Depth
    {
        const char *tag;
        quint16 bits;
        int scale; // of the index, the stored value
        quint16 orientation;
    };
    // The scales keep the largest index within its depth: 237 * 16 = 3792 of 4095, 237 * 4 = 948
    // of 1023 and 237 * 64 = 15168 of 16383. The last row also turns the picture, which makes a
    // stored row four samples long.
    for (const Depth &depth :
        {Depth{"12-bit grey tiff", 12, 16, 1}, Depth{"10-bit grey tiff", 10, 4, 1},
            Depth{"14-bit grey tiff, orientation 6", 14, 64, 6}}) {
        TiffFixture fixture;
        fixture.bits = depth.bits;
        fixture.orientation = depth.orientation;
        const QString path = folder.filePath(QString::fromLatin1(depth.tag) + ".tif");
        const int scale = depth.scale;
        QVERIFY(writeTiff(path, fixture, storedFor(greyPicture(), depth.orientation),
            [scale](QRgb pixel, int) { return quint32(qRed(pixel) * scale); }));
        add(depth.tag, path, stretchedGrey(), 1, "pixel type: uint2");
    }
    TiffFixture tenBitRgb;
    tenBitRgb.bits = 10;
    tenBitRgb.photometric = PHOTOMETRIC_RGB;
    tenBitRgb.samplesPerPixel = 3;
    const QString tenBitRgbPath = folder.filePath("rgb10.tif");
    QVERIFY(writeTiff(tenBitRgbPath, tenBitRgb, colourPicture(),
        [](QRgb pixel, int c) { return channelOf(pixel, c) * 4; }));
    // The reference uses one range for all channels, so a reader that stretched each channel by
    // itself would fail here.
    add("10-bit rgb tiff", tenBitRgbPath, stretchedColourPicture(), 3, "pixel type: uint2", 1);
    // Short floats: the index as a float of 16 bits (5 exponent bits) or 24 bits (7).
    for (const quint16 bits : {16, 24}) {
        TiffFixture fixture;
        fixture.bits = bits;
        fixture.format = SAMPLEFORMAT_IEEEFP;
        const QString path = folder.filePath(QStringLiteral("float%1.tif").arg(bits));
        QVERIFY(writeTiff(path, fixture, greyPicture(),
            [bits](QRgb pixel, int) { return smallFloatBits(qRed(pixel), bits); }));
        add(bits == 16 ? "16-bit float grey tiff" : "24-bit float grey tiff", path, stretchedGrey(),
            1, "pixel type: real");
    }
    TiffFixture fourBit;
    fourBit.bits = 4;
    const QString fourBitPath = folder.filePath("grey4.tif");
    // Four bits hold only 0 to 15, so neighbouring indices may fall together: 237 is stored as 14.
    QVERIFY(writeTiff(fourBitPath, fourBit, greyPicture(),
        [](QRgb pixel, int) { return quint32(qRed(pixel) / 16); }));
    add("4-bit grey tiff", fourBitPath, picture([](int x, int y) {
        // The 16 steps are spread evenly over a byte, since 15 * 17 = 255. Index 237 shows as 14 *
        // 17 = 238. This file reads as bytes and is not stretched to its own range.
        const int v = indexAt(x, y) / 16 * 17;
        return qRgb(v, v, v);
    }),
        1);
    refuse("tiff of 65535 samples per pixel",
        writeFile(folder, "samples65535.tif", tiffWithSamples(65535)), "65535 samples per pixel");

    // JPEG 2000 in sYCC, full, 4:2:0 and 4:2:2, converted as OpenJPEG's decoder does.
    const QString byte = QStringLiteral("pixel type: byte");
    const QString syccPath = folder.filePath("sycc.jp2");
    QVERIFY(writeSyccJp2(syccPath, colourPicture(), 1, 1));
    // The colours went through rounded luma and chroma and back, so each channel may be off by up
    // to 3.
    add("sycc jpeg 2000", syccPath, colourPicture(), 3, byte, 3);
    for (const int dy : {2, 1}) {
        // The coordinates are rounded down to the corner of their block, x = 5 to 4 for example,
        // which gives each block the single colour that writeSyccJp2 needs.
        const QImage blocks
            = picture([dy](int x, int y) { return colourOf(indexAt(x / 2 * 2, y / dy * dy)); });
        // Turns dy into the last digit of the name: 2 gives sycc420 and 1 gives sycc422.
        const QString subsampledPath
            = folder.filePath(QStringLiteral("sycc42%1.jp2").arg(dy % 2 * 2));
        QVERIFY(writeSyccJp2(subsampledPath, blocks, 2, dy));
        add(dy == 2 ? "4:2:0 jpeg 2000" : "4:2:2 jpeg 2000", subsampledPath, blocks, 3, byte, 3);
    }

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
    // The data function passes the results of writeFile on unchecked. An empty path means the file
    // was not written and is caught here.
    QVERIFY(!path.isEmpty());
    // Read before the first parse, because the refusals are also judged by how far the peak grows:
    // it must stay below 64 MB.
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
            // A refused file has no node to compare, but it still goes through the second round.
            continue;
        }
        QVERIFY2(root && root->children.size() == 1, qPrintable(error));
        const DictNode *node = root->children.front().get();
        // QTEST compares with the named column of the current row. value(2) gives an empty string
        // if there are fewer than three lines, so the comparison fails without an access out of
        // range.
        QTEST(node->detailLines().value(2), "detail");
        // A missing channel count becomes -1, which matches no row.
        QTEST(client->imageChannelCount(node->handle, 0).value_or(-1), "channels");
        const std::optional<QImage> image = client->extractImage(node->handle, 0);
        QVERIFY(image);
        // Checked first because the loops run over the reference. It also catches a file shown
        // without its quarter turn, which would be 4 by 6.
        QCOMPARE(image->size(), reference.size());
        for (int y = 0; y < reference.height(); ++y)
            for (int x = 0; x < reference.width(); ++x) {
                const QRgb actual = image->pixel(x, y);
                const QRgb expected = reference.pixel(x, y);
                // The tolerance covers the colour channels only; transparency has to be exact.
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

namespace {

// A grey TIFF of one row holding values in the native layout of the given type.
template <typename T>
bool writeWideTiff(const QString &path, quint16 format, const QList<double> &values)
{
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, quint32(values.size()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, quint32(1));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, quint16(1));
    // The depth follows from T, but the sample format does not, so the caller has to pass the one
    // that fits. For qint32 and float the depth is 32 in both cases.
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, quint16(8 * sizeof(T)));
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::vector<T> row;
    for (const double value : values)
        row.push_back(T(value));
    // The row is handed over in the host's own layout, which is what libtiff expects for samples
    // of whole bytes.
    const bool ok = TIFFWriteScanline(tiff, row.data(), 0, 0) >= 0;
    TIFFClose(tiff);
    return ok;
}

} // namespace

// Samples wider than a byte are stretched from their lowest to their highest value, signed
// types and floats included; values that are no finite number show as 0 and stay out of the
// range.
void TestOpenFormatsVariants::wideSamplesAreStretched_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<int>>("expected");
    // The limits are given by each row and not searched for, so the range the adapter finds is
    // checked against numbers written by hand.
    auto stretch = [](const QList<double> &values, double low, double high) {
        QList<int> bytes;
        for (const double v : values)
            bytes.append(std::isfinite(v) ? stretched(v, low, high) : 0);
        return bytes;
    };
    // With the full range of -128 to 127 the stretch just adds 128: -100 becomes 28 and 0 becomes
    // 128.
    const QList<double> int8{-128, -100, 0, 27, 127};
    QTest::newRow("int1") << "int8" << int8 << stretch(int8, -128, 127);
    const QList<double> int16{-32768, -1000, 0, 1000, 32767};
    QTest::newRow("int2 over its whole range") << "int16" << int16 << stretch(int16, -32768, 32767);
    // No value reaches zero here, so a range that wrongly included 0 would show. -2000 lies
    // exactly in the middle, 127.5, and is rounded up to 128.
    const QList<double> negative{-3000, -2000, -1100, -1000};
    QTest::newRow("int2, negative only") << "int16" << negative << stretch(negative, -3000, -1000);
    const QList<double> uint16{100, 356, 1124, 4195};
    QTest::newRow("uint2") << "uint16" << uint16 << stretch(uint16, 100, 4195);
    // Lowest and highest are the same, and stretched would divide by zero, so the expected zeros
    // are written out.
    const QList<double> flat{700, 700, 700};
    QTest::newRow("uint2, one value") << "uint16" << flat << QList<int>{0, 0, 0};
    const QList<double> int32{-2000000000, 0, 1000, 2000000000};
    QTest::newRow("int4") << "int32" << int32 << stretch(int32, -2000000000, 2000000000);
    const QList<double> real{-1.5, 0.25, 2.0, 10.0};
    QTest::newRow("real") << "float" << real << stretch(real, -1.5, 10.0);
    // The range comes from 1, 3 and 5 alone, so the expected bytes are 0, 0, 0, 128, 0, 255. An
    // infinity let into the range would flatten the finite values.
    const QList<double> unfinished{qQNaN(), 1.0, qInf(), 3.0, -qInf(), 5.0};
    QTest::newRow("real with values that are no number")
        << "float" << unfinished << stretch(unfinished, 1.0, 5.0);
}

void TestOpenFormatsVariants::wideSamplesAreStretched()
{
    QFETCH(QString, type);
    QFETCH(QList<double>, values);
    QFETCH(QList<int>, expected);
    const QString path
        = dir.filePath(type + QString::number(qHash(QTest::currentDataTag())) + ".tif");
    // Stays false when writing fails. A type not named below is written as float, so a new integer
    // type needs its own branch.
    bool written = false;
    if (type == "int8")
        written = writeWideTiff<qint8>(path, SAMPLEFORMAT_INT, values);
    else if (type == "int16")
        written = writeWideTiff<qint16>(path, SAMPLEFORMAT_INT, values);
    else if (type == "uint16")
        written = writeWideTiff<quint16>(path, SAMPLEFORMAT_UINT, values);
    else if (type == "int32")
        written = writeWideTiff<qint32>(path, SAMPLEFORMAT_INT, values);
    else
        written = writeWideTiff<float>(path, SAMPLEFORMAT_IEEEFP, values);
    QVERIFY(written);
    QString error;
    const std::shared_ptr<DictNode> root = client->parseObjectFile(path, &error);
    QVERIFY2(root && !root->children.empty(), qPrintable(error));
    const std::optional<QImage> image = client->extractImage(root->children.front()->handle, 0);
    QVERIFY(image);
    // The loop below reads one byte per pixel from the line, which is right only for this format.
    QCOMPARE(image->format(), QImage::Format_Grayscale8);
    QList<int> shown;
    for (int x = 0; x < image->width(); ++x)
        shown.append(image->constScanLine(0)[x]);
    QCOMPARE(shown, expected);
}

void TestOpenFormatsVariants::savingKeepsColourUnderTransparency_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    const std::pair<const char *, PngKind> kinds[]
        = {{"rgba", PngKind::Rgba8}, {"16-bit rgba", PngKind::Rgba16},
            {"grey with alpha", PngKind::GreyAlpha8}, {"palette with alpha", PngKind::PaletteKey},
            {"rgb with a transparency key", PngKind::RgbKey8}};
    // Five kinds times two targets make ten rows. addRow builds the name from the format string.
    for (const auto &[name, kind] : kinds)
        for (const char *target : {"tif", "png"})
            QTest::addRow("%s as %s", name, target) << int(kind) << QString::fromLatin1(target);
}

void TestOpenFormatsVariants::savingKeepsColourUnderTransparency()
{
    QFETCH(int, kind);
    QFETCH(QString, target);
    const QDir folder(dir.path());
    const QString source
        = writeFile(folder, QStringLiteral("transparent.png"), transparentPng(PngKind(kind)));
    // The handle passed to saveObjectAs belongs to this tree, which must live until the save is
    // done. Only then is root replaced by the tree of the saved file.
    std::shared_ptr<DictNode> root = client->parseObjectFile(source);
    QVERIFY(root && root->children.size() == 1);
    QString error;
    const QString saved = folder.filePath(QStringLiteral("saved.") + target);
    QVERIFY2(
        client->saveObjectAs(root->children.front()->handle, saved, &error), qPrintable(error));
    root = client->parseObjectFile(saved, &error);
    QVERIFY2(root && root->children.size() == 1, qPrintable(error));
    const std::optional<QImage> image = client->extractImage(root->children.front()->handle, 0);
    QVERIFY(image);
    QCOMPARE(image->size(), QSize(kWidth, kHeight));
    // 16-bit samples are shown stretched, so that kind has its own reference. Its range also
    // counts the transparent half, where the lowest sample, 3, lies. The key image shows the key
    // colour on the left, and the rest match the plain pictures.
    const QImage expected = PngKind(kind) == PngKind::GreyAlpha8 ? greyPicture()
        : PngKind(kind) == PngKind::Rgba16                       ? stretchedColourPicture()
        : PngKind(kind) == PngKind::RgbKey8                      ? keyedPicture()
                                                                 : colourPicture();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const QRgb pixel = image->pixel(x, y);
            // The transparency must survive the save in both targets, including the kinds whose
            // source had a key or a palette instead of an alpha channel.
            QCOMPARE(qAlpha(pixel), x < kWidth / 2 ? 0 : 255);
            // qRgb makes the pixel opaque, so this compares colour alone and also covers the
            // transparent half.
            QCOMPARE(qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)), expected.pixel(x, y));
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
    // The length is passed because the text contains a zero byte, at which the constructor would
    // otherwise stop.
    QTest::newRow("zero byte in a string") << QByteArray("{\"a\":\n \"b\0\"}", 12) << 2 << 4;
    // A string that never ends is reported at its opening quote, column 7, not at the end of the
    // text.
    QTest::newRow("unterminated string") << QByteArray("{\"a\": \"xy") << 1 << 7;
    QTest::newRow("unterminated key") << QByteArray("{\n  \"ab") << 2 << 3;
    QTest::newRow("unterminated escape") << QByteArray("{\"a\": \"x\\") << 1 << 7;
    // The second line holds 5000 open brackets, and the error is expected just behind the last
    // one: the parser must get through the whole depth and then miss the end.
    QTest::newRow("deep unclosed nesting")
        << QByteArray(5000, '[').prepend("{\"a\":\n") << 2 << 5001;
    // The text has 12 characters, so a missing end is reported one column behind them.
    QTest::newRow("unclosed object") << QByteArray("{\"a\": [1, 2]") << 1 << 13;
    QTest::newRow("missing value") << QByteArray("{\"a\": 1,\n  \"b\": }") << 2 << 8;
    QTest::newRow("trailing comma") << QByteArray("{\"a\": 1,}") << 1 << 9;
    QTest::newRow("trailing comma in an array") << QByteArray("{\"a\": [1,\n]}") << 2 << 1;
    QTest::newRow("missing colon") << QByteArray("{\"a\" 1}") << 1 << 6;
    QTest::newRow("missing comma") << QByteArray("{\"a\": [1\n  2]}") << 2 << 3;
    QTest::newRow("unknown escape") << QByteArray("{\"a\": \"\\x\"}") << 1 << 9;
    // Points at the first character that is no hex digit, the G, and not at the start of the
    // escape.
    QTest::newRow("short unicode escape") << QByteArray("{\"a\": \"\\u12G4\"}") << 1 << 12;
    // The zero alone is a complete number, so the error is the digit after it, in column 8.
    QTest::newRow("leading zero") << QByteArray("{\"a\": 01}") << 1 << 8;
    QTest::newRow("fraction without digits") << QByteArray("{\"a\": 1.}") << 1 << 9;
    QTest::newRow("exponent without digits") << QByteArray("{\"a\": 1e+}") << 1 << 10;
    QTest::newRow("single quotes") << QByteArray("{'a': 1}") << 1 << 2;
    // The error is where the literal departs from true, at the brace that stands in place of the
    // e.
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
    // One below the smallest int64, so it is read as a double, the nearest being -2^63. The text
    // is a shorter decimal that stands for the same double.
    QTest::newRow("just below the int64 range")
        << QByteArray(R"({"n": -9223372036854775809})") << "n"
        << "real" << QVariantList{-9223372036854775808.0} << "[-9223372036854776000]";
    // The neighbour of the previous row still fits and must stay an exact integer with all its
    // digits.
    QTest::newRow("the most negative int64")
        << QByteArray(R"({"n": -9223372036854775808})") << "n"
        << "integer" << QVariantList{std::numeric_limits<qint64>::min()}
        << "[-9223372036854775808]";
    // This is 2^64, one more than the largest uint64. As a power of two it is exact as a double,
    // although the text shows rounded digits.
    QTest::newRow("just above the uint64 range")
        << QByteArray(R"({"n": 18446744073709551616})") << "n"
        << "real" << QVariantList{18446744073709551616.0} << "[18446744073709552000]";
    // Each element is typed by itself: the 7 stays an integer between the reals, and 1e2 counts as
    // a real because of its exponent.
    QTest::newRow("far beyond both ends in a tuple")
        << QByteArray(R"({"t": [-100000000000000000000000, 7, 1e2, 100000000000000000000000]})")
        << "t"
        << "tuple[4]" << QVariantList{-1e23, qint64(7), 100.0, 1e23} << "[-1e+23, 7, 100, 1e+23]";
    // The long digits lie inside a string with an escaped quote, which must not be taken for its
    // end. The same document also has a real number of that size, so both cases meet in one text.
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
    // The array conversion is set here explicitly, as the row that expects the label tuple[4]
    // depends on it.
    options.overrideDefaults = true;
    options.convertJsonArraysTo = QStringLiteral("tuple");
    QString error;
    const std::shared_ptr<DictNode> root = client->parseFileWithOptions(path, options, &error);
    QVERIFY2(root && !root->children.empty(), qPrintable(error));
    // Only the first entry is checked. In the row with two entries that is the string s.
    const DictNode *node = root->children.front().get();
    QCOMPARE(node->label, key);
    // The key must read the same in the label and in the first step of the path, including a zero
    // shown as its escape.
    QCOMPARE(node->path().value(0).key, key);
    QTEST(node->typeLabel, "typeLabel");
    QTEST(node->values, "values");
    QTEST(client->fullValueText(node->handle), "fullText");
}

QTEST_GUILESS_MAIN(TestOpenFormatsVariants)
#include "tst_openformatsvariants.moc"
