/*
 * Counts an image's samples into bins, each block of lines filling a table of its own that is
 * added to the total afterwards, so blocks share no counters. Small integer types index their
 * table directly in one pass. The other types take two passes, the first to find the extremes and
 * the second to fill bins laid out between them. binStart and binOf both rest on firstValue and
 * valueStep, which must therefore be set before anything converts between values and bins.
 */
#include "SampleHistogram.h"

#include "RowBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

template <typename T> T sampleAt(const char *line, qsizetype index)
{
    T value;
    std::memcpy(&value, line + index * qsizetype(sizeof(T)), sizeof value);
    return value;
}

} // namespace

SampleHistogram::SampleHistogram(const ImageSamples &samples)
{
    switch (samples.type) {
    case VxSampleType::UInt8:
        countTable<quint8>(samples);
        break;
    case VxSampleType::Int8:
        countTable<qint8>(samples);
        break;
    case VxSampleType::UInt16:
        countTable<quint16>(samples);
        break;
    case VxSampleType::Int16:
        countTable<qint16>(samples);
        break;
    // A table for 32 bits would need 2^32 counters per block, so these integers share the path of
    // the floats. A double holds each of them exactly.
    case VxSampleType::UInt32:
        countFloat<quint32>(samples);
        break;
    case VxSampleType::Int32:
        countFloat<qint32>(samples);
        break;
    case VxSampleType::Float32:
        countFloat<float>(samples);
        break;
    case VxSampleType::Float64:
        countFloat<double>(samples);
        break;
    }
}

template <typename T> void SampleHistogram::countTable(const ImageSamples &samples)
{
    using Unsigned = std::make_unsigned_t<T>;
    constexpr int kBins = 1 << (8 * sizeof(T));
    // Signed values are offset by half the table, so the lowest value has bin 0.
    constexpr Unsigned kOffset = std::is_signed_v<T> ? Unsigned(kBins / 2) : Unsigned(0);
    // valueStep keeps its default of 1, so bin i stands for firstValue + i; for qint8, bin 0 is
    // -128 and bin 128 is 0.
    firstValue = double(std::numeric_limits<T>::lowest());
    const qsizetype lineSamples = qsizetype(samples.width) * samples.channels;
    const RowBlocks blocks(samples.height, lineSamples);
    std::vector<std::vector<quint64>> blockCounts(size_t(blocks.count()));
    blocks.run([&](int block, int first, int end) {
        std::vector<quint64> &counts = blockCounts[size_t(block)];
        counts.assign(kBins, 0);
        for (int y = first; y < end; ++y) {
            // The samples are read as unsigned bits, and the sum is cast back so that it wraps.
            // For qint8, -128 has bits 128, and 128 + 128 wraps to bin 0; -1 has bits 255 and
            // lands in bin 127.
            const auto *line = reinterpret_cast<const Unsigned *>(samples.line(y));
            for (qsizetype i = 0; i < lineSamples; ++i)
                ++counts[Unsigned(line[i] + kOffset)];
        }
    });
    binCounts.assign(kBins, 0);
    for (const std::vector<quint64> &counts : blockCounts)
        for (int bin = 0; bin < kBins; ++bin)
            binCounts[size_t(bin)] += counts[size_t(bin)];
    // Integer samples are all finite, so their number needs no counting.
    finite = quint64(lineSamples) * quint64(samples.height);
    // Must come last, since it reads the merged bins and firstValue.
    findExtremes();
}

namespace {

// What one block of lines of a floating-point image holds apart from its bins.
struct BlockSummary
{
    // The extremes start crossed, so the first finite value replaces both. A block without finite
    // values leaves them so and does not affect the merge.
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    quint64 nans = 0;
    quint64 positiveInfinities = 0;
    quint64 negativeInfinities = 0;
};

template <typename T>
void summarise(const ImageSamples &samples, int first, int end, BlockSummary &summary)
{
    const qsizetype lineSamples = qsizetype(samples.width) * samples.channels;
    for (int y = first; y < end; ++y) {
        const char *line = samples.line(y);
        for (qsizetype i = 0; i < lineSamples; ++i) {
            const double v = double(sampleAt<T>(line, i));
            if (std::isfinite(v)) {
                summary.lowest = std::min(summary.lowest, v);
                summary.highest = std::max(summary.highest, v);
            } else if (std::isnan(v)) {
                ++summary.nans;
            } else {
                // Only infinities get here, so the sign alone decides.
                ++(v > 0 ? summary.positiveInfinities : summary.negativeInfinities);
            }
        }
    }
}

} // namespace

template <typename T> void SampleHistogram::countFloat(const ImageSamples &samples)
{
    const qsizetype lineSamples = qsizetype(samples.width) * samples.channels;
    const RowBlocks blocks(samples.height, lineSamples);
    std::vector<BlockSummary> summaries(size_t(blocks.count()));
    blocks.run([&](int block, int first, int end) {
        summarise<T>(samples, first, end, summaries[size_t(block)]);
    });
    lowest = std::numeric_limits<double>::infinity();
    highest = -lowest;
    for (const BlockSummary &summary : summaries) {
        lowest = std::min(lowest, summary.lowest);
        highest = std::max(highest, summary.highest);
        nans += summary.nans;
        positiveInfinities += summary.positiveInfinities;
        negativeInfinities += summary.negativeInfinities;
    }
    exact = false;
    binCounts.assign(kFloatBins, 0);
    // Still crossed means there is no finite value. The extremes become 0, the bins stay at zero,
    // and the second pass is skipped.
    if (!(lowest <= highest)) {
        lowest = highest = 0.0;
        return;
    }
    // firstValue and valueStep must be final before the second pass, whose blocks all read them
    // through binOf.
    firstValue = lowest;
    // Halved, the span of any two finite doubles stays finite.
    valueStep = std::isfinite(highest - lowest) ? (highest - lowest) / kFloatBins
                                                : (highest / 2 - lowest / 2) / kFloatBins * 2;
    std::vector<std::vector<quint64>> blockCounts(size_t(blocks.count()));
    blocks.run([&](int block, int first, int end) {
        std::vector<quint64> &counts = blockCounts[size_t(block)];
        counts.assign(kFloatBins, 0);
        for (int y = first; y < end; ++y) {
            const char *line = samples.line(y);
            for (qsizetype i = 0; i < lineSamples; ++i) {
                const double v = double(sampleAt<T>(line, i));
                // binOf would put NaN in bin 0 and +inf in the last bin, although the first pass
                // has already counted them apart.
                if (std::isfinite(v))
                    ++counts[size_t(binOf(v))];
            }
        }
    });
    for (const std::vector<quint64> &counts : blockCounts)
        for (int bin = 0; bin < kFloatBins; ++bin)
            binCounts[size_t(bin)] += counts[size_t(bin)];
    // Each finite value went into exactly one bin, so the bins add up to the finite count.
    for (quint64 count : binCounts)
        finite += count;
}

// Takes the extremes from the outermost bins in use, which is exact only with one bin per value.
// Without samples both keep their 0.
void SampleHistogram::findExtremes()
{
    const auto used = [](quint64 count) {
        return count > 0;
    };
    const auto first = std::find_if(binCounts.begin(), binCounts.end(), used);
    if (first == binCounts.end())
        return;
    const auto last = std::find_if(binCounts.rbegin(), binCounts.rend(), used);
    lowest = binStart(int(first - binCounts.begin()));
    // The distance from a reverse iterator to rend is the bin's position counted from 1: with bin
    // 200 as the highest in use it is 201, hence the - 1.
    highest = binStart(int(binCounts.rend() - last) - 1);
}

int SampleHistogram::binOf(double value) const
{
    // The step is 0 when all finite values are equal; they then share bin 0 and nothing is divided
    // by zero.
    if (binCounts.empty() || !(valueStep > 0.0))
        return 0;
    // With values from 10 to 8202 the step is 8192 / 4096 = 2, so 15 gives 2.5 and goes to bin 2.
    // The maximum gives 4096, one past the end, and is put in bin 4095.
    const double bin = (value - firstValue) / valueStep;
    const int last = int(binCounts.size()) - 1;
    // Truncation is the floor for the positive quotients left.
    if (!(bin > 0.0))
        return 0;
    return bin >= last ? last : int(bin);
}

// Walks the bins until the running count reaches the target. For the stored values 10, 10, 20, 30,
// a fraction of 0.5 has target 2 and gives 10, while 0.75 has target 3 and gives 20.
double SampleHistogram::percentile(double fraction) const
{
    if (finite == 0)
        return 0.0;
    const double target = std::clamp(fraction, 0.0, 1.0) * double(finite);
    quint64 below = 0;
    for (size_t bin = 0; bin < binCounts.size(); ++bin) {
        const quint64 count = binCounts[bin];
        // Empty bins are passed over even when the target is 0, so a fraction of 0 gives the
        // lowest value in use and the division below has no zero count.
        if (count == 0 || double(below + count) < target) {
            below += count;
            continue;
        }
        if (exact)
            return binStart(int(bin));
        // Values are taken as spread evenly over the bin: with target 30, 20 values below and 40
        // in the bin, the result lies a quarter of the way in. The clamp keeps rounding from
        // leading outside the real extremes.
        const double within = (target - double(below)) / double(count);
        return std::clamp(binStart(int(bin)) + within * valueStep, lowest, highest);
    }
    return highest;
}
