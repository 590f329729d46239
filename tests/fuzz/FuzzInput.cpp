#include "FuzzInput.h"

#include "DecodeBudget.h"

#include <dirent.h>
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

// The folder's name, in storage that outlives every destructor run at exit.
char folderName[64];

// Removes the folder and the files in it when the process ends.
void removeFolder()
{
    if (DIR *entries = ::opendir(folderName)) {
        while (const dirent *entry = ::readdir(entries))
            ::unlink((std::string(folderName) + "/" + entry->d_name).c_str());
        ::closedir(entries);
    }
    ::rmdir(folderName);
}

// On tmpfs where there is one: saves sync their files, which costs nothing there.
const char *makeFolder()
{
    const char *base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::snprintf(folderName, sizeof folderName, "%s/vexadict-fuzz-%d", base, int(::getpid()));
    ::mkdir(folderName, 0700);
    std::atexit(removeFolder);
    return folderName;
}

} // namespace

const char *fuzzFolder()
{
    static const char *const folder = makeFolder();
    return folder;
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
