#ifndef OPENFORMATS_OBJECTMODELLOADER_H
#define OPENFORMATS_OBJECTMODELLOADER_H

#include <memory>
#include <string>

class Document;

// The 3D formats this adapter reads, by lower-case suffix.
bool isObjectModel3dSuffix(const std::string &suffix);
// Reads a 3D object model file of one of those suffixes into its tree.
std::unique_ptr<Document> loadObjectModel3d(
    const std::string &path, const std::string &suffix, std::string &error);

#endif // OPENFORMATS_OBJECTMODELLOADER_H
