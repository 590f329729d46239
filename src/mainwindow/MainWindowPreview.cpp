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
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QTreeWidgetItem>

#include <unistd.h>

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

// Everything the preview shows of one image object, fetched in one go (in a worker thread).
DecodedImage decodeImageObject(const HalconAdapterClient &client, void *handle, int index)
{
    DecodedImage decoded;
    std::optional<QImage> image = client.extractImage(handle, index);
    if (!image)
        return decoded;
    decoded.grayscale = isGrayscale(client, handle, index);
    decoded.sampleFormat = client.imageSampleFormat(handle, index);
    if (decoded.sampleFormat && decoded.sampleFormat->type != VxSampleType::UInt8) {
        std::optional<ImageSamples> samples = client.extractImageSamples(handle, index);
        if (samples && QSize(samples->width, samples->height) == image->size()) {
            decoded.samples = std::make_shared<const ImageSamples>(std::move(*samples));
            decoded.histogram = std::make_shared<const SampleHistogram>(*decoded.samples);
        }
    }
    decoded.image = std::move(*image);
    return decoded;
}

// The preview maps the pixels of stored samples in place, so pixels not yet mapped are copied
// for that first when the cache holds them too. Without a domain the samples alone make the
// picture again, so the cache keeps such pixels only where there is a domain.
DecodedImage cacheableCopy(const DecodedImage &decoded)
{
    DecodedImage kept = decoded;
    if (kept.samples && !kept.renderedRange && !kept.image.hasAlphaChannel())
        kept.image = QImage();
    return kept;
}

// Shows decoded and gives what a cache keeps of it: the pixels as shown, with the range they
// show the samples under, so that showing it again under the same range maps nothing.
DecodedImage showDecodedImage(
    ImagePreviewWidget &preview, DisplayRangeControl &rangeControl, DecodedImage decoded)
{
    const bool wider = decoded.sampleFormat && decoded.sampleFormat->type != VxSampleType::UInt8;
    if (decoded.sampleFormat && !wider)
        rangeControl.showFormatOnly(*decoded.sampleFormat);
    if (!decoded.samples) {
        preview.setImage(decoded.image, decoded.grayscale);
        return decoded;
    }
    if (decoded.image.isNull())
        decoded.image = QImage(decoded.samples->width, decoded.samples->height,
            decoded.samples->channels == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    const DisplayRange range = decoded.histogram
        ? rangeControl.showSamples(*decoded.samples, *decoded.histogram)
        : rangeControl.showSamples(*decoded.samples);
    if (decoded.renderedRange == range)
        preview.setRenderedSampleImage(decoded.image, decoded.grayscale, decoded.samples);
    else
        preview.setSampleImage(std::move(decoded.image), decoded.grayscale, decoded.samples, range);
    decoded.image = preview.shownImage();
    decoded.renderedRange = preview.storedSamples() == decoded.samples.get()
        ? std::optional<DisplayRange>(range)
        : std::nullopt;
    return decoded;
}

QSize pictureSize(const DecodedImage &decoded)
{
    if (!decoded.image.isNull())
        return decoded.image.size();
    return decoded.samples ? QSize(decoded.samples->width, decoded.samples->height) : QSize();
}

// A path image is read on its own client, which nothing else uses meanwhile.
bool showPathImageObject(ImagePreviewWidget &preview, DisplayRangeControl &rangeControl,
    const HalconAdapterClient &client, void *handle)
{
    DecodedImage decoded = decodeImageObject(client, handle, 0);
    if (decoded.image.isNull())
        return false;
    showDecodedImage(preview, rangeControl, std::move(decoded));
    return true;
}

// The cache may hold a quarter of the memory, at most 1 GB: a few images of 100 megapixels.
qint64 imageCacheBytes()
{
    constexpr qint64 kMostBytes = qint64(1) << 30;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return kMostBytes / 4;
    return std::min(kMostBytes, qint64(pages) * qint64(pageSize) / 4);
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
            && showPathImageObject(preview, rangeControl, client, root->children.front()->handle)) {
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
    QSize size;
    const DictNode *node = previewNodes.empty() ? nullptr : previewNodes.front();
    const ImageOutcome outcome = showImageObject(node, iconicNode, iconicIndex, true, size);
    if (outcome == ImageOutcome::Superseded)
        return;
    if (outcome == ImageOutcome::Shown) {
        rememberImageCanvas(referenceCanvasSize, referenceCanvasOrigin, hasReferenceCanvas, size);
        imagePreview->setObjectIndicator(iconicIndex + 1, iconicCount);
    }
    updateZoomControlsEnabled();
}

MainWindow::ImageOutcome MainWindow::showImageObject(
    const DictNode *node, void *handle, int index, bool keepShown, QSize &size)
{
    const quint64 request = ++imageRequests;
    const std::optional<DecodedImageKey> key = imageCacheKey(node, index);
    std::optional<DecodedImage> decoded = key ? decodedImages->find(*key) : std::nullopt;
    if (!decoded) {
        // A step within the bundle keeps the image before in view until the next one is there.
        if (!keepShown)
            imagePreview->setMessage(tr("Decoding image..."));
        decoded = decodeInWorker(*client, handle, index);
        // Kept also when no longer wanted here: a step back may want it soon.
        if (request != imageRequests) {
            if (key && !decoded->image.isNull())
                decodedImages->insert(*key, cacheableCopy(*decoded));
            return ImageOutcome::Superseded;
        }
    }
    size = pictureSize(*decoded);
    if (size.isEmpty())
        return ImageOutcome::Failed;
    const DecodedImage shown
        = showDecodedImage(*imagePreview, *displayRangeControl, std::move(*decoded));
    // Kept as shown, so that a step back under the same range maps nothing again.
    if (key)
        decodedImages->insert(*key, cacheableCopy(shown));
    return ImageOutcome::Shown;
}

// Waits in an event loop of its own, so that the window paints and takes further requests
// while the worker decodes; the reader is used by one thread at a time, and the worker
// touches the document only if no parse replaced it since the request.
DecodedImage MainWindow::decodeInWorker(HalconAdapterClient &reader, void *handle, int index)
{
    const quint64 document = reader.documentGeneration();
    DecodedImage decoded;
    QThread *worker = QThread::create([&] {
        reader.withDocument(document, [&] { decoded = decodeImageObject(reader, handle, index); });
    });
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    const WaitCursor wait;
    ++imageDecodesRunning;
    decodePanel->show();
    worker->start();
    loop.exec();
    // The loop also ends when the application quits; the worker must not outlive the client.
    worker->wait();
    delete worker;
    if (--imageDecodesRunning == 0)
        decodePanel->hide();
    return decoded;
}

// Images of the open file are known by the file's version, the node's key path and the index.
std::optional<DecodedImageKey> MainWindow::imageCacheKey(const DictNode *node, int index) const
{
    if (!node || currentFileIndex < 0 || currentFileIndex >= folderFiles.size())
        return std::nullopt;
    return DecodedImageKey::forFile(
        folderFiles.at(currentFileIndex).nativePath, node->path(), index);
}

void MainWindow::createImageDecodeProgress()
{
    decodedImages = std::make_unique<DecodedImageCache>(imageCacheBytes());
    decodePanel = new QWidget(this);
    decodePanel->setObjectName(QStringLiteral("decodePanel"));
    decodeLabel = new QLabel(tr("Decoding image..."), decodePanel);
    decodeLabel->setObjectName(QStringLiteral("decodeLabel"));
    // Decoders tell nothing of their progress: a busy bar.
    auto *bar = new QProgressBar(decodePanel);
    bar->setObjectName(QStringLiteral("decodeProgressBar"));
    bar->setRange(0, 0);
    bar->setMaximumWidth(160);
    auto *layout = new QHBoxLayout(decodePanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(decodeLabel);
    layout->addWidget(bar);
    layout->addStretch(1);
    decodePanel->hide();
    statusBar()->addWidget(decodePanel, 1);
}

void MainWindow::updateImagePreview(const DictNode *node)
{
    ++imageRequests;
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
        QSize size;
        const ImageOutcome outcome = showImageObject(node, node->handle, 0, false, size);
        if (outcome == ImageOutcome::Superseded)
            return;
        if (outcome == ImageOutcome::Shown) {
            imagePreview->setPathIndicator(QString());
            iconicNode = node->handle;
            iconicCount = node->objectCount();
            previewNodes = {node};
            rememberImageCanvas(
                referenceCanvasSize, referenceCanvasOrigin, hasReferenceCanvas, size);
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
    ++imageRequests;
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
    ++imageRequests;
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
