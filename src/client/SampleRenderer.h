#ifndef SAMPLERENDERER_H
#define SAMPLERENDERER_H

#include "DisplayRange.h"
#include "ImageSamples.h"

#include <QImage>

// Maps stored values to bytes through a display range: low to 0, high to 255, linearly and
// rounded between them, clamped beyond them. Of the values that are no number, +inf shows as
// the high end and -inf and NaN as the low end.
class SampleToByte
{
public:
    explicit SampleToByte(const DisplayRange &range);
    quint8 operator()(double value) const;

private:
    double factor;
    double base;
    double scale = 0.0;
};

// The image to show for samples under range: 8-bit grey for one channel, RGB for three, and
// RGBA when domain (the adapter's 8-bit image of the same object) has an alpha channel, whose
// alpha it then keeps. Images of 8 and 16 bits are mapped through a lookup table, others value
// by value, with the lines split among several threads. A null image when the samples do not
// fill their own size.
QImage renderSamples(const ImageSamples &samples, const DisplayRange &range, const QImage &domain);
// Maps samples into image, an image of their size in one of the layouts renderSamples makes,
// leaving its alpha as it is; no memory is allocated for the pixels. False, with image
// untouched, when the layouts do not fit.
bool renderSamplesInto(const ImageSamples &samples, const DisplayRange &range, QImage &image);

#endif // SAMPLERENDERER_H
