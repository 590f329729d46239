#ifndef OPENFORMATS_PNGHEADER_H
#define OPENFORMATS_PNGHEADER_H

#include "RawImage.h"

#include <string>

// Qt decodes PNG files but hides whether a file was grey with alpha, so the header and the
// chunk list are read here: IHDR, the presence of tRNS, and that IEND is reached.
bool readPngHeader(const std::string &path, ImageInfo &info, std::string &error);

#endif // OPENFORMATS_PNGHEADER_H
