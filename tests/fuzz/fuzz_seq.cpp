// Image sequences: the list itself and the frames it names. The fuzz folder holds one frame
// of each image format under the names the seed corpus uses.
#include "FuzzInput.h"

#include <fstream>
#include <string>

namespace {

void copyFrames()
{
    const char *const kFrames[][2]
        = {{"gray_gradient.png", "frame.png"}, {"pages_multi.tif", "frame.tif"},
            {"rgb_plasma.jpg", "frame.jpg"}, {"rgb_plasma.jp2", "frame.jp2"}};
    for (const auto &frame : kFrames) {
        std::ifstream in(std::string(VEXADICT_SAMPLES_DIR "/") + frame[0], std::ios::binary);
        std::ofstream out(std::string(fuzzFolder()) + "/" + frame[1], std::ios::binary);
        out << in.rdbuf();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    copyFrames();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzAdapterInput(data, size, ".seq", ParseKind::Object);
}
