#include "ColumnWidthMeter.h"

#include "DictNode.h"

#include <utility>

// Walks in pre-order with a stack of its own: the meter's work makes a frame per level large
// enough that a document some thousand levels deep would overflow the call stack.
void accumulateColumnWidths(ColumnWidthMeter &meter, const DictNode *top, int indentation)
{
    std::vector<std::pair<const DictNode *, int>> pending{{top, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        meter.addKey(node->label, indentation * depth);
        meter.addType(node->typeLabel);
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            pending.emplace_back(child->get(), depth + 1);
    }
}
