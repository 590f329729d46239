#ifndef OPENFORMATS_MODELDOCUMENT_H
#define OPENFORMATS_MODELDOCUMENT_H

#include "Document.h"
#include "ModelNode.h"
#include "TextBuffer.h"

#include <string>

// The tree of one 3D object model or deep-learning model; the root is labelled with the
// file's name.
class ModelDocument final : public Document
{
public:
    explicit ModelDocument(const std::string &path);
    ModelDocument(const ModelDocument &) = delete;
    ModelDocument &operator=(const ModelDocument &) = delete;

    const Node *root() const override { return &rootNode; }
    ModelNode &top() { return rootNode; }

private:
    TextBuffer scratch; // declared before the nodes that write into it
    ModelNode rootNode;
};

#endif // OPENFORMATS_MODELDOCUMENT_H
