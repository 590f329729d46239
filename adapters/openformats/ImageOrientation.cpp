#include "ImageOrientation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

bool orientationTransposes(std::uint16_t orientation)
{
    return orientation >= 5 && orientation <= 8;
}

namespace {

// Where the stored pixel shown at (x, y) lies: origin + x * stepX + y * stepY bytes into the
// stored samples; every orientation maps linearly.
struct Mapping
{
    std::ptrdiff_t origin = 0;
    std::ptrdiff_t stepX = 0;
    std::ptrdiff_t stepY = 0;
};

Mapping mappingOf(std::uint16_t orientation, const ImageInfo &stored, std::ptrdiff_t pixelBytes)
{
    const std::ptrdiff_t column = pixelBytes;
    const std::ptrdiff_t row = std::ptrdiff_t(stored.width) * pixelBytes;
    const std::ptrdiff_t lastX = std::ptrdiff_t(stored.width - 1) * column;
    const std::ptrdiff_t lastY = std::ptrdiff_t(stored.height - 1) * row;
    switch (orientation) {
    case 2: // row 0 at the top, column 0 at the right
        return {lastX, -column, row};
    case 3: // row 0 at the bottom, column 0 at the right
        return {lastY + lastX, -column, -row};
    case 4: // row 0 at the bottom, column 0 at the left
        return {lastY, column, -row};
    case 5: // row 0 at the left, column 0 at the top
        return {0, row, column};
    case 6: // row 0 at the right, column 0 at the top
        return {lastY, -row, column};
    case 7: // row 0 at the right, column 0 at the bottom
        return {lastY + lastX, -row, -column};
    default: // 8: row 0 at the left, column 0 at the bottom
        return {lastX, row, -column};
    }
}

// Copies in square blocks, so that reading across stored rows (for a transpose) stays within
// a few cache lines at a time.
template <std::size_t PixelBytes>
void copyPixels(const std::uint8_t *stored, const Mapping &mapping, const ImageInfo &to,
    std::size_t pixelBytes, std::uint8_t *out)
{
    constexpr std::int32_t kBlock = 64;
    const std::size_t bytes = PixelBytes ? PixelBytes : pixelBytes;
    for (std::int32_t blockY = 0; blockY < to.height; blockY += kBlock)
        for (std::int32_t blockX = 0; blockX < to.width; blockX += kBlock)
            for (std::int32_t y = blockY; y < std::min(blockY + kBlock, to.height); ++y) {
                const std::uint8_t *source
                    = stored + mapping.origin + std::ptrdiff_t(y) * mapping.stepY;
                std::uint8_t *target
                    = out + (std::size_t(y) * std::size_t(to.width) + std::size_t(blockX)) * bytes;
                for (std::int32_t x = blockX; x < std::min(blockX + kBlock, to.width);
                     ++x, target += bytes)
                    std::memcpy(target, source + std::ptrdiff_t(x) * mapping.stepX, bytes);
            }
}

} // namespace

bool applyOrientation(
    RawImage &stored, std::uint16_t orientation, RawImage &oriented, std::string &error)
{
    if (orientation < 2 || orientation > 8) {
        oriented = std::move(stored);
        return true;
    }
    const ImageInfo &from = stored.info;
    ImageInfo to = from;
    if (orientationTransposes(orientation))
        std::swap(to.width, to.height);
    if (!allocateSamples(oriented, to, error))
        return false;
    const std::size_t pixelBytes
        = std::size_t(from.samplesPerPixel()) * std::size_t(bytesPerSample(from.sampleType));
    const Mapping mapping = mappingOf(orientation, from, std::ptrdiff_t(pixelBytes));
    const std::uint8_t *samples = stored.samples.get();
    std::uint8_t *out = oriented.samples.get();
    switch (pixelBytes) {
    case 1:
        copyPixels<1>(samples, mapping, to, pixelBytes, out);
        break;
    case 2:
        copyPixels<2>(samples, mapping, to, pixelBytes, out);
        break;
    case 3:
        copyPixels<3>(samples, mapping, to, pixelBytes, out);
        break;
    case 4:
        copyPixels<4>(samples, mapping, to, pixelBytes, out);
        break;
    case 6:
        copyPixels<6>(samples, mapping, to, pixelBytes, out);
        break;
    case 8:
        copyPixels<8>(samples, mapping, to, pixelBytes, out);
        break;
    default:
        copyPixels<0>(samples, mapping, to, pixelBytes, out);
        break;
    }
    return true;
}
