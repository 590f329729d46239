#include "BmpHeader.h"

#include "FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t kCoreHeaderSize = 12; // OS/2 1.x: 16-bit sizes, 3-byte palette entries
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kHeaderSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};

struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};

std::uint32_t le32(const std::vector<unsigned char> &bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) | (std::uint32_t(bytes[at + 1]) << 8)
        | (std::uint32_t(bytes[at + 2]) << 16) | (std::uint32_t(bytes[at + 3]) << 24);
}

std::uint16_t le16(const std::vector<unsigned char> &bytes, std::size_t at)
{
    return std::uint16_t(bytes[at] | (bytes[at + 1] << 8));
}

bool greyEntries(const std::vector<unsigned char> &bytes, std::size_t at, std::size_t count,
    std::size_t entrySize)
{
    if (count == 0 || at + count * entrySize > bytes.size())
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char *entry = bytes.data() + at + i * entrySize;
        if (entry[0] != entry[1] || entry[1] != entry[2])
            return false;
    }
    return true;
}

// Follows the run-length codes from the start of the pixel data; true when the end code
// comes, or the data ends with the last row begun.
bool rleComplete(
    const std::vector<unsigned char> &data, std::size_t at, int bitsPerPixel, std::int64_t height)
{
    std::int64_t row = 0;
    while (at + 2 <= data.size()) {
        const unsigned count = data[at];
        const unsigned code = data[at + 1];
        at += 2;
        if (count > 0)
            continue; // a run of one value
        if (code == 0) {
            ++row;
        } else if (code == 1) {
            return true;
        } else if (code == 2) {
            if (at + 2 > data.size())
                return false;
            row += data[at + 1];
            at += 2;
        } else {
            // Absolute mode: code values, padded to a 16-bit boundary.
            const std::size_t bytes = bitsPerPixel == 8 ? code : (code + 1) / 2;
            at += (bytes + 1) / 2 * 2;
        }
    }
    return at <= data.size() && row + 1 >= height;
}

} // namespace

bool readBmpHeader(const std::string &path, BmpHeader &header, std::string &error)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) {
        error = cannotOpen(path, errno);
        return false;
    }
    const long fileSize = std::ftell(file.get());
    std::rewind(file.get());
    // The headers and the largest palette; a run-length coded file is read whole.
    constexpr std::size_t kHeadBytes = 14 + 124 + 16 + 256 * 4;
    std::vector<unsigned char> bytes(kHeadBytes);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M') {
        error = "Not a valid BMP file";
        return false;
    }
    const std::uint32_t dataOffset = le32(bytes, 10);
    // The header's size names its layout: 12 bytes is OS/2's first header, of 16-bit fields
    // and no compression; the others have 32-bit fields. Any other size is damage, which a
    // reader would take for some layout and read on from there.
    const std::uint32_t headerSize = le32(bytes, 14);
    if (std::find(std::begin(kHeaderSizes), std::end(kHeaderSizes), headerSize)
            == std::end(kHeaderSizes)
        || bytes.size() < 14 + std::min(headerSize, kInfoHeaderSize)) {
        error = "Not a valid BMP file: no BMP header is " + std::to_string(headerSize)
            + " bytes long";
        return false;
    }
    std::uint32_t compression = 0;
    if (headerSize == kCoreHeaderSize) {
        header.width = le16(bytes, 18);
        header.height = le16(bytes, 20);
        header.bitsPerPixel = le16(bytes, 24);
        header.greyPalette = header.bitsPerPixel <= 8
            && greyEntries(bytes, 14 + kCoreHeaderSize, std::size_t(1) << header.bitsPerPixel, 3);
    } else {
        header.width = static_cast<std::int32_t>(le32(bytes, 18));
        const std::int64_t storedHeight = static_cast<std::int32_t>(le32(bytes, 22));
        header.height = std::abs(storedHeight);
        header.bitsPerPixel = le16(bytes, 28);
        if (headerSize >= kInfoHeaderSize) {
            compression = le32(bytes, 30);
            const std::uint32_t coloursUsed = le32(bytes, 46);
            if (header.bitsPerPixel >= 1 && header.bitsPerPixel <= 8) {
                const std::size_t masks
                    = headerSize == kInfoHeaderSize && compression == kBitFields ? 12 : 0;
                const std::size_t entries
                    = coloursUsed > 0 && coloursUsed < (1u << header.bitsPerPixel)
                    ? coloursUsed
                    : std::size_t(1) << header.bitsPerPixel;
                header.greyPalette = greyEntries(bytes, 14 + headerSize + masks, entries, 4);
            }
        }
    }
    // Sizes and depths no BMP can have are left to the size check and the decoder; within
    // these bounds the data size below stays far from overflowing.
    if (header.width <= 0 || header.width > std::int64_t(1) << 30
        || header.height > std::int64_t(1) << 30 || header.bitsPerPixel == 0
        || header.bitsPerPixel > 32)
        return true;
    if (compression == kRle8 || compression == kRle4) {
        std::vector<unsigned char> data;
        if (fileSize > long(dataOffset)) {
            data.resize(std::size_t(fileSize - long(dataOffset)));
            if (std::fseek(file.get(), long(dataOffset), SEEK_SET) != 0)
                data.clear();
            data.resize(std::fread(data.data(), 1, data.size(), file.get()));
        }
        if (!rleComplete(data, 0, compression == kRle8 ? 8 : 4, header.height)) {
            error = std::string("Truncated BMP file: the run-length coded (")
                + (compression == kRle8 ? "RLE8" : "RLE4") + ") pixel data ends early";
            return false;
        }
        return true;
    }
    if (compression != 0 && compression != kBitFields)
        return true;
    const std::int64_t rowBytes = (header.width * header.bitsPerPixel + 31) / 32 * 4;
    if (std::int64_t(dataOffset) + rowBytes * header.height > fileSize) {
        error = "Truncated BMP file: the pixel data is incomplete";
        return false;
    }
    return true;
}
