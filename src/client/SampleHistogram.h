#ifndef SAMPLEHISTOGRAM_H
#define SAMPLEHISTOGRAM_H

#include "ImageSamples.h"

#include <QtGlobal>

#include <vector>

// The distribution of an image's stored values over all its channels. Images of 8 and 16 bits
// get one bin per value of their type; others get kFloatBins bins of equal width between their
// smallest and largest finite value. NaN and the infinities are counted apart, in no bin.
class SampleHistogram
{
public:
    static constexpr int kFloatBins = 4096;

    SampleHistogram() = default;
    explicit SampleHistogram(const ImageSamples &samples);

    const std::vector<quint64> &counts() const { return binCounts; }
    // The value at the lower edge of bin (its value, for one bin per value).
    double binStart(int bin) const { return firstValue + bin * valueStep; }
    double binWidth() const { return valueStep; }
    bool binPerValue() const { return exact; }
    int binOf(double value) const;

    bool hasFiniteValues() const { return finite > 0; }
    double minimum() const { return lowest; }
    double maximum() const { return highest; }
    quint64 finiteCount() const { return finite; }
    quint64 nanCount() const { return nans; }
    quint64 positiveInfinityCount() const { return positiveInfinities; }
    quint64 negativeInfinityCount() const { return negativeInfinities; }

    // The smallest value v such that at least fraction of the finite values are <= v; within a
    // bin of several values it is interpolated. 0 without finite values.
    double percentile(double fraction) const;

private:
    template <typename T> void countTable(const ImageSamples &samples);
    template <typename T> void countFloat(const ImageSamples &samples);
    void findExtremes();

    std::vector<quint64> binCounts;
    double firstValue = 0.0;
    double valueStep = 1.0;
    bool exact = true;
    double lowest = 0.0;
    double highest = 0.0;
    quint64 finite = 0;
    quint64 nans = 0;
    quint64 positiveInfinities = 0;
    quint64 negativeInfinities = 0;
};

#endif // SAMPLEHISTOGRAM_H
