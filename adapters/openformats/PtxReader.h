#ifndef OPENFORMATS_PTXREADER_H
#define OPENFORMATS_PTXREADER_H

#include "ObjectModel3d.h"

#include <string>
#include <string_view>

// Reads .ptx scans: per scan the grid's columns and rows, the scanner's position and axes,
// the 4x4 registration matrix, then columns times rows lines of x y z intensity
// [red green blue]. A file of several scans has one part per scan.
class PtxReader
{
public:
    static bool read(std::string_view file, ObjectModel3d &model, std::string &error);
};

#endif // OPENFORMATS_PTXREADER_H
