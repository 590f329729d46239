// TIFF through libtiff: headers, every page layout, the RGBA reader, and saving.
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzAdapterInput(data, size, ".tif", ParseKind::Object);
}
