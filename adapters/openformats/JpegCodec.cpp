#include "JpegCodec.h"

#include "FileAccess.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

namespace {

// libjpeg reports a fatal fault by calling error_exit, which must not return: it jumps back
// to the decode with the library's message.
struct ErrorJump
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jumpOnError(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorJump *>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (corrupt data that the decoder skips) are not reported: the picture shows what
// could be decoded, as Qt's reader shows it.
void ignoreMessage(j_common_ptr, int) { }

struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};

bool decodableHere(const jpeg_decompress_struct &info, const ImageInfo &expected)
{
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1;
    const bool colour = (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB)
        && info.num_components == 3;
    return info.data_precision == 8 && expected.sampleType == SampleType::UInt8
        && !expected.hasAlpha
        && ((grey && expected.channels == 1) || (colour && expected.channels == 3));
}

// Reads the scan lines of a started decode into the samples, a few lines per call.
void readLines(jpeg_decompress_struct &info, RawImage &image)
{
    const std::size_t lineBytes = std::size_t(image.info.width) * std::size_t(image.info.channels);
    while (info.output_scanline < info.output_height) {
        JSAMPROW lines[8];
        JDIMENSION count = 0;
        for (; count < 8 && info.output_scanline + count < info.output_height; ++count)
            lines[count] = image.samples.get() + (info.output_scanline + count) * lineBytes;
        jpeg_read_scanlines(&info, lines, count);
    }
}

// Decodes with info, whose error handler may jump out of any of these calls.
JpegOutcome decodeWith(jpeg_decompress_struct &info, std::FILE *file, const ImageInfo &expected,
    RawImage &image, std::string &error)
{
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    if (!decodableHere(info, expected))
        return JpegOutcome::OtherKind;
    info.out_color_space = expected.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    // The size was checked when the file was opened; a file rewritten since must not get a
    // larger allocation than that check allowed.
    if (info.output_width != JDIMENSION(expected.width)
        || info.output_height != JDIMENSION(expected.height)
        || info.output_components != expected.channels) {
        error = "The image file changed since it was opened";
        return JpegOutcome::Failed;
    }
    if (!allocateSamples(image, expected, error))
        return JpegOutcome::Failed;
    readLines(info, image);
    jpeg_finish_decompress(&info);
    return JpegOutcome::Decoded;
}

} // namespace

// Every object with a destructor is made before setjmp, so that the jump back skips none.
JpegOutcome decodeJpeg(
    const std::string &path, const ImageInfo &expected, RawImage &image, std::string &error)
{
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = cannotOpen(path, errno);
        return JpegOutcome::Failed;
    }
    jpeg_decompress_struct info{};
    ErrorJump errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOnError;
    errors.manager.emit_message = ignoreMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        image = RawImage();
        error = "Cannot decode " + path + ": " + errors.message;
        return JpegOutcome::Failed;
    }
    const JpegOutcome outcome = decodeWith(info, file.get(), expected, image, error);
    jpeg_destroy_decompress(&info);
    return outcome;
}
