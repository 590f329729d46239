/*
 * Turns a mesh file into the parts of an ObjectModel3d through assimp. The counts that a binary
 * STL or OFF header declares are first compared with the bytes at hand; then assimp imports from
 * the path, the node tree is walked for its meshes, and meshes that no node refers to are added
 * after them. Each mesh is copied into columns, so the model keeps no pointer into the scene,
 * which the importer frees when read returns. The facts come last, once the parts are known.
 */
#include "MeshReader.h"

#include "BodyCursor.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>

namespace {

using Element = ValueColumn::Element;

// The shortest text lines: "0 0 0" for an OFF vertex, "3 0 1 2" for a triangle.
constexpr std::uint64_t kShortestVertexLine = 6;
// Both lengths include the line break: 5 + 1 bytes for the vertex, 7 + 1 for the triangle.
constexpr std::uint64_t kShortestFaceLine = 8;
// The 84 bytes end with the 32-bit facet count at offset 80. At 50 bytes a facet, a file of two
// facets has 84 + 100 = 184 bytes.
constexpr std::uint64_t kStlHeader = 84;
constexpr std::uint64_t kStlFacet = 50;

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// Files below 84 bytes count as text, which also keeps the read at offset 80 inside the file.
bool isBinaryStl(std::string_view file)
{
    if (file.size() < kStlHeader)
        return false;
    std::uint32_t facets = 0;
    std::memcpy(&facets, file.data() + 80, 4);
    // Some binary files start with "solid" too; their size gives them away.
    return file.substr(0, 5) != "solid" || file.size() == kStlHeader + kStlFacet * facets;
}

bool checkStl(std::string_view file, std::string &error)
{
    if (!isBinaryStl(file))
        return true;
    std::uint32_t facets = 0;
    std::memcpy(&facets, file.data() + 80, 4);
    // isBinaryStl has ensured at least 84 bytes, so the subtraction cannot wrap, and the 64-bit
    // product has room for the largest 32-bit count. Extra bytes after the last facet are
    // accepted.
    if (kStlFacet * facets > file.size() - kStlHeader) {
        error = "The binary STL file declares " + std::to_string(facets) + " facets, more than the "
            + std::to_string(file.size()) + " bytes of the file hold";
        return false;
    }
    return true;
}

// Reads only as far as the first two numbers, which may stand on one line or on several; the rest
// of a line after '#' is ignored. A file passes when these counts could fit in its size, so later
// content errors are left to assimp.
bool checkOff(std::string_view file, std::string &error)
{
    body::LineReader lines(file);
    std::string_view line;
    std::vector<std::uint64_t> counts;
    bool keyword = false;
    while (counts.size() < 2 && lines.next(line)) {
        const std::size_t hash = line.find('#');
        body::Tokens tokens(line.substr(0, hash));
        std::string_view token;
        while (counts.size() < 2 && tokens.next(token)) {
            std::uint64_t value = 0;
            // One token containing OFF is skipped, so COFF works as well as OFF, and a file
            // without the keyword is read from its first number. Any further token that is no
            // number is an error.
            if (!keyword && token.find("OFF") != std::string_view::npos) {
                keyword = true;
                continue;
            }
            if (!body::parseUnsigned(token, value)) {
                error = "The OFF file has " + std::string(token.substr(0, 40))
                    + " where its vertex and face counts belong";
                return false;
            }
            counts.push_back(value);
        }
    }
    if (counts.size() < 2) {
        error = "The OFF file has no vertex and face counts";
        return false;
    }
    const std::uint64_t available = file.size();
    // The divisions come first so that the products below cannot overflow. The sum is still
    // needed: in a file of 50 bytes, 8 vertices and 6 faces pass both divisions (50 / 6 = 8, 50 /
    // 8 = 6), but together they need 48 + 48 = 96 bytes, more than 52.
    if (counts[0] > available / kShortestVertexLine || counts[1] > available / kShortestFaceLine
        || counts[0] * kShortestVertexLine + counts[1] * kShortestFaceLine > available + 2) {
        error = "The OFF file declares " + std::to_string(counts[0]) + " vertices and "
            + std::to_string(counts[1]) + " faces, more than its " + std::to_string(available)
            + " bytes hold";
        return false;
    }
    return true;
}

ValueColumn floats(unsigned count, const aiVector3D *vectors, int axis)
{
    ValueColumn column(Element::Float32, count);
    float *target = reinterpret_cast<float *>(column.data());
    for (unsigned i = 0; i < count; ++i)
        target[i] = vectors[i][unsigned(axis)];
    return column;
}

ValueColumn colourChannel(unsigned count, const aiColor4D *colours, int channel)
{
    ValueColumn column(Element::Float32, count);
    float *target = reinterpret_cast<float *>(column.data());
    // The four channels are adjacent floats starting at r, so channel must be 0 to 3.
    for (unsigned i = 0; i < count; ++i)
        target[i] = (&colours[i].r)[channel];
    return column;
}

// Splits assimp's arrays of vectors into one column per coordinate. Normals, colours and texture
// coordinates are optional and get columns only when present; of the colour and texture sets only
// the first is taken, and of the texture coordinates only u and v.
ModelPart partOf(const aiMesh &mesh, const std::string &fallbackName)
{
    ModelPart part;
    part.name = mesh.mName.length > 0 ? std::string(mesh.mName.C_Str()) : fallbackName;
    const unsigned n = mesh.mNumVertices;
    part.pointCount = n;
    for (int axis = 0; axis < 3; ++axis)
        part.points.push_back({std::string(1, char('x' + axis)), floats(n, mesh.mVertices, axis)});
    if (mesh.mNormals) {
        for (int axis = 0; axis < 3; ++axis)
            part.points.push_back(
                {"n" + std::string(1, char('x' + axis)), floats(n, mesh.mNormals, axis)});
    }
    if (mesh.mColors[0]) {
        const char *const kChannels[] = {"red", "green", "blue", "alpha"};
        for (int c = 0; c < 4; ++c)
            part.points.push_back({kChannels[c], colourChannel(n, mesh.mColors[0], c)});
    }
    if (mesh.mTextureCoords[0]) {
        part.points.push_back({"u", floats(n, mesh.mTextureCoords[0], 0)});
        part.points.push_back({"v", floats(n, mesh.mTextureCoords[0], 1)});
    }
    // The columns get their size on construction, so the corners are counted before any index is
    // copied. A triangle 0 1 2 and a quad 0 2 3 4 give the indices 0 1 2 0 2 3 4 and the lengths 3
    // 4; the lengths are needed to find where a face begins.
    std::size_t corners = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
        corners += mesh.mFaces[f].mNumIndices;
    ValueColumn indices(Element::UInt32, corners);
    ValueColumn lengths(Element::UInt32, mesh.mNumFaces);
    std::uint32_t *index = reinterpret_cast<std::uint32_t *>(indices.data());
    std::uint32_t *length = reinterpret_cast<std::uint32_t *>(lengths.data());
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace &face = mesh.mFaces[f];
        length[f] = face.mNumIndices;
        index = std::copy(face.mIndices, face.mIndices + face.mNumIndices, index);
    }
    part.faceCount = mesh.mNumFaces;
    ModelGroup faces{"faces", {}, mesh.mNumFaces};
    faces.attributes.push_back({"vertex_indices", std::move(indices)});
    faces.attributes.push_back({"vertex_indices_lengths", std::move(lengths)});
    part.groups.push_back(std::move(faces));
    return part;
}

// The meshes in the order of the scene's nodes, named after the node when they have no name.
void collect(
    const aiScene &scene, const aiNode &node, ObjectModel3d &model, std::vector<bool> &taken)
{
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        const unsigned m = node.mMeshes[i];
        // A mesh shared by several nodes becomes one part, named after the first node that reaches
        // it.
        if (m < scene.mNumMeshes && !taken[m]) {
            taken[m] = true;
            model.parts.push_back(partOf(*scene.mMeshes[m], node.mName.C_Str()));
        }
    }
    for (unsigned c = 0; c < node.mNumChildren; ++c)
        collect(scene, *node.mChildren[c], model, taken);
}

} // namespace

bool MeshReader::read(const std::string &path, std::string_view file, const std::string &suffix,
    ObjectModel3d &model, std::string &error)
{
    const std::string format = upper(suffix);
    if ((suffix == "stl" && !checkStl(file, error)) || (suffix == "off" && !checkOff(file, error)))
        return false;
    Assimp::Importer importer;
    // Faces of OBJ and OFF files index shared vertices, which assimp unshares on import;
    // joining identical vertices again gives the file's own vertex list.
    const aiScene *scene = importer.ReadFile(
        path, aiProcess_ValidateDataStructure | aiProcess_JoinIdenticalVertices);
    if (!scene) {
        error = "Cannot read the " + format + " file: " + importer.GetErrorString();
        return false;
    }
    // One flag per mesh, shared by the walk and the loop after it, so that no mesh is added twice.
    std::vector<bool> taken(scene->mNumMeshes, false);
    if (scene->mRootNode)
        collect(*scene, *scene->mRootNode, model, taken);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        if (!taken[m])
            model.parts.push_back(partOf(*scene->mMeshes[m], "mesh " + std::to_string(m)));
    }
    if (model.parts.empty()) {
        error = "The " + format + " file holds no mesh" + (suffix == "dxf" ? " (no 3D faces)" : "");
        return false;
    }
    model.facts.push_back(textFact("format", format));
    // isBinaryStl is asked again so that the fact agrees with the test that checkStl made.
    model.facts.push_back(
        textFact("encoding", suffix == "stl" && isBinaryStl(file) ? "binary" : "ascii"));
    model.facts.push_back(intFact("num_meshes", std::int64_t(model.parts.size())));
    return true;
}
