#ifndef OPENFORMATS_JP2CODEC_H
#define OPENFORMATS_JP2CODEC_H

#include "RawImage.h"

#include <string>

// JPEG 2000 (JP2 files and bare codestreams) through OpenJPEG.
bool readJp2Header(const std::string &path, ImageInfo &info, std::string &error);
bool decodeJp2(
    const std::string &path, const ImageInfo &expected, RawImage &image, std::string &error);

#endif // OPENFORMATS_JP2CODEC_H
