#ifndef OPENFORMATS_PACKEDSAMPLES_H
#define OPENFORMATS_PACKEDSAMPLES_H

#include "RawImage.h"

#include <cstddef>
#include <cstdint>

// Samples of a bit depth no C++ type has (1 to 31 bits, or 16 and 24-bit floating point), packed
// most significant bit first with every row starting on a byte, widened to the next type:
// integers of up to 8 bits to bytes stretched to 0..255, as for bilevel and 4-bit grey, wider
// integers to 16 or 32 bits at their own values, short floats to floats.
struct PackedFormat
{
    int bits = 8;
    bool isSigned = false;
    bool isFloat = false;
    bool minIsWhite = false; // the lowest value is white: values are turned upside down
    SampleType target = SampleType::UInt8;
};

// The type a packed depth widens to; false when the depth is no packed one (8, 16 or 32-bit
// integers, 32 or 64-bit floats, or depths beyond these).
bool packedTargetType(int bits, bool isSigned, bool isFloat, SampleType &target);

// Widens rows of rowSamples samples, inRowBytes apart, into out (rows * rowSamples samples of
// the target type).
void unpackRows(const std::uint8_t *in, std::size_t inRowBytes, std::size_t rows,
    std::size_t rowSamples, const PackedFormat &format, std::uint8_t *out);

#endif // OPENFORMATS_PACKEDSAMPLES_H
