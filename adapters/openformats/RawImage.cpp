#include "RawImage.h"

#include "RowBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

namespace {

template <typename T> struct SampleRange
{
    T lowest = std::numeric_limits<T>::max();
    T highest = std::numeric_limits<T>::lowest();
    bool any = false;
};

// The range of the value samples among count samples, stride apart per pixel: integers in
// their own type, floating-point values over the finite ones only.
template <typename T>
SampleRange<T> rangeOf(const T *samples, std::size_t count, int stride, int channels)
{
    SampleRange<T> range;
    if (stride == channels && std::is_integral_v<T>) {
        // Every sample is a value: one pass, which the compiler vectorises.
        for (std::size_t i = 0; i < count; ++i) {
            range.lowest = std::min(range.lowest, samples[i]);
            range.highest = std::max(range.highest, samples[i]);
        }
        range.any = count > 0;
        return range;
    }
    for (std::size_t p = 0; p < count; p += std::size_t(stride)) {
        for (int c = 0; c < channels; ++c) {
            const T v = samples[p + std::size_t(c)];
            if constexpr (std::is_floating_point_v<T>) {
                if (!std::isfinite(v))
                    continue;
            }
            range.lowest = std::min(range.lowest, v);
            range.highest = std::max(range.highest, v);
            range.any = true;
        }
    }
    return range;
}

// The range that the samples of a non-byte image are stretched from.
template <typename T> void valueRange(const RawImage &image, double &low, double &high)
{
    const ImageInfo &info = image.info;
    const int stride = info.samplesPerPixel();
    const std::size_t lineSamples = std::size_t(info.width) * std::size_t(stride);
    const auto *samples = reinterpret_cast<const T *>(image.samples.get());
    const RowBlocks blocks(info.height, lineSamples);
    std::vector<SampleRange<T>> ranges(std::size_t(blocks.count()));
    blocks.run([&](int block, std::int32_t first, std::int32_t end) {
        ranges[std::size_t(block)] = rangeOf(samples + std::size_t(first) * lineSamples,
            std::size_t(end - first) * lineSamples, stride, info.channels);
    });
    SampleRange<T> all;
    for (const SampleRange<T> &range : ranges) {
        if (!range.any)
            continue;
        all.lowest = std::min(all.lowest, range.lowest);
        all.highest = std::max(all.highest, range.highest);
        all.any = true;
    }
    low = all.any ? double(all.lowest) : 0.0;
    high = all.any ? double(all.highest) : 0.0;
}

// Maps sample values linearly from their range onto 0..255.
class ByteStretch
{
public:
    ByteStretch(double low, double high)
        // Halved, the distance between any two finite values stays finite; the distance of
        // values near both ends of the double range does not.
        : factor(std::isfinite(high - low) ? 1.0 : 0.5), base(low * factor)
    {
        const double span = high * factor - base;
        scale = span > 0.0 ? 255.0 / span : 0.0;
    }

    std::uint8_t operator()(double v) const
    {
        if (!std::isfinite(v))
            return 0;
        // Not a number only for the lowest value where a tiny span made the scale infinite.
        const double scaled = (v * factor - base) * scale;
        if (!(scaled > 0.0))
            return 0;
        return static_cast<std::uint8_t>(std::min(scaled + 0.5, 255.0));
    }

private:
    double factor;
    double base;
    double scale = 0.0;
};

// Samples of up to 16 bits go through a table with an entry for every value, built once per
// image from the stretch; wider ones are stretched one by one.
template <typename T> constexpr bool kTabled = sizeof(T) <= 2;

template <typename T> std::vector<std::uint8_t> byteTable(const ByteStretch &stretch)
{
    std::vector<std::uint8_t> table(std::size_t(1) << (8 * sizeof(T)));
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Indexed by the value's bit pattern, so that signed values find their entry too.
        using Bits = std::make_unsigned_t<T>;
        const T value = static_cast<T>(static_cast<Bits>(i));
        if constexpr (std::is_same_v<T, std::uint8_t>)
            table[i] = std::uint8_t(i);
        else
            table[i] = stretch(static_cast<double>(value));
    }
    return table;
}

template <typename T> struct ByteMapping
{
    ByteStretch stretch;
    std::vector<std::uint8_t> table;

    std::uint8_t operator()(T value) const
    {
        if constexpr (kTabled<T>)
            return table[static_cast<std::make_unsigned_t<T>>(value)];
        else
            return stretch(static_cast<double>(value));
    }
};

template <typename T> ByteMapping<T> byteMapping(const RawImage &image)
{
    double low = 0.0;
    double high = 255.0;
    if constexpr (!std::is_same_v<T, std::uint8_t>)
        valueRange<T>(image, low, high);
    ByteMapping<T> mapping{ByteStretch(low, high), {}};
    if constexpr (kTabled<T>)
        mapping.table = byteTable<T>(mapping.stretch);
    return mapping;
}

// One line of samples into display bytes: values mapped, grey repeated into red, green and
// blue where there is alpha, alpha made the domain (255 inside, 0 outside).
template <typename T>
void convertLine(
    const T *source, std::uint8_t *line, const ImageInfo &info, const ByteMapping<T> &mapping)
{
    const int stride = info.samplesPerPixel();
    const std::size_t width = std::size_t(info.width);
    if (!info.hasAlpha) {
        const std::size_t count = width * std::size_t(stride);
        if constexpr (std::is_same_v<T, std::uint8_t>)
            std::memcpy(line, source, count);
        else
            for (std::size_t i = 0; i < count; ++i)
                line[i] = mapping(source[i]);
        return;
    }
    for (std::size_t x = 0; x < width; ++x) {
        const T *pixel = source + x * std::size_t(stride);
        std::uint8_t *out = line + x * 4;
        for (int c = 0; c < info.channels; ++c)
            out[c] = mapping(pixel[c]);
        if (info.channels == 1)
            out[1] = out[2] = out[0];
        out[3] = pixel[info.channels] > 0 ? 255 : 0;
    }
}

template <typename T>
void convertLines(const RawImage &image, std::uint8_t *pixels, std::int32_t bytesPerLine)
{
    const ImageInfo &info = image.info;
    const ByteMapping<T> mapping = byteMapping<T>(image);
    const int outChannels = info.hasAlpha ? 4 : info.channels;
    const std::size_t lineSamples = std::size_t(info.width) * std::size_t(info.samplesPerPixel());
    const std::size_t padding = std::size_t(bytesPerLine - info.width * outChannels);
    const auto *samples = reinterpret_cast<const T *>(image.samples.get());
    RowBlocks(info.height, lineSamples).run([&](int, std::int32_t first, std::int32_t end) {
        for (std::int32_t y = first; y < end; ++y) {
            std::uint8_t *line = pixels + std::size_t(y) * std::size_t(bytesPerLine);
            convertLine(samples + std::size_t(y) * lineSamples, line, info, mapping);
            std::memset(line + std::size_t(bytesPerLine) - padding, 0, padding);
        }
    });
}

} // namespace

int bytesPerSample(SampleType type)
{
    return visitSampleType(type, [](auto tag) { return int(sizeof tag); });
}

const char *pixelTypeName(SampleType type)
{
    switch (type) {
    case SampleType::UInt8:
        return "byte";
    case SampleType::Int8:
        return "int1";
    case SampleType::UInt16:
        return "uint2";
    case SampleType::Int16:
        return "int2";
    case SampleType::UInt32:
        return "uint4";
    case SampleType::Int32:
        return "int4";
    case SampleType::Float32:
        return "real";
    case SampleType::Float64:
        return "real (64-bit)";
    }
    return "byte";
}

bool checkImageSize(std::int64_t width, std::int64_t height, std::string &error)
{
    if (width <= 0 || height <= 0) {
        error = "The image has no pixels (" + std::to_string(width) + " x " + std::to_string(height)
            + ")";
        return false;
    }
    // Four bytes per displayed pixel must still fit a 32-bit line length.
    if (width > kMaxImagePixels || height > kMaxImagePixels || width * height > kMaxImagePixels
        || width > (std::numeric_limits<std::int32_t>::max() - 3) / 4) {
        error = "The image is too large (" + std::to_string(width) + " x " + std::to_string(height)
            + "); at most 2^30 pixels are supported";
        return false;
    }
    return true;
}

bool allocateSamples(RawImage &image, const ImageInfo &info, std::string &error)
{
    if (!checkImageSize(info.width, info.height, error))
        return false;
    image.info = info;
    image.sampleBytes = std::size_t(info.width) * std::size_t(info.height)
        * std::size_t(info.samplesPerPixel()) * std::size_t(bytesPerSample(info.sampleType));
    // Not zeroed: every decoder writes each sample or fails, and a failed image is dropped;
    // zeroing would only touch memory the decoder touches again.
    image.samples.reset(new (std::nothrow) std::uint8_t[image.sampleBytes]);
    if (!image.samples) {
        image.sampleBytes = 0;
        error = "Not enough memory for an image of " + std::to_string(info.width) + " x "
            + std::to_string(info.height) + " pixels";
        return false;
    }
    return true;
}

bool toDisplayImage(RawImage &image, DisplayImage &display, std::string &error)
{
    const ImageInfo &info = image.info;
    if (!checkImageSize(info.width, info.height, error))
        return false;
    const int outChannels = info.hasAlpha ? 4 : info.channels;
    const std::int32_t lineBytes = info.width * outChannels;
    const std::int32_t bytesPerLine = (lineBytes + 3) / 4 * 4;
    std::uint8_t *pixels = nullptr;
    if (info.sampleType == SampleType::UInt8 && !info.hasAlpha && lineBytes == bytesPerLine) {
        pixels = image.samples.release();
        image.sampleBytes = 0;
    } else {
        pixels
            = new (std::nothrow) std::uint8_t[std::size_t(bytesPerLine) * std::size_t(info.height)];
        if (!pixels) {
            error = "Not enough memory to show the image";
            return false;
        }
        visitSampleType(info.sampleType,
            [&](auto tag) { convertLines<decltype(tag)>(image, pixels, bytesPerLine); });
    }
    display.width = info.width;
    display.height = info.height;
    display.bytesPerLine = bytesPerLine;
    display.format = static_cast<std::int32_t>(info.hasAlpha ? 2 : (info.channels == 3 ? 1 : 0));
    display.pixels = pixels;
    return true;
}
