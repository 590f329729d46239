#include "FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string cannotOpen(const std::string &path, int code)
{
    return "Cannot open " + path + ": " + std::strerror(code);
}

bool checkReadableFile(const std::string &path, std::string &error)
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0) {
        error = cannotOpen(path, errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        error = "Cannot open " + path + ": it is a folder";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = "Cannot open " + path + ": not a regular file";
        return false;
    }
    // Opened once, so that a refusal comes with the system's reason rather than as a file
    // that some reader later takes for damaged.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = cannotOpen(path, errno);
        return false;
    }
    ::close(fd);
    return true;
}
