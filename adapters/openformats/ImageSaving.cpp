#include "ImageSaving.h"

#include "AtomicFile.h"
#include "ImageBundle.h"
#include "QtImageCodec.h"
#include "TiffCodec.h"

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
    // Everything is decoded before the target is opened, so a file can be saved over itself.
    std::vector<RawImage> images(total);
    std::size_t next = 0;
    for (const ImageBundle *bundle : bundles) {
        for (std::int32_t i = 0; i < bundle->count(); ++i) {
            if (!bundle->decode(i, images[next++], error))
                return false;
        }
    }
    if (format != ImageFormat::Tiff)
        return writeWithQt(images.front(), path, format, error);
    TiffWriter writer;
    if (!writer.open(path, int(total), error))
        return false;
    for (const RawImage &image : images) {
        if (!writer.write(image, error))
            return false;
    }
    return writer.commit(error);
}
