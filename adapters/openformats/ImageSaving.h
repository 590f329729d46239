#ifndef OPENFORMATS_IMAGESAVING_H
#define OPENFORMATS_IMAGESAVING_H

#include <string>
#include <vector>

class ImageBundle;

// Writes every image of the bundles to path, with the writer its suffix names. Several images
// go into one file only as the pages of a TIFF.
bool saveImages(
    const std::vector<const ImageBundle *> &bundles, const std::string &path, std::string &error);

#endif // OPENFORMATS_IMAGESAVING_H
