#ifndef OPENFORMATS_JPEGCODEC_H
#define OPENFORMATS_JPEGCODEC_H

#include "RawImage.h"

#include <string>

enum class JpegOutcome { Decoded, Failed, OtherKind };

// Grey and colour (YCbCr or RGB) JPEG of 8-bit samples through libjpeg, decoded straight into
// the samples: one byte per grey pixel, R G B per colour pixel, with no pass over the pixels
// after the decoder's. Other kinds of JPEG (CMYK, YCCK, ...) give OtherKind, without an error,
// for another decoder to read.
JpegOutcome decodeJpeg(
    const std::string &path, const ImageInfo &expected, RawImage &image, std::string &error);

#endif // OPENFORMATS_JPEGCODEC_H
