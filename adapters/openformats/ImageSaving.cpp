#include "ImageSaving.h"

#include "AtomicFile.h"
#include "ImageBundle.h"
#include "QtImageCodec.h"
#include "TiffCodec.h"

#include <algorithm>

namespace {

const char *const kSaveSuffixes = ".png, .tif, .tiff, .jpg or .bmp";

} // namespace

bool saveImages(
    const std::vector<const ImageBundle *> &bundles, const std::string &path, std::string &error)
{
    const std::string suffix = lowerSuffix(path);
    const ImageFormat format = imageFormatOf(path);
    if (suffix == "hobj") {
        error = std::string("Writing HALCON object files (.hobj) needs HALCON, which this adapter "
                            "does not use; save the image as ")
            + kSaveSuffixes;
        return false;
    }
    if (format == ImageFormat::Unknown || format == ImageFormat::Jp2) {
        error = (suffix.empty() ? std::string("The file name has no suffix")
                                : "Cannot save as ." + suffix)
            + "; this adapter saves images as " + kSaveSuffixes;
        return false;
    }
    if (!checkSaveTarget(path, error))
        return false;
    std::size_t total = 0;
    for (const ImageBundle *bundle : bundles)
        total += std::size_t(bundle->count());
    if (total == 0) {
        error = "There is no image to save";
        return false;
    }
    if (total > 1 && format != ImageFormat::Tiff) {
        error = "Saving " + std::to_string(total)
            + " images into one file needs a multi-page TIFF (.tif or .tiff)";
        return false;
    }
    if (format != ImageFormat::Tiff) {
        const auto holder = std::find_if(bundles.begin(), bundles.end(),
            [](const ImageBundle *bundle) { return bundle->count() > 0; });
        RawImage image;
        return (*holder)->decode(0, image, error) && writeWithQt(image, path, format, error);
    }
    // One image in memory at a time, read on from the page before. The target is replaced
    // only at the end, so a file can be saved over itself.
    TiffWriter writer;
    if (!writer.open(path, int(total), error))
        return false;
    TiffPageReader pages;
    for (const ImageBundle *bundle : bundles) {
        for (std::int32_t i = 0; i < bundle->count(); ++i) {
            RawImage image;
            if (!bundle->decode(i, image, error, &pages) || !writer.write(image, error))
                return false;
        }
    }
    return writer.commit(error);
}
