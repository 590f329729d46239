#ifndef OPENFORMATS_NODE_H
#define OPENFORMATS_NODE_H

#include <cstdint>

// The start of every node a handle points to. The exported functions read the type and call
// the node's own class directly (see NodeDispatch.h): a JSON document has millions of nodes,
// and neither a virtual table pointer per node nor a virtual call per request is cheap at
// that count.
class Node
{
public:
    enum class Type : std::uint8_t { Json, Tree, Model };

    explicit Node(Type type) : type(type) { }

    const Type type;
};

#endif // OPENFORMATS_NODE_H
