#ifndef OPENFORMATS_PCDREADER_H
#define OPENFORMATS_PCDREADER_H

#include "ObjectModel3d.h"

#include <string>
#include <string_view>

// Reads PCL's .pcd point clouds with ASCII, binary and binary_compressed (LZF) data. Every
// header field reaches the model; each field becomes a per-point attribute (a field of
// COUNT n holds n values per point, point after point).
class PcdReader
{
public:
    static bool read(std::string_view file, ObjectModel3d &model, std::string &error);
};

#endif // OPENFORMATS_PCDREADER_H
