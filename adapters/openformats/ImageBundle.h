#ifndef OPENFORMATS_IMAGEBUNDLE_H
#define OPENFORMATS_IMAGEBUNDLE_H

#include "ImageFormat.h"
#include "RawImage.h"

#include <cstdint>
#include <string>
#include <vector>

// The images behind one iconic node: the pages of a file or the frames of a sequence. Only
// headers are known up front; pixels are decoded on each request and not kept.
class ImageBundle
{
public:
    struct Object
    {
        std::string path;
        std::string name; // how the detail lines name it
        ImageFormat format = ImageFormat::Unknown;
        int page = 0;
        ImageInfo info;
        std::string error; // set when the header could not be read; the object then fails
    };

    explicit ImageBundle(std::vector<Object> objects);

    std::int32_t count() const;
    const Object *object(std::int32_t index) const;
    bool decode(std::int32_t index, RawImage &image, std::string &error,
        TiffPageReader *tiffPages = nullptr) const;

private:
    std::vector<Object> objects;
};

#endif // OPENFORMATS_IMAGEBUNDLE_H
