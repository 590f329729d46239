#ifndef OPENFORMATS_PNGHEADER_H
#define OPENFORMATS_PNGHEADER_H

#include "RawImage.h"

#include <string>

// The header and the chunk list of a PNG file, read before anything is decoded: IHDR and its
// checksum, the presence of tRNS, and that IEND is reached.
bool readPngHeader(const std::string &path, ImageInfo &info, std::string &error);

#endif // OPENFORMATS_PNGHEADER_H
