#include "FileContents.h"

#include "FileAccess.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : fd(fd) { }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int get() const { return fd; }

private:
    int fd;
};

// Memory for size bytes, in huge pages where the system gives them: a large file read into
// ordinary pages spends most of its time faulting them in one by one, five times as long as
// the read itself.
char *allocate(std::size_t size)
{
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    if (size < kHugePage)
        return static_cast<char *>(std::malloc(size ? size : 1));
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    void *bytes = std::aligned_alloc(kHugePage, rounded);
    if (bytes)
        ::madvise(bytes, rounded, MADV_HUGEPAGE);
    return static_cast<char *>(bytes);
}

} // namespace

void FileContents::Release::operator()(char *bytes) const
{
    std::free(bytes);
}

bool FileContents::open(const std::string &path, std::string &error)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        error = cannotOpen(path, errno);
        return false;
    }
    struct stat status
    {
    };
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "Cannot open " + path + ": not a regular file";
        return false;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    // Left uninitialised: the read overwrites every byte that is kept.
    data.reset(allocate(size));
    if (!data) {
        error
            = "Cannot read " + path + ": not enough memory for " + std::to_string(size) + " bytes";
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(file.get(), data.get() + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = "Cannot read " + path + ": " + std::strerror(errno);
            return false;
        }
        if (got == 0)
            break; // cut by another program since fstat: parse what is there
        done += static_cast<std::size_t>(got);
    }
    length = done;
    return true;
}
