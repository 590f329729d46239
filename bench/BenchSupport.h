// What the window benchmarks share: a generated document shaped like a large dictionary, and
// timing that includes the layout and painting a change causes.
#ifndef BENCHSUPPORT_H
#define BENCHSUPPORT_H

#include "DictNode.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace bench {

inline std::shared_ptr<DictNode> makeNode(
    const QString &label, DictNodeKind kind, const QString &type, const QString &value)
{
    auto node = std::make_shared<DictNode>();
    node->label = label;
    node->kind = kind;
    node->typeLabel = type;
    node->valueSummary = value;
    return node;
}

// 100 top-level groups of 100 sub-dictionaries, each holding an equal share of the leaves that
// makeLeaf makes from their running number, nodeCount nodes in all.
inline std::shared_ptr<DictNode> makeDocument(
    int nodeCount, const std::function<std::shared_ptr<DictNode>(int leaf)> &makeLeaf)
{
    constexpr int kGroups = 100;
    constexpr int kSubgroups = 100;
    constexpr int kSubgroupCount = kGroups * kSubgroups;
    const int leafCount = nodeCount - kGroups - kSubgroupCount;
    const int leavesPerSubgroup = qMax(1, (leafCount + kSubgroupCount - 1) / kSubgroupCount);
    auto root = makeNode(QString(), DictNodeKind::Container, QStringLiteral("dict"), QString());
    int leaf = 0;
    for (int g = 0; g < kGroups; ++g) {
        auto group = makeNode(QStringLiteral("group_%1").arg(g), DictNodeKind::Container,
            QStringLiteral("dict"), QString());
        for (int s = 0; s < kSubgroups; ++s) {
            auto sub = makeNode(QStringLiteral("sub_%1").arg(s), DictNodeKind::Container,
                QStringLiteral("dict"), QString());
            sub->children.reserve(leavesPerSubgroup);
            for (int l = 0; l < leavesPerSubgroup; ++l, ++leaf)
                sub->children.push_back(makeLeaf(leaf));
            group->children.push_back(sub);
        }
        root->children.push_back(group);
    }
    return root;
}

inline int countNodes(const DictNode &node)
{
    int count = 1;
    for (const auto &child : node.children)
        count += countNodes(*child);
    return count;
}

// The time work takes, in milliseconds, with the events it posts (layout, painting) processed
// inside the timing.
inline double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

// One row of the benchmark table: "name | figure | unit", the figure with the given decimals.
inline void report(const QString &name, double figure, const char *unit, int decimals = 1)
{
    std::printf("%s | %.*f | %s\n", qPrintable(name), decimals, figure, unit);
    std::fflush(stdout);
}

} // namespace bench

#endif // BENCHSUPPORT_H
