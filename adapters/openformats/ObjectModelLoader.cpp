/*
 * Picks the reader by suffix, lets it fill an ObjectModel3d and turns the result into a document.
 * The suffix test and the loader use the same three helpers, so they accept the same formats. A
 * document is created only after the reader has succeeded; on failure the caller gets null and the
 * message in error.
 */
#include "ObjectModelLoader.h"

#include "FileContents.h"
#include "MeshReader.h"
#include "ModelDocument.h"
#include "ObjectModel3d.h"
#include "PcdReader.h"
#include "PlyReader.h"
#include "PtsReader.h"
#include "PtxReader.h"
#include "StepReader.h"
#include "XyzReader.h"

namespace {

using TextReader = bool (*)(std::string_view, ObjectModel3d &, std::string &);

// Null means that the suffix belongs to another reader or to none. The comparison is exact, so
// "PLY" is not found.
TextReader ownReaderFor(const std::string &suffix)
{
    if (suffix == "ply")
        return &PlyReader::read;
    if (suffix == "pcd")
        return &PcdReader::read;
    if (suffix == "xyz")
        return &XyzReader::read;
    if (suffix == "pts")
        return &PtsReader::read;
    if (suffix == "ptx")
        return &PtxReader::read;
    return nullptr;
}

bool isMeshSuffix(const std::string &suffix)
{
    return suffix == "obj" || suffix == "stl" || suffix == "off" || suffix == "dxf";
}

bool isStepSuffix(const std::string &suffix)
{
    return suffix == "step" || suffix == "stp";
}

} // namespace

bool isObjectModel3dSuffix(const std::string &suffix)
{
    return ownReaderFor(suffix) != nullptr || isMeshSuffix(suffix) || isStepSuffix(suffix);
}

std::unique_ptr<Document> loadObjectModel3d(
    const std::string &path, const std::string &suffix, std::string &error)
{
    ObjectModel3d model;
    // Declared outside the branches, so the opened file lasts until the tree is built.
    FileContents file;
    if (const TextReader read = ownReaderFor(suffix)) {
        if (!file.open(path, error) || !read(file.bytes(), model, error))
            return nullptr;
    } else if (isMeshSuffix(suffix)) {
        if (!file.open(path, error) || !MeshReader::read(path, file.bytes(), suffix, model, error))
            return nullptr;
    } else if (isStepSuffix(suffix)) {
        // This reader gets only the path, so the file is not opened here.
        if (!StepReader::read(path, model, error))
            return nullptr;
    } else {
        error = "." + suffix + " files are not read as 3D object models by this adapter";
        return nullptr;
    }
    auto document = std::make_unique<ModelDocument>(path);
    fillObjectModelTree(std::move(model), document->top());
    return document;
}
