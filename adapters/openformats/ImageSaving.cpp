/*
 * Saves the images of one or more bundles into a single file, with the path's suffix choosing the
 * writer. Suffix, target and image count are checked first, so a refusal on those grounds comes
 * before any pixel is decoded. Formats other than TIFF take exactly one image, written through Qt
 * into an AtomicFile; a TIFF gets its pages one by one through a shared reader and writer. Both
 * ways ask the progress callback after writing and before the commit, so a cancelled save returns
 * without committing.
 */
#include "ImageSaving.h"

#include "AtomicFile.h"
#include "ImageBundle.h"
#include "QtImageCodec.h"
#include "TiffCodec.h"

#include <algorithm>

namespace {

const char *const kSaveSuffixes = ".png, .tif, .tiff, .jpg or .bmp";

} // namespace

SaveOutcome saveImages(const std::vector<const ImageBundle *> &bundles, const std::string &path,
    std::string &error, const SaveProgress &progress)
{
    const std::string suffix = lowerSuffix(path);
    const ImageFormat format = imageFormatOf(path);
    if (suffix == "hobj") {
        error = std::string("Writing HALCON object files (.hobj) needs HALCON, which this adapter "
                            "does not use; save the image as ")
            + kSaveSuffixes;
        return SaveOutcome::Failed;
    }
    if (format == ImageFormat::Unknown || format == ImageFormat::Jp2) {
        error = (suffix.empty() ? std::string("The file name has no suffix")
                                : "Cannot save as ." + suffix)
            + "; this adapter saves images as " + kSaveSuffixes;
        return SaveOutcome::Failed;
    }
    if (!checkSaveTarget(path, error))
        return SaveOutcome::Failed;
    std::int64_t total = 0;
    // Empty bundles are allowed: counts of 0 and 3 give a total of 3, and it takes a total of 0 to
    // be refused.
    for (const ImageBundle *bundle : bundles)
        total += bundle->count();
    if (total == 0) {
        error = "There is no image to save";
        return SaveOutcome::Failed;
    }
    if (total > 1 && format != ImageFormat::Tiff) {
        error = "Saving " + std::to_string(total)
            + " images into one file needs a multi-page TIFF (.tif or .tiff)";
        return SaveOutcome::Failed;
    }
    // Without a callback the save goes on; calling an empty std::function would throw.
    const auto goOn = [&](std::int64_t done) {
        return !progress || progress(done, total);
    };
    if (!goOn(0))
        return SaveOutcome::Cancelled;
    if (format != ImageFormat::Tiff) {
        // The total is 1 here, so one bundle does hold an image and the search cannot end at
        // bundles.end(). Empty bundles may stand before it.
        const auto holder = std::find_if(bundles.begin(), bundles.end(),
            [](const ImageBundle *bundle) { return bundle->count() > 0; });
        RawImage image;
        AtomicFile file;
        if (!(*holder)->decode(0, image, error) || !writeWithQt(image, file, path, format, error))
            return SaveOutcome::Failed;
        if (!goOn(1))
            return SaveOutcome::Cancelled;
        return file.commit(error) ? SaveOutcome::Saved : SaveOutcome::Failed;
    }
    // One image in memory at a time, read on from the page before. The target is replaced
    // only at the end, so a file can be saved over itself, and a writer dropped before that
    // leaves it as it was.
    TiffWriter writer;
    if (!writer.open(path, int(total), error))
        return SaveOutcome::Failed;
    TiffPageReader pages;
    std::int64_t done = 0;
    for (const ImageBundle *bundle : bundles) {
        for (std::int32_t i = 0; i < bundle->count(); ++i) {
            RawImage image;
            if (!bundle->decode(i, image, error, &pages) || !writer.write(image, error))
                return SaveOutcome::Failed;
            if (!goOn(++done))
                return SaveOutcome::Cancelled;
        }
    }
    return writer.commit(error) ? SaveOutcome::Saved : SaveOutcome::Failed;
}
