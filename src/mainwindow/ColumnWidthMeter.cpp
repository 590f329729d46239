#include "ColumnWidthMeter.h"

#include "DictNode.h"

#include <utility>

namespace {

// How many nodes are measured between two looks at the cancel flag.
constexpr int kCancelCheckInterval = 4096;

using PendingNodes = std::vector<std::pair<const DictNode *, int>>;

// Walks in pre-order with a stack of its own: the meter's work makes a frame per level large
// enough that a document some thousand levels deep would overflow the call stack.
bool measurePending(ColumnWidthMeter &meter, PendingNodes &pending, int indentation,
    const std::atomic<bool> *cancelled)
{
    int untilCheck = kCancelCheckInterval;
    while (!pending.empty()) {
        if (cancelled && --untilCheck == 0) {
            if (cancelled->load(std::memory_order_relaxed))
                return false;
            untilCheck = kCancelCheckInterval;
        }
        const auto [node, depth] = pending.back();
        pending.pop_back();
        meter.addKey(node->label, indentation * depth);
        meter.addType(node->typeLabel);
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            pending.emplace_back(child->get(), depth + 1);
    }
    return true;
}

} // namespace

bool accumulateColumnWidths(ColumnWidthMeter &meter, const DictNode *top, int indentation,
    const std::atomic<bool> *cancelled)
{
    PendingNodes pending{{top, 0}};
    return measurePending(meter, pending, indentation, cancelled);
}

std::optional<DocumentTextWidths> measureDocumentTextWidths(
    const DictNode &root, const QFont &font, int indentation, const std::atomic<bool> *cancelled)
{
    // A font of its own: copies share the cache of the font's engines, which each thread that
    // measures with it would otherwise take over in turn.
    QFont ownFont;
    ownFont.fromString(font.toString());
    const QFontMetricsF metrics(ownFont);
    ColumnWidthMeter meter(metrics);
    PendingNodes pending;
    pending.reserve(root.children.size());
    for (auto child = root.children.rbegin(); child != root.children.rend(); ++child)
        pending.emplace_back(child->get(), 0);
    if (!measurePending(meter, pending, indentation, cancelled))
        return std::nullopt;
    return DocumentTextWidths{meter.widestKey(), meter.widestType()};
}
