/*
 * Stages a save in a temporary file next to the target. A caller opens, writes through
 * descriptor(), then commits; fd and temporaryPath record what is pending, and discard() undoes it
 * on failure, reopening or destruction. Failures return false with the reason in error.
 */
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string withSystemReason(const std::string &text, int code)
{
    return text + ": " + std::strerror(code);
}

// The permissions a new file gets from open(): 0666 less the process's umask.
mode_t newFileMode()
{
    // umask() can only be read by setting it, so the old value goes straight back. A mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool checkSaveTarget(const std::string &path, std::string &error)
{
    // stat() follows links, so a link to a regular file passes.
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0)
        return true; // a new file; whether it can be made shows when it is made
    if (S_ISDIR(status.st_mode)) {
        error = "Cannot save to " + path + ": it is a folder";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = "Cannot save to " + path + ": not a regular file";
        return false;
    }
    return true;
}

AtomicFile::~AtomicFile()
{
    discard();
}

// Resets both members, so a second call does nothing.
void AtomicFile::discard()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!temporaryPath.empty())
        ::unlink(temporaryPath.c_str());
    temporaryPath.clear();
}

bool AtomicFile::open(const std::string &target, std::string &error)
{
    discard();
    if (!checkSaveTarget(target, error))
        return false;
    targetPath = target;
    struct stat status
    {
    };
    const bool exists = ::stat(target.c_str(), &status) == 0;
    if (exists) {
        char resolved[PATH_MAX];
        if (::realpath(target.c_str(), resolved))
            targetPath = resolved;
    }
    // mkostemp() fills in the X characters in place and needs a writable buffer. Extending the
    // target's own path keeps both names in one directory, as rename() cannot cross file systems.
    std::vector<char> name(targetPath.begin(), targetPath.end());
    const std::string suffix = ".XXXXXX";
    name.insert(name.end(), suffix.begin(), suffix.end());
    name.push_back('\0');
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = withSystemReason("Cannot write " + target, errno);
        return false;
    }
    temporaryPath = name.data();
    // mkstemp makes the file private; it gets the permissions of the file it replaces, or
    // those any new file would get.
    if (::fchmod(fd, exists ? (status.st_mode & 07777) : newFileMode()) != 0) {
        error = withSystemReason("Cannot write " + target, errno);
        discard();
        return false;
    }
    return true;
}

bool AtomicFile::commit(std::string &error)
{
    if (fd < 0) {
        error = "Cannot write " + targetPath + ": the file is not open";
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    // Saved now because close() may overwrite errno.
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    const int closeError = errno;
    // Cleared even when close() failed, so discard() does not close the descriptor twice.
    fd = -1;
    if (!synced || !closed) {
        error = withSystemReason("Cannot write " + targetPath, synced ? closeError : syncError);
        discard();
        return false;
    }
    if (::rename(temporaryPath.c_str(), targetPath.c_str()) != 0) {
        error = withSystemReason("Cannot replace " + targetPath, errno);
        discard();
        return false;
    }
    // The temporary name no longer exists; forgetting it keeps the destructor from unlinking that
    // path.
    temporaryPath.clear();
    return true;
}
