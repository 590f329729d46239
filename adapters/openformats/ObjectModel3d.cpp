/*
 * Turns what a 3D reader found into the tree below the root. A first pass over the parts adds up
 * counts, normals and bounding boxes while their columns are still intact; a second step moves
 * those columns into the nodes without copying. Whatever needs coordinates must therefore run
 * before the content is added. The box of each part is kept from the first pass for its own
 * summary.
 */
#include "ObjectModel3d.h"

#include "ModelNode.h"
#include "TextConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Reads the float back through a Float32 column, so that a computed number is converted by the
// same realAt as the point values shown beside it.
double shortestDouble(float value)
{
    ValueColumn one(ValueColumn::Element::Float32, 1);
    std::memcpy(one.data(), &value, sizeof(value));
    return one.realAt(0);
}

// The limits start inverted, low at plus and high at minus infinity, so the first point replaces
// both. While empty is set they are no real box and must not be shown.
struct Bounds
{
    double low[3] = {std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    double high[3] = {-std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    bool empty = true;
    bool ofFloats = true; // all corners come from 32-bit float coordinates

    void add(const Bounds &other)
    {
        // An empty box is left out altogether, so a part without finite points cannot change
        // ofFloats either.
        if (other.empty)
            return;
        ofFloats = ofFloats && other.ofFloats;
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], other.low[a]);
            high[a] = std::max(high[a], other.high[a]);
        }
        empty = false;
    }
};

// The pointer leads into the given vector and holds only while that vector is unchanged.
const ValueColumn *attribute(const std::vector<ModelAttribute> &attributes, const char *name)
{
    for (const ModelAttribute &a : attributes) {
        if (a.name == name)
            return &a.values;
    }
    return nullptr;
}

// Points with a NaN or infinite coordinate stay values but have no place in space. The loop
// keeps to T and has no branches, so that the compiler can vectorise it.
template <typename T>
void addPoints(
    const ValueColumn &x, const ValueColumn &y, const ValueColumn &z, std::size_t n, Bounds &bounds)
{
    // The casts rely on the caller having checked that all three columns hold elements of type T
    // and at least n of them.
    const T *xs = reinterpret_cast<const T *>(x.data());
    const T *ys = reinterpret_cast<const T *>(y.data());
    const T *zs = reinterpret_cast<const T *>(z.data());
    const T kHuge = std::numeric_limits<T>::infinity();
    T low[3] = {kHuge, kHuge, kHuge};
    T high[3] = {-kHuge, -kHuge, -kHuge};
    std::size_t finite = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const T p[3] = {xs[i], ys[i], zs[i]};
        // x - x is 0 for finite x and NaN for NaN and infinities.
        const bool ok = (p[0] - p[0] == 0) & (p[1] - p[1] == 0) & (p[2] - p[2] == 0);
        // A point counts as a whole or not at all: (NaN, 5, 5) leaves the y and z limits alone
        // too.
        finite += ok;
        for (int a = 0; a < 3; ++a) {
            low[a] = ok && p[a] < low[a] ? p[a] : low[a];
            high[a] = ok && p[a] > high[a] ? p[a] : high[a];
        }
    }
    // Without a finite point the limits are still inverted infinities, so bounds stays empty.
    if (finite == 0)
        return;
    for (int a = 0; a < 3; ++a) {
        bounds.low[a] = double(low[a]);
        bounds.high[a] = double(high[a]);
    }
    bounds.empty = false;
}

// Takes one of three ways: all float, all double, or value by value through realAt for mixed and
// other element types. A part lacking x, y or z has an empty box, and columns of unequal length
// are read up to the shortest.
Bounds boundsOf(const ModelPart &part)
{
    Bounds bounds;
    const ValueColumn *x = attribute(part.points, "x");
    const ValueColumn *y = attribute(part.points, "y");
    const ValueColumn *z = attribute(part.points, "z");
    if (!x || !y || !z)
        return bounds;
    const std::size_t n = std::min({x->size(), y->size(), z->size()});
    const auto element = x->element();
    if (element == y->element() && element == z->element()
        && element == ValueColumn::Element::Float32) {
        addPoints<float>(*x, *y, *z, n, bounds);
        // The corners are float coordinates; they read as the points' own values do.
        for (int a = 0; a < 3 && !bounds.empty; ++a) {
            bounds.low[a] = shortestDouble(float(bounds.low[a]));
            bounds.high[a] = shortestDouble(float(bounds.high[a]));
        }
        return bounds;
    }
    bounds.ofFloats = false;
    if (element == y->element() && element == z->element()
        && element == ValueColumn::Element::Float64) {
        addPoints<double>(*x, *y, *z, n, bounds);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const double p[3] = {x->realAt(i), y->realAt(i), z->realAt(i)};
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
                continue;
            for (int a = 0; a < 3; ++a) {
                bounds.low[a] = std::min(bounds.low[a], p[a]);
                bounds.high[a] = std::max(bounds.high[a], p[a]);
            }
            bounds.empty = false;
        }
    }
    return bounds;
}

// Accepts either naming of the normals, but all three components must come from the same one.
bool hasNormals(const ModelPart &part)
{
    return (attribute(part.points, "nx") && attribute(part.points, "ny")
               && attribute(part.points, "nz"))
        || (attribute(part.points, "normal_x") && attribute(part.points, "normal_y")
            && attribute(part.points, "normal_z"));
}

void addSummary(
    ModelNode &node, std::size_t points, std::size_t faces, bool normals, const Bounds &bounds)
{
    node.addInt("num_points", std::int64_t(points));
    node.addInt("num_faces", std::int64_t(faces));
    node.addText("has_normals", normals ? "true" : "false");
    // Without finite points both lists stay empty, and the keys are still added as tuples of no
    // values.
    std::vector<double> box;
    std::vector<double> centre;
    if (!bounds.empty) {
        box = {bounds.low[0], bounds.low[1], bounds.low[2], bounds.high[0], bounds.high[1],
            bounds.high[2]};
        for (int a = 0; a < 3; ++a) {
            // The sum is formed in double, so two large float corners cannot overflow. Corners (0,
            // 0, 0) and (2, 4, 6) give the centre (1, 2, 3).
            const double middle = (bounds.low[a] + bounds.high[a]) / 2;
            // The centre of float points is a float position too, shown as one.
            centre.push_back(bounds.ofFloats ? shortestDouble(float(middle)) : middle);
        }
    }
    node.addValues("bounding_box", ValueColumn::reals(std::move(box)));
    node.addValues("center", ValueColumn::reals(std::move(centre)));
}

// Moves the values out, so afterwards the attributes can no longer be used for bounds.
void addAttributes(ModelNode &node, std::vector<ModelAttribute> &attributes)
{
    for (ModelAttribute &a : attributes)
        node.addValues(a.name, std::move(a.values));
}

void addContent(ModelNode &node, ModelPart &part)
{
    addAttributes(node, part.facts);
    if (!part.points.empty())
        addAttributes(node.addGroup("points"), part.points);
    for (ModelGroup &group : part.groups) {
        ModelNode &table = node.addGroup(group.name);
        // The faces are already counted as num_faces in the summary.
        if (group.name != "faces")
            table.addInt("count", std::int64_t(group.count));
        addAttributes(table, group.attributes);
    }
}

} // namespace

ModelAttribute textFact(std::string name, const std::string &value)
{
    return {std::move(name), ValueColumn::texts({text::fromUtf8(value)})};
}

ModelAttribute intFact(std::string name, std::int64_t value)
{
    return {std::move(name), ValueColumn::integers({value})};
}

// Takes the model by value because its columns are moved into the tree.
void fillObjectModelTree(ObjectModel3d model, ModelNode &root)
{
    addAttributes(root, model.facts);
    std::size_t points = 0;
    std::size_t faces = 0;
    // True only if every part has normals; a model without parts starts and stays false.
    bool normals = !model.parts.empty();
    Bounds all;
    std::vector<Bounds> partBounds;
    for (const ModelPart &part : model.parts) {
        points += part.pointCount;
        faces += part.faceCount;
        normals = normals && hasNormals(part);
        partBounds.push_back(boundsOf(part));
        all.add(partBounds.back());
    }
    addSummary(root, points, faces, normals, all);
    // The contents of a single part go directly under the root, whose summary already equals the
    // part's own, and its name is not shown.
    if (model.parts.size() == 1) {
        addContent(root, model.parts.front());
        return;
    }
    ModelNode &array = root.addGroup(model.partsKey);
    // Adding an entry marks the array too; marking it here makes a model without parts read "0
    // entries" instead of an empty dictionary.
    array.setArray();
    for (std::size_t i = 0; i < model.parts.size(); ++i) {
        ModelPart &part = model.parts[i];
        ModelNode &entry = array.addEntry("[" + std::to_string(i) + "]");
        entry.addText("name", part.name);
        addSummary(entry, part.pointCount, part.faceCount, hasNormals(part), partBounds[i]);
        addContent(entry, part);
    }
}
