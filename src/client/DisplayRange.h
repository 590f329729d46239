#ifndef DISPLAYRANGE_H
#define DISPLAYRANGE_H

#include "VxAdapterApi.h"

#include <optional>

class SampleHistogram;

// The stored values shown as black (low) and white (high); values between are spread
// linearly over the bytes in between, values beyond either end show as that end.
struct DisplayRange
{
    double low = 0.0;
    double high = 255.0;

    bool operator==(const DisplayRange &other) const
    {
        return low == other.low && high == other.high;
    }
    bool operator!=(const DisplayRange &other) const { return !(*this == other); }
};

enum class DisplayRangeMode {
    Auto, // the image's own smallest to largest finite value
    FullRange, // every value of the sample type; integer types only
    Percentile, // 0.5 % to 99.5 % of the image's finite values
    Custom, // low and high as the user gave them
};

constexpr double kLowPercentile = 0.005;
constexpr double kHighPercentile = 0.995;

// The range of every value of an integer type; none for floating-point types.
std::optional<DisplayRange> fullRangeOf(VxSampleType type);

// How the user chose to map images to the screen. The choice holds for the images of one
// sample type and channel count, so that a sequence is compared under one mapping; an image of
// another type starts again from Auto.
class DisplayRangeSettings
{
public:
    DisplayRangeMode mode() const { return currentMode; }
    DisplayRange custom() const { return customRange; }
    void setMode(DisplayRangeMode mode) { currentMode = mode; }
    // Switches to Custom; the ends are put in order.
    void setCustom(double low, double high);
    // Takes on the type of the next image shown; true when the choice was kept.
    bool adoptSampleType(VxSampleType type, int channels);
    // The range for an image of the adopted type with this histogram.
    DisplayRange resolve(const SampleHistogram &histogram) const;

private:
    DisplayRangeMode currentMode = DisplayRangeMode::Auto;
    DisplayRange customRange;
    bool hasType = false;
    VxSampleType sampleType = VxSampleType::UInt8;
    int channelCount = 0;
};

#endif // DISPLAYRANGE_H
