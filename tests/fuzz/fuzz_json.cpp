// JSON dictionaries: simdjson's DOM and the adapter's tree over it.
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzAdapterInput(data, size, ".json", ParseKind::Dictionary);
}
