/*
 * Decides which stored sample values show as black and as white. An image's type has to be adopted
 * before resolve is called for it, because resolve chooses by the remembered type and mode, and
 * reads the histogram only where the range depends on the image's values.
 */
#include "DisplayRange.h"

#include "SampleHistogram.h"

#include <algorithm>
#include <limits>

namespace {

// A double holds both ends exactly, even for 32-bit integers; qint16 gives -32768 to 32767.
template <typename T> DisplayRange rangeOfType()
{
    return {double(std::numeric_limits<T>::lowest()), double(std::numeric_limits<T>::max())};
}

} // namespace

std::optional<DisplayRange> fullRangeOf(VxSampleType type)
{
    switch (type) {
    case VxSampleType::UInt8:
        return rangeOfType<quint8>();
    case VxSampleType::Int8:
        return rangeOfType<qint8>();
    case VxSampleType::UInt16:
        return rangeOfType<quint16>();
    case VxSampleType::Int16:
        return rangeOfType<qint16>();
    case VxSampleType::UInt32:
        return rangeOfType<quint32>();
    case VxSampleType::Int32:
        return rangeOfType<qint32>();
    case VxSampleType::Float32:
    case VxSampleType::Float64:
        break;
    }
    return std::nullopt;
}

void DisplayRangeSettings::setCustom(double low, double high)
{
    currentMode = DisplayRangeMode::Custom;
    customRange = {std::min(low, high), std::max(low, high)};
}

bool DisplayRangeSettings::adoptSampleType(VxSampleType type, int channels)
{
    // The first call never counts as kept, even for UInt8, the initial sampleType, so a mode set
    // before it falls back to Auto.
    const bool kept = hasType && type == sampleType && channels == channelCount;
    if (!kept) {
        currentMode = DisplayRangeMode::Auto;
        customRange = DisplayRange();
    }
    hasType = true;
    sampleType = type;
    channelCount = channels;
    return kept;
}

DisplayRange DisplayRangeSettings::resolve(const SampleHistogram &histogram) const
{
    // Byte images show their values as they are, as they do without stored samples.
    if (sampleType == VxSampleType::UInt8 && currentMode == DisplayRangeMode::Auto)
        return DisplayRange();
    switch (currentMode) {
    case DisplayRangeMode::FullRange:
        // Floating-point types have no full range; for them this mode ends at the histogram's
        // minimum and maximum below, as Auto does.
        if (const std::optional<DisplayRange> full = fullRangeOf(sampleType))
            return *full;
        break;
    case DisplayRangeMode::Percentile:
        return {histogram.percentile(kLowPercentile), histogram.percentile(kHighPercentile)};
    case DisplayRangeMode::Custom:
        return customRange;
    case DisplayRangeMode::Auto:
        break;
    }
    return {histogram.minimum(), histogram.maximum()};
}
