#ifndef OPENFORMATS_NODE_H
#define OPENFORMATS_NODE_H

#include "VxAdapterApi.h"

#include <cstdint>

class ImageBundle;

// What a node handle points to. Documents of every format derive their nodes from this, so the
// exported functions can answer any handle without knowing where it came from. Every text
// returned stays valid until the next call on the same document.
class Node
{
public:
    virtual ~Node() = default;

    virtual DictNodeKind kind() const = 0;
    virtual const VxChar *label() const = 0;
    virtual const VxChar *typeLabel() const = 0;
    virtual const VxChar *valueSummary() const = 0;

    virtual bool isIndexChild() const { return false; }
    virtual std::int32_t pathIndex() const { return 0; }
    virtual std::int32_t childCount() const { return 0; }
    virtual const Node *childAt(std::int32_t) const { return nullptr; }

    // Control nodes: the delivered values are a prefix of the whole tuple.
    virtual std::int32_t valueCount() const { return 0; }
    virtual std::int32_t totalCount() const { return 0; }
    virtual std::int32_t valueTypeAt(std::int32_t) const { return -1; }
    virtual const VxChar *valueStringAt(std::int32_t) const;
    virtual std::int64_t valueIntAt(std::int32_t) const { return 0; }
    virtual double valueRealAt(std::int32_t) const { return 0.0; }
    virtual const VxChar *fullValueText() const;

    // Iconic nodes.
    virtual const VxChar *objectClass() const { return L""; }
    virtual std::int32_t objectCount() const { return 1; }
    virtual std::int32_t detailLineCount() const { return 0; }
    virtual const VxChar *detailLineAt(std::int32_t) const { return L""; }
    virtual std::int32_t detailEntryCount() const { return 0; }
    // The images behind an iconic node, or null.
    virtual const ImageBundle *images() const { return nullptr; }
};

#endif // OPENFORMATS_NODE_H
