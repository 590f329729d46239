#ifndef OPENFORMATS_STOREDSAMPLES_H
#define OPENFORMATS_STOREDSAMPLES_H

#include "RawImage.h"
#include "VxAdapterApi.h"

#include <cstdint>

// The stored samples of one image as the contract hands them out: value channels only (an
// alpha channel is the image's domain, which vx_extract_image delivers), lines without padding.
struct StoredSamples
{
    VxSampleLayout layout{};
    std::uint8_t *samples = nullptr; // allocated with new[]
};

VxSampleType contractSampleType(SampleType type);

// Takes the samples of image over, dropping an alpha channel in place.
StoredSamples takeStoredSamples(RawImage &image);

#endif // OPENFORMATS_STOREDSAMPLES_H
