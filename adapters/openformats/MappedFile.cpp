/*
 * Maps a regular file into memory for reading and unmaps it on destruction, so pointers into the
 * text must not outlive the object.
 */
#include "MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

MappedFile::~MappedFile()
{
    // An empty file points at a literal, which must not be unmapped.
    if (mapped)
        ::munmap(const_cast<char *>(start), length);
}

bool MappedFile::open(const std::string &path, std::string &error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        error = "Cannot open " + path + ": not a regular file";
        return false;
    }
    length = static_cast<std::size_t>(status.st_size);
    // mmap() refuses a length of zero, so an empty file is handled without it.
    if (length == 0) {
        ::close(fd);
        start = "";
        return true;
    }
    void *address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    // Saved because close() may overwrite errno.
    const int mapError = errno;
    ::close(fd);
    if (address == MAP_FAILED) {
        length = 0;
        error = "Cannot read " + path + ": " + std::strerror(mapError);
        return false;
    }
    start = static_cast<const char *>(address);
    mapped = true;
    return true;
}
