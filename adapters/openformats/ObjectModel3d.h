#ifndef OPENFORMATS_OBJECTMODEL3D_H
#define OPENFORMATS_OBJECTMODEL3D_H

#include "ValueColumn.h"

#include <cstddef>
#include <string>
#include <vector>

class ModelNode;

// What a 3D reader found in a file, before it becomes a tree: facts about the file and one or
// more parts (meshes, groups, scans, products) with their per-point attributes and their face
// and other element tables.
struct ModelAttribute
{
    std::string name;
    ValueColumn values;
};

struct ModelGroup
{
    std::string name;
    std::vector<ModelAttribute> attributes;
    std::size_t count = 0; // records; shown for groups other than faces
};

struct ModelPart
{
    std::string name;
    std::vector<ModelAttribute> facts;
    std::size_t pointCount = 0;
    std::size_t faceCount = 0;
    std::vector<ModelAttribute> points; // x, y, z and the rest, one value per point each
    std::vector<ModelGroup> groups; // "faces" first when the part has faces
};

struct ObjectModel3d
{
    std::vector<ModelAttribute> facts; // format, encoding, header fields
    std::string partsKey = "meshes"; // the array that holds several parts
    std::vector<ModelPart> parts;
};

// Adds the model's tree below root: the facts, the counts, whether normals are present, the
// bounding box and centre of the finite points, and the parts. A single part is shown at the
// top; several are entries of an array with totals above them.
void fillObjectModelTree(ObjectModel3d model, ModelNode &root);

ModelAttribute textFact(std::string name, const std::string &value);
ModelAttribute intFact(std::string name, std::int64_t value);

#endif // OPENFORMATS_OBJECTMODEL3D_H
