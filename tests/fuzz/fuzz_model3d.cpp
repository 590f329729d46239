// The 3D object model readers: PLY, PCD, XYZ, PTS and PTX of our own, and OBJ, STL, OFF and DXF
// through assimp. The input's first byte picks the suffix the adapter dispatches on.
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    return fuzzAdapterInput(
        data + 1, size - 1, objectModel3dSuffix(data[0]), ParseKind::ObjectModel3d);
}
