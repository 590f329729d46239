#ifndef OPENFORMATS_IMAGEDOCUMENT_H
#define OPENFORMATS_IMAGEDOCUMENT_H

#include "Document.h"
#include "ImageBundle.h"
#include "TreeNode.h"

#include <memory>
#include <string>

// An image file or image sequence: a root with one iconic child that bundles every page or
// frame, so that the preview can step through them.
class ImageDocument final : public Document
{
public:
    static std::unique_ptr<ImageDocument> loadImageFile(
        const std::string &path, std::string &error);
    static std::unique_ptr<ImageDocument> loadSequence(const std::string &path, std::string &error);

    const Node *root() const override { return rootNode.get(); }

private:
    // pageTotal is the number of images the file holds, which may be more than were read.
    ImageDocument(
        const std::string &path, std::vector<ImageBundle::Object> objects, std::size_t pageTotal);

    ImageBundle bundle;
    std::unique_ptr<TreeNode> rootNode;
};

#endif // OPENFORMATS_IMAGEDOCUMENT_H
