/*
 * Draws the current tree selection in the preview. onTreeSelectionChanged picks the route:
 * updateCompositeImagePreview for several rows or a single overlay bundle, updateImagePreview for
 * the rest, which hands a mixed bundle on to updateMixedObjectPreview. Overlays are gathered in an
 * OverlayScene and shown after their base is set, which is an extracted image or, without one, a
 * synthetic canvas. The routes share the reference canvas, so overlays selected in turn keep their
 * places, and iconicNode, iconicIndex and iconicCount, with which the previous and next handlers
 * step through the objects of an image node.
 */
#include "MainWindow.h"

#include "HalconAdapterClient.h"
#include "ImagePreviewWidget.h"
#include "NavigableTreeWidget.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QTreeWidgetItem>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// These names are compared with objectClass() as they stand, case included, so a changed spelling
// would send a node down another route.
const QString kMixedClass = QStringLiteral("mixed");
const QString kRegionClass = QStringLiteral("region");
const QString kContourClass = QStringLiteral("xld_cont");
const QString kPolygonClass = QStringLiteral("xld_poly");
const QString kParallelClass = QStringLiteral("xld_parallel");

// The mixed class is left out on purpose: its objects may differ in kind, so
// updateMixedObjectPreview has to try them one by one.
bool isOverlayClass(const QString &objectClass)
{
    return objectClass == kRegionClass || objectClass == kContourClass
        || objectClass == kPolygonClass || objectClass == kParallelClass;
}

// The node must not be null; onTreeSelectionChanged checks that before it asks.
bool isIconicOverlay(const DictNode *node)
{
    return node->kind == DictNodeKind::Iconic && !node->isImage()
        && isOverlayClass(node->objectClass());
}

// Colours repeat after six, so index 6 gets the colour of index 0 again. The alpha values below
// 255 let the image under an overlay show through.
QColor overlayColor(int index)
{
    static const std::array<QColor, 6> kOverlayColors
        = {QColor(255, 60, 60, 140), QColor(60, 140, 255, 140), QColor(255, 200, 40, 160),
            QColor(60, 220, 120, 140), QColor(220, 90, 220, 150), QColor(90, 220, 220, 150)};
    return kOverlayColors.at(static_cast<size_t>(index) % kOverlayColors.size());
}

// Only an adapter that knows the object has one channel makes it grayscale.
bool isGrayscale(const HalconAdapterClient &client, void *handle, int index)
{
    const std::optional<int> channels = client.imageChannelCount(handle, index);
    return channels && *channels == 1;
}

// Shows one object of an image node; its size when the adapter delivered it.
std::optional<QSize> showImageObject(
    ImagePreviewWidget &preview, const HalconAdapterClient &client, void *handle, int index)
{
    // A failed extraction returns before the preview is touched, so the caller decides whether to
    // put a message there.
    const std::optional<QImage> image = client.extractImage(handle, index);
    if (!image)
        return std::nullopt;
    preview.setImage(*image, isGrayscale(client, handle, index));
    return image->size();
}

// A degenerate extent (a single point, a contour along one row) would make a fit zoom in
// without limit, so each side is at least 10 pixels, about the extent's centre.
QRectF ensureNonDegenerateBounds(QRectF bounds)
{
    constexpr double kMinimumSide = 10.0;
    // A width of 2 from 5 to 7 gets its left edge at 5 - 4 = 1 and then a width of 10, so it spans
    // 1 to 11 and stays centred on 6. setLeft keeps the right edge and thereby changes the width,
    // so setWidth has to come after it.
    if (bounds.width() < kMinimumSide) {
        bounds.setLeft(bounds.left() - (kMinimumSide - bounds.width()) / 2.0);
        bounds.setWidth(kMinimumSide);
    }
    if (bounds.height() < kMinimumSide) {
        bounds.setTop(bounds.top() - (kMinimumSide - bounds.height()) / 2.0);
        bounds.setHeight(kMinimumSide);
    }
    return bounds;
}

// Converting a double outside the int range is undefined behaviour, so the value is clamped first.
int clampedInt(double value)
{
    return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
        static_cast<double>(std::numeric_limits<int>::max())));
}

// The size of the smallest rectangle of whole pixels that holds rect.
QSize alignedSize(const QRectF &rect)
{
    // Each edge is rounded outward by itself: a rectangle from 0.5 to 3.2 touches pixels 0 to 3
    // and gives ceil(3.2) - floor(0.5) = 4, although it is only 2.7 wide.
    return QSize(clampedInt(std::ceil(rect.right()) - std::floor(rect.left())),
        clampedInt(std::ceil(rect.bottom()) - std::floor(rect.top())));
}

// The overlays of one preview update and the image rectangle that holds all of them.
class OverlayScene
{
public:
    void addRegion(RegionRuns runs, const QColor &color)
    {
        // A run needs an entry in each of the three lists, so the shortest one limits the loop and
        // no index goes out of range.
        const qsizetype count
            = std::min({runs.rows.size(), runs.columnStarts.size(), runs.columnEnds.size()});
        for (qsizetype i = 0; i < count; ++i) {
            const double start = runs.columnStarts.at(i);
            // The end column belongs to the run, hence the added 1: a run in row 5 from column 2
            // to 4 covers x from 2 to 5 and y from 5 to 6. The sum is made in double, so the
            // largest column cannot overflow.
            const double end = runs.columnEnds.at(i) + 1.0;
            extend(
                std::min(start, end), runs.rows.at(i), std::max(start, end), runs.rows.at(i) + 1.0);
        }
        // The lists are moved away here, so the extent has to be measured before this.
        regions.append({std::move(runs.rows), std::move(runs.columnStarts),
            std::move(runs.columnEnds), color});
    }

    void addContour(QList<QPointF> points, const QColor &color)
    {
        // A point without a finite position is not drawn, so it does not widen the extent.
        for (const QPointF &point : points) {
            // The extent counts whole coordinates as pixel centres, in line with the runs, whose
            // pixels begin at whole coordinates: the point (3, 7) counts as (3.5, 7.5). The stored
            // points keep their own values.
            if (std::isfinite(point.x()) && std::isfinite(point.y()))
                extend(point.x() + 0.5, point.y() + 0.5, point.x() + 0.5, point.y() + 0.5);
        }
        contours.append({std::move(points), color});
    }

    // A scene can hold something and still have no extent, as with a contour whose points are all
    // non-finite, so callers ask for the two separately.
    bool isEmpty() const { return regions.isEmpty() && contours.isEmpty(); }
    bool hasExtent() const { return extentValid; }
    QRectF extent() const { return QRectF(QPointF(left, top), QPointF(right, bottom)); }

    // Moves everything by whole pixels, so runs stay on the pixel grid.
    void shiftBack(qint64 dx, qint64 dy)
    {
        // Runs, points and extent have to move by the same amount, or the content bounds taken
        // afterwards would no longer fit what is drawn.
        for (OverlayRegion &region : regions) {
            shiftValues(region.rows, dy);
            shiftValues(region.columnStarts, dx);
            shiftValues(region.columnEnds, dx);
        }
        const QPointF offset(static_cast<double>(dx), static_cast<double>(dy));
        for (OverlayContour &contour : contours) {
            for (QPointF &point : contour.points)
                point -= offset;
        }
        left -= offset.x();
        right -= offset.x();
        top -= offset.y();
        bottom -= offset.y();
    }

    void show(ImagePreviewWidget &preview) const
    {
        // The path and object indicators may still describe an earlier preview, so they are reset
        // along with the new overlays. Callers set the image or the canvas first.
        preview.setOverlays(regions, contours);
        preview.setPathIndicator(QString());
        preview.setObjectIndicator(0, 0);
    }

private:
    static void shiftValues(QList<qint32> &values, qint64 by)
    {
        // With an offset of zero, as after an image, the lists are neither walked nor detached
        // from shared copies.
        if (by == 0)
            return;
        for (qint32 &value : values) {
            // The difference is formed in 64 bits and clamped, so a far shift stops at the limit
            // of qint32 instead of wrapping to the other side.
            value = static_cast<qint32>(std::clamp<qint64>(value - by,
                std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
        }
    }

    void extend(double l, double t, double r, double b)
    {
        // The first rectangle replaces the zero defaults; merged with them, an overlay at columns
        // 100 to 200 would get an extent that starts at 0.
        if (!extentValid) {
            left = l;
            top = t;
            right = r;
            bottom = b;
            extentValid = true;
            return;
        }
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    }

    QList<OverlayRegion> regions;
    QList<OverlayContour> contours;
    bool extentValid = false;
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

// Rounds down for negative values too, so -0.5 becomes -1 and 2.7 becomes 2. The limit lies well
// inside the qint64 range, which leaves room for shiftValues to subtract the result from a 32-bit
// value without overflow.
qint64 wholePixels(double value)
{
    constexpr double kLimit = 4e18;
    return static_cast<qint64>(std::clamp(std::floor(value), -kLimit, kLimit));
}

// Overlays shown one after another keep their true relative positions: the document's canvas
// is fixed by its last image or its first synthetic canvas and reused until a new document.
void showSyntheticCanvas(ImagePreviewWidget &preview, OverlayScene &scene, QSize &canvasSize,
    QPointF &canvasOrigin, bool &hasCanvas)
{
    // The first overlays without a canvas define it. An extent from x = 100.5 to 150.5 gives the
    // origin 100.5 and a width of 151 - 100 = 51 pixels. Without an extent, one pixel at the
    // origin stands in.
    if (!hasCanvas) {
        const QRectF frame = scene.hasExtent() ? scene.extent() : QRectF(0.0, 0.0, 1.0, 1.0);
        canvasOrigin = frame.topLeft();
        canvasSize = alignedSize(frame);
        hasCanvas = true;
    }
    // The shift applies to a reused canvas as well: with an origin of 100.5 everything moves by
    // 100, so a later overlay at 300 lands at 200 and keeps its distance from the first. An origin
    // set by an image is (0, 0) and moves nothing.
    scene.shiftBack(wholePixels(canvasOrigin.x()), wholePixels(canvasOrigin.y()));
    preview.setSyntheticCanvas(canvasSize);
    // The extent is read after the shift, so the bounds are in canvas coordinates. They may reach
    // beyond a canvas that earlier overlays defined.
    preview.setContentBounds(
        scene.hasExtent() ? ensureNonDegenerateBounds(scene.extent()) : QRectF());
}

using PointExtractor = std::optional<ContourPoints> (HalconAdapterClient::*)(void *, int) const;

// Contours and polygons differ only in the adapter method that delivers their points, so that
// method is passed in as a member pointer.
bool addContourObject(const HalconAdapterClient &client, PointExtractor extract, void *handle,
    int index, const QColor &color, OverlayScene &scene)
{
    std::optional<ContourPoints> contour = (client.*extract)(handle, index);
    // An empty result counts as a failure, so that addMixedObject goes on to the next kind.
    if (!contour || contour->points.isEmpty())
        return false;
    scene.addContour(std::move(contour->points), color);
    return true;
}

bool addRegionObject(const HalconAdapterClient &client, void *handle, int index,
    const QColor &color, OverlayScene &scene)
{
    std::optional<RegionRuns> runs = client.extractRegionRuns(handle, index);
    // As with contours, an object without runs adds nothing and returns false, which leaves a
    // mixed bundle's colour number where it was.
    if (!runs || runs->rows.isEmpty())
        return false;
    scene.addRegion(std::move(*runs), color);
    return true;
}

// Each of the two lines is a contour of its own, both in the object's colour.
bool addParallelObject(const HalconAdapterClient &client, void *handle, int index,
    const QColor &color, OverlayScene &scene)
{
    std::optional<ParallelLines> lines = client.extractParallelLines(handle, index);
    if (!lines)
        return false;
    bool added = false;
    // One empty line does not discard the other; the object counts as added when at least one of
    // the two has points.
    for (QList<QPointF> *line : {&lines->firstLine, &lines->secondLine}) {
        if (line->isEmpty())
            continue;
        scene.addContour(std::move(*line), color);
        added = true;
    }
    return added;
}

// The objects of a bundle whose class is known, all in one colour.
void addNodeObjects(const HalconAdapterClient &client, const DictNode *node, const QColor &color,
    OverlayScene &scene)
{
    // An object the adapter cannot deliver is passed over and the rest of the bundle is still
    // drawn.
    for (int i = 0; i < node->objectCount(); ++i) {
        // The last branch can take parallels without a test, because groupSelection admits no
        // class besides these four.
        if (node->objectClass() == kRegionClass)
            addRegionObject(client, node->handle, i, color, scene);
        else if (node->objectClass() == kContourClass)
            addContourObject(
                client, &HalconAdapterClient::extractContourPoints, node->handle, i, color, scene);
        else if (node->objectClass() == kPolygonClass)
            addContourObject(
                client, &HalconAdapterClient::extractPolygonPoints, node->handle, i, color, scene);
        else
            addParallelObject(client, node->handle, i, color, scene);
    }
}

// One object of a mixed bundle, as whatever kind of overlay the adapter can deliver for it.
bool addMixedObject(const HalconAdapterClient &client, void *handle, int index, const QColor &color,
    OverlayScene &scene)
{
    // The chain stops at the first kind that succeeds, so an object is drawn once and takes one
    // colour. The order therefore decides for an object that could be delivered as more than one
    // kind.
    return addRegionObject(client, handle, index, color, scene)
        || addContourObject(
            client, &HalconAdapterClient::extractContourPoints, handle, index, color, scene)
        || addContourObject(
            client, &HalconAdapterClient::extractPolygonPoints, handle, index, color, scene)
        || addParallelObject(client, handle, index, color, scene);
}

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

    // Images come before overlays here, whatever the order of selection; the result becomes
    // previewNodes.
    std::vector<const DictNode *> all() const
    {
        std::vector<const DictNode *> nodes = images;
        for (const std::vector<const DictNode *> &group : overlays)
            nodes.insert(nodes.end(), group.begin(), group.end());
        return nodes;
    }
};

SelectionGroups groupSelection(const std::vector<const DictNode *> &nodes)
{
    // The position of a class in this array is its index in SelectionGroups::overlays, so the two
    // orders must stay the same.
    static const std::array<QString, 4> kGroupClasses
        = {kRegionClass, kContourClass, kPolygonClass, kParallelClass};
    SelectionGroups groups;
    for (const DictNode *node : nodes) {
        // Null entries and nodes that are not iconic are dropped here, so the groups hold only
        // nodes that can be dereferenced.
        if (!node || node->kind != DictNodeKind::Iconic)
            continue;
        if (node->isImage()) {
            groups.images.push_back(node);
            continue;
        }
        const auto found
            = std::find(kGroupClasses.begin(), kGroupClasses.end(), node->objectClass());
        // A class outside the four, such as mixed, matches no group and is left out of the
        // composite.
        if (found != kGroupClasses.end())
            groups.overlays.at(static_cast<size_t>(found - kGroupClasses.begin())).push_back(node);
    }
    return groups;
}

// Colours go by node, counted over all overlay groups, so one bundle keeps one colour.
void addGroupOverlays(
    const HalconAdapterClient &client, const SelectionGroups &groups, OverlayScene &scene)
{
    // Two region nodes and one contour node get colours 0, 1 and 2. The count follows the group
    // order, so selecting the contour first does not change its colour.
    int nodeNumber = 0;
    for (const std::vector<const DictNode *> &group : groups.overlays) {
        for (const DictNode *node : group)
            addNodeObjects(client, node, overlayColor(nodeNumber++), scene);
    }
}

// The text of a node that may name an image or object file, or nothing.
std::optional<QString> pathImageText(const DictNode *node)
{
    static const QStringList kPathImageSuffixes = {QStringLiteral("png"), QStringLiteral("tif"),
        QStringLiteral("tiff"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("bmp"), QStringLiteral("jp2"), QStringLiteral("ima"), QStringLiteral("seq"),
        QStringLiteral("hobj")};
    // Only a single string qualifies; a tuple of several values is not taken for a file name.
    if (!node || node->kind != DictNodeKind::Control || node->totalCount != 1
        || node->values.size() != 1 || node->values.first().typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = node->values.first().toString();
    if (text.isEmpty())
        return std::nullopt;
    // A bare name may still be found by HALCON's automatic suffix detection.
    const QString suffix = QFileInfo(text).suffix().toLower();
    // The suffix was lowered above, so "A.PNG" passes, while "part.v2" has the suffix "v2" and is
    // refused.
    if (!suffix.isEmpty() && !kPathImageSuffixes.contains(suffix))
        return std::nullopt;
    return text;
}

// A relative name is looked for beside the open file first, then handed to HALCON's own search.
QStringList pathImageCandidates(const QString &text, const QString &openFolder)
{
    // For "a.png" and the folder "/data" the candidates are "/data/a.png" and then "a.png"; an
    // absolute path leaves nothing to search.
    if (QDir::isAbsolutePath(text))
        return {text};
    return {QDir(openFolder).filePath(text), text};
}

void showPathImage(
    ImagePreviewWidget &preview, HalconAdapterClient &client, const QStringList &candidates)
{
    // A candidate that yields no root gives way to the next one. The first that yields a root ends
    // the search, even if its image cannot be shown, and the message then names that file.
    for (const QString &candidate : candidates) {
        QString errorText;
        const std::shared_ptr<DictNode> root = client.parseObjectFile(candidate, &errorText);
        if (!root)
            continue;
        // The handle is used while root is still held. The preview receives only the extracted
        // image, so root need not outlive this pass.
        if (!root->children.empty()
            && showImageObject(preview, client, root->children.front()->handle, 0)) {
            preview.setPathIndicator(candidate);
            return;
        }
        const QString reason = errorText.isEmpty()
            ? MainWindow::tr("unrecognized or corrupt image data")
            : errorText;
        preview.setMessage(
            MainWindow::tr("Could not load image:\n%1\n(%2)").arg(candidate, reason));
        return;
    }
    // The first candidate is named, which for a relative name is the path beside the open file.
    preview.setMessage(MainWindow::tr(
        "Image file not found:\n%1\n(also searched HALCON's image_dir / HALCONIMAGES)")
                           .arg(candidates.value(0)));
}

// Image pixels count from (0, 0), so overlays selected after an image are drawn at their own
// coordinates without a shift.
void rememberImageCanvas(
    QSize &canvasSize, QPointF &canvasOrigin, bool &hasCanvas, const QSize &imageSize)
{
    canvasSize = imageSize;
    canvasOrigin = QPointF(0.0, 0.0);
    hasCanvas = true;
}

} // namespace

void MainWindow::onTreeSelectionChanged()
{
    const QList<QTreeWidgetItem *> items = treeWidget->selectedItems();
    if (items.size() > 1) {
        updateCompositeImagePreview(items);
        return;
    }
    // value(0) gives a null item for an empty selection, where at(0) would be out of range.
    const DictNode *node = nodeFromItem(items.value(0));
    if (!node)
        clearDetailAndPreview();
    else if (isIconicOverlay(node))
        updateCompositeImagePreview(items);
    else
        updateImagePreview(node);
}

// The new state needs no argument, since updateImagePreview reads the check box itself when the
// selection is handled again.
void MainWindow::onPathImagePreviewToggled(bool)
{
    onTreeSelectionChanged();
}

// iconicNode is set only while an image node is shown by updateImagePreview, so the null test
// makes stepping do nothing for overlays and path images.
void MainWindow::onPreviousObjectInIconic()
{
    if (!iconicNode || iconicIndex <= 0)
        return;
    --iconicIndex;
    if (const std::optional<QSize> size
        = showImageObject(*imagePreview, *client, iconicNode, iconicIndex)) {
        rememberImageCanvas(referenceCanvasSize, referenceCanvasOrigin, hasReferenceCanvas, *size);
        // The index counts from 0 and the indicator from 1: stepping back from index 2 of 5
        // objects leaves index 1 and shows 2 of 5.
        imagePreview->setObjectIndicator(iconicIndex + 1, iconicCount);
    }
    updateZoomControlsEnabled();
}

void MainWindow::onNextObjectInIconic()
{
    // With 5 objects, index 4 is the last, and 4 + 1 >= 5 ends the step here.
    if (!iconicNode || iconicIndex + 1 >= iconicCount)
        return;
    ++iconicIndex;
    if (const std::optional<QSize> size
        = showImageObject(*imagePreview, *client, iconicNode, iconicIndex)) {
        rememberImageCanvas(referenceCanvasSize, referenceCanvasOrigin, hasReferenceCanvas, *size);
        imagePreview->setObjectIndicator(iconicIndex + 1, iconicCount);
    }
    updateZoomControlsEnabled();
}

// Accepts null, which falls through to the branch that clears the preview.
void MainWindow::updateImagePreview(const DictNode *node)
{
    // The stepping state is reset before any branch, so a preview that fails or shows something
    // else cannot leave the handle of the previous node behind.
    iconicIndex = 0;
    iconicNode = nullptr;
    iconicCount = 1;
    previewNodes.clear();
    const bool iconic = node && node->kind == DictNodeKind::Iconic;
    if (iconic && node->objectClass() == kMixedClass) {
        updateMixedObjectPreview(node);
        return;
    }
    const std::optional<QString> pathText = pathImageText(node);
    if (iconic && node->isImage()) {
        if (const std::optional<QSize> size
            = showImageObject(*imagePreview, *client, node->handle, 0)) {
            imagePreview->setPathIndicator(QString());
            // The handle is stored only once the first object is on show, so stepping never starts
            // from a failed preview.
            iconicNode = node->handle;
            iconicCount = node->objectCount();
            previewNodes = {node};
            rememberImageCanvas(
                referenceCanvasSize, referenceCanvasOrigin, hasReferenceCanvas, *size);
            imagePreview->setObjectIndicator(1, iconicCount);
        } else {
            imagePreview->setMessage(tr("No preview available"));
        }
    } else if (pathText && pathImageCheckBox->isChecked() && currentFileIndex >= 0
        && currentFileIndex < folderFiles.size()) {
        // Referenced files are parsed by a client of their own, made on first use and kept for
        // later ones, apart from the client that serves the document's handles.
        if (!pathImageClient)
            pathImageClient = std::make_unique<HalconAdapterClient>(adapterPath);
        const QString openFolder = QFileInfo(folderFiles.at(currentFileIndex)).absolutePath();
        showPathImage(*imagePreview, *pathImageClient, pathImageCandidates(*pathText, openFolder));
    } else {
        imagePreview->clear();
    }
    updateZoomControlsEnabled();
}

void MainWindow::updateCompositeImagePreview(const QList<QTreeWidgetItem *> &items)
{
    std::vector<const DictNode *> nodes;
    nodes.reserve(static_cast<size_t>(items.size()));
    for (const QTreeWidgetItem *item : items)
        nodes.push_back(nodeFromItem(item));
    const SelectionGroups groups = groupSelection(nodes);
    if (groups.isEmpty()) {
        clearDetailAndPreview();
        return;
    }
    std::optional<QImage> base;
    if (!groups.images.empty()) {
        // Only the first object of the first image node becomes the base; further selected images
        // are not drawn, though previewNodes still lists them.
        base = client->extractImage(groups.images.front()->handle, 0);
        if (base)
            rememberImageCanvas(
                referenceCanvasSize, referenceCanvasOrigin, hasReferenceCanvas, base->size());
    }
    OverlayScene scene;
    // The overlays are collected before the preview is changed, because an empty scene without a
    // base has to end in clearing it.
    addGroupOverlays(*client, groups, scene);
    if (base) {
        imagePreview->setImage(*base, isGrayscale(*client, groups.images.front()->handle, 0));
    } else if (scene.isEmpty()) {
        clearDetailAndPreview();
        return;
    } else {
        showSyntheticCanvas(
            *imagePreview, scene, referenceCanvasSize, referenceCanvasOrigin, hasReferenceCanvas);
    }
    scene.show(*imagePreview);
    // A composite has no single node to step through, so the previous and next handlers are
    // switched off.
    iconicNode = nullptr;
    iconicCount = 1;
    previewNodes = groups.all();
    updateZoomControlsEnabled();
}

void MainWindow::updateMixedObjectPreview(const DictNode *node)
{
    std::optional<QImage> base;
    int baseIndex = -1;
    int overlayNumber = 0;
    OverlayScene scene;
    for (int i = 0; i < node->objectCount(); ++i) {
        // The first object that delivers an image becomes the base and is not tried as an overlay.
        // Later objects are tried as overlays only.
        if (!base) {
            base = client->extractImage(node->handle, i);
            if (base) {
                baseIndex = i;
                rememberImageCanvas(
                    referenceCanvasSize, referenceCanvasOrigin, hasReferenceCanvas, base->size());
                continue;
            }
        }
        // The number advances only for objects that were added: an image, a region, an
        // undeliverable object and a contour leave the region with colour 0 and the contour with
        // colour 1.
        if (addMixedObject(*client, node->handle, i, overlayColor(overlayNumber), scene))
            ++overlayNumber;
    }
    iconicNode = nullptr;
    iconicCount = 1;
    // Cleared ahead of the early return below and filled again only at the end, so a bundle
    // without a preview is not listed as shown.
    previewNodes.clear();
    if (base) {
        // The channel count is asked for the object that supplied the base, which need not be the
        // first of the bundle.
        imagePreview->setImage(*base, isGrayscale(*client, node->handle, baseIndex));
    } else if (scene.isEmpty()) {
        imagePreview->setMessage(tr("No preview available"));
        updateZoomControlsEnabled();
        return;
    } else {
        showSyntheticCanvas(
            *imagePreview, scene, referenceCanvasSize, referenceCanvasOrigin, hasReferenceCanvas);
    }
    scene.show(*imagePreview);
    previewNodes = {node};
    updateZoomControlsEnabled();
}
