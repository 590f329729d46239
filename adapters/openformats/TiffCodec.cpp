/*
 * Reads and writes TIFF files through libtiff. For reading, readTiffHeaders walks the pages and
 * describes each, and TiffPageReader::decode later moves an open handle to one page, runs
 * readLayout again, compares the result with the expected description and decodes. Samples arrive
 * in stored order, by strips read in place, by copied lines or tiles, or through libtiff's RGBA
 * reader, and are inverted and oriented afterwards. TiffWriter needs open, then write for each
 * page, then commit, with the bytes going through a TiffSink to an AtomicFile. Each handle writes
 * its faults to a string that must outlive it.
 */
#include "TiffCodec.h"

#include "AtomicFile.h"
#include "DecodeBudget.h"
#include "ImageOrientation.h"
#include "PackedSamples.h"
#include "RowBlocks.h"

#include <tiffio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

namespace {

// A multi-page file longer than this is taken as broken rather than read on and on.
constexpr int kMaxPages = 100000;
// At most colour and alpha are shown, but multispectral cameras store dozens of bands; a count
// far beyond those only sizes buffers in vain.
constexpr std::uint16_t kMaxSamplesPerPixel = 256;

// Called by libtiff for each fault. Only the first message is kept, cut to 511 characters, until
// the owner of the string clears it. Returning nonzero tells libtiff that the fault is dealt with,
// so its global handler stays silent.
int keepError(TIFF *, void *userData, const char *module, const char *format, va_list args)
{
    auto *error = static_cast<std::string *>(userData);
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    if (error->empty())
        *error = std::string(module ? module : "TIFF") + ": " + buffer;
    return 1;
}

// Returning 1 without doing anything keeps warnings from reaching libtiff's global handler.
int ignoreWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

struct TiffCloser
{
    // unique_ptr runs this only for a handle that is not null, so a failed open needs no special
    // case.
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// libtiff reports its faults through handlers; these keep the first one for the caller.
TiffHandle openTiff(const std::string &path, const char *mode, std::string &libraryError)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, &libraryError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    // The tables of a directory, such as its strip offsets, come from counts in the file.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(decodeMemoryLimit()));
    TiffHandle tiff(TIFFOpenExt(path.c_str(), mode, options));
    // The opened handle has its own copy of the settings, so the options can go whether or not the
    // open succeeded. The address of libraryError stays in the handle.
    TIFFOpenOptionsFree(options);
    return tiff;
}

// Where a TIFF is written: a descriptor of the caller's, and the system's reason of the first
// write that failed, which libtiff itself only reports as "write error".
struct TiffSink
{
    int fd = -1;
    // An errno value; 0 as long as no write has failed.
    int error = 0;
};

// The handle is the address that openTiffSink gives to libtiff, so the TiffSink must stay in place
// until the TIFF is closed.
TiffSink &sinkOf(thandle_t handle)
{
    return *static_cast<TiffSink *>(handle);
}

tmsize_t sinkRead(thandle_t handle, void *buffer, tmsize_t size)
{
    const ssize_t read = ::read(sinkOf(handle).fd, buffer, std::size_t(size));
    return tmsize_t(read);
}

tmsize_t sinkWrite(thandle_t handle, void *buffer, tmsize_t size)
{
    TiffSink &sink = sinkOf(handle);
    const auto *bytes = static_cast<const char *>(buffer);
    tmsize_t done = 0;
    // write may take fewer bytes than asked, so the rest is tried again, as is a call broken off
    // by a signal. A write that takes nothing is recorded as ENOSPC, so that a failure here leaves
    // a nonzero error. Later failures do not replace the first.
    while (done < size) {
        const ssize_t written = ::write(sink.fd, bytes + done, std::size_t(size - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (sink.error == 0)
                sink.error = written < 0 ? errno : ENOSPC;
            return -1;
        }
        done += written;
    }
    return done;
}

toff_t sinkSeek(thandle_t handle, toff_t offset, int whence)
{
    const off_t position = ::lseek(sinkOf(handle).fd, off_t(offset), whence);
    // toff_t is unsigned, so a failed seek is passed on as its all-ones value, which libtiff takes
    // as the error mark.
    return position < 0 ? toff_t(-1) : toff_t(position);
}

// The descriptor belongs to the caller, who checks its own close.
int sinkClose(thandle_t)
{
    return 0;
}

toff_t sinkSize(thandle_t handle)
{
    struct stat status
    {
    };
    return ::fstat(sinkOf(handle).fd, &status) == 0 ? toff_t(status.st_size) : 0;
}

// Returning 0 says that the file cannot be mapped, which makes libtiff use the read and seek
// functions instead.
int sinkMap(thandle_t, void **, toff_t *)
{
    return 0;
}

void sinkUnmap(thandle_t, void *, toff_t) { }

TiffHandle openTiffSink(const std::string &path, TiffSink &sink, std::string &libraryError)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, &libraryError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    // The path serves only as the name in libtiff's messages; the bytes go through the functions
    // given here to the sink's descriptor.
    TiffHandle tiff(TIFFClientOpenExt(path.c_str(), "w", &sink, sinkRead, sinkWrite, sinkSeek,
        sinkClose, sinkSize, sinkMap, sinkUnmap, options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

std::string withReason(const std::string &text, const std::string &libraryError)
{
    // Without a message of libtiff's the text stays as it is, so no empty brackets appear.
    return libraryError.empty() ? text : text + " (" + libraryError + ")";
}

// What readLayout finds out about a page. info describes the image handed to callers, stored the
// buffer that is decoded into, and the rest steers the decode. viaRgba and packed are never both
// set; with neither, the samples have the type of the image already.
struct PageLayout
{
    ImageInfo info;
    bool viaRgba = false; // decoded through libtiff's RGBA interface
    bool minIsWhite = false;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    bool packed = false; // samples of a depth that is widened, see PackedSamples.h
    PackedFormat packing;
    ImageInfo stored; // info before the orientation: transposed, the size is swapped
};

bool sampleTypeOf(std::uint16_t bits, std::uint16_t format, SampleType &type)
{
    if (format == SAMPLEFORMAT_IEEEFP) {
        if (bits == 32 || bits == 64) {
            type = bits == 32 ? SampleType::Float32 : SampleType::Float64;
            return true;
        }
        return false;
    }
    // Every format other than signed and floating point counts as unsigned. A depth without a type
    // of its own, such as 12 bits, returns false, and readLayout goes on to its other ways.
    const bool isSigned = format == SAMPLEFORMAT_INT;
    switch (bits) {
    case 8:
        type = isSigned ? SampleType::Int8 : SampleType::UInt8;
        return true;
    case 16:
        type = isSigned ? SampleType::Int16 : SampleType::UInt16;
        return true;
    case 32:
        type = isSigned ? SampleType::Int32 : SampleType::UInt32;
        return true;
    default:
        return false;
    }
}

// A palette whose every colour is grey holds a grey image.
bool greyPalette(TIFF *tiff, std::uint16_t photometric, std::uint16_t bits)
{
    std::uint16_t *red = nullptr;
    std::uint16_t *green = nullptr;
    std::uint16_t *blue = nullptr;
    // A colour map has 2^bits entries per channel, 256 for 8 bits, and the loop below visits them
    // all. Depths above 16 are turned away before they can reach that shift.
    if (photometric != PHOTOMETRIC_PALETTE || bits > 16
        || !TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue))
        return false;
    for (std::size_t i = 0; i < (std::size_t(1) << bits); ++i)
        if (red[i] != green[i] || green[i] != blue[i])
            return false;
    return true;
}

// The Orientation tag is applied on every path: info gets the size as the picture is seen.
bool orient(PageLayout &layout)
{
    // The copy must come before the swap. A page stored as 640 x 480 with a transposing
    // orientation ends with info at 480 x 640 and stored still at 640 x 480, the size its strips
    // and tiles are laid out in.
    layout.stored = layout.info;
    if (orientationTransposes(layout.orientation))
        std::swap(layout.info.width, layout.info.height);
    return true;
}

// Chooses how a page is decoded, in a fixed order: samples taken as they are, packed depths
// widened, then libtiff's RGBA reader. The header walk and the decode both call this, so they
// reach the same description for an unchanged file.
bool readLayout(TIFF *tiff, PageLayout &layout, std::string &error)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 1;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t extraCount = 0;
    std::uint16_t *extraTypes = nullptr;
    // Width and height stay 0 when their tag is absent, so checkImageSize judges that case as
    // well.
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    // Without a photometric tag the sample count decides: three or more are read as RGB, fewer as
    // grey.
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = layout.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (!checkImageSize(width, height, error))
        return false;
    if (layout.samplesPerPixel == 0 || layout.samplesPerPixel > kMaxSamplesPerPixel) {
        error = "Unsupported TIFF layout: " + std::to_string(layout.samplesPerPixel)
            + " samples per pixel (at most " + std::to_string(kMaxSamplesPerPixel)
            + " are supported)";
        return false;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &layout.orientation);

    ImageInfo &info = layout.info;
    info.width = std::int32_t(width);
    info.height = std::int32_t(height);
    const bool grey
        = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool rgb = photometric == PHOTOMETRIC_RGB && layout.samplesPerPixel >= 3;
    info.channels = grey ? 1 : 3;
    const int colourSamples = grey ? 1 : 3;
    // Only the first extra sample can become the alpha channel, and only if the file declares it
    // as alpha; a grey page with three undeclared extras still has one channel and no alpha.
    // Testing extraCount first keeps extraTypes from being read when it may be null.
    info.hasAlpha = extraCount > 0 && layout.samplesPerPixel > colourSamples
        && (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA);
    layout.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    if ((grey || rgb) && sampleTypeOf(bits, format, info.sampleType))
        return orient(layout);
    if (format == SAMPLEFORMAT_IEEEFP && bits != 16 && bits != 24) {
        error = "Unsupported TIFF layout: " + std::to_string(bits)
            + "-bit floating-point samples (16, 24, 32 and 64 bits are supported)";
        return false;
    }
    if ((grey || rgb)
        && packedTargetType(
            bits, format == SAMPLEFORMAT_INT, format == SAMPLEFORMAT_IEEEFP, info.sampleType)) {
        layout.packed = true;
        // The unpacker is told about min-is-white here, which is why decode does not invert packed
        // pages afterwards.
        layout.packing = {int(bits), format == SAMPLEFORMAT_INT, format == SAMPLEFORMAT_IEEEFP,
            layout.minIsWhite, info.sampleType};
        return orient(layout);
    }

    // Palettes, bilevel and packed samples, YCbCr, CMYK, ...: libtiff's RGBA reader.
    char message[1024] = "";
    // libtiff writes its reason into message and expects room for 1024 characters.
    if (!TIFFRGBAImageOK(tiff, message)) {
        error = std::string("Unsupported TIFF layout: ") + message;
        return false;
    }
    layout.viaRgba = true;
    // The RGBA reader delivers 8-bit colours whatever the file stores, so a grey page or palette
    // needs just one of the three equal values.
    info.channels = (grey || greyPalette(tiff, photometric, bits)) ? 1 : 3;
    info.sampleType = SampleType::UInt8;
    return orient(layout);
}

// Every strip or tile must lie inside the file, or the file was cut short.
bool checkStrips(TIFF *tiff, std::uint64_t fileSize, int page, std::string &error)
{
    const std::uint32_t count = TIFFNumberOfStrips(tiff);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
        const std::uint64_t length = TIFFGetStrileByteCount(tiff, i);
        // Comparing with what is left after offset avoids a sum that could wrap around. In a file
        // of 1000 bytes, a strip at 900 with 200 bytes is refused because 200 exceeds 100.
        if (offset > fileSize || length > fileSize - offset) {
            error = "Truncated TIFF file: the image data of page " + std::to_string(page + 1)
                + " is incomplete";
            return false;
        }
    }
    return true;
}

// Writers use tiles of up to a few hundred pixels even on small images; a tile far larger
// than both that and the image would only make the decoder allocate memory in vain.
bool checkTiles(TIFF *tiff, const ImageInfo &info, std::string &error)
{
    if (!TIFFIsTiled(tiff))
        return true;
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    // For an image 200 pixels wide, a tile width of 1024 passes and 2048 does not; for one 5000
    // wide the limit is 5000. Zero must fail, because readSamples steps through the image by the
    // tile size and would never get to the end.
    auto fits = [](std::uint32_t tile, std::int32_t image) {
        return tile > 0 && tile <= std::max<std::uint32_t>(std::uint32_t(image), 1024);
    };
    if (fits(tileWidth, info.width) && fits(tileHeight, info.height))
        return true;
    error = "Corrupt TIFF file: tiles of " + std::to_string(tileWidth) + " x "
        + std::to_string(tileHeight) + " pixels";
    return false;
}

// Min-is-white grey: the bitwise complement turns every integer range upside down without
// overflowing at its ends (-128 becomes 127 and 127 becomes -128).
void invert(RawImage &image)
{
    const std::size_t count
        = image.sampleBytes / std::size_t(bytesPerSample(image.info.sampleType));
    const int stride = image.info.samplesPerPixel();
    auto apply = [&](auto tag) {
        using T = decltype(tag);
        T *samples = reinterpret_cast<T *>(image.samples.get());
        // Stepping by whole pixels touches only the first sample of each, the grey value, and
        // leaves an alpha sample alone. An 8-bit 0 becomes 255, while floating-point values change
        // their sign.
        for (std::size_t i = 0; i < count; i += std::size_t(stride)) {
            if constexpr (std::is_floating_point_v<T>)
                samples[i] = -samples[i];
            else
                samples[i] = T(~samples[i]);
        }
    };
    visitSampleType(image.info.sampleType, apply);
}

// Copies samples of one decoded block (a strip line or a tile) into the image.
struct BlockCopy
{
    // Both references must stay valid for as long as the copier is used.
    const PageLayout &layout;
    RawImage &image;
    std::size_t sampleBytes;

    // A plane of -1 means a block with the samples of each pixel side by side; otherwise the block
    // holds a single sample per pixel, which goes to position plane within the pixel. x0 must be
    // less than the image width, or the subtraction for columns would wrap around.
    void copy(const std::uint8_t *block, std::uint32_t x0, std::uint32_t y0,
        std::uint32_t blockWidth, std::uint32_t blockHeight, int plane) const
    {
        const ImageInfo &info = image.info;
        const std::size_t outStride = std::size_t(info.samplesPerPixel()) * sampleBytes;
        const bool separate = plane >= 0;
        const std::size_t inStride = (separate ? 1 : layout.samplesPerPixel) * sampleBytes;
        const std::size_t samples = separate ? 1 : std::size_t(info.samplesPerPixel());
        const std::size_t firstSample = separate ? std::size_t(plane) : 0;
        for (std::uint32_t by = 0; by < blockHeight && y0 + by < std::uint32_t(info.height); ++by) {
            const std::uint8_t *in = block + std::size_t(by) * blockWidth * inStride;
            std::uint8_t *out = image.samples.get()
                + ((std::size_t(y0) + by) * std::size_t(info.width) + x0) * outStride
                + firstSample * sampleBytes;
            // Cuts off the part of a tile beyond the right edge: with a width of 100 and tiles of
            // 64, the second tile supplies 36 columns. The loop condition does the same at the
            // bottom.
            const std::uint32_t columns = std::min(blockWidth, std::uint32_t(info.width) - x0);
            // Equal strides mean that the row is contiguous on both sides. Otherwise pixels are
            // copied one by one, which skips extra samples of the file or leaves room for the
            // other planes.
            if (inStride == outStride) {
                std::memcpy(out, in, columns * outStride);
                continue;
            }
            for (std::uint32_t bx = 0; bx < columns; ++bx)
                std::memcpy(out + bx * outStride, in + bx * inStride, samples * sampleBytes);
        }
    }
};

// A decoded block as samples of the image's type: packed depths widened, others as they are.
struct BlockSamples
{
    const PageLayout &layout;
    std::size_t rowSamples;
    // Reused from block to block, so the pointer that of() returns holds only until the next call.
    std::vector<std::uint8_t> widened;

    const std::uint8_t *of(const std::vector<std::uint8_t> &block, std::size_t rows)
    {
        if (!layout.packed)
            return block.data();
        widened.resize(rows * rowSamples * std::size_t(bytesPerSample(layout.info.sampleType)));
        // The block size divided by the rows gives the bytes of a packed row, including any
        // padding at its end.
        unpackRows(
            block.data(), block.size() / rows, rows, rowSamples, layout.packing, widened.data());
        return widened.data();
    }
};

// Strips whose lines hold exactly the samples of an image row, as most files store them, are
// read straight into the image, one whole row at a time.
bool linesAreImageRows(const PageLayout &layout, const ImageInfo &info, tmsize_t lineSize)
{
    const std::size_t rowBytes = std::size_t(info.width) * std::size_t(info.samplesPerPixel())
        * std::size_t(bytesPerSample(info.sampleType));
    // Packed samples need widening, extra samples must be dropped and separate planes must be
    // interleaved, so all of these take the copying path. With one sample per pixel both planar
    // arrangements look the same. An RGB row of 1000 pixels at 16 bits has to measure exactly 6000
    // bytes.
    return !layout.packed && layout.samplesPerPixel == info.samplesPerPixel()
        && (layout.planar == PLANARCONFIG_CONTIG || layout.samplesPerPixel == 1)
        && std::size_t(lineSize) == rowBytes;
}

// The file and page a decode reads, for the handles of further threads.
struct PageSource
{
    // A reference, so a PageSource must not outlive the path it was made from.
    const std::string &path;
    int page = 0;
};

// Reads strips [first, end) straight into the image: each strip holds whole image rows.
bool readStrips(
    TIFF *tiff, std::uint32_t rowsPerStrip, std::uint32_t first, std::uint32_t end, RawImage &image)
{
    const ImageInfo &info = image.info;
    const std::size_t rowBytes = image.sampleBytes / std::size_t(info.height);
    for (std::uint32_t strip = first; strip < end; ++strip) {
        const std::uint32_t row = strip * rowsPerStrip;
        // The last strip may be shorter: with 100 rows in strips of 32, strip 3 starts at row 96
        // and holds 4. Its size must be exact, since anything but the requested byte count is
        // taken as a failure.
        const std::uint32_t rows = std::min(rowsPerStrip, std::uint32_t(info.height) - row);
        const tmsize_t bytes = tmsize_t(std::size_t(rows) * rowBytes);
        if (TIFFReadEncodedStrip(
                tiff, strip, image.samples.get() + std::size_t(row) * rowBytes, bytes)
            != bytes)
            return false;
    }
    return true;
}

// A handle of its own for a thread, on the directory at offset, which is read at once rather
// than found by walking the pages before it; libtiff's handles are not shared.
TiffHandle openPage(const PageSource &source, std::uint64_t offset, std::string &libraryError)
{
    TiffHandle tiff = openTiff(source.path, "rm", libraryError);
    // Opening already reads the first directory, so page 0 needs no further step. A failed jump
    // closes the handle and returns null, which the caller counts as an unread block.
    if (tiff && source.page > 0 && !TIFFSetSubDirectory(tiff.get(), offset))
        tiff.reset();
    return tiff;
}

// Strips are decoded apart from each other, so a large image is read on several threads at
// once, each with a handle of its own: copying (or inflating) a few hundred megabytes is what
// the decode costs. The first block uses the caller's handle.
bool readRowsInPlace(TIFF *tiff, const PageSource &source, RawImage &image, std::string &error)
{
    const ImageInfo &info = image.info;
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // An absent tag defaults to a huge number that stands for a single strip; the clamp turns it
    // into the image height. It also rules out zero, by which the next step would divide.
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, std::uint32_t(info.height));
    // Rounds up, in 64 bits so that the sum cannot wrap: 100 rows in strips of 32 give 131 / 32 =
    // 4 strips.
    const std::uint32_t strips
        = std::uint32_t((std::uint64_t(info.height) + rowsPerStrip - 1) / rowsPerStrip);
    if (TIFFNumberOfStrips(tiff) < strips) {
        error = "Corrupt TIFF file: fewer strips than the image has rows for";
        return false;
    }
    const std::size_t stripSamples
        = std::size_t(rowsPerStrip) * std::size_t(info.width) * std::size_t(info.samplesPerPixel());
    // Taken from the caller's handle before the blocks start, so that the other handles can go
    // straight to the same directory.
    const std::uint64_t offset = TIFFCurrentDirOffset(tiff);
    const RowBlocks blocks(std::int32_t(strips), stripSamples);
    std::vector<std::string> errors(std::size_t(blocks.count()));
    // Each block writes its own flag and its own error string, so no lock is needed. The elements
    // are char because those of vector<bool> share bytes, which threads must not write at the same
    // time.
    std::vector<char> read(std::size_t(blocks.count()), 0);
    blocks.run([&](int block, std::int32_t first, std::int32_t end) {
        std::string &blockError = errors[std::size_t(block)];
        // Opened and closed within the block's run, while the string that its error handler writes
        // to lives on outside. Blocks cover separate strips and therefore write separate rows of
        // the image.
        TiffHandle own = block == 0 ? TiffHandle() : openPage(source, offset, blockError);
        TIFF *handle = block == 0 ? tiff : own.get();
        read[std::size_t(block)] = handle
            && readStrips(handle, rowsPerStrip, std::uint32_t(first), std::uint32_t(end), image);
    });
    for (std::size_t block = 0; block < read.size(); ++block) {
        if (!read[block]) {
            // The first block's faults go to the caller's handler already.
            if (block > 0)
                error = withReason("Corrupt TIFF image data in " + source.path, errors[block]);
            // For the first block error stays empty, and decode then builds the message from the
            // caller's libraryError.
            return false;
        }
    }
    return true;
}

bool readSamples(TIFF *tiff, const PageSource &source, const PageLayout &layout, RawImage &image,
    std::string &error)
{
    const ImageInfo &info = image.info;
    const BlockCopy copier{layout, image, std::size_t(bytesPerSample(info.sampleType))};
    const bool separate = layout.planar == PLANARCONFIG_SEPARATE;
    // With separate planes only those that the image keeps are read; further bands of the file are
    // never decoded.
    const int planes = separate ? info.samplesPerPixel() : 1;
    const std::size_t pixelSamples = separate ? 1 : layout.samplesPerPixel;
    if (TIFFIsTiled(tiff)) {
        std::uint32_t tileWidth = 0;
        std::uint32_t tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        const tmsize_t tileSize = TIFFTileSize(tiff);
        if (tileSize <= 0) {
            error = "Corrupt TIFF file: invalid tile size";
            return false;
        }
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileSize));
        // rowSamples counts the samples of one row of the block: a single one per pixel for
        // separate planes, else all that the file stores, extras included.
        BlockSamples samples{layout, std::size_t(tileWidth) * pixelSamples, {}};
        for (int plane = 0; plane < planes; ++plane)
            for (std::uint32_t y = 0; y < std::uint32_t(info.height); y += tileHeight)
                for (std::uint32_t x = 0; x < std::uint32_t(info.width); x += tileWidth) {
                    if (TIFFReadTile(tiff, tile.data(), x, y, 0, std::uint16_t(plane)) < 0)
                        return false;
                    // Tiles at the right and bottom edges are decoded in full and cut to size by
                    // the copier. Widening comes first because the copier works with samples of
                    // the image's type.
                    copier.copy(samples.of(tile, tileHeight), x, y, tileWidth, tileHeight,
                        separate ? plane : -1);
                }
        return true;
    }
    const tmsize_t lineSize = TIFFScanlineSize(tiff);
    if (lineSize <= 0) {
        error = "Corrupt TIFF file: invalid line size";
        return false;
    }
    if (linesAreImageRows(layout, info, lineSize))
        return readRowsInPlace(tiff, source, image, error);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineSize));
    BlockSamples samples{layout, std::size_t(info.width) * pixelSamples, {}};
    for (int plane = 0; plane < planes; ++plane)
        for (std::uint32_t y = 0; y < std::uint32_t(info.height); ++y) {
            // Each plane is read from top to bottom, the order in which libtiff can decode the
            // lines of a compressed strip without starting it again.
            if (TIFFReadScanline(tiff, line.data(), y, std::uint16_t(plane)) < 0)
                return false;
            copier.copy(
                samples.of(line, 1), 0, y, std::uint32_t(info.width), 1, separate ? plane : -1);
        }
    return true;
}

// In the stored order: asked for the file's own orientation, libtiff flips nothing.
bool readRgba(TIFF *tiff, std::uint16_t orientation, RawImage &image)
{
    const ImageInfo &info = image.info;
    // Four bytes per pixel on top of the image itself; decode catches the failure to get them.
    std::vector<std::uint32_t> rgba(std::size_t(info.width) * std::size_t(info.height));
    // Values outside 1 to 8 are no orientation, so such a page is treated as upright.
    if (orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT)
        orientation = ORIENTATION_TOPLEFT;
    // The last argument, 0, lets libtiff carry on past damaged data rather than stop at the first
    // error.
    if (!TIFFReadRGBAImageOriented(tiff, std::uint32_t(info.width), std::uint32_t(info.height),
            rgba.data(), orientation, 0))
        return false;
    const int stride = info.samplesPerPixel();
    for (std::size_t p = 0; p < rgba.size(); ++p) {
        std::uint8_t *out = image.samples.get() + p * std::size_t(stride);
        // For a single-channel image red alone is enough, since grey pixels have three equal
        // values.
        out[0] = std::uint8_t(TIFFGetR(rgba[p]));
        if (info.channels == 3) {
            out[1] = std::uint8_t(TIFFGetG(rgba[p]));
            out[2] = std::uint8_t(TIFFGetB(rgba[p]));
        }
        if (info.hasAlpha)
            out[info.channels] = std::uint8_t(TIFFGetA(rgba[p]));
    }
    return true;
}

std::uint16_t sampleFormatOf(SampleType type)
{
    switch (type) {
    case SampleType::Int8:
    case SampleType::Int16:
    case SampleType::Int32:
        return SAMPLEFORMAT_INT;
    case SampleType::Float32:
    case SampleType::Float64:
        return SAMPLEFORMAT_IEEEFP;
    // The three unsigned types end here.
    default:
        return SAMPLEFORMAT_UINT;
    }
}

bool writePage(TIFF *tiff, const RawImage &image, int page, int pages)
{
    const ImageInfo &info = image.info;
    const std::uint16_t bits = std::uint16_t(bytesPerSample(info.sampleType) * 8);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(info.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(info.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(info.samplesPerPixel()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, sampleFormatOf(info.sampleType));
    TIFFSetField(
        tiff, TIFFTAG_PHOTOMETRIC, info.channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Deflate is used where this libtiff was built with it; otherwise the page is stored
    // uncompressed. Either way the samples are kept exactly.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION,
        TIFFIsCODECConfigured(COMPRESSION_ADOBE_DEFLATE) ? COMPRESSION_ADOBE_DEFLATE
                                                         : COMPRESSION_NONE);
    // readLayout sets hasAlpha from this tag alone, so without it the sample would come back as an
    // undeclared extra.
    if (info.hasAlpha) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), extra);
    }
    if (pages > 1) {
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, std::uint16_t(page), std::uint16_t(pages));
    }
    // Must follow the size, sample and depth tags, because libtiff works out the default strip
    // height from the bytes of a line.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    const std::size_t lineBytes = std::size_t(info.width) * std::size_t(info.samplesPerPixel())
        * std::size_t(bytesPerSample(info.sampleType));
    std::vector<std::uint8_t> line(lineBytes);
    for (std::int32_t y = 0; y < info.height; ++y) {
        // TIFFWriteScanline takes a buffer that it may change while encoding, so it gets a copy
        // and the image stays untouched.
        std::memcpy(line.data(), image.samples.get() + std::size_t(y) * lineBytes, lineBytes);
        if (TIFFWriteScanline(tiff, line.data(), std::uint32_t(y), 0) < 0)
            return false;
    }
    // Ends the page: tags set after this belong to the next one.
    return TIFFWriteDirectory(tiff) != 0;
}

} // namespace

bool readTiffHeaders(const std::string &path, int maxPages, std::vector<ImageInfo> &pages,
    std::string &error, int *pageTotal)
{
    std::string libraryError;
    TiffHandle tiff = openTiff(path, "rm", libraryError);
    if (!tiff) {
        error = withReason("Not a valid TIFF file", libraryError);
        return false;
    }
    struct stat status
    {
    };
    // If stat fails the size is 0, and a strip that holds any bytes is then reported as truncated.
    const std::uint64_t fileSize
        = ::stat(path.c_str(), &status) == 0 ? std::uint64_t(status.st_size) : 0;
    int page = 0;
    // Opening has already read the first directory, so the loop looks at a page before it moves
    // on, even when maxPages is 0. One bad page fails the whole call, though descriptions of the
    // pages before it stay in the list.
    do {
        PageLayout layout;
        if (!readLayout(tiff.get(), layout, error)
            || !checkStrips(tiff.get(), fileSize, page, error)) {
            error = "TIFF page " + std::to_string(page + 1) + ": " + error;
            return false;
        }
        pages.push_back(layout.info);
        // Counted before the condition is tested, so that reaching the limit does not read another
        // directory. A next directory that cannot be read ends the list just as the last page
        // does.
        ++page;
    } while (page < std::min(maxPages, kMaxPages) && TIFFReadDirectory(tiff.get()));
    if (!libraryError.empty() && pages.empty()) {
        error = libraryError;
        return false;
    }
    // Cut at the cap: how many there are costs one more walk over the directory offsets.
    if (pageTotal)
        *pageTotal = page == kMaxPages && maxPages > kMaxPages
            ? std::max(page, int(TIFFNumberOfDirectories(tiff.get())))
            : page;
    return true;
}

struct TiffPageReader::ReadState
{
    std::string path;
    int page = 0; // the directory the handle is on
    std::string libraryError; // before the handle, whose handlers write to it
    TiffHandle tiff;
};

TiffPageReader::TiffPageReader() = default;

// Defined where ReadState is a complete type, so that destroying the state can close its handle.
TiffPageReader::~TiffPageReader() = default;

// The next page is one step on from the current one; any other page is looked up from the
// first, which costs a walk over every page before it.
bool TiffPageReader::moveTo(const std::string &path, int page)
{
    // A reader keeps one file open at a time; another path drops the old handle and starts again
    // at page 0.
    if (!state || state->path != path) {
        state = std::make_unique<ReadState>();
        state->path = path;
        state->tiff = openTiff(path, "rm", state->libraryError);
        if (!state->tiff)
            return false;
        if (page == 0)
            return true;
    }
    if (!state->tiff)
        return false;
    // keepError retains only the first message, so one left from an earlier page would otherwise
    // be blamed for this one.
    state->libraryError.clear();
    // After page 3, page 4 takes a single directory read, while page 2, or page 3 once more, goes
    // through the lookup.
    const bool moved = page == state->page + 1
        ? TIFFReadDirectory(state->tiff.get()) != 0
        : TIFFSetDirectory(state->tiff.get(), tdir_t(page)) != 0;
    state->page = moved ? page : -1;
    return moved;
}

bool TiffPageReader::decode(const std::string &path, int page, const ImageInfo &expected,
    RawImage &image, std::string &error)
{
    if (!moveTo(path, page)) {
        error = withReason("Cannot read page " + std::to_string(page + 1) + " of " + path,
            state ? state->libraryError : std::string());
        // Gives up the handle after a failed move, so the next call opens the file afresh.
        state.reset();
        return false;
    }
    TIFF *tiff = state->tiff.get();
    const std::string &libraryError = state->libraryError;
    PageLayout layout;
    if (!readLayout(tiff, layout, error))
        return false;
    // The caller prepared for the description from the header walk, so a page that now has another
    // size or type is refused before anything is allocated.
    if (layout.info.width != expected.width || layout.info.height != expected.height
        || layout.info.samplesPerPixel() != expected.samplesPerPixel()
        || layout.info.sampleType != expected.sampleType) {
        error = "The TIFF file changed since it was opened";
        return false;
    }
    // Holds the page in stored order and size; applyOrientation produces the caller's image from
    // it at the end.
    RawImage stored;
    // The tile check comes before any buffer is allocated, and it also guarantees the nonzero tile
    // size that readSamples relies on.
    if (!checkTiles(tiff, layout.stored, error) || !allocateSamples(stored, layout.stored, error))
        return false;
    try {
        const bool read = layout.viaRgba ? readRgba(tiff, layout.orientation, stored)
                                         : readSamples(tiff, {path, page}, layout, stored, error);
        if (!read) {
            // An empty error means that the fault was seen by libtiff alone, so its first message
            // becomes the reason.
            if (error.empty())
                error = withReason("Corrupt TIFF image data in " + path, libraryError);
            return false;
        }
    } catch (const std::bad_alloc &) {
        error = "Not enough memory to decode " + path;
        return false;
    }
    // The RGBA reader and the unpacker deal with min-is-white themselves; inverting here as well
    // would turn the picture back into a negative.
    if (layout.minIsWhite && !layout.viaRgba && !layout.packed)
        invert(stored);
    return applyOrientation(stored, layout.orientation, image, error);
}

bool decodeTiff(const std::string &path, int page, const ImageInfo &expected, RawImage &image,
    std::string &error)
{
    // Opens and closes the file for this one page. To read several pages, keep a TiffPageReader,
    // which holds on to its handle.
    return TiffPageReader().decode(path, page, expected, image, error);
}

// The order of the members matters: they are destroyed from last to first, so the handle closes
// while the sink, the descriptor of the file and the error string still exist. Closing can still
// write through all three.
struct TiffWriter::WriteState
{
    std::string path;
    int pages = 0;
    // Pages finished so far, which is also the index of the next page.
    int written = 0;
    AtomicFile file;
    TiffSink sink;
    std::string libraryError; // before the handle, whose handlers write to it
    TiffHandle tiff;

    // The system's reason where there is one, else libtiff's.
    std::string failure() const
    {
        if (sink.error != 0)
            return "Cannot write " + path + ": " + std::strerror(sink.error);
        return withReason("Cannot write " + path, libraryError);
    }
};

TiffWriter::TiffWriter() = default;

TiffWriter::~TiffWriter() = default;

bool TiffWriter::open(const std::string &path, int pageCount, std::string &error)
{
    // Replaces any earlier state, so a file that was not committed is abandoned here.
    state = std::make_unique<WriteState>();
    state->path = path;
    state->pages = pageCount;
    if (!state->file.open(path, error))
        return false;
    // The sink borrows the descriptor, so the file must be open before libtiff is, which writes a
    // header at once.
    state->sink.fd = state->file.descriptor();
    state->tiff = openTiffSink(path, state->sink, state->libraryError);
    if (!state->tiff) {
        error = state->failure();
        return false;
    }
    return true;
}

bool TiffWriter::write(const RawImage &image, std::string &error)
{
    // Every page records its number and the announced total, so no page beyond pageCount is
    // accepted.
    if (!state || !state->tiff || state->written >= state->pages) {
        error = "Cannot write a TIFF page: the file is not open for it";
        return false;
    }
    if (!writePage(state->tiff.get(), image, state->written, state->pages)) {
        error = state->failure();
        return false;
    }
    // A failed page is not counted.
    ++state->written;
    return true;
}

bool TiffWriter::commit(std::string &error)
{
    if (!state || !state->tiff) {
        error = "Cannot write a TIFF file: it is not open";
        return false;
    }
    const bool flushed = TIFFFlush(state->tiff.get()) != 0;
    // Closing can write as well, so the sink's error is looked at only afterwards. With the handle
    // gone, a further write or commit is refused.
    state->tiff.reset();
    if (!flushed || state->sink.error != 0) {
        error = state->failure();
        return false;
    }
    // Reached only after the flush succeeded and no write failed; in the other cases the
    // AtomicFile is left uncommitted.
    return state->file.commit(error);
}
