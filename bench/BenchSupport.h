// What the benchmarks share: a generated document shaped like a large dictionary, and the one
// runner that times a step (with the layout and painting it causes), repeats it and reports it.
#ifndef BENCHSUPPORT_H
#define BENCHSUPPORT_H

#include "DictNode.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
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

// One row of the benchmark table: "name | figure | unit", the figure with the given decimals.
inline void report(const QString &name, double figure, const char *unit, int decimals = 1)
{
    std::printf("%s | %.*f | %s\n", qPrintable(name), decimals, figure, unit);
    std::fflush(stdout);
}

// How the runs of a timed step make its figure: their mean, or the fastest run (for steps
// whose first run pays for warming caches the others reuse).
enum class Figure { Mean, Best };

struct Runs
{
    int count = 1;
    Figure figure = Figure::Mean;
    int decimals = 1;
};

// The milliseconds work takes per run. Each run includes the events it posts (layout,
// painting), processed inside the timing. prepare runs before and finish after each run,
// outside the timing: for steps that need something fresh every run (a new reader) whose
// making and freeing are not part of the step.
inline double timeMs(const std::function<void()> &prepare, const std::function<void()> &work,
    const std::function<void()> &finish, const Runs &runs = {})
{
    double total = 0;
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < std::max(runs.count, 1); ++run) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        QCoreApplication::processEvents();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        finish();
        total += ms;
        best = std::min(best, ms);
    }
    return runs.figure == Figure::Best ? best : total / std::max(runs.count, 1);
}

inline double timeMs(const std::function<void()> &work, const Runs &runs = {})
{
    return timeMs([] {}, work, [] {}, runs);
}

// The one way a benchmark times a step: runs work as runs says and reports the figure in
// milliseconds under name. Returns the figure, for rows derived from it.
inline double run(const QString &name, const std::function<void()> &work, const Runs &runs = {})
{
    const double ms = timeMs(work, runs);
    report(name, ms, "ms", runs.decimals);
    return ms;
}

} // namespace bench

#endif // BENCHSUPPORT_H
