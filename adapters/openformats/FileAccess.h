#ifndef OPENFORMATS_FILEACCESS_H
#define OPENFORMATS_FILEACCESS_H

#include <string>

// Checks that path names a regular file this process may read, with the reason when not:
// "Cannot open x: Permission denied", "...: it is a folder", "...: not a regular file". A
// named pipe or device is refused without being waited on: reading one would block or
// never end.
bool checkReadableFile(const std::string &path, std::string &error);

// "Cannot open x: " and the system's text of the error code.
std::string cannotOpen(const std::string &path, int code);

#endif // OPENFORMATS_FILEACCESS_H
