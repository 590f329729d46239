#ifndef OPENFORMATS_STEPREADER_H
#define OPENFORMATS_STEPREADER_H

#include "ObjectModel3d.h"

#include <string>

// Reads STEP files through OpenCASCADE: each product of the file (the parts of an assembly,
// placed where the assembly puts them) becomes a part named after the product, with the
// points and triangles of its shape's tessellation.
class StepReader
{
public:
    static bool read(const std::string &path, ObjectModel3d &model, std::string &error);
};

#endif // OPENFORMATS_STEPREADER_H
