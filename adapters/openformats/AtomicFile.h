#ifndef OPENFORMATS_ATOMICFILE_H
#define OPENFORMATS_ATOMICFILE_H

#include <string>

// Refuses a save target that exists but is not a regular file: a named pipe would block the
// writer until some reader comes, a device would take the bytes somewhere else.
bool checkSaveTarget(const std::string &path, std::string &error);

// A new file written beside its target and renamed over it only once every byte is on disk,
// so that a failed save leaves the old file as it was. A symbolic link as target is followed:
// the file it names is replaced, the link stays.
class AtomicFile
{
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;
    // Removes the temporary file unless it was committed.
    ~AtomicFile();

    bool open(const std::string &target, std::string &error);
    int descriptor() const { return fd; }
    // Syncs, closes and renames; the first failure's reason goes to error.
    bool commit(std::string &error);

private:
    void discard();

    int fd = -1;
    std::string targetPath;
    std::string temporaryPath;
};

#endif // OPENFORMATS_ATOMICFILE_H
