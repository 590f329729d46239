/*
 * Both text requests answer with an empty string, never null.
 */
#include "Node.h"

const VxChar *Node::valueStringAt(std::int32_t) const
{
    return L"";
}

const VxChar *Node::fullValueText() const
{
    return L"";
}
