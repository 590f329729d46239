#include "PngCodec.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};

void keepError(png_structp png, png_const_charp message)
{
    auto *error = static_cast<std::string *>(png_get_error_ptr(png));
    if (error->empty())
        *error = message;
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) { }

// libpng leaves a fault by a jump to the last setjmp, past any C++ destructor: everything
// that needs one is made by the caller, and this function holds only plain values.
bool readRows(std::FILE *file, const ImageInfo &expected, std::vector<png_bytep> &rows,
    std::string &libraryError, std::string &error)
{
    png_structp png
        = png_create_read_struct(PNG_LIBPNG_VER_STRING, &libraryError, keepError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "Not enough memory to decode the PNG image";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    // Every image data chunk carries a CRC of its own, which libpng checks: zlib's checksum
    // of the inflated data, redundant with them, costs a fifth of the decode of a large image.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(png, info);
    // Palettes become colours, grey of fewer than 8 bits bytes, a transparency key alpha.
    png_set_expand(png);
    if (png_get_bit_depth(png, info) == 16)
        png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const bool wide = png_get_bit_depth(png, info) == 16;
    if (png_get_image_width(png, info) != png_uint_32(expected.width)
        || png_get_image_height(png, info) != png_uint_32(expected.height)
        || png_get_channels(png, info) != expected.samplesPerPixel()
        || wide != (expected.sampleType == SampleType::UInt16)) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "The image file changed since it was opened";
        return false;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

bool decodePng(
    const std::string &path, const ImageInfo &expected, RawImage &image, std::string &error)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "Cannot open " + path;
        return false;
    }
    if (!allocateSamples(image, expected, error))
        return false;
    const std::size_t lineBytes = std::size_t(expected.width)
        * std::size_t(expected.samplesPerPixel())
        * std::size_t(bytesPerSample(expected.sampleType));
    std::vector<png_bytep> rows(std::size_t(expected.height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = image.samples.get() + y * lineBytes;
    std::string libraryError;
    if (!readRows(file.get(), expected, rows, libraryError, error)) {
        if (error.empty())
            error = "Corrupt PNG file " + path + ": " + libraryError;
        return false;
    }
    return true;
}
