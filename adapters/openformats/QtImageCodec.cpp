#include "QtImageCodec.h"

#include "AtomicFile.h"
#include "BmpHeader.h"
#include "DecodeBudget.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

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

// The sample precision of a JPEG frame header, or 0 when there is none before the scan; Qt
// decodes only 8-bit JPEG and has no word for the others.
int jpegPrecision(QFile &file)
{
    if (!file.seek(0) || file.read(2) != QByteArray("\xFF\xD8", 2))
        return 0;
    for (;;) {
        const QByteArray marker = file.read(2);
        if (marker.size() < 2 || uchar(marker[0]) != 0xFF)
            return 0;
        const uchar code = uchar(marker[1]);
        if (code == 0xFF) { // fill byte
            file.seek(file.pos() - 1);
            continue;
        }
        if (code == 0xD9 || code == 0xDA) // the end, or the scan
            return 0;
        const QByteArray length = file.read(2);
        if (length.size() < 2)
            return 0;
        const bool frame
            = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            const QByteArray precision = file.read(1);
            return precision.isEmpty() ? 0 : uchar(precision[0]);
        }
        const int size = (uchar(length[0]) << 8) | uchar(length[1]);
        if (size < 2 || !file.seek(file.pos() + size - 2))
            return 0;
    }
}

// Qt reports the stored height of a top-down BMP, which is negative.
QSize sizeOf(QImageReader &reader, ImageFormat format)
{
    const QSize size = reader.size();
    if (format == ImageFormat::Bmp && size.height() < 0)
        return QSize(size.width(), -size.height());
    return size;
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

// Packs 32-bit pixels (0xffRRGGBB) into three bytes R G B each, in the same buffer: each pixel
// moves to an address no later than its own, so the pass runs forwards.
void packRgb32(std::uint8_t *buffer, std::size_t pixels)
{
    const auto *source = reinterpret_cast<const QRgb *>(buffer);
    for (std::size_t p = 0; p < pixels; ++p) {
        const QRgb pixel = source[p];
        std::uint8_t *out = buffer + p * 3;
        out[0] = std::uint8_t(qRed(pixel));
        out[1] = std::uint8_t(qGreen(pixel));
        out[2] = std::uint8_t(qBlue(pixel));
    }
}

// Qt's JPEG reader decodes into the image it is given when that has the size and format it
// decodes to. Where it does, target is made an image on a new buffer of the samples' own size
// (grey) or of 32-bit pixels (colour), which the decoded image then keeps; the buffer is
// returned, or null where Qt decodes into an image of its own.
std::unique_ptr<std::uint8_t[]> samplesTarget(
    const QImageReader &reader, const ImageInfo &expected, QImage &target)
{
    const QImage::Format format = reader.imageFormat();
    const bool grey = format == QImage::Format_Grayscale8 && expected.channels == 1;
    const bool colour = format == QImage::Format_RGB32 && expected.channels == 3;
    if (reader.format() != "jpeg" || expected.hasAlpha || expected.sampleType != SampleType::UInt8
        || !(grey || colour))
        return nullptr;
    const int depth = grey ? 1 : 4;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow)
            std::uint8_t[std::size_t(expected.width) * std::size_t(expected.height) * depth]);
    if (buffer)
        target = QImage(buffer.get(), expected.width, expected.height,
            qsizetype(expected.width) * depth, format);
    return buffer;
}

// Gives the memory pages wholly inside [start, start + bytes) back to the system: the buffer
// keeps its addresses until it is deleted, but no longer holds memory there.
void releasePages(std::uint8_t *start, std::size_t bytes)
{
    const auto pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto first
        = (reinterpret_cast<std::uintptr_t>(start) + pageSize - 1) / pageSize * pageSize;
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + bytes) / pageSize * pageSize;
    if (end > first)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_DONTNEED);
}

// Takes over the buffer that the reader decoded into: grey as it is, 32-bit colour packed to
// three bytes per pixel, after which the quarter that packing left unused is released, so
// that the image holds the memory of three bytes per pixel as everyone counts it.
void adoptDecodedBuffer(std::unique_ptr<std::uint8_t[]> buffer, QImage &decoded,
    const ImageInfo &expected, RawImage &image)
{
    const bool colour = decoded.format() == QImage::Format_RGB32;
    decoded = QImage();
    const std::size_t pixels = std::size_t(expected.width) * std::size_t(expected.height);
    if (colour) {
        packRgb32(buffer.get(), pixels);
        releasePages(buffer.get() + pixels * 3, pixels);
    }
    image.info = expected;
    image.sampleBytes = pixels * std::size_t(expected.channels);
    image.samples = std::move(buffer);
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
    if (format == ImageFormat::Jpeg) {
        const int precision = jpegPrecision(file);
        if (precision != 0 && precision != 8) {
            error = std::to_string(precision) + "-bit JPEG is not supported (only 8-bit JPEG is)";
            return false;
        }
    }
    BmpHeader bmp;
    if (format == ImageFormat::Bmp && !readBmpHeader(path, bmp, error))
        return false;
    file.seek(0);
    QImageReader reader(&file, qtFormatName(format));
    const QSize size = sizeOf(reader, format);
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
    info.channels = (decoded == QImage::Format_Grayscale8 || decoded == QImage::Format_Grayscale16
                        || (format == ImageFormat::Bmp && bmp.greyPalette))
        ? 1
        : 3;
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
    if (sizeOf(reader, format) != QSize(expected.width, expected.height)) {
        error = "The image file changed since it was opened";
        return false;
    }
    QImage decoded;
    std::unique_ptr<std::uint8_t[]> buffer = samplesTarget(reader, expected, decoded);
    if (!reader.read(&decoded)) {
        error = "Cannot decode " + path + ": "
            + readerReason(reader, "the image data is damaged or incomplete");
        return false;
    }
    if (decoded.width() != expected.width || decoded.height() != expected.height) {
        error = "Corrupt image file: the decoded size differs from the header";
        return false;
    }
    if (buffer && decoded.constBits() == buffer.get()) {
        adoptDecodedBuffer(std::move(buffer), decoded, expected, image);
        return true;
    }
    buffer.reset();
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

bool writeWithQt(const RawImage &image, AtomicFile &file, const std::string &path,
    ImageFormat format, std::string &error)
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
    // Qt's PNG writer loses its line buffer when a write fails under it (libpng's error jump
    // passes over the delete), so a PNG is encoded into memory, where writing cannot fail, and
    // then written out.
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
    return true;
}
