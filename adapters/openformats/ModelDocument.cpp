/*
 * Labels the root with what follows the last slash: "/data/part.stl" gives "part.stl", a bare name
 * stays whole.
 */
#include "ModelDocument.h"

#include "TextConversion.h"

namespace {

std::wstring baseName(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return text::fromUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace

ModelDocument::ModelDocument(const std::string &path) : rootNode(baseName(path), scratch) { }
