#ifndef OPENFORMATS_PNGCODEC_H
#define OPENFORMATS_PNGCODEC_H

#include "RawImage.h"

#include <string>

// PNG through libpng: every sample defined, a transparency key (tRNS) made an alpha channel
// of the image's own precision.
bool decodePng(
    const std::string &path, const ImageInfo &expected, RawImage &image, std::string &error);

#endif // OPENFORMATS_PNGCODEC_H
