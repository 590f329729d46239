#ifndef OPENFORMATS_XYZREADER_H
#define OPENFORMATS_XYZREADER_H

#include "ObjectModel3d.h"

#include <string>
#include <string_view>

// Reads .xyz point lists: x, y and z and any further columns per line; lines starting with #
// or // are comments.
class XyzReader
{
public:
    static bool read(std::string_view file, ObjectModel3d &model, std::string &error);
};

#endif // OPENFORMATS_XYZREADER_H
