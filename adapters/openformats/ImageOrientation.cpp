#include "ImageOrientation.h"

#include <cstring>
#include <utility>

bool orientationTransposes(std::uint16_t orientation)
{
    return orientation >= 5 && orientation <= 8;
}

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
    const std::size_t lastX = std::size_t(from.width) - 1;
    const std::size_t lastY = std::size_t(from.height) - 1;
    std::uint8_t *out = oriented.samples.get();
    for (std::size_t y = 0; y < std::size_t(to.height); ++y) {
        for (std::size_t x = 0; x < std::size_t(to.width); ++x, out += pixelBytes) {
            // The stored pixel that shows at (x, y).
            std::size_t sx = x;
            std::size_t sy = y;
            switch (orientation) {
            case 2: // row 0 at the top, column 0 at the right
                sx = lastX - x;
                break;
            case 3: // row 0 at the bottom, column 0 at the right
                sx = lastX - x;
                sy = lastY - y;
                break;
            case 4: // row 0 at the bottom, column 0 at the left
                sy = lastY - y;
                break;
            case 5: // row 0 at the left, column 0 at the top
                sx = y;
                sy = x;
                break;
            case 6: // row 0 at the right, column 0 at the top
                sx = y;
                sy = lastY - x;
                break;
            case 7: // row 0 at the right, column 0 at the bottom
                sx = lastX - y;
                sy = lastY - x;
                break;
            default: // 8: row 0 at the left, column 0 at the bottom
                sx = lastX - y;
                sy = x;
                break;
            }
            std::memcpy(out,
                stored.samples.get() + (sy * std::size_t(from.width) + sx) * pixelBytes,
                pixelBytes);
        }
    }
    return true;
}
