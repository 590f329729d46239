#ifndef OPENFORMATS_TIFFCODEC_H
#define OPENFORMATS_TIFFCODEC_H

#include "RawImage.h"

#include <string>
#include <vector>

// TIFF through libtiff: every page, every integer and floating-point sample type.
// At most maxPages pages are read, and never more than a file that is not broken can hold.
bool readTiffHeaders(
    const std::string &path, int maxPages, std::vector<ImageInfo> &pages, std::string &error);
bool decodeTiff(const std::string &path, int page, const ImageInfo &expected, RawImage &image,
    std::string &error);
// Writes the images as the pages of one file, each at its own precision.
bool writeTiff(
    const std::vector<const RawImage *> &images, const std::string &path, std::string &error);

#endif // OPENFORMATS_TIFFCODEC_H
