/*
 * Holds the list of images and decodes one on request: decode finds the entry by index, refuses
 * one whose header could not be read with the error stored in it, and passes the others to
 * decodeImage.
 */
#include "ImageBundle.h"

ImageBundle::ImageBundle(std::vector<Object> objects) : objects(std::move(objects)) { }

std::int32_t ImageBundle::count() const
{
    return static_cast<std::int32_t>(objects.size());
}

const ImageBundle::Object *ImageBundle::object(std::int32_t index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    // Valid while the bundle lives.
    return &objects[static_cast<std::size_t>(index)];
}

bool ImageBundle::decode(
    std::int32_t index, RawImage &image, std::string &error, TiffPageReader *tiffPages) const
{
    const Object *item = object(index);
    if (!item) {
        error = "There is no image with index " + std::to_string(index);
        return false;
    }
    if (!item->error.empty()) {
        error = item->error;
        return false;
    }
    return decodeImage(item->path, item->format, item->page, item->info, image, error, tiffPages);
}
