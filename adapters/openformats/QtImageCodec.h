#ifndef OPENFORMATS_QTIMAGECODEC_H
#define OPENFORMATS_QTIMAGECODEC_H

#include "ImageFormat.h"

#include <string>

class AtomicFile;

// PNG, JPEG and BMP go through Qt's image readers and writers.
bool readQtHeader(const std::string &path, ImageFormat format, ImageInfo &info, std::string &error);
bool decodeWithQt(const std::string &path, ImageFormat format, const ImageInfo &expected,
    RawImage &image, std::string &error);
// Opens file for path and writes the image into it; the caller commits it once the target is
// to be replaced.
bool writeWithQt(const RawImage &image, AtomicFile &file, const std::string &path,
    ImageFormat format, std::string &error);

#endif // OPENFORMATS_QTIMAGECODEC_H
