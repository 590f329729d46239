#ifndef OPENFORMATS_DECODEBUDGET_H
#define OPENFORMATS_DECODEBUDGET_H

#include "RawImage.h"

#include <cstdint>
#include <string>

// The memory one decode may take, so that a tiny file claiming a huge image is refused before
// anything is allocated instead of taking the machine's memory. By default half the physical
// memory, at most 8 GB, and never more than the address space the process has left.
std::uint64_t decodeMemoryLimit();
// Replaces the default; 0 goes back to it. Set by callers that run under a tighter limit of
// their own, such as the fuzz targets.
void setDecodeMemoryLimit(std::uint64_t bytes);

// "16.0 GB", "512 MB".
std::string memoryText(std::uint64_t bytes);

// Checks that what needs the given bytes to decode fits the limit; the refusal names it.
bool checkDecodeMemory(std::uint64_t needed, const std::string &what, std::string &error);
// Checks that decoding info fits the limit: decoderBytes of the decoder's own buffers, the
// samples the image is decoded into, and the 8-bit pixels it is shown with.
bool checkDecodeMemory(const ImageInfo &info, std::uint64_t decoderBytes, std::string &error);
// The bytes of the samples and of the displayed pixels of info.
std::uint64_t sampleBytesOf(const ImageInfo &info);
std::uint64_t displayBytesOf(const ImageInfo &info);

#endif // OPENFORMATS_DECODEBUDGET_H
