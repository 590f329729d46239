/*
 * Hands a decoded image over in the form of the adapter contract. takeStoredSamples takes the
 * sample buffer out of the RawImage, closes the gaps an alpha channel leaves, and describes the
 * result in a layout whose type code comes from contractSampleType.
 */
#include "StoredSamples.h"

#include <cstring>

VxSampleType contractSampleType(SampleType type)
{
    switch (type) {
    case SampleType::UInt8:
        return VxSampleType::UInt8;
    case SampleType::Int8:
        return VxSampleType::Int8;
    case SampleType::UInt16:
        return VxSampleType::UInt16;
    case SampleType::Int16:
        return VxSampleType::Int16;
    case SampleType::UInt32:
        return VxSampleType::UInt32;
    case SampleType::Int32:
        return VxSampleType::Int32;
    case SampleType::Float32:
        return VxSampleType::Float32;
    case SampleType::Float64:
        return VxSampleType::Float64;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new one is left out.
    return VxSampleType::UInt8;
}

StoredSamples takeStoredSamples(RawImage &image)
{
    const ImageInfo &info = image.info;
    const std::size_t sampleSize = std::size_t(bytesPerSample(info.sampleType));
    const std::size_t valueBytes = std::size_t(info.channels) * sampleSize;
    std::uint8_t *buffer = image.samples.release();
    image.sampleBytes = 0;
    // With 8-bit RGBA, valueBytes is 3 and pixelBytes 4, so pixel 2 moves from byte 8 to byte 6.
    // The buffer keeps its allocated size.
    if (info.hasAlpha) {
        // Each pixel moves to an address no later than its own, so the copy runs forwards.
        const std::size_t pixelBytes = valueBytes + sampleSize;
        const std::size_t pixels = std::size_t(info.width) * std::size_t(info.height);
        for (std::size_t p = 0; p < pixels; ++p)
            std::memmove(buffer + p * valueBytes, buffer + p * pixelBytes, valueBytes);
    }
    StoredSamples stored;
    stored.layout.width = info.width;
    stored.layout.height = info.height;
    stored.layout.channels = info.channels;
    stored.layout.sampleType = static_cast<std::int32_t>(contractSampleType(info.sampleType));
    stored.layout.bytesPerLine = std::int64_t(info.width) * std::int64_t(valueBytes);
    stored.samples = buffer;
    return stored;
}
