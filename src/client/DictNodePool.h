#ifndef DICTNODEPOOL_H
#define DICTNODEPOOL_H

#include "DictNode.h"

#include <cstddef>
#include <memory>
#include <vector>

// The storage of one document's nodes: nodes are made side by side in large blocks and all
// destroyed together with the pool, in the order they were made. A node of its own on the heap,
// with the counter block of its shared pointer, would cost twice the allocations and a third
// more memory, and dropping a large document node by node would take as long as building it.
//
// The pool owns every node it made. Children made here are listed in their parent through
// shared pointers that own nothing (see child()), so that a tree keeps no counter per node; the
// root handed out owns the pool.
class DictNodePool
{
public:
    DictNodePool() = default;
    DictNodePool(const DictNodePool &) = delete;
    DictNodePool &operator=(const DictNodePool &) = delete;
    ~DictNodePool();

    DictNode *make();

    // The pointer a parent lists a child made here by: it owns nothing, since the pool does.
    static std::shared_ptr<DictNode> child(DictNode *node)
    {
        return std::shared_ptr<DictNode>(std::shared_ptr<DictNode>(), node);
    }

    // The root of a document whose nodes the pool holds: the pool lives as long as the root
    // or a copy of it is held.
    static std::shared_ptr<DictNode> root(std::unique_ptr<DictNodePool> pool, DictNode *node);

private:
    struct Block
    {
        DictNode *nodes = nullptr;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    void addBlock();

    std::vector<Block> blocks;
};

#endif // DICTNODEPOOL_H
