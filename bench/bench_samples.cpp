// Cost of showing a 100-megapixel image of stored samples under a new display range: the
// remap of 16-bit grey through its lookup table, of 16-bit RGB and of float grey value by
// value, and the histogram built when such an image is shown; beside a copy of the 16-bit
// buffer as the same run's reference for what touching that much memory costs.
#include "BenchSupport.h"
#include "DisplayRange.h"
#include "SampleHistogram.h"
#include "SampleRenderer.h"

#include <QCoreApplication>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kImageSide = 10000;
constexpr int kRepetitions = 5;

template <typename T> ImageSamples makeImage(VxSampleType type, int width, int height, int channels)
{
    ImageSamples samples;
    samples.width = width;
    samples.height = height;
    samples.channels = channels;
    samples.type = type;
    samples.bytesPerLine = qsizetype(width) * channels * qsizetype(sizeof(T));
    samples.data = QByteArray(samples.bytesPerLine * height, Qt::Uninitialized);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<T *>(samples.data.data() + samples.bytesPerLine * y);
        for (qsizetype i = 0; i < qsizetype(width) * channels; ++i)
            line[i] = T((i * 7 + y * 13) % 4096);
    }
    return samples;
}

// The best of several runs, in milliseconds with three decimals.
constexpr bench::Runs kBestOf{kRepetitions, bench::Figure::Best, 3};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const ImageSamples grey16 = makeImage<quint16>(VxSampleType::UInt16, kImageSide, kImageSide, 1);
    std::vector<char> copy(size_t(grey16.data.size()));
    bench::run(
        "samples: copy of a 100 MP 16-bit buffer (reference)",
        [&] { std::memcpy(copy.data(), grey16.data.constData(), copy.size()); }, kBestOf);
    int range = 0;
    // A new range repaints into the image already shown; the first showing allocates it.
    QImage shown = renderSamples(grey16, {0.0, 1000.0}, QImage());
    bench::run(
        "samples: remap 100 MP 16-bit grey to a new range",
        [&] {
            if (!renderSamplesInto(grey16, {0.0, 1000.0 + range++}, shown))
                std::abort();
        },
        kBestOf);
    bench::run(
        "samples: first showing of 100 MP 16-bit grey (allocates)",
        [&] {
            if (renderSamples(grey16, {0.0, 1000.0 + range++}, QImage()).isNull())
                std::abort();
        },
        kBestOf);
    bench::run(
        "samples: histogram of 100 MP 16-bit grey", [&] { SampleHistogram histogram(grey16); },
        kBestOf);

    const ImageSamples rgb16
        = makeImage<quint16>(VxSampleType::UInt16, kImageSide / 2, kImageSide / 2, 3);
    QImage shownRgb = renderSamples(rgb16, {0.0, 1000.0}, QImage());
    bench::run(
        "samples: remap 25 MP 16-bit RGB to a new range",
        [&] {
            if (!renderSamplesInto(rgb16, {0.0, 1000.0 + range++}, shownRgb))
                std::abort();
        },
        kBestOf);

    const ImageSamples float32 = makeImage<float>(VxSampleType::Float32, kImageSide, kImageSide, 1);
    bench::run(
        "samples: remap 100 MP float grey to a new range",
        [&] {
            if (!renderSamplesInto(float32, {0.0, 1000.0 + range++}, shown))
                std::abort();
        },
        kBestOf);
    bench::run(
        "samples: histogram of 100 MP float grey", [&] { SampleHistogram histogram(float32); },
        kBestOf);
    return 0;
}
