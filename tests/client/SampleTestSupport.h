// Builds stored samples of any type from plain values, for the tests of their display.
#ifndef SAMPLETESTSUPPORT_H
#define SAMPLETESTSUPPORT_H

#include "ImageSamples.h"

#include <QList>

#include <cstring>

namespace sampletest {

template <typename T> void appendAs(QByteArray &data, double value)
{
    const T sample = static_cast<T>(value);
    data.append(reinterpret_cast<const char *>(&sample), sizeof sample);
}

inline void appendSample(QByteArray &data, VxSampleType type, double value)
{
    switch (type) {
    case VxSampleType::UInt8:
        return appendAs<quint8>(data, value);
    case VxSampleType::Int8:
        return appendAs<qint8>(data, value);
    case VxSampleType::UInt16:
        return appendAs<quint16>(data, value);
    case VxSampleType::Int16:
        return appendAs<qint16>(data, value);
    case VxSampleType::UInt32:
        return appendAs<quint32>(data, value);
    case VxSampleType::Int32:
        return appendAs<qint32>(data, value);
    case VxSampleType::Float32:
        return appendAs<float>(data, value);
    case VxSampleType::Float64:
        return appendAs<double>(data, value);
    }
}

// One line of values; with three channels, every three values are one pixel.
inline ImageSamples makeSamples(
    VxSampleType type, const QList<double> &values, int channels = 1, int height = 1)
{
    ImageSamples samples;
    samples.type = type;
    samples.channels = channels;
    samples.height = height;
    samples.width = int(values.size()) / channels / height;
    samples.bytesPerLine = qsizetype(samples.width) * channels * sampleTypeBytes(type);
    for (double value : values)
        appendSample(samples.data, type, value);
    return samples;
}

} // namespace sampletest

#endif // SAMPLETESTSUPPORT_H
