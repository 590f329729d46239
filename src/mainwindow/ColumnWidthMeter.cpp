#include "ColumnWidthMeter.h"

#include "DictNode.h"

#include <QThread>

#include <algorithm>
#include <thread>
#include <utility>

namespace {

// How many nodes are measured between two looks at the cancel flag.
constexpr int kCancelCheckInterval = 4096;

// The walk is split into subtrees, many more than threads so that their sizes even out; a
// document whose subtrees hold fewer nodes than kThreadedNodes is measured by one thread.
constexpr std::size_t kPieceCount = 1024;
constexpr std::size_t kThreadedNodes = 65536;
constexpr int kMaxMeasuringThreads = 6;
constexpr std::size_t kPiecesPerTake = 16;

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

namespace {

// Measures the first levels of the document level by level with meter, until a level holds
// kPieceCount nodes; returns that level's nodes, whose subtrees are left to measure, or
// nothing when the document ends first or cancelled holds.
PendingNodes measureFirstLevels(ColumnWidthMeter &meter, const DictNode &root, int indentation,
    const std::atomic<bool> *cancelled)
{
    PendingNodes level;
    for (const std::shared_ptr<DictNode> &child : root.children)
        level.emplace_back(child.get(), 0);
    PendingNodes next;
    while (!level.empty() && level.size() < kPieceCount) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return {};
        next.clear();
        for (const auto &[node, depth] : level) {
            meter.addKey(node->label, indentation * depth);
            meter.addType(node->typeLabel);
            for (const std::shared_ptr<DictNode> &child : node->children)
                next.emplace_back(child.get(), depth + 1);
        }
        level.swap(next);
    }
    return level;
}

// At least the nodes of the pieces and their children.
std::size_t nodesAtLeast(const PendingNodes &pieces)
{
    std::size_t count = pieces.size();
    for (const auto &piece : pieces)
        count += piece.first->children.size();
    return count;
}

// The widths one thread finds in the pieces it takes from next, or nothing once cancelled.
std::optional<DocumentTextWidths> measurePieces(const QString &fontDescription,
    const PendingNodes &pieces, std::atomic<std::size_t> &next, int indentation,
    const std::atomic<bool> *cancelled)
{
    // A font of its own: copies share the cache of the font's engines, which each thread that
    // measures with it would otherwise take over in turn.
    QFont font;
    font.fromString(fontDescription);
    const QFontMetricsF metrics(font);
    ColumnWidthMeter meter(metrics);
    PendingNodes pending;
    for (std::size_t first = next.fetch_add(kPiecesPerTake); first < pieces.size();
         first = next.fetch_add(kPiecesPerTake)) {
        const std::size_t end = std::min(pieces.size(), first + kPiecesPerTake);
        pending.assign(pieces.rend() - std::ptrdiff_t(end), pieces.rend() - std::ptrdiff_t(first));
        if (!measurePending(meter, pending, indentation, cancelled))
            return std::nullopt;
    }
    return DocumentTextWidths{meter.widestKey(), meter.widestType()};
}

} // namespace

// The widest key of the whole document is the widest of the widest keys each thread finds:
// a thread's meter keeps at least those of the document's widest bounds that its part holds.
std::optional<DocumentTextWidths> measureDocumentTextWidths(
    const DictNode &root, const QFont &font, int indentation, const std::atomic<bool> *cancelled)
{
    const QString fontDescription = font.toString();
    QFont ownFont;
    ownFont.fromString(fontDescription);
    const QFontMetricsF metrics(ownFont);
    ColumnWidthMeter meter(metrics);
    const PendingNodes pieces = measureFirstLevels(meter, root, indentation, cancelled);
    if (cancelled && cancelled->load(std::memory_order_relaxed))
        return std::nullopt;
    const int threadCount = nodesAtLeast(pieces) < kThreadedNodes
        ? 1
        : std::clamp(QThread::idealThreadCount(), 1, kMaxMeasuringThreads);
    std::atomic<std::size_t> next{0};
    auto found = std::vector<std::optional<DocumentTextWidths>>(std::size_t(threadCount));
    std::vector<std::thread> helpers;
    for (int i = 1; i < threadCount; ++i) {
        helpers.emplace_back([&, i] {
            found[std::size_t(i)]
                = measurePieces(fontDescription, pieces, next, indentation, cancelled);
        });
    }
    found[0] = measurePieces(fontDescription, pieces, next, indentation, cancelled);
    for (std::thread &helper : helpers)
        helper.join();
    DocumentTextWidths widths{meter.widestKey(), meter.widestType()};
    for (const std::optional<DocumentTextWidths> &part : found) {
        if (!part)
            return std::nullopt;
        widths.widestKey = std::max(widths.widestKey, part->widestKey);
        widths.widestType = std::max(widths.widestType, part->widestType);
    }
    return widths;
}
