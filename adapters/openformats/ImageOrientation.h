#ifndef OPENFORMATS_IMAGEORIENTATION_H
#define OPENFORMATS_IMAGEORIENTATION_H

#include "RawImage.h"

#include <cstdint>
#include <string>

// The eight orientations of the TIFF and Exif Orientation tag: 1 is row 0 at the top and column
// 0 at the left; 5 to 8 store the picture transposed. Other values count as 1.
bool orientationTransposes(std::uint16_t orientation);

// The samples of stored, laid out as the tag says, turned into the picture as it is meant to be
// seen; stored keeps its samples when orientation is 1.
bool applyOrientation(
    RawImage &stored, std::uint16_t orientation, RawImage &oriented, std::string &error);

#endif // OPENFORMATS_IMAGEORIENTATION_H
