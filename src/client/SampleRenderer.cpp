#include "SampleRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Where samples go in one output pixel, and whether its alpha comes from the domain.
struct OutputLayout
{
    QImage::Format format = QImage::Format_Grayscale8;
    int pixelBytes = 1;
    bool withAlpha = false;
};

OutputLayout outputLayout(const ImageSamples &samples, bool withAlpha)
{
    if (withAlpha)
        return {QImage::Format_RGBA8888, 4, true};
    if (samples.channels == 3)
        return {QImage::Format_RGB888, 3, false};
    return {QImage::Format_Grayscale8, 1, false};
}

// Writes the bytes of one line: a grey value fills R, G and B of an RGBA pixel.
template <typename Sample, typename Map>
void mapLine(const Sample *source, int width, int channels, const OutputLayout &layout,
    const uchar *alpha, uchar *out, const Map &map)
{
    if (!layout.withAlpha && layout.pixelBytes == channels) {
        const qsizetype count = qsizetype(width) * channels;
        for (qsizetype i = 0; i < count; ++i)
            out[i] = map(source[i]);
        return;
    }
    for (int x = 0; x < width; ++x) {
        const Sample *pixel = source + qsizetype(x) * channels;
        uchar *target = out + qsizetype(x) * layout.pixelBytes;
        if (channels == 1) {
            target[0] = target[1] = target[2] = map(pixel[0]);
        } else {
            for (int c = 0; c < 3; ++c)
                target[c] = map(pixel[c]);
        }
        target[3] = alpha[qsizetype(x) * 4 + 3];
    }
}

template <typename Sample, typename Map>
void mapImage(const ImageSamples &samples, const OutputLayout &layout, const QImage &domain,
    QImage &result, const Map &map)
{
    for (int y = 0; y < samples.height; ++y) {
        const auto *source = reinterpret_cast<const Sample *>(samples.line(y));
        const uchar *alpha = layout.withAlpha ? domain.constScanLine(y) : nullptr;
        mapLine(source, samples.width, samples.channels, layout, alpha, result.scanLine(y), map);
    }
}

// 8 and 16 bits: one table entry per value, indexed by the sample's bits; a signed value's
// bits index the table as if its lowest value were 0.
template <typename Sample>
void renderThroughTable(const ImageSamples &samples, const DisplayRange &range,
    const OutputLayout &layout, const QImage &domain, QImage &result)
{
    using Bits = std::make_unsigned_t<Sample>;
    constexpr int kEntries = 1 << (8 * sizeof(Sample));
    constexpr Bits kOffset = std::is_signed_v<Sample> ? Bits(kEntries / 2) : Bits(0);
    const SampleToByte toByte(range);
    std::vector<uchar> table(kEntries);
    const double lowest = std::is_signed_v<Sample> ? -double(kEntries / 2) : 0.0;
    for (int i = 0; i < kEntries; ++i)
        table[size_t(Bits(Bits(i) + kOffset))] = toByte(lowest + i);
    const uchar *lookup = table.data();
    mapImage<Bits>(samples, layout, domain, result, [lookup](Bits bits) { return lookup[bits]; });
}

template <typename Sample>
void renderByValue(const ImageSamples &samples, const DisplayRange &range,
    const OutputLayout &layout, const QImage &domain, QImage &result)
{
    const SampleToByte toByte(range);
    mapImage<Sample>(
        samples, layout, domain, result, [&toByte](Sample v) { return toByte(double(v)); });
}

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

SampleToByte::SampleToByte(const DisplayRange &range)
    // Halved, the distance between any two finite values stays finite; the distance of values
    // near both ends of the double range does not.
    : factor(std::isfinite(range.high - range.low) ? 1.0 : 0.5), base(range.low * factor)
{
    const double span = range.high * factor - base;
    scale = span > 0.0 ? 255.0 / span : 0.0;
}

quint8 SampleToByte::operator()(double value) const
{
    if (std::isinf(value))
        return value > 0 ? 255 : 0;
    // NaN fails every comparison and so shows as 0, as does the lowest value of a range so
    // narrow that its scale overflowed.
    const double scaled = (value * factor - base) * scale;
    if (!(scaled > 0.0))
        return 0;
    return static_cast<quint8>(std::min(scaled + 0.5, 255.0));
}

QImage renderSamples(const ImageSamples &samples, const DisplayRange &range, const QImage &domain)
{
    if (!samplesFillImage(samples))
        return QImage();
    const bool withAlpha = domain.hasAlphaChannel() && domain.width() == samples.width
        && domain.height() == samples.height;
    const QImage alphaSource
        = withAlpha ? domain.convertToFormat(QImage::Format_RGBA8888) : QImage();
    const OutputLayout layout = outputLayout(samples, withAlpha);
    QImage result(samples.width, samples.height, layout.format);
    if (result.isNull())
        return result;
    switch (samples.type) {
    case VxSampleType::UInt8:
        renderThroughTable<quint8>(samples, range, layout, alphaSource, result);
        break;
    case VxSampleType::Int8:
        renderThroughTable<qint8>(samples, range, layout, alphaSource, result);
        break;
    case VxSampleType::UInt16:
        renderThroughTable<quint16>(samples, range, layout, alphaSource, result);
        break;
    case VxSampleType::Int16:
        renderThroughTable<qint16>(samples, range, layout, alphaSource, result);
        break;
    case VxSampleType::UInt32:
        renderByValue<quint32>(samples, range, layout, alphaSource, result);
        break;
    case VxSampleType::Int32:
        renderByValue<qint32>(samples, range, layout, alphaSource, result);
        break;
    case VxSampleType::Float32:
        renderByValue<float>(samples, range, layout, alphaSource, result);
        break;
    case VxSampleType::Float64:
        renderByValue<double>(samples, range, layout, alphaSource, result);
        break;
    }
    return result;
}
