#include "MainWindow.h"

#include "DisplayRangeControl.h"
#include "FileKinds.h"
#include "HalconAdapterClient.h"
#include "ImagePreviewWidget.h"
#include "NavigableTreeWidget.h"
#include "ObjectClassNames.h"
#include "OverlayScene.h"
#include "SelectionGroups.h"
#include "WaitCursor.h"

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

// Shows an extracted image: through its stored samples and the display range where the adapter
// hands them out, as delivered otherwise. Byte samples are the delivered pixels themselves and
// are neither fetched nor held a second time; their type still counts as a change of type for
// the range kept from image to image.
void showExtractedImage(ImagePreviewWidget &preview, DisplayRangeControl &rangeControl,
    const HalconAdapterClient &client, void *handle, int index, QImage image)
{
    const bool grayscale = isGrayscale(client, handle, index);
    const std::optional<SampleFormat> format = client.imageSampleFormat(handle, index);
    const bool wider = format && format->type != VxSampleType::UInt8;
    if (format && !wider)
        rangeControl.showFormatOnly(*format);
    std::optional<ImageSamples> samples
        = wider ? client.extractImageSamples(handle, index) : std::nullopt;
    if (!samples || QSize(samples->width, samples->height) != image.size()) {
        preview.setImage(image, grayscale);
        return;
    }
    const DisplayRange range = rangeControl.showSamples(*samples);
    preview.setSampleImage(std::move(image), grayscale,
        std::make_shared<const ImageSamples>(std::move(*samples)), range);
}

// Shows one object of an image node; its size when the adapter delivered it. Decoding is
// where the user waits longest, so it runs under the wait cursor.
std::optional<QSize> showImageObject(ImagePreviewWidget &preview, DisplayRangeControl &rangeControl,
    const HalconAdapterClient &client, void *handle, int index)
{
    const WaitCursor wait;
    std::optional<QImage> image = client.extractImage(handle, index);
    if (!image)
        return std::nullopt;
    const QSize size = image->size();
    showExtractedImage(preview, rangeControl, client, handle, index, std::move(*image));
    return size;
}

// A degenerate extent (a single point, a contour along one row) would make a fit zoom in
// without limit, so each side is at least 10 pixels, about the extent's centre.
QRectF ensureNonDegenerateBounds(QRectF bounds)
{
    constexpr double kMinimumSide = 10.0;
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

int clampedInt(double value)
{
    return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
        static_cast<double>(std::numeric_limits<int>::max())));
}

// The size of the smallest rectangle of whole pixels that holds rect.
QSize alignedSize(const QRectF &rect)
{
    return QSize(clampedInt(std::ceil(rect.right()) - std::floor(rect.left())),
        clampedInt(std::ceil(rect.bottom()) - std::floor(rect.top())));
}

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
    if (!hasCanvas) {
        const QRectF frame = scene.hasExtent() ? scene.extent() : QRectF(0.0, 0.0, 1.0, 1.0);
        canvasOrigin = frame.topLeft();
        canvasSize = alignedSize(frame);
        hasCanvas = true;
    }
    scene.shiftBack(wholePixels(canvasOrigin.x()), wholePixels(canvasOrigin.y()));
    preview.setSyntheticCanvas(canvasSize);
    preview.setContentBounds(
        scene.hasExtent() ? ensureNonDegenerateBounds(scene.extent()) : QRectF());
}

using PointExtractor = std::optional<ContourPoints> (HalconAdapterClient::*)(void *, int) const;

bool addContourObject(const HalconAdapterClient &client, PointExtractor extract, void *handle,
    int index, const QColor &color, OverlayScene &scene)
{
    std::optional<ContourPoints> contour = (client.*extract)(handle, index);
    if (!contour || contour->points.isEmpty())
        return false;
    scene.addContour(std::move(contour->points), color);
    return true;
}

bool addRegionObject(const HalconAdapterClient &client, void *handle, int index,
    const QColor &color, OverlayScene &scene)
{
    std::optional<RegionRuns> runs = client.extractRegionRuns(handle, index);
    if (!runs || runs->rows.isEmpty())
        return false;
    scene.addRegion(
        {std::move(runs->rows), std::move(runs->columnStarts), std::move(runs->columnEnds), color});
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
    for (int i = 0; i < node->objectCount(); ++i) {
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
    return addRegionObject(client, handle, index, color, scene)
        || addContourObject(
            client, &HalconAdapterClient::extractContourPoints, handle, index, color, scene)
        || addContourObject(
            client, &HalconAdapterClient::extractPolygonPoints, handle, index, color, scene)
        || addParallelObject(client, handle, index, color, scene);
}

// Colours go by node, counted over all overlay groups, so one bundle keeps one colour.
void addGroupOverlays(
    const HalconAdapterClient &client, const SelectionGroups &groups, OverlayScene &scene)
{
    int nodeNumber = 0;
    for (const std::vector<const DictNode *> &group : groups.overlays) {
        for (const DictNode *node : group)
            addNodeObjects(client, node, overlayColor(nodeNumber++), scene);
    }
}

// The text of a node that may name an image or object file, or nothing.
std::optional<QString> pathImageText(const DictNode *node)
{
    if (!node || node->kind != DictNodeKind::Control || node->totalCount != 1
        || node->values.size() != 1 || node->values.first().typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = node->values.first().toString();
    if (text.isEmpty())
        return std::nullopt;
    // A bare name may still be found by HALCON's automatic suffix detection.
    const QString suffix = QFileInfo(text).suffix().toLower();
    if (!suffix.isEmpty() && !isPathImageSuffix(suffix))
        return std::nullopt;
    return text;
}

// A relative name is looked for beside the open file first, then handed to HALCON's own search.
QStringList pathImageCandidates(const QString &text, const QString &openFolder)
{
    if (QDir::isAbsolutePath(text))
        return {text};
    return {QDir(openFolder).filePath(text), text};
}

void showPathImage(ImagePreviewWidget &preview, DisplayRangeControl &rangeControl,
    HalconAdapterClient &client, const QStringList &candidates)
{
    const WaitCursor wait;
    for (const QString &candidate : candidates) {
        QString errorText;
        const std::shared_ptr<DictNode> root = client.parseObjectFile(candidate, &errorText);
        if (!root)
            continue;
        if (!root->children.empty()
            && showImageObject(preview, rangeControl, client, root->children.front()->handle, 0)) {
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
    preview.setMessage(MainWindow::tr(
        "Image file not found:\n%1\n(also searched HALCON's image_dir / HALCONIMAGES)")
                           .arg(candidates.value(0)));
}

void rememberImageCanvas(
    QSize &canvasSize, QPointF &canvasOrigin, bool &hasCanvas, const QSize &imageSize)
{
    canvasSize = imageSize;
    canvasOrigin = QPointF(0.0, 0.0);
    hasCanvas = true;
}

} // namespace

// Every selection change starts at the first object, whatever it shows.
void MainWindow::onTreeSelectionChanged()
{
    iconicIndex = 0;
    const QList<QTreeWidgetItem *> items = treeWidget->selectedItems();
    if (items.size() > 1) {
        updateCompositeImagePreview(items);
        return;
    }
    const DictNode *node = nodeFromItem(items.value(0));
    if (!node)
        clearDetailAndPreview();
    else if (isIconicOverlay(node))
        updateCompositeImagePreview(items);
    else
        updateImagePreview(node);
}

void MainWindow::onPathImagePreviewToggled(bool)
{
    onTreeSelectionChanged();
}

void MainWindow::onPreviousObjectInIconic()
{
    stepObjectInIconic(-1);
}

void MainWindow::onNextObjectInIconic()
{
    stepObjectInIconic(1);
}

void MainWindow::stepObjectInIconic(int step)
{
    const int index = iconicIndex + step;
    if (!iconicNode || index < 0 || index >= iconicCount)
        return;
    iconicIndex = index;
    if (const std::optional<QSize> size
        = showImageObject(*imagePreview, *displayRangeControl, *client, iconicNode, iconicIndex)) {
        rememberImageCanvas(referenceCanvasSize, referenceCanvasOrigin, hasReferenceCanvas, *size);
        imagePreview->setObjectIndicator(iconicIndex + 1, iconicCount);
    }
    updateZoomControlsEnabled();
}

void MainWindow::updateImagePreview(const DictNode *node)
{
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
            = showImageObject(*imagePreview, *displayRangeControl, *client, node->handle, 0)) {
            imagePreview->setPathIndicator(QString());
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
        if (!pathImageClient)
            pathImageClient = std::make_unique<HalconAdapterClient>(adapterPath);
        const QString openFolder = QFileInfo(folderFiles.at(currentFileIndex).path).absolutePath();
        showPathImage(*imagePreview, *displayRangeControl, *pathImageClient,
            pathImageCandidates(*pathText, openFolder));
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
    const WaitCursor wait;
    std::optional<QImage> base;
    if (!groups.images.empty()) {
        base = client->extractImage(groups.images.front()->handle, 0);
        if (base)
            rememberImageCanvas(
                referenceCanvasSize, referenceCanvasOrigin, hasReferenceCanvas, base->size());
    }
    OverlayScene scene;
    addGroupOverlays(*client, groups, scene);
    if (base) {
        showExtractedImage(*imagePreview, *displayRangeControl, *client,
            groups.images.front()->handle, 0, std::move(*base));
    } else if (scene.isEmpty()) {
        clearDetailAndPreview();
        return;
    } else {
        showSyntheticCanvas(
            *imagePreview, scene, referenceCanvasSize, referenceCanvasOrigin, hasReferenceCanvas);
    }
    scene.show(*imagePreview);
    iconicNode = nullptr;
    iconicCount = 1;
    previewNodes = groups.all();
    updateZoomControlsEnabled();
}

void MainWindow::updateMixedObjectPreview(const DictNode *node)
{
    const WaitCursor wait;
    std::optional<QImage> base;
    int baseIndex = -1;
    int overlayNumber = 0;
    OverlayScene scene;
    for (int i = 0; i < node->objectCount(); ++i) {
        if (!base) {
            base = client->extractImage(node->handle, i);
            if (base) {
                baseIndex = i;
                rememberImageCanvas(
                    referenceCanvasSize, referenceCanvasOrigin, hasReferenceCanvas, base->size());
                continue;
            }
        }
        if (addMixedObject(*client, node->handle, i, overlayColor(overlayNumber), scene))
            ++overlayNumber;
    }
    iconicNode = nullptr;
    iconicCount = 1;
    previewNodes.clear();
    if (base) {
        showExtractedImage(*imagePreview, *displayRangeControl, *client, node->handle, baseIndex,
            std::move(*base));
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
