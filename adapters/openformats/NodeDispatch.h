#ifndef OPENFORMATS_NODEDISPATCH_H
#define OPENFORMATS_NODEDISPATCH_H

#include "JsonDocument.h"
#include "ModelNode.h"
#include "TreeNode.h"

// Calls function with the node as its own class. All of them answer the same requests.
template <typename Function> decltype(auto) visitNode(const Node &node, Function &&function)
{
    if (node.type == Node::Type::Json)
        return function(static_cast<const JsonDocument::JsonNode &>(node));
    if (node.type == Node::Type::Model)
        return function(static_cast<const ModelNode &>(node));
    return function(static_cast<const TreeNode &>(node));
}

#endif // OPENFORMATS_NODEDISPATCH_H
