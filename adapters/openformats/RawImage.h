#ifndef OPENFORMATS_RAWIMAGE_H
#define OPENFORMATS_RAWIMAGE_H

#include <cstdint>
#include <memory>
#include <string>

enum class SampleType { UInt8, Int8, UInt16, Int16, UInt32, Int32, Float32, Float64 };

// What a file's header says about one image. An alpha channel is the image's domain and is
// not counted in channels.
struct ImageInfo
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 1; // 1 (grey) or 3 (RGB)
    bool hasAlpha = false;
    SampleType sampleType = SampleType::UInt8;

    int samplesPerPixel() const { return channels + (hasAlpha ? 1 : 0); }
};

// Decoded samples at the file's own precision, interleaved, colour samples before alpha. They
// are allocated with new[] like the viewer's pixels, so that a byte image whose lines need no
// padding is handed over as it is rather than copied.
struct RawImage
{
    ImageInfo info;
    std::unique_ptr<std::uint8_t[]> samples;
    std::size_t sampleBytes = 0;
};

// 8-bit pixels as the viewer shows them; pixels is allocated with new[].
struct DisplayImage
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerLine = 0;
    std::int32_t format = 0; // VxPixelFormat
    std::uint8_t *pixels = nullptr;
};

// The most pixels an image may have; larger ones are refused before anything is allocated.
constexpr std::int64_t kMaxImagePixels = std::int64_t(1) << 30;

// Calls function with a value of the C++ type that stores samples of type.
template <typename Function> decltype(auto) visitSampleType(SampleType type, Function &&function)
{
    switch (type) {
    case SampleType::Int8:
        return function(std::int8_t());
    case SampleType::UInt16:
        return function(std::uint16_t());
    case SampleType::Int16:
        return function(std::int16_t());
    case SampleType::UInt32:
        return function(std::uint32_t());
    case SampleType::Int32:
        return function(std::int32_t());
    case SampleType::Float32:
        return function(float());
    case SampleType::Float64:
        return function(double());
    case SampleType::UInt8:
        break;
    }
    return function(std::uint8_t());
}

int bytesPerSample(SampleType type);
// The name a HALCON user knows for the pixel type.
const char *pixelTypeName(SampleType type);
// Refuses empty images and sizes no viewer could hold, before anything is allocated.
bool checkImageSize(std::int64_t width, std::int64_t height, std::string &error);
// Allocates the sample buffer for info; false (with a reason) when memory runs out.
bool allocateSamples(RawImage &image, const ImageInfo &info, std::string &error);

// Reduces any sample type to bytes, stretching the value range of non-byte images to 0..255,
// and turns an alpha channel into a domain: alpha 0 outside, 255 inside. May take over the
// samples of image.
bool toDisplayImage(RawImage &image, DisplayImage &display, std::string &error);

#endif // OPENFORMATS_RAWIMAGE_H
