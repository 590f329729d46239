#ifndef OPENFORMATS_BMPHEADER_H
#define OPENFORMATS_BMPHEADER_H

#include <cstdint>
#include <string>

// What Qt's BMP reader does not tell: the size of top-down images (whose stored height is
// negative), whether the palette is grey, and whether the pixel data is complete.
struct BmpHeader
{
    std::int64_t width = 0;
    std::int64_t height = 0; // positive also for top-down images
    int bitsPerPixel = 0;
    bool greyPalette = false; // a palette (of up to 8 bits) whose every entry is grey
};

// Reads the headers and the palette, and checks that uncompressed data holds every row and
// that run-length coded data reaches its end code; false with a reason otherwise.
bool readBmpHeader(const std::string &path, BmpHeader &header, std::string &error);

#endif // OPENFORMATS_BMPHEADER_H
