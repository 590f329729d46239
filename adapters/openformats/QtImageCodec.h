#ifndef OPENFORMATS_QTIMAGECODEC_H
#define OPENFORMATS_QTIMAGECODEC_H

#include "ImageFormat.h"

#include <string>

// PNG, JPEG and BMP go through Qt's image readers and writers.
bool readQtHeader(const std::string &path, ImageFormat format, ImageInfo &info, std::string &error);
bool decodeWithQt(const std::string &path, ImageFormat format, const ImageInfo &expected,
    RawImage &image, std::string &error);
bool writeWithQt(
    const RawImage &image, const std::string &path, ImageFormat format, std::string &error);

#endif // OPENFORMATS_QTIMAGECODEC_H
