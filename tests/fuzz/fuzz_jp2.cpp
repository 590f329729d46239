// JPEG 2000 through OpenJPEG, as a JP2 file or a bare codestream.
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzAdapterInput(data, size, ".jp2", ParseKind::Object);
}
