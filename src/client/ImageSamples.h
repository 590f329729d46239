#ifndef IMAGESAMPLES_H
#define IMAGESAMPLES_H

#include "VxAdapterApi.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The type of an image's stored samples, known before they are fetched.
struct SampleFormat
{
    VxSampleType type = VxSampleType::UInt8;
    int channels = 1;
};

// The samples of one image as they are stored, in their own type: channels interleaved per
// pixel, lines of bytesPerLine bytes. The domain is not among them; it stays with the 8-bit
// image of the same object.
struct ImageSamples
{
    int width = 0;
    int height = 0;
    int channels = 1;
    VxSampleType type = VxSampleType::UInt8;
    qsizetype bytesPerLine = 0;
    QByteArray data;
    // Keeps the buffer under data alive where data does not own it (an adapter's buffer).
    std::shared_ptr<const void> owner;

    const char *line(int y) const { return data.constData() + bytesPerLine * y; }
    // The stored value of channel c at column x, row y, exactly (every type fits a double).
    double valueAt(int x, int y, int c) const;
};

// Bytes of one sample of type; 0 for a code that is no type.
int sampleTypeBytes(VxSampleType type);
bool isKnownSampleType(std::int32_t code);
bool isFloatSampleType(VxSampleType type);
// Types whose every value has a bin of its own and a lookup-table entry: 8 and 16 bits.
bool isTableSampleType(VxSampleType type);
// The readout of one stored value: integers in decimal, floats in the shortest form that reads
// back as the same value, and "NaN", "inf", "-inf" for the values that are no number.
QString sampleValueText(double value, VxSampleType type);

#endif // IMAGESAMPLES_H
