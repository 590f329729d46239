/*
 * Sorts selected nodes into images and four overlay groups by their object class, keeping the
 * selection's order within each group. The two predicates apply the same tests to a single class
 * or node.
 */
#include "SelectionGroups.h"

#include "DictNode.h"
#include "ObjectClassNames.h"

#include <algorithm>

SelectionGroups groupSelection(const std::vector<const DictNode *> &nodes)
{
    // A class's place here is its index in SelectionGroups::overlays, so both must keep the same
    // order.
    static const std::array<QString, 4> kGroupClasses
        = {kRegionClass, kContourClass, kPolygonClass, kParallelClass};
    SelectionGroups groups;
    for (const DictNode *node : nodes) {
        if (!node || node->kind != DictNodeKind::Iconic)
            continue;
        if (node->isImage()) {
            groups.images.push_back(node);
            continue;
        }
        const auto found
            = std::find(kGroupClasses.begin(), kGroupClasses.end(), node->objectClass());
        if (found != kGroupClasses.end())
            groups.overlays.at(static_cast<size_t>(found - kGroupClasses.begin())).push_back(node);
    }
    return groups;
}

bool isOverlayClass(const QString &objectClass)
{
    return objectClass == kRegionClass || objectClass == kContourClass
        || objectClass == kPolygonClass || objectClass == kParallelClass;
}

// Unlike groupSelection, which skips null entries, this needs a node that is not null.
bool isIconicOverlay(const DictNode *node)
{
    return node->kind == DictNodeKind::Iconic && !node->isImage()
        && isOverlayClass(node->objectClass());
}
