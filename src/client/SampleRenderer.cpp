/*
 * Draws stored samples as an 8-bit image through a display range. renderSamples checks the samples
 * and makes the image, then renderSamplesInto picks a path by sample type: a lookup table for
 * small integers, a conversion per sample for the rest. Both paths meet in mapImage, which hands
 * out blocks of lines, and mapLine, which writes each line through the mapping it is given.
 * SampleToByte does the arithmetic for both, so they follow the same rounding and clamping.
 */
#include "SampleRenderer.h"

#include "RowBlocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

namespace {

// Where samples go in one output pixel; an alpha byte, where there is one, is left as it is.
struct OutputLayout
{
    QImage::Format format = QImage::Format_Grayscale8;
    int pixelBytes = 1;
};

// Accepts only formats whose colour bytes lie in the order R, G, B, as mapLine writes them. For
// others the empty result makes renderSamplesInto refuse the image.
std::optional<OutputLayout> layoutOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Grayscale8:
        return OutputLayout{format, 1};
    case QImage::Format_RGB888:
        return OutputLayout{format, 3};
    case QImage::Format_RGBA8888:
        return OutputLayout{format, 4};
    default:
        return std::nullopt;
    }
}

// Writes the bytes of one line: a grey value fills R, G and B of a colour pixel.
template <typename Sample, typename Map>
void mapLine(
    const Sample *source, int width, int channels, int pixelBytes, uchar *out, const Map &map)
{
    // Grey to grey and RGB to RGB have one output byte per sample, so the line is one plain run.
    if (pixelBytes == channels) {
        const qsizetype count = qsizetype(width) * channels;
        for (qsizetype i = 0; i < count; ++i)
            out[i] = map(source[i]);
        return;
    }
    // Left are grey into RGB or RGBA, and RGB into RGBA. At most the first three bytes of a pixel
    // are written, which keeps the alpha.
    for (int x = 0; x < width; ++x) {
        const Sample *pixel = source + qsizetype(x) * channels;
        uchar *target = out + qsizetype(x) * pixelBytes;
        if (channels == 1) {
            target[0] = target[1] = target[2] = map(pixel[0]);
        } else {
            for (int c = 0; c < 3; ++c)
                target[c] = map(pixel[c]);
        }
    }
}

template <typename Sample, typename Map>
void mapImage(
    const ImageSamples &samples, const OutputLayout &layout, QImage &result, const Map &map)
{
    // bits() may detach a shared image by copying its pixels, so it is called once here and not
    // inside the blocks.
    uchar *const bits = result.bits();
    const qsizetype outLine = result.bytesPerLine();
    const RowBlocks blocks(samples.height, qint64(samples.width) * samples.channels);
    blocks.run([&](int, int first, int end) {
        for (int y = first; y < end; ++y) {
            const auto *source = reinterpret_cast<const Sample *>(samples.line(y));
            mapLine(source, samples.width, samples.channels, layout.pixelBytes, bits + outLine * y,
                map);
        }
    });
}

// 8 and 16 bits: one table entry per value, indexed by the sample's bits; a signed value's
// bits index the table as if its lowest value were 0.
template <typename Sample>
void renderThroughTable(const ImageSamples &samples, const DisplayRange &range,
    const OutputLayout &layout, QImage &result)
{
    using Bits = std::make_unsigned_t<Sample>;
    constexpr int kEntries = 1 << (8 * sizeof(Sample));
    constexpr Bits kOffset = std::is_signed_v<Sample> ? Bits(kEntries / 2) : Bits(0);
    const SampleToByte toByte(range);
    std::vector<uchar> table(kEntries);
    const double lowest = std::is_signed_v<Sample> ? -double(kEntries / 2) : 0.0;
    // i counts values upwards from the lowest, while the index is the value's bit pattern. For
    // qint8, i = 0 is -128 and goes to entry 128; i = 128 is 0, and 128 + 128 wraps to entry 0.
    for (int i = 0; i < kEntries; ++i)
        table[size_t(Bits(Bits(i) + kOffset))] = toByte(lowest + i);
    const uchar *lookup = table.data();
    // The samples are read as unsigned bits, so a negative one still gives a valid index.
    mapImage<Bits>(samples, layout, result, [lookup](Bits bits) { return lookup[bits]; });
}

template <typename Sample>
void renderByValue(const ImageSamples &samples, const DisplayRange &range,
    const OutputLayout &layout, QImage &result)
{
    const SampleToByte toByte(range);
    mapImage<Sample>(samples, layout, result, [&toByte](Sample v) { return toByte(double(v)); });
}

// Checks that the buffer covers each line before raw pointers are used. The last line may lack its
// padding: 4 lines of 30 sample bytes, 32 bytes apart, need 32 * 3 + 30 = 126 bytes.
bool samplesFillImage(const ImageSamples &samples)
{
    const qsizetype lineBytes
        = qsizetype(samples.width) * samples.channels * sampleTypeBytes(samples.type);
    return samples.width > 0 && samples.height > 0
        && (samples.channels == 1 || samples.channels == 3) && lineBytes > 0
        && samples.bytesPerLine >= lineBytes
        && samples.data.size() >= samples.bytesPerLine * (samples.height - 1) + lineBytes;
}

} // namespace

// base is computed from factor, so factor must stay declared before it in the class.
SampleToByte::SampleToByte(const DisplayRange &range)
    // Halved, the distance between any two finite values stays finite; the distance of values
    // near both ends of the double range does not.
    : factor(std::isfinite(range.high - range.low) ? 1.0 : 0.5), base(range.low * factor)
{
    const double span = range.high * factor - base;
    // For a range from 100 to 300 the scale is 255 / 200 = 1.275. An empty or reversed range gets
    // scale 0, which sends every finite value to 0.
    scale = span > 0.0 ? 255.0 / span : 0.0;
}

quint8 SampleToByte::operator()(double value) const
{
    // Handled first because infinity times a scale of 0 would be NaN, and +inf would then show as
    // 0.
    if (std::isinf(value))
        return value > 0 ? 255 : 0;
    // NaN fails every comparison and so shows as 0, as does the lowest value of a range so
    // narrow that its scale overflowed.
    const double scaled = (value * factor - base) * scale;
    if (!(scaled > 0.0))
        return 0;
    // Adding 0.5 makes the truncating cast round: 200 in the range 100 to 300 gives 127.5 and
    // becomes 128. The limit is applied before the cast, as a larger double would not fit the
    // byte.
    return static_cast<quint8>(std::min(scaled + 0.5, 255.0));
}

QImage renderSamples(const ImageSamples &samples, const DisplayRange &range, const QImage &domain)
{
    if (!samplesFillImage(samples))
        return QImage();
    QImage result;
    // The conversion carries the domain's alpha over, and its colours are then overwritten. A
    // domain of another size, or without alpha, is ignored.
    if (domain.hasAlphaChannel() && domain.size() == QSize(samples.width, samples.height))
        result = domain.convertToFormat(QImage::Format_RGBA8888);
    else
        result = QImage(samples.width, samples.height,
            samples.channels == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    if (result.isNull() || !renderSamplesInto(samples, range, result))
        return QImage();
    return result;
}

bool renderSamplesInto(const ImageSamples &samples, const DisplayRange &range, QImage &image)
{
    const std::optional<OutputLayout> layout = layoutOf(image.format());
    // All checks come before the first write, so a refused image is unchanged. Grey samples fit
    // each accepted layout, but three channels do not fit a grey image.
    if (!samplesFillImage(samples) || !layout
        || image.size() != QSize(samples.width, samples.height)
        || (layout->pixelBytes == 1 && samples.channels != 1))
        return false;
    switch (samples.type) {
    case VxSampleType::UInt8:
        renderThroughTable<quint8>(samples, range, *layout, image);
        break;
    case VxSampleType::Int8:
        renderThroughTable<qint8>(samples, range, *layout, image);
        break;
    case VxSampleType::UInt16:
        renderThroughTable<quint16>(samples, range, *layout, image);
        break;
    case VxSampleType::Int16:
        renderThroughTable<qint16>(samples, range, *layout, image);
        break;
    case VxSampleType::UInt32:
        renderByValue<quint32>(samples, range, *layout, image);
        break;
    case VxSampleType::Int32:
        renderByValue<qint32>(samples, range, *layout, image);
        break;
    case VxSampleType::Float32:
        renderByValue<float>(samples, range, *layout, image);
        break;
    case VxSampleType::Float64:
        renderByValue<double>(samples, range, *layout, image);
        break;
    }
    return true;
}
