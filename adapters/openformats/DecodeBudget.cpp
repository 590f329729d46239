/*
 * Estimates the bytes an image takes from its header and refuses what exceeds the limit.
 * checkDecodeMemory sums the decoder's buffers, the samples and the displayed pixels, and compares
 * them with decodeMemoryLimit. That limit is worked out anew on each call from chosenLimit or the
 * physical memory, then cut to the address space left, so the same image may pass once and be
 * refused later.
 */
#include "DecodeBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

constexpr std::uint64_t kGigabyte = std::uint64_t(1) << 30;
constexpr std::uint64_t kMegabyte = std::uint64_t(1) << 20;
constexpr std::uint64_t kMaxDefaultLimit = 8 * kGigabyte;

// Shared by the whole process and not locked; 0 stands for the default.
std::uint64_t chosenLimit = 0;

std::uint64_t physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // When the system does not tell, 8 GB is assumed, which makes the default limit 4 GB.
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize)
                                     : kMaxDefaultLimit;
}

// What an address-space limit (ulimit -v) leaves beside the mappings the process holds now.
std::uint64_t addressSpaceLeft()
{
    struct rlimit limit
    {
    };
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    // The first number in statm is the mapped size in pages. If it cannot be read it stays 0, and
    // the whole limit counts as free.
    std::uint64_t pages = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages;
    const std::uint64_t used = pages * std::uint64_t(::sysconf(_SC_PAGE_SIZE));
    return limit.rlim_cur > used ? std::uint64_t(limit.rlim_cur) - used : 0;
}

} // namespace

std::uint64_t decodeMemoryLimit()
{
    // 6 GB of memory gives 3 GB, 64 GB gives the cap of 8 GB.
    const std::uint64_t limit
        = chosenLimit ? chosenLimit : std::min(physicalMemory() / 2, kMaxDefaultLimit);
    return std::min(limit, addressSpaceLeft());
}

void setDecodeMemoryLimit(std::uint64_t bytes)
{
    chosenLimit = bytes;
}

std::string memoryText(std::uint64_t bytes)
{
    char text[32];
    // Megabytes are rounded up, so that a single byte reads as 1 MB and not as 0 MB.
    if (bytes >= kGigabyte)
        std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / double(kGigabyte));
    else
        std::snprintf(text, sizeof text, "%llu MB",
            static_cast<unsigned long long>((bytes + kMegabyte - 1) / kMegabyte));
    return text;
}

std::uint64_t sampleBytesOf(const ImageInfo &info)
{
    // A negative size would wrap to a huge unsigned number, so it counts as 0.
    return std::uint64_t(std::max(info.width, 0)) * std::uint64_t(std::max(info.height, 0))
        * std::uint64_t(info.samplesPerPixel()) * std::uint64_t(bytesPerSample(info.sampleType));
}

std::uint64_t displayBytesOf(const ImageInfo &info)
{
    const std::uint64_t channels = info.hasAlpha ? 4 : std::uint64_t(info.channels);
    // Lines are padded to a multiple of 4 bytes: 5 pixels of 3 channels are 15 bytes and take 16.
    const std::uint64_t line = (std::uint64_t(std::max(info.width, 0)) * channels + 3) / 4 * 4;
    return line * std::uint64_t(std::max(info.height, 0));
}

bool checkDecodeMemory(std::uint64_t needed, const std::string &what, std::string &error)
{
    const std::uint64_t limit = decodeMemoryLimit();
    if (needed <= limit)
        return true;
    error = what + " needs " + memoryText(needed) + " to decode; the limit is " + memoryText(limit);
    return false;
}

bool checkDecodeMemory(const ImageInfo &info, std::uint64_t decoderBytes, std::string &error)
{
    return checkDecodeMemory(decoderBytes + sampleBytesOf(info) + displayBytesOf(info),
        "The image of " + std::to_string(info.width) + " x " + std::to_string(info.height)
            + " pixels",
        error);
}
