#ifndef SELECTIONGROUPS_H
#define SELECTIONGROUPS_H

#include <QString>

#include <algorithm>
#include <array>
#include <vector>

struct DictNode;

// The selected nodes a composite draws, grouped in drawing order: images first, then each
// overlay class.
struct SelectionGroups
{
    std::vector<const DictNode *> images;
    std::array<std::vector<const DictNode *>, 4> overlays; // region, contour, polygon, parallel

    bool isEmpty() const
    {
        return images.empty()
            && std::all_of(overlays.begin(), overlays.end(),
                [](const std::vector<const DictNode *> &group) { return group.empty(); });
    }

    std::vector<const DictNode *> all() const
    {
        std::vector<const DictNode *> nodes = images;
        for (const std::vector<const DictNode *> &group : overlays)
            nodes.insert(nodes.end(), group.begin(), group.end());
        return nodes;
    }
};

// The iconic nodes among the selected ones, grouped by class in drawing order; other nodes and
// classes that draw no overlay are left out.
SelectionGroups groupSelection(const std::vector<const DictNode *> &nodes);

// Whether objects of the class are drawn as overlays: regions, contours, polygons and
// parallel lines.
bool isOverlayClass(const QString &objectClass);

// An iconic node that is no image and whose class draws as an overlay.
bool isIconicOverlay(const DictNode *node);

#endif // SELECTIONGROUPS_H
