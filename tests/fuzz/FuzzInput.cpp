#include "FuzzInput.h"

#include "DecodeBudget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::uint64_t kDecodeLimit = std::uint64_t(16) << 20;

VxFunctions linkedFunctions()
{
    VxFunctions vx;
#define VX_LINK(name) vx.name = &::name;
    VX_WALK_FUNCTIONS(VX_LINK)
#undef VX_LINK
    return vx;
}

// On tmpfs where there is one: saves sync their files, which costs nothing there.
std::string makeFolder()
{
    const char *base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string folder = std::string(base) + "/vexadict-fuzz-" + std::to_string(::getpid());
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

} // namespace

const char *fuzzFolder()
{
    static const std::string folder = makeFolder();
    return folder.c_str();
}

int fuzzAdapterInput(const std::uint8_t *data, std::size_t size, const char *suffix, ParseKind kind)
{
    static const VxFunctions vx = [] {
        setDecodeMemoryLimit(kDecodeLimit);
        return linkedFunctions();
    }();
    const std::string path = std::string(fuzzFolder()) + "/input" + suffix;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written)
        std::abort();
    walkAdapterFile(vx, kind, path, fuzzFolder());
    return 0;
}
