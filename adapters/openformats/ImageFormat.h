#ifndef OPENFORMATS_IMAGEFORMAT_H
#define OPENFORMATS_IMAGEFORMAT_H

#include "RawImage.h"

#include <string>
#include <vector>

enum class ImageFormat { Unknown, Png, Jpeg, Bmp, Tiff, Jp2 };

// The format by the path's suffix, compared without regard to case.
ImageFormat imageFormatOf(const std::string &path);
std::string lowerSuffix(const std::string &path);

// Reads only the header of every image in the file (several for a multi-page TIFF), up to
// maxPages of them, and checks that the file holds as much data as the header promises.
// pageTotal, when given, tells how many images the file has, read or not.
bool readImageHeaders(const std::string &path, ImageFormat format, int maxPages,
    std::vector<ImageInfo> &pages, std::string &error, int *pageTotal = nullptr);
class TiffPageReader;

// Decodes one page at the file's own precision; expected is what its header said. A TIFF is
// read through tiffPages when given, which keeps it open for the page after.
bool decodeImage(const std::string &path, ImageFormat format, int page, const ImageInfo &expected,
    RawImage &image, std::string &error, TiffPageReader *tiffPages = nullptr);

#endif // OPENFORMATS_IMAGEFORMAT_H
