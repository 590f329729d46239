/*
 * Widens rows of bit-packed samples into whole C++ types. A caller first asks for the target type
 * of a bit depth, puts it in the format and then has the rows unpacked; the type is turned into a
 * template argument once, outside the loops. Each sample is cut from its row as raw bits, then
 * decoded as a short float, a signed or an unsigned integer.
 */
#include "PackedSamples.h"

#include <cmath>
#include <cstring>

namespace {

// The bits of one sample from bit position bit on, within a row of rowBytes bytes.
std::uint32_t readBits(const std::uint8_t *row, std::size_t rowBytes, std::size_t bit, int bits)
{
    // A sample of 31 bits starting at bit 7 of a byte spans five bytes, too many for 32 bits. For
    // 12 bits from bit 12 on, two bytes starting at byte 1 are gathered: 0x34 0x56 gives 0x3456,
    // and the mask leaves 0x456.
    std::uint64_t window = 0;
    const std::size_t first = bit / 8;
    const int offset = int(bit % 8);
    const int bytes = (offset + bits + 7) / 8;
    // Bytes past the row's end count as zero, so a short row neither reads into the next one nor
    // beyond the buffer.
    for (int i = 0; i < bytes; ++i)
        window = (window << 8) | (first + std::size_t(i) < rowBytes ? row[first + i] : 0);
    const int unused = bytes * 8 - offset - bits;
    return std::uint32_t((window >> unused) & ((std::uint64_t(1) << bits) - 1));
}

// A floating-point number of 16 bits (5 exponent bits) or 24 bits (7 exponent bits, as TIFF
// writes them), with a sign bit first and the mantissa last.
float smallFloat(std::uint32_t raw, int bits)
{
    const int exponentBits = bits == 16 ? 5 : 7;
    const int mantissaBits = bits - 1 - exponentBits;
    // Gives 15 for 16 bits and 63 for 24 bits.
    const int bias = (1 << (exponentBits - 1)) - 1;
    const bool negative = (raw >> (bits - 1)) & 1;
    const int exponent = int(raw >> mantissaBits) & ((1 << exponentBits) - 1);
    const std::uint32_t mantissa = raw & ((std::uint32_t(1) << mantissaBits) - 1);
    float value = 0.0f;
    // A zero exponent marks zero and the subnormals, which have no implicit leading one.
    if (exponent == 0)
        value = std::ldexp(float(mantissa), 1 - bias - mantissaBits);
    else if (exponent == (1 << exponentBits) - 1)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(
            float(mantissa | (std::uint32_t(1) << mantissaBits)), exponent - bias - mantissaBits);
    return negative ? -value : value;
}

template <typename T>
void unpackAs(const std::uint8_t *in, std::size_t inRowBytes, std::size_t rows,
    std::size_t rowSamples, const PackedFormat &format, std::uint8_t *out)
{
    const std::uint32_t maximum = std::uint32_t((std::uint64_t(1) << format.bits) - 1);
    // Rounded to the nearest, a 4-bit 7 becomes (7 * 255 + 7) / 15 = 119, and 15 becomes 255.
    const bool stretch = format.target == SampleType::UInt8 && !format.isSigned;
    T *target = reinterpret_cast<T *>(out);
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint8_t *row = in + r * inRowBytes;
        for (std::size_t s = 0; s < rowSamples; ++s) {
            std::uint32_t raw
                = readBits(row, inRowBytes, s * std::size_t(format.bits), format.bits);
            if (format.isFloat) {
                const float value = smallFloat(raw, format.bits);
                *target++ = T(format.minIsWhite ? -value : value);
                continue;
            }
            if (format.minIsWhite)
                raw = maximum - raw; // also the complement of a signed value
            if (format.isSigned) {
                // Flipping the sign bit and subtracting it extends the sign: a 4-bit 0xF becomes 7
                // - 8 = -1.
                const std::uint32_t signBit = std::uint32_t(1) << (format.bits - 1);
                *target++ = T(std::int64_t(raw ^ signBit) - std::int64_t(signBit));
            } else {
                *target++
                    = stretch ? T((std::uint64_t(raw) * 255 + maximum / 2) / maximum) : T(raw);
            }
        }
    }
}

} // namespace

bool packedTargetType(int bits, bool isSigned, bool isFloat, SampleType &target)
{
    if (isFloat) {
        target = SampleType::Float32;
        return bits == 16 || bits == 24;
    }
    // Depths of 8 and 16 bits already have a C++ type and need no unpacking.
    if (bits < 1 || bits > 31 || bits == 8 || bits == 16)
        return false;
    if (bits < 8)
        target = isSigned ? SampleType::Int8 : SampleType::UInt8;
    else if (bits < 16)
        target = isSigned ? SampleType::Int16 : SampleType::UInt16;
    else
        target = isSigned ? SampleType::Int32 : SampleType::UInt32;
    return true;
}

void unpackRows(const std::uint8_t *in, std::size_t inRowBytes, std::size_t rows,
    std::size_t rowSamples, const PackedFormat &format, std::uint8_t *out)
{
    visitSampleType(format.target,
        [&](auto tag) { unpackAs<decltype(tag)>(in, inRowBytes, rows, rowSamples, format, out); });
}
