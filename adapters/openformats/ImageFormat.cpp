#include "ImageFormat.h"

#include "Jp2Codec.h"
#include "PngCodec.h"
#include "PngHeader.h"
#include "QtImageCodec.h"
#include "TiffCodec.h"

#include <algorithm>
#include <cctype>
#include <new>

std::string lowerSuffix(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string suffix = path.substr(dot + 1);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
        [](unsigned char c) { return char(std::tolower(c)); });
    return suffix;
}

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
    std::vector<ImageInfo> &pages, std::string &error)
{
    ImageInfo info;
    bool ok = false;
    switch (format) {
    case ImageFormat::Tiff:
        return readTiffHeaders(path, maxPages, pages, error);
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
    if (ok)
        pages.push_back(info);
    return ok;
}

bool decodeImage(const std::string &path, ImageFormat format, int page, const ImageInfo &expected,
    RawImage &image, std::string &error)
{
    try {
        switch (format) {
        case ImageFormat::Tiff:
            return decodeTiff(path, page, expected, image, error);
        case ImageFormat::Png:
            return decodePng(path, expected, image, error);
        case ImageFormat::Jpeg:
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
    error = "Not an image file this adapter reads: " + path;
    return false;
}
