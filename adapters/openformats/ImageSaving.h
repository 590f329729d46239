#ifndef OPENFORMATS_IMAGESAVING_H
#define OPENFORMATS_IMAGESAVING_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ImageBundle;

// Told how many of the images to save are written: with none before the first, after each
// one, and so last with all of them before the file replaces the target. Returning false stops
// the save.
using SaveProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

enum class SaveOutcome {
    Saved,
    Failed,
    Cancelled, // the target is as it was
};

// Writes every image of the bundles to path, with the writer its suffix names. Several images
// go into one file only as the pages of a TIFF.
SaveOutcome saveImages(const std::vector<const ImageBundle *> &bundles, const std::string &path,
    std::string &error, const SaveProgress &progress = SaveProgress());

#endif // OPENFORMATS_IMAGESAVING_H
