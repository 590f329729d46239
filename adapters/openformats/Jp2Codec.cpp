/*
 * Reads the headers and pixels of JPEG 2000 files through OpenJPEG. Both entry points open a
 * Jp2Reader, which probes the file with plain stdio before the library sees it, and then turn the
 * library's header into an ImageInfo that is checked for size and memory. Decoding goes on with
 * the same stream, codec and image in a fixed order: decode, enlarge subsampled components,
 * convert sYCC to RGB, compare the layout with the header's, and interleave the planes into the
 * RawImage. The library's error text gathers in the reader and is appended to the messages about
 * corrupt headers and data.
 */
#include "Jp2Codec.h"

#include "DecodeBudget.h"
#include "FileAccess.h"

#include <openjpeg.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr unsigned char kJp2Signature[12]
    = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', '\r', '\n', 0x87, '\n'};
constexpr unsigned char kCodestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};

// Keeps the first message and drops later ones once there is text; userData is the reader's
// libraryError. Trailing newlines and spaces are cut so that the text can end an error message.
void keepError(const char *message, void *userData)
{
    auto *error = static_cast<std::string *>(userData);
    if (error->empty()) {
        *error = message;
        while (!error->empty() && (error->back() == '\n' || error->back() == ' '))
            error->pop_back();
    }
}

// Set for warnings and infos, so that neither can take the place of an error in libraryError.
void ignoreMessage(const char *, void *) { }

struct StreamCloser
{
    void operator()(opj_stream_t *stream) const { opj_stream_destroy(stream); }
};
struct CodecCloser
{
    void operator()(opj_codec_t *codec) const { opj_destroy_codec(codec); }
};
struct ImageCloser
{
    void operator()(opj_image_t *image) const { opj_image_destroy(image); }
};

// The header of a JPEG 2000 file, with the decoder ready to go on with the pixels.
struct Jp2Reader
{
    // Members are destroyed in reverse order: the image goes before the codec, and the codec
    // before the stream it reads from.
    std::unique_ptr<opj_stream_t, StreamCloser> stream;
    std::unique_ptr<opj_codec_t, CodecCloser> codec;
    std::unique_ptr<opj_image_t, ImageCloser> image;
    // The codec's error handler holds the address of this string from open() on, so the reader
    // must not be moved afterwards.
    std::string libraryError;

    bool open(const std::string &path, std::string &error);
};

// The first byte is the most significant: 00 00 01 02 gives 258. Beyond a count of 8 the leading
// bytes would be shifted out.
std::uint64_t bigEndian(const unsigned char *bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// The tiling of the codestream, from its SIZ marker, which follows the start marker.
struct Tiling
{
    // 64 bits wide, because it is the product of two counts that may each come near 2^32.
    std::uint64_t tiles = 0;
    std::uint32_t components = 0;
};

// The file must stand at the start marker. False means a short read, other markers or a geometry
// that cannot be tiled.
bool readTiling(std::FILE *file, Tiling &tiling)
{
    // 42 bytes: the start marker, the SIZ marker, its length and the capabilities at two bytes
    // each, then eight four-byte fields from offset 8 and the component count at offset 40.
    unsigned char siz[2 + 2 + 2 + 2 + 8 * 4 + 2];
    if (std::fread(siz, 1, sizeof siz, file) != sizeof siz
        || std::memcmp(siz, "\xFF\x4F\xFF\x51", 4) != 0)
        return false;
    auto field = [&](int index) {
        return bigEndian(siz + 8 + 4 * index, 4);
    };
    const std::uint64_t width = field(0), height = field(1);
    const std::uint64_t tileWidth = field(4), tileHeight = field(5);
    const std::uint64_t tileX = field(6), tileY = field(7);
    // A tile size of zero would divide by zero below, and a tile origin at or past the image's far
    // edge would wrap the unsigned subtraction.
    if (tileWidth == 0 || tileHeight == 0 || tileX >= width || tileY >= height)
        return false;
    // Rounds up, so that a partly filled tile at the edge counts. With the tile origin at 0, a
    // width of 1000 and a height of 600 in tiles of 256 give 4 * 3 = 12 tiles.
    tiling.tiles = ((width - tileX + tileWidth - 1) / tileWidth)
        * ((height - tileY + tileHeight - 1) / tileHeight);
    tiling.components = std::uint32_t(bigEndian(siz + 40, 2));
    return true;
}

// Finds the codestream: the whole file, or the contiguous-codestream box of a JP2 file.
bool findTiling(std::FILE *file, OPJ_CODEC_FORMAT format, Tiling &tiling)
{
    std::uint64_t at = 0;
    // A bare codestream skips this loop. The cap bounds the walk through a file of many tiny
    // boxes; a JP2 file that reaches it gets false from the last return.
    for (int box = 0; format == OPJ_CODEC_JP2 && box < 1024; ++box) {
        unsigned char head[16];
        if (std::fseek(file, long(at), SEEK_SET) != 0 || std::fread(head, 1, 8, file) != 8)
            return false;
        std::uint64_t length = bigEndian(head, 4);
        std::uint64_t headLength = 8;
        // A length of 1 says that the real length follows as eight more bytes, which makes the box
        // header 16 bytes long.
        if (length == 1) {
            if (std::fread(head + 8, 1, 8, file) != 8)
                return false;
            length = bigEndian(head + 8, 8);
            headLength = 16;
        }
        // The file now stands just past the box header, in its short or long form, which is where
        // readTiling expects the codestream. The test comes before the length check because a last
        // box may give its length as 0, meaning up to the end of the file.
        if (std::memcmp(head + 4, "jp2c", 4) == 0)
            return readTiling(file, tiling);
        // A length shorter than the box's own header, 0 included, gives no way to the next box.
        if (length < headLength || at + length > std::uint64_t(LONG_MAX))
            return false;
        at += length;
    }
    return format == OPJ_CODEC_J2K && std::fseek(file, 0, SEEK_SET) == 0
        && readTiling(file, tiling);
}

// OpenJPEG reads the coding parameters of every tile, and of each of its components, with
// the header (about 5.6 KB and 1.1 KB in OpenJPEG 2.5): a tiny header may claim gigabytes.
bool checkTiling(std::FILE *file, OPJ_CODEC_FORMAT format, std::string &error)
{
    constexpr std::uint64_t kTileBytes = 5696;
    constexpr std::uint64_t kTileComponentBytes = 1088;
    Tiling tiling;
    if (!findTiling(file, format, tiling))
        return true; // the decoder tells what is wrong
    // One million tiles of three components come to 1,000,000 * (5696 + 3 * 1088) bytes, about 9
    // GB.
    return checkDecodeMemory(tiling.tiles * (kTileBytes + tiling.components * kTileComponentBytes),
        "The JPEG 2000 header of " + std::to_string(tiling.tiles) + " tiles of "
            + std::to_string(tiling.components) + " components",
        error);
}

// Tells the format by the first bytes, not by the suffix, and turns away cut-off files and
// excessive tilings before OpenJPEG opens the path. The file is a plain pointer, so each return
// after the open has to close it first.
bool probe(const std::string &path, OPJ_CODEC_FORMAT &format, std::string &error)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = cannotOpen(path, errno);
        return false;
    }
    unsigned char head[12] = {};
    const std::size_t headSize = std::fread(head, 1, sizeof head, file);
    // Marker FF D9 (end of codestream) cannot occur inside coded data, so its absence near the
    // end means the file was cut short.
    bool ended = false;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        unsigned char bytes[1024];
        const long size = std::ftell(file);
        // A file under 1024 bytes is searched whole. If ftell fails with -1, the tail is 0 and the
        // seek to -1 fails too, so nothing is read and the file counts as cut short.
        const long tail = std::clamp<long>(size, 0, sizeof bytes);
        const std::size_t read = std::fseek(file, size - tail, SEEK_SET) == 0
            ? std::fread(bytes, 1, std::size_t(tail), file)
            : 0;
        // Compared as i + 1 < read, since read - 1 would wrap around when nothing was read.
        for (std::size_t i = 0; i + 1 < read && !ended; ++i)
            ended = bytes[i] == 0xFF && bytes[i + 1] == 0xD9;
    }
    if (headSize == sizeof head && std::memcmp(head, kJp2Signature, sizeof head) == 0)
        format = OPJ_CODEC_JP2;
    else if (headSize >= 4 && std::memcmp(head, kCodestreamStart, 4) == 0)
        format = OPJ_CODEC_J2K;
    else {
        std::fclose(file);
        error = "Not a valid JPEG 2000 file";
        return false;
    }
    if (!ended) {
        std::fclose(file);
        error = "Truncated JPEG 2000 file: the end of the codestream is missing";
        return false;
    }
    // The position left by the search above does not matter: findTiling seeks before it reads.
    const bool fits = checkTiling(file, format, error);
    std::fclose(file);
    return fits;
}

// On success stream, codec and image are all set and the header is read, so the caller can pass
// them straight on to opj_decode.
bool Jp2Reader::open(const std::string &path, std::string &error)
{
    OPJ_CODEC_FORMAT format = OPJ_CODEC_JP2;
    if (!probe(path, format, error))
        return false;
    stream.reset(opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE));
    codec.reset(opj_create_decompress(format));
    if (!stream || !codec) {
        error = "Cannot open " + path;
        return false;
    }
    // Set before the decoder is set up, so that a message from the setup or the header lands in
    // libraryError.
    opj_set_error_handler(codec.get(), keepError, &libraryError);
    opj_set_warning_handler(codec.get(), ignoreMessage, nullptr);
    opj_set_info_handler(codec.get(), ignoreMessage, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t *header = nullptr;
    // Strict mode makes the library fail on incomplete data instead of handing back a partly
    // decoded picture.
    const bool ok = opj_setup_decoder(codec.get(), &parameters)
        && opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE)
        && opj_read_header(stream.get(), codec.get(), &header);
    // Taken over before ok is tested, so that an image left by a failed call is freed as well.
    image.reset(header);
    if (!ok || !image) {
        error = "Corrupt JPEG 2000 header" + (libraryError.empty() ? "" : ": " + libraryError);
        return false;
    }
    return true;
}

// Describes the library's image as an ImageInfo and refuses what the later steps cannot handle.
// decodeJp2 calls it twice, on the header and on the decoded image, and compares the results.
bool infoOf(const opj_image_t &image, ImageInfo &info, std::string &error)
{
    // Subtracted in 64 bits, so that an x1 below x0 shows as a negative width and not as a huge
    // unsigned one.
    const std::int64_t width = std::int64_t(image.x1) - image.x0;
    const std::int64_t height = std::int64_t(image.y1) - image.y0;
    if (image.numcomps == 0 || !image.comps) {
        error = "Corrupt JPEG 2000 file: no components";
        return false;
    }
    if (!checkImageSize(width, height, error))
        return false;
    const opj_image_comp_t &first = image.comps[0];
    // One or two components are all used, and of three or more the first four at most: with six,
    // the last two are neither checked here nor copied.
    const std::uint32_t used
        = image.numcomps >= 3 ? std::min<std::uint32_t>(image.numcomps, 4) : image.numcomps;
    for (std::uint32_t c = 0; c < used; ++c) {
        const opj_image_comp_t &comp = image.comps[c];
        // A zero dx or dy would divide by zero in upsample. Up to 31 bits, signed or unsigned
        // values fit the library's signed 32-bit samples.
        if (comp.dx == 0 || comp.dy == 0 || comp.prec != first.prec || comp.sgnd != first.sgnd
            || comp.prec == 0 || comp.prec > 31) {
            error = "Unsupported JPEG 2000 layout: components of mixed precision";
            return false;
        }
    }
    info.width = std::int32_t(width);
    info.height = std::int32_t(height);
    info.channels = image.numcomps >= 3 ? 3 : 1;
    // Two components are grey with alpha, and four or more are colour with the fourth as alpha.
    info.hasAlpha = image.numcomps == 2 || image.numcomps >= 4;
    // Samples go into the smallest type that holds them: 12 unsigned bits become UInt16, and 17 to
    // 31 bits become Int32 whether signed or not.
    if (first.prec <= 8 && !first.sgnd)
        info.sampleType = SampleType::UInt8;
    else if (first.prec <= 8)
        info.sampleType = SampleType::Int8;
    else if (first.prec <= 16)
        info.sampleType = first.sgnd ? SampleType::Int16 : SampleType::UInt16;
    else
        info.sampleType = SampleType::Int32;
    // The decoder keeps every component, used or not, as 32-bit samples.
    std::uint64_t samples = 0;
    // Each component counts at its own size: 4000 x 3000 in 4:2:0 has 12 + 3 + 3 million samples,
    // which take 72 MB.
    for (std::uint32_t c = 0; c < image.numcomps; ++c)
        samples += std::uint64_t(image.comps[c].w) * image.comps[c].h;
    if (checkDecodeMemory(info, 4 * samples, error))
        return true;
    error += " (" + std::to_string(image.numcomps) + " components)";
    return false;
}

// Subsampled components (the chroma of YCC 4:2:0 or 4:2:2) brought to the image's full size,
// each pixel taking the sample whose area covers it. Only the colour and alpha components are:
// the others are never shown, and many of them at full size could outgrow any memory.
bool upsample(opj_image_t &image, std::string &error)
{
    const std::uint32_t width = image.x1 - image.x0;
    const std::uint32_t height = image.y1 - image.y0;
    for (std::uint32_t c = 0; c < std::min<std::uint32_t>(image.numcomps, 4); ++c) {
        opj_image_comp_t &comp = image.comps[c];
        // Components without samples are passed over here and refused later by decodeJp2. A zero
        // size must not go on, because w - 1 and h - 1 below would wrap.
        if ((comp.dx == 1 && comp.dy == 1) || !comp.data || comp.w == 0 || comp.h == 0)
            continue;
        // Must come from OpenJPEG's own allocator, since opj_image_destroy releases component data
        // with the matching free.
        auto *full = static_cast<OPJ_INT32 *>(
            opj_image_data_alloc(std::size_t(width) * height * sizeof(OPJ_INT32)));
        if (!full) {
            error = "Not enough memory to decode the JPEG 2000 image";
            return false;
        }
        // Subsampling counts from the origin of the reference grid, not from the image's corner,
        // so the index of the component's first sample has to be taken off. With x0 = 4 and dx = 2
        // it is 2.
        const std::uint32_t firstX = (image.x0 + comp.dx - 1) / comp.dx;
        const std::uint32_t firstY = (image.y0 + comp.dy - 1) / comp.dy;
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::uint32_t cy = std::min((image.y0 + y) / comp.dy - firstY, comp.h - 1);
            for (std::uint32_t x = 0; x < width; ++x) {
                // With x0 = 4 and dx = 2, pixels 0 and 1 take sample 0, and pixels 2 and 3 take
                // sample 1. The minimum keeps the index inside the component's row.
                const std::uint32_t cx = std::min((image.x0 + x) / comp.dx - firstX, comp.w - 1);
                full[std::size_t(y) * width + x] = comp.data[std::size_t(cy) * comp.w + cx];
            }
        }
        opj_image_data_free(comp.data);
        comp.data = full;
        comp.w = width;
        comp.h = height;
        // The component now describes itself as full size, which fullSize and decodeJp2 check. The
        // trace of subsampling that isSycc looks for is gone from here on.
        comp.dx = comp.dy = 1;
    }
    return true;
}

// sYCC, declared as such or (in a bare codestream) told by its subsampled chroma.
bool isSycc(const opj_image_t &image)
{
    if (image.numcomps < 3)
        return false;
    if (image.color_space == OPJ_CLRSPC_SYCC)
        return true;
    const bool unknown
        = image.color_space == OPJ_CLRSPC_UNKNOWN || image.color_space == OPJ_CLRSPC_UNSPECIFIED;
    // Full-size first component with a coarser second one, as in 4:2:2 with dx of 1 and 2. Without
    // subsampling an undeclared colour space gives no such sign, and the components are kept as
    // they are.
    return unknown && image.comps[0].dx == 1 && image.comps[0].dy == 1
        && (image.comps[1].dx > 1 || image.comps[1].dy > 1);
}

// Whether the first count components are decoded at the image's full size.
bool fullSize(const opj_image_t &image, std::uint32_t count)
{
    for (std::uint32_t c = 0; c < count && c < image.numcomps; ++c) {
        const opj_image_comp_t &comp = image.comps[c];
        if (!comp.data || comp.w != image.x1 - image.x0 || comp.h != image.y1 - image.y0)
            return false;
    }
    // The loop stops at the components there are, so having fewer than asked for must be turned
    // into false here.
    return count <= image.numcomps;
}

// The conversion of OpenJPEG's own decoder tool (full-range ITU-R BT.601), which the library
// leaves to its callers; the components must have the image's full size.
void syccToRgb(opj_image_t &image)
{
    const int precision = int(image.comps[0].prec);
    // Unsigned chroma is centred on half the range and signed chroma on 0. Eight unsigned bits
    // give an offset of 128 and limits of 0 and 255; eight signed bits give 0, -128 and 127.
    const int offset = image.comps[0].sgnd ? 0 : 1 << (precision - 1);
    const int low = image.comps[0].sgnd ? -(1 << (precision - 1)) : 0;
    const int high = image.comps[0].sgnd ? (1 << (precision - 1)) - 1 : (1 << precision) - 1;
    const std::size_t pixels = std::size_t(image.comps[0].w) * image.comps[0].h;
    OPJ_INT32 *y = image.comps[0].data;
    OPJ_INT32 *cb = image.comps[1].data;
    OPJ_INT32 *cr = image.comps[2].data;
    for (std::size_t p = 0; p < pixels; ++p) {
        // All three values are read before any is written, because the planes are converted in
        // place. In eight unsigned bits, luma 100, cb 128 and cr 228 give a red offset of 100 and
        // the pixel (240, 29, 100).
        const int luma = y[p];
        const int blue = cb[p] - offset;
        const int red = cr[p] - offset;
        y[p] = std::clamp(luma + int(1.402f * float(red)), low, high);
        cb[p] = std::clamp(luma - int(0.344f * float(blue) + 0.714f * float(red)), low, high);
        cr[p] = std::clamp(luma + int(1.772f * float(blue)), low, high);
    }
    image.color_space = OPJ_CLRSPC_SRGB;
}

bool sameLayout(const ImageInfo &a, const ImageInfo &b)
{
    return a.width == b.width && a.height == b.height && a.channels == b.channels
        && a.hasAlpha == b.hasAlpha && a.sampleType == b.sampleType;
}

// Interleaves the library's separate planes: with three samples per pixel, component 1 of pixel 2
// goes to out[7]. T must match info.sampleType, and each plane read must hold width * height
// samples; decodeJp2 sees to both.
template <typename T> void copyComponents(const opj_image_t &decoded, RawImage &image)
{
    const ImageInfo &info = image.info;
    const int stride = info.samplesPerPixel();
    const std::size_t pixels = std::size_t(info.width) * std::size_t(info.height);
    T *out = reinterpret_cast<T *>(image.samples.get());
    // Fewer than eight bits are stretched to the byte range so that they do not look black.
    const int precision = int(decoded.comps[0].prec);
    // With 4 bits the maximum is 15, so 7 becomes 119 and 15 becomes 255. Signed samples and those
    // of more than eight bits keep their values, so 12-bit data in UInt16 still ends at 4095.
    const bool stretch = info.sampleType == SampleType::UInt8 && precision < 8;
    const int maximum = (1 << precision) - 1;
    for (int c = 0; c < stride; ++c) {
        const OPJ_INT32 *in = decoded.comps[c].data;
        for (std::size_t p = 0; p < pixels; ++p)
            out[p * std::size_t(stride) + std::size_t(c)]
                = stretch ? T(in[p] * 255 / maximum) : T(in[p]);
    }
}

} // namespace

// No pixels are decoded: the reader goes away on return, and decodeJp2 opens the file again.
bool readJp2Header(const std::string &path, ImageInfo &info, std::string &error)
{
    Jp2Reader reader;
    return reader.open(path, error) && infoOf(*reader.image, info, error);
}

// The target image stays untouched until the decoded components have passed the checks, so a
// failure before the allocation leaves it as it was.
bool decodeJp2(
    const std::string &path, const ImageInfo &expected, RawImage &image, std::string &error)
{
    Jp2Reader reader;
    ImageInfo info;
    if (!reader.open(path, error) || !infoOf(*reader.image, info, error))
        return false;
    // Compared before the decode, so that a file rewritten since its header was read costs no
    // decoding.
    if (info.width != expected.width || info.height != expected.height
        || info.samplesPerPixel() != expected.samplesPerPixel()) {
        error = "The JPEG 2000 file changed since it was opened";
        return false;
    }
    if (!opj_decode(reader.codec.get(), reader.stream.get(), reader.image.get())
        || !opj_end_decompress(reader.codec.get(), reader.stream.get())) {
        error = "Corrupt JPEG 2000 image data"
            + (reader.libraryError.empty() ? "" : ": " + reader.libraryError);
        return false;
    }
    // Asked before upsample, which sets dx and dy to 1 and so removes the sign by which a bare
    // codestream is recognised.
    const bool sycc = isSycc(*reader.image);
    if (!upsample(*reader.image, error))
        return false;
    // upsample passes over components without samples, while syccToRgb indexes all three planes by
    // the size of the first, so their sizes are checked in between.
    if (sycc && fullSize(*reader.image, 3))
        syccToRgb(*reader.image);
    // A palette and its channel mapping are applied while decoding, so the components found
    // now need not be those the codestream header announced.
    ImageInfo decoded;
    // Kept apart from error and dropped, since the message below takes its place.
    std::string decodedError;
    // One component of palette indices that comes out as three colours has 3 channels against the
    // announced 1 and is refused. Upsampling and colour conversion change none of the compared
    // fields.
    if (!infoOf(*reader.image, decoded, decodedError) || !sameLayout(decoded, info)) {
        error = "Unsupported JPEG 2000 layout: the palette or channel mapping gives other "
                "components than the codestream header announces";
        return false;
    }
    // copyComponents reads width * height samples from each of these planes without checking, so a
    // missing or smaller plane has to stop here.
    for (int c = 0; c < info.samplesPerPixel(); ++c) {
        const opj_image_comp_t &comp = reader.image->comps[c];
        if (!comp.data || comp.w != std::uint32_t(info.width)
            || comp.h != std::uint32_t(info.height)) {
            error = "Corrupt JPEG 2000 image data: a component is missing";
            return false;
        }
    }
    if (!allocateSamples(image, info, error))
        return false;
    // infoOf gives five sample types, so the default case is Int32.
    switch (info.sampleType) {
    case SampleType::UInt8:
        copyComponents<std::uint8_t>(*reader.image, image);
        break;
    case SampleType::Int8:
        copyComponents<std::int8_t>(*reader.image, image);
        break;
    case SampleType::UInt16:
        copyComponents<std::uint16_t>(*reader.image, image);
        break;
    case SampleType::Int16:
        copyComponents<std::int16_t>(*reader.image, image);
        break;
    default:
        copyComponents<std::int32_t>(*reader.image, image);
        break;
    }
    return true;
}
