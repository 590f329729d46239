#ifndef OPENFORMATS_PTSREADER_H
#define OPENFORMATS_PTSREADER_H

#include "ObjectModel3d.h"

#include <string>
#include <string_view>

// Reads .pts point lists: blocks that each start with a line holding the number of points,
// followed by that many lines of x y z [intensity] [red green blue].
class PtsReader
{
public:
    static bool read(std::string_view file, ObjectModel3d &model, std::string &error);
};

#endif // OPENFORMATS_PTSREADER_H
