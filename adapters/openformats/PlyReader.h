#ifndef OPENFORMATS_PLYREADER_H
#define OPENFORMATS_PLYREADER_H

#include "ObjectModel3d.h"

#include <string>
#include <string_view>

// Reads PLY in ASCII and in binary of either byte order. Every element and every property of
// the header reaches the model, the file's own custom ones included: vertex properties
// become per-point attributes, face properties the face table, other elements tables of
// their own. A list property becomes the flat tuple of all its entries plus a tuple of the
// list lengths.
class PlyReader
{
public:
    static bool read(std::string_view file, ObjectModel3d &model, std::string &error);
};

#endif // OPENFORMATS_PLYREADER_H
