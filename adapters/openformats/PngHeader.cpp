/*
 * Walks a PNG file from its signature to IEND without decoding pixel data and derives an ImageInfo
 * from what it passes. The fixed start is checked first, then the size limit, then the header
 * checksum; after that a loop reads the eight leading bytes of each chunk and seeks over the rest.
 * The ImageInfo is written only after every check has passed, so a failed call leaves it
 * untouched.
 */
#include "PngHeader.h"

#include "FileAccess.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Each byte is widened before its shift, since 0x80 << 24 would not fit a signed int. The bytes 00
// 00 01 00 give 256.
std::uint32_t bigEndian32(const unsigned char *bytes)
{
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16)
        | (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
}

// Rejecting other colour types here lets the channel mapping at the end of readPngHeader assume 0,
// 2, 3, 4 or 6.
bool validDepth(int colorType, int depth)
{
    switch (colorType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};

} // namespace

bool readPngHeader(const std::string &path, ImageInfo &info, std::string &error)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = cannotOpen(path, errno);
        return false;
    }
    // Signature, then length and type of the first chunk, then its data: the type sits at offset
    // 12 and the data at 16.
    unsigned char head[8 + 8 + 13];
    if (std::fread(head, 1, sizeof head, file.get()) != sizeof head
        || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0
        || bigEndian32(head + 8) != 13) {
        error = "Not a valid PNG file (bad signature or header)";
        return false;
    }
    const unsigned char *ihdr = head + 16;
    const std::int64_t width = bigEndian32(ihdr);
    const std::int64_t height = bigEndian32(ihdr + 4);
    const int depth = ihdr[8];
    const int colorType = ihdr[9];
    if (!validDepth(colorType, depth)) {
        error = "Corrupt PNG file: colour type " + std::to_string(colorType) + " with bit depth "
            + std::to_string(depth);
        return false;
    }
    if (!checkImageSize(width, height, error))
        return false;

    bool transparency = false;
    bool imageData = false;
    unsigned char checksum[4];
    if (std::fread(checksum, 1, 4, file.get()) != 4) {
        error = "Truncated PNG file";
        return false;
    }
    // Over the chunk type and its data.
    if (bigEndian32(checksum) != crc32(crc32(0, nullptr, 0), head + 12, 4 + 13)) {
        error = "Corrupt PNG file: the checksum (CRC) of the image header (IHDR) is wrong";
        return false;
    }
    for (;;) {
        unsigned char chunk[8];
        if (std::fread(chunk, 1, 8, file.get()) != 8) {
            error = "Truncated PNG file: the end marker (IEND) is missing";
            return false;
        }
        const std::uint32_t length = bigEndian32(chunk);
        if (length > 0x7FFFFFFFu) {
            error = "Corrupt PNG file: invalid chunk length";
            return false;
        }
        if (std::memcmp(chunk + 4, "IEND", 4) == 0)
            break;
        transparency = transparency || std::memcmp(chunk + 4, "tRNS", 4) == 0;
        imageData = imageData || std::memcmp(chunk + 4, "IDAT", 4) == 0;
        // Skips the data and the four checksum bytes. Seeking beyond the end of a regular file
        // succeeds, so a chunk cut short is noticed by the next read, which finds no further
        // chunk.
        if (std::fseek(file.get(), long(length) + 4, SEEK_CUR) != 0) {
            error = "Truncated PNG file";
            return false;
        }
    }
    if (!imageData) {
        error = "Corrupt PNG file: no image data";
        return false;
    }
    info.width = std::int32_t(width);
    info.height = std::int32_t(height);
    // Palette images (type 3) count as three channels, and depths below 8 as UInt8. Type 2 at
    // depth 16 with tRNS gives three UInt16 channels plus alpha.
    info.channels = (colorType == 0 || colorType == 4) ? 1 : 3;
    info.hasAlpha = colorType == 4 || colorType == 6 || transparency;
    info.sampleType = depth == 16 ? SampleType::UInt16 : SampleType::UInt8;
    return true;
}
