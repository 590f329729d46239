#ifndef OPENFORMATS_MESHREADER_H
#define OPENFORMATS_MESHREADER_H

#include "ObjectModel3d.h"

#include <string>
#include <string_view>

// Reads the mesh formats .obj, .stl (ASCII and binary), .off and .dxf (3D faces) through
// assimp. Each mesh of the file is a part with its vertices, normals, colours and texture
// coordinates and its faces as index lists. The counts an OFF or binary STL header declares
// are checked against the file before assimp allocates for them.
class MeshReader
{
public:
    static bool read(const std::string &path, std::string_view file, const std::string &suffix,
        ObjectModel3d &model, std::string &error);
};

#endif // OPENFORMATS_MESHREADER_H
