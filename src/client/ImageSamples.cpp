/*
 * Reads stored samples as numbers and turns such numbers into readout text. valueAt finds a
 * sample's bytes from the line length and the size that sampleTypeBytes gives, then reads them by
 * type and widens them to double. sampleValueText takes such a double back with its type, which
 * decides how it is written.
 */
#include "ImageSamples.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

template <typename T> double readSample(const char *address)
{
    T value;
    // Copying the bytes works at any address; reading through a cast pointer would need one
    // aligned for T.
    std::memcpy(&value, address, sizeof value);
    return static_cast<double>(value);
}

template <typename T> QString shortestText(T value)
{
    char buffer[64];
    // The shortest form of a double has at most 24 characters, so the buffer cannot run out.
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

int sampleTypeBytes(VxSampleType type)
{
    switch (type) {
    case VxSampleType::UInt8:
    case VxSampleType::Int8:
        return 1;
    case VxSampleType::UInt16:
    case VxSampleType::Int16:
        return 2;
    case VxSampleType::UInt32:
    case VxSampleType::Int32:
    case VxSampleType::Float32:
        return 4;
    case VxSampleType::Float64:
        return 8;
    }
    return 0;
}

bool isKnownSampleType(std::int32_t code)
{
    return code >= std::int32_t(VxSampleType::UInt8) && code <= std::int32_t(VxSampleType::Float64);
}

bool isFloatSampleType(VxSampleType type)
{
    return type == VxSampleType::Float32 || type == VxSampleType::Float64;
}

bool isTableSampleType(VxSampleType type)
{
    return sampleTypeBytes(type) <= 2;
}

double ImageSamples::valueAt(int x, int y, int c) const
{
    // With 3 channels of 16 bits, column 2 and channel 1 start at byte 2 * (2 * 3 + 1) = 14 of the
    // line.
    const char *address
        = line(y) + qsizetype(sampleTypeBytes(type)) * (qsizetype(x) * channels + c);
    switch (type) {
    case VxSampleType::UInt8:
        return readSample<quint8>(address);
    case VxSampleType::Int8:
        return readSample<qint8>(address);
    case VxSampleType::UInt16:
        return readSample<quint16>(address);
    case VxSampleType::Int16:
        return readSample<qint16>(address);
    case VxSampleType::UInt32:
        return readSample<quint32>(address);
    case VxSampleType::Int32:
        return readSample<qint32>(address);
    case VxSampleType::Float32:
        return readSample<float>(address);
    case VxSampleType::Float64:
        return readSample<double>(address);
    }
    return 0.0;
}

QString sampleValueText(double value, VxSampleType type)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // The value must be narrowed first: a stored float 0.1 would otherwise read
    // 0.10000000149011612.
    if (type == VxSampleType::Float32)
        return shortestText(static_cast<float>(value));
    if (type == VxSampleType::Float64)
        return shortestText(value);
    return QString::number(static_cast<qint64>(value));
}
