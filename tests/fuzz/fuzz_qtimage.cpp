// PNG, JPEG and BMP: the adapter's own header checks, then Qt's readers. The suffix follows
// the input's signature, so that mutations of one format stay with its reader.
#include "FuzzInput.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const char *suffix = ".jpg";
    if (size >= 4 && std::memcmp(data, "\x89PNG", 4) == 0)
        suffix = ".png";
    else if (size >= 2 && std::memcmp(data, "BM", 2) == 0)
        suffix = ".bmp";
    return fuzzAdapterInput(data, size, suffix, ParseKind::Object);
}
