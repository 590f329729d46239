#ifndef OPENFORMATS_NODEDISPATCH_H
#define OPENFORMATS_NODEDISPATCH_H

#include "JsonDocument.h"
#include "TreeNode.h"

// Calls function with the node as its own class. Both classes answer the same requests.
template <typename Function> decltype(auto) visitNode(const Node &node, Function &&function)
{
    if (node.type == Node::Type::Json)
        return function(static_cast<const JsonDocument::JsonNode &>(node));
    return function(static_cast<const TreeNode &>(node));
}

#endif // OPENFORMATS_NODEDISPATCH_H
