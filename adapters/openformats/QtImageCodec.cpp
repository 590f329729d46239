#include "QtImageCodec.h"

#include "AtomicFile.h"
#include "DecodeBudget.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

QByteArray qtFormatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png:
        return "png";
    case ImageFormat::Jpeg:
        return "jpeg";
    case ImageFormat::Bmp:
        return "bmp";
    default:
        return {};
    }
}

QString qtPath(const std::string &path)
{
    return QString::fromStdString(path);
}

// A JPEG ends with its EOI marker; missing it means the file was cut short. Some writers put a
// few bytes after it, so the tail is searched rather than only its last two bytes.
bool hasJpegEnd(QFile &file)
{
    constexpr qint64 kTail = 1024;
    const qint64 start = std::max<qint64>(2, file.size() - kTail);
    if (!file.seek(start))
        return false;
    const QByteArray tail = file.read(kTail);
    return tail.contains(QByteArray("\xFF\xD9", 2));
}

// An uncompressed BMP must hold every row its header promises.
bool hasBmpData(QFile &file, std::string &error)
{
    const QByteArray head = file.read(34);
    if (head.size() < 26 || !head.startsWith("BM")) {
        error = "Not a valid BMP file";
        return false;
    }
    auto le32 = [&](int at) {
        std::uint32_t v = 0;
        std::memcpy(&v, head.constData() + at, 4);
        return v;
    };
    auto le16 = [&](int at) {
        std::uint16_t v = 0;
        std::memcpy(&v, head.constData() + at, 2);
        return v;
    };
    // The header's size names its layout: 12 bytes is OS/2's first header, of 16-bit fields
    // and no compression; the others have 32-bit fields. Any other size is damage, which a
    // reader would take for some layout and read on from there.
    const std::uint32_t headerSize = le32(14);
    constexpr std::uint32_t kHeaderSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};
    if (std::find(std::begin(kHeaderSizes), std::end(kHeaderSizes), headerSize)
            == std::end(kHeaderSizes)
        || (headerSize > 12 && head.size() < 34)) {
        error = "Not a valid BMP file: no BMP header is " + std::to_string(headerSize)
            + " bytes long";
        return false;
    }
    const bool os2 = headerSize == 12;
    const std::uint32_t compression = headerSize <= 16 ? 0 : le32(30);
    if (compression != 0 && compression != 3)
        return true;
    const std::int64_t width = os2 ? le16(18) : static_cast<std::int32_t>(le32(18));
    const std::int64_t height
        = os2 ? le16(20) : std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(le32(22))));
    const int bitsPerPixel = os2 ? le16(24) : le16(28);
    // Sizes and depths no BMP can have are left to the size check and the decoder; within
    // these bounds the data size below stays far from overflowing.
    if (width <= 0 || width > std::int64_t(1) << 30 || height > std::int64_t(1) << 30
        || bitsPerPixel == 0 || bitsPerPixel > 32)
        return true;
    const std::int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    if (std::int64_t(le32(10)) + rowBytes * height > file.size()) {
        error = "Truncated BMP file: the pixel data is incomplete";
        return false;
    }
    return true;
}

// Qt's readers and writers report "Unknown error" where they have no reason to give.
std::string readerReason(const QImageReader &reader, const char *withoutReason)
{
    return reader.error() == QImageReader::UnknownError ? withoutReason
                                                        : reader.errorString().toStdString();
}

// Takes what Qt's image writers produce straight to a descriptor and keeps the system's
// reason of a failed write, which QFile does not report.
class DescriptorDevice final : public QIODevice
{
public:
    explicit DescriptorDevice(int fd) : fd(fd)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    int failure() const { return error; }

protected:
    qint64 readData(char *, qint64) override { return -1; }

    qint64 writeData(const char *data, qint64 size) override
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t written = ::write(fd, data + done, std::size_t(size - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                error = written < 0 ? errno : ENOSPC;
                return -1;
            }
            done += written;
        }
        return done;
    }

private:
    int fd;
    int error = 0;
};

QImage::Format targetFormat(const ImageInfo &info)
{
    const bool wide = info.sampleType == SampleType::UInt16;
    if (info.channels == 1 && !info.hasAlpha)
        return wide ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
    if (!info.hasAlpha)
        return wide ? QImage::Format_RGBX64 : QImage::Format_RGB888;
    return wide ? QImage::Format_RGBA64 : QImage::Format_RGBA8888;
}

// Copies the samples RawImage keeps out of an image in targetFormat(info).
template <typename T> void copySamples(const QImage &source, RawImage &image)
{
    const ImageInfo &info = image.info;
    const int sourceSamples = source.depth() / (8 * int(sizeof(T)));
    const int stride = info.samplesPerPixel();
    T *out = reinterpret_cast<T *>(image.samples.get());
    const std::size_t lineSamples = std::size_t(info.width) * std::size_t(stride);
    for (int y = 0; y < info.height; ++y) {
        const T *line = reinterpret_cast<const T *>(source.constScanLine(y));
        // Colour samples, then alpha as the last sample: the layouts agree when the counts do.
        if (sourceSamples == stride) {
            std::memcpy(out + std::size_t(y) * lineSamples, line, lineSamples * sizeof(T));
            continue;
        }
        for (int x = 0; x < info.width; ++x) {
            const T *pixel = line + x * sourceSamples;
            T *target = out
                + (std::size_t(y) * std::size_t(info.width) + std::size_t(x)) * std::size_t(stride);
            for (int c = 0; c < info.channels; ++c)
                target[c] = pixel[c];
            if (info.hasAlpha)
                target[info.channels] = pixel[sourceSamples - 1];
        }
    }
}

} // namespace

bool readQtHeader(const std::string &path, ImageFormat format, ImageInfo &info, std::string &error)
{
    QFile file(qtPath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        error = "Cannot open " + path + ": " + file.errorString().toStdString();
        return false;
    }
    if (format == ImageFormat::Jpeg && !hasJpegEnd(file)) {
        error = "Truncated JPEG file: the end marker is missing";
        return false;
    }
    if (format == ImageFormat::Bmp && !hasBmpData(file, error))
        return false;
    file.seek(0);
    QImageReader reader(&file, qtFormatName(format));
    const QSize size = reader.size();
    if (!size.isValid()) {
        error = "Not a valid " + qtFormatName(format).toUpper().toStdString()
            + " file: " + readerReason(reader, "the reader rejects its header");
        return false;
    }
    if (!checkImageSize(size.width(), size.height(), error))
        return false;
    const QImage::Format decoded = reader.imageFormat();
    info.width = size.width();
    info.height = size.height();
    info.channels
        = (decoded == QImage::Format_Grayscale8 || decoded == QImage::Format_Grayscale16) ? 1 : 3;
    info.hasAlpha = QImage::toPixelFormat(decoded).alphaUsage() == QPixelFormat::UsesAlpha;
    info.sampleType = SampleType::UInt8;
    return true;
}

bool decodeWithQt(const std::string &path, ImageFormat format, const ImageInfo &expected,
    RawImage &image, std::string &error)
{
    // Qt's own check on every image its readers allocate, at the same limit as ours.
    QImageReader::setAllocationLimit(int(std::max<std::uint64_t>(decodeMemoryLimit() >> 20, 1)));
    QImageReader reader(qtPath(path), qtFormatName(format));
    reader.setDecideFormatFromContent(false);
    // The size was checked when the file was opened; a file rewritten since must not get a
    // larger allocation than that check allowed.
    if (reader.size() != QSize(expected.width, expected.height)) {
        error = "The image file changed since it was opened";
        return false;
    }
    QImage decoded;
    if (!reader.read(&decoded)) {
        error = "Cannot decode " + path + ": "
            + readerReason(reader, "the image data is damaged or incomplete");
        return false;
    }
    if (decoded.width() != expected.width || decoded.height() != expected.height) {
        error = "Corrupt image file: the decoded size differs from the header";
        return false;
    }
    decoded = decoded.convertToFormat(targetFormat(expected));
    if (decoded.isNull() || !allocateSamples(image, expected, error)) {
        if (error.empty())
            error = "Not enough memory to convert the image";
        return false;
    }
    if (expected.sampleType == SampleType::UInt16)
        copySamples<std::uint16_t>(decoded, image);
    else
        copySamples<std::uint8_t>(decoded, image);
    return true;
}

bool writeWithQt(
    const RawImage &image, const std::string &path, ImageFormat format, std::string &error)
{
    const ImageInfo &info = image.info;
    const bool wide = info.sampleType == SampleType::UInt16;
    if (info.sampleType != SampleType::UInt8 && !(wide && format == ImageFormat::Png)) {
        error = std::string("Cannot write an image of pixel type ") + pixelTypeName(info.sampleType)
            + " as " + qtFormatName(format).toUpper().toStdString()
            + (format == ImageFormat::Png ? " (PNG holds byte and uint2 images)"
                                          : " (this format holds byte images)")
            + "; save it as TIFF instead";
        return false;
    }
    ImageInfo layout = info;
    if (info.channels == 1 && info.hasAlpha)
        layout.channels = 3; // Qt has no grey-with-alpha format
    QImage target(info.width, info.height, targetFormat(layout));
    if (target.isNull()) {
        error = "Not enough memory to write the image";
        return false;
    }
    const int stride = info.samplesPerPixel();
    const int bytes = wide ? 2 : 1;
    const int targetSamples = target.depth() / (8 * bytes);
    for (int y = 0; y < info.height; ++y) {
        std::uint8_t *line = target.scanLine(y);
        for (int x = 0; x < info.width; ++x) {
            const std::uint8_t *pixel = image.samples.get()
                + (std::size_t(y) * std::size_t(info.width) + std::size_t(x))
                    * std::size_t(stride * bytes);
            std::uint8_t *out = line + x * targetSamples * bytes;
            for (int c = 0; c < layout.channels; ++c)
                std::memcpy(out + c * bytes, pixel + std::min(c, info.channels - 1) * bytes, bytes);
            if (targetSamples == 4) {
                if (info.hasAlpha)
                    std::memcpy(out + 3 * bytes, pixel + info.channels * bytes, bytes);
                else
                    std::memset(out + 3 * bytes, 0xFF, bytes);
            }
        }
    }
    if (format == ImageFormat::Jpeg && target.hasAlphaChannel())
        target = target.convertToFormat(QImage::Format_RGB888);
    // Written beside the target and renamed over it once complete, so that a failed write
    // keeps the old file. Qt's PNG writer loses its line buffer when a write fails under it
    // (libpng's error jump passes over the delete), so a PNG is encoded into memory, where
    // writing cannot fail, and then written out.
    AtomicFile file;
    if (!file.open(path, error))
        return false;
    DescriptorDevice device(file.descriptor());
    QByteArray encoded;
    QBuffer buffer(&encoded);
    const bool inMemory = format == ImageFormat::Png && buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(
        inMemory ? static_cast<QIODevice *>(&buffer) : &device, qtFormatName(format));
    if (!writer.write(target) || (inMemory && device.write(encoded) != encoded.size())) {
        error = "Cannot write " + path + ": "
            + (device.failure() != 0 ? std::strerror(device.failure())
                    : writer.error() == QImageWriter::UnknownError
                    ? "the image writer gave no reason"
                    : writer.errorString().toStdString());
        return false;
    }
    return file.commit(error);
}
