/*
 * Picks a codec by the file's suffix and puts a memory check in front of the decoding.
 * readImageHeaders fills in the ImageInfo of the pages, and decodeImage later takes one of these
 * back as expected, together with the same path and format. Both estimate the codec's buffers with
 * decoderBytesOf and let checkDecodeMemory decide, so an image over the limit is refused before
 * its pixels are decoded.
 */
#include "ImageFormat.h"

#include "DecodeBudget.h"
#include "Jp2Codec.h"
#include "JpegCodec.h"
#include "PngCodec.h"
#include "PngHeader.h"
#include "QtImageCodec.h"
#include "TiffCodec.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace {

// The decoder's own buffers for an image of info, at most: Qt decodes into 32-bit pixels (64
// for 16-bit samples) and converts them once; libtiff's RGBA reader fills a 32-bit raster and
// reads a strip that may hold the whole image; OpenJPEG keeps 32 bits per sample.
std::uint64_t decoderBytesOf(ImageFormat format, const ImageInfo &info)
{
    // Widened before multiplying: 50000 x 50000 pixels do not fit 32 bits.
    const std::uint64_t pixels = std::uint64_t(info.width) * std::uint64_t(info.height);
    switch (format) {
    case ImageFormat::Png:
    case ImageFormat::Jpeg:
    case ImageFormat::Bmp:
        // Two buffers, before and after the conversion: a million pixels take 8 million bytes with
        // 8-bit samples and 16 million with 16-bit ones.
        return 2 * pixels * (info.sampleType == SampleType::UInt16 ? 8 : 4);
    case ImageFormat::Tiff:
        return 4 * pixels + sampleBytesOf(info);
    case ImageFormat::Jp2:
        return 4 * pixels * std::uint64_t(info.samplesPerPixel());
    case ImageFormat::Unknown:
        break;
    }
    return 0;
}

} // namespace

std::string lowerSuffix(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/c" has no suffix.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string suffix = path.substr(dot + 1);
    // Goes through unsigned char because tolower is undefined for negative values, which bytes
    // outside ASCII can have as plain char.
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
        [](unsigned char c) { return char(std::tolower(c)); });
    return suffix;
}

// Goes by the name alone and does not open the file: a PNG named x.jpg is sent to the JPEG codec.
ImageFormat imageFormatOf(const std::string &path)
{
    const std::string suffix = lowerSuffix(path);
    if (suffix == "png")
        return ImageFormat::Png;
    if (suffix == "jpg" || suffix == "jpeg")
        return ImageFormat::Jpeg;
    if (suffix == "bmp")
        return ImageFormat::Bmp;
    if (suffix == "tif" || suffix == "tiff")
        return ImageFormat::Tiff;
    if (suffix == "jp2" || suffix == "j2k")
        return ImageFormat::Jp2;
    return ImageFormat::Unknown;
}

bool readImageHeaders(const std::string &path, ImageFormat format, int maxPages,
    std::vector<ImageInfo> &pages, std::string &error, int *pageTotal)
{
    // The formats other than TIFF hold one image here, so only readTiffHeaders is given the
    // pointer to change this.
    if (pageTotal)
        *pageTotal = 1;
    ImageInfo info;
    bool ok = false;
    switch (format) {
    case ImageFormat::Tiff:
        if (!readTiffHeaders(path, maxPages, pages, error, pageTotal))
            return false;
        // One page over the limit refuses the whole file, and the error names that page, counted
        // from 1.
        for (std::size_t page = 0; page < pages.size(); ++page) {
            if (!checkDecodeMemory(pages[page], decoderBytesOf(format, pages[page]), error)) {
                error = "TIFF page " + std::to_string(page + 1) + ": " + error;
                return false;
            }
        }
        return true;
    case ImageFormat::Png:
        ok = readPngHeader(path, info, error);
        break;
    case ImageFormat::Jpeg:
    case ImageFormat::Bmp:
        ok = readQtHeader(path, format, info, error);
        break;
    case ImageFormat::Jp2:
        ok = readJp2Header(path, info, error);
        break;
    case ImageFormat::Unknown:
        error = "Not an image file this adapter reads: " + path;
        break;
    }
    // The check is skipped when the header failed, which keeps the codec's own error and leaves
    // the unfilled info unused. An unknown format also ends here, with ok still false.
    if (!ok || !checkDecodeMemory(info, decoderBytesOf(format, info), error))
        return false;
    pages.push_back(info);
    return true;
}

// expected is the info that readImageHeaders gave for this page. page matters only for TIFF, and
// tiffPages may be null.
bool decodeImage(const std::string &path, ImageFormat format, int page, const ImageInfo &expected,
    RawImage &image, std::string &error, TiffPageReader *tiffPages)
{
    // Checked again: the limit follows the memory the process has left.
    if (!checkDecodeMemory(expected, decoderBytesOf(format, expected), error))
        return false;
    // An allocation can fail although the estimate fitted the limit; the exception then becomes an
    // ordinary error instead of reaching the caller.
    try {
        switch (format) {
        case ImageFormat::Tiff:
            return tiffPages ? tiffPages->decode(path, page, expected, image, error)
                             : decodeTiff(path, page, expected, image, error);
        case ImageFormat::Png:
            return decodePng(path, expected, image, error);
        case ImageFormat::Jpeg:
            switch (decodeJpeg(path, expected, image, error)) {
            case JpegOutcome::Decoded:
                return true;
            case JpegOutcome::Failed:
                return false;
            // Leaves only the inner switch, so the file goes on to Qt. A failed decode is final
            // and is not tried again there.
            case JpegOutcome::OtherKind:
                break;
            }
            return decodeWithQt(path, format, expected, image, error);
        case ImageFormat::Bmp:
            return decodeWithQt(path, format, expected, image, error);
        case ImageFormat::Jp2:
            return decodeJp2(path, expected, image, error);
        case ImageFormat::Unknown:
            break;
        }
    } catch (const std::bad_alloc &) {
        error = "Not enough memory to decode " + path;
        return false;
    }
    // Only an unknown format gets here, as the other cases return.
    error = "Not an image file this adapter reads: " + path;
    return false;
}
