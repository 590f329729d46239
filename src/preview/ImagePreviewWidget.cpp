/*
 * Holds what the preview shows and how it is viewed; the painting methods read this state. Content
 * setters end in showRaster, which installs an image or canvas, or in showMessage, which leaves
 * none, and hasRaster tells the two apart for the view and mouse code. Zooming, dragging and
 * resizing change only zoom and offset, which are clamped against the raster and widget sizes
 * before a repaint. Stored samples travel beside the 8-bit image: the image is drawn, while the
 * pixel readout takes its values from the samples when there are some.
 */
#include "ImagePreviewWidget.h"

#include "PreviewGeometry.h"
#include "SampleRenderer.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr int kOverlayMargin = 8;
constexpr double kWheelZoomStep = 1.15;

const QString kArrowStyleSheet = QStringLiteral(
    "QToolButton { background: rgba(0,0,0,150); color: white; border: none; "
    "border-radius: 15px; font-size: 14pt; }"
    "QToolButton:hover { background: rgba(0,0,0,200); }"
    "QToolButton:disabled { background: rgba(0,0,0,60); color: rgba(255,255,255,90); }");
const QString kLabelStyleSheet
    = QStringLiteral("QLabel { background: rgba(0,0,0,150); color: white; border-radius: 9px; "
                     "padding: 2px 10px; }");

QToolButton *createArrowButton(
    QWidget *parent, const QString &name, QChar arrow, const QString &toolTip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(arrow);
    button->setToolTip(toolTip);
    button->setFixedSize(30, 30);
    button->setStyleSheet(kArrowStyleSheet);
    button->setCursor(Qt::PointingHandCursor);
    // Without a focus policy, a click on an arrow leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
    return button;
}

QLabel *createIndicatorLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText); // file paths are not markup
    label->setStyleSheet(kLabelStyleSheet);
    label->hide();
    return label;
}

// Halves away from zero, as a drag step should treat both directions alike.
QPoint roundedPosition(const QPointF &position)
{
    return QPoint(
        static_cast<int>(std::lround(position.x())), static_cast<int>(std::lround(position.y())));
}

} // namespace

ImagePreviewWidget::ImagePreviewWidget(QWidget *parent) : QWidget(parent), message(tr("No preview"))
{
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events arrive only while a button is held, and the pixel readout
    // would stand still during plain hovering.
    setMouseTracking(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    createObjectOverlay();
}

// Runs in the constructor because the indicator and layout methods use these four children without
// a null check. They start hidden, and this widget owns them as their parent.
void ImagePreviewWidget::createObjectOverlay()
{
    previousObjectButton = createArrowButton(this, QStringLiteral("previousObjectButton"),
        QChar(0x25C0), tr("Previous object in this iconic (Ctrl+PgUp)"));
    nextObjectButton = createArrowButton(this, QStringLiteral("nextObjectButton"), QChar(0x25B6),
        tr("Next object in this iconic (Ctrl+PgDn)"));
    objectIndicatorLabel = createIndicatorLabel(this, QStringLiteral("objectIndicatorLabel"));
    objectIndicatorLabel->setAlignment(Qt::AlignCenter);
    pathIndicatorLabel = createIndicatorLabel(this, QStringLiteral("pathIndicatorLabel"));

    connect(previousObjectButton, &QToolButton::clicked, this,
        &ImagePreviewWidget::previousObjectRequested);
    connect(
        nextObjectButton, &QToolButton::clicked, this, &ImagePreviewWidget::nextObjectRequested);
}

void ImagePreviewWidget::setImage(const QImage &newImage, bool singleChannel)
{
    // Comes first, so a slot connected directly to storedSamplesReleased still finds the old image
    // and raster size in place.
    releaseSamples();
    image = newImage;
    grayscale = singleChannel;
    syntheticCanvas = false;
    showRaster(newImage.size());
}

void ImagePreviewWidget::setSampleImage(QImage adapterImage, bool singleChannel,
    std::shared_ptr<const ImageSamples> newSamples, const DisplayRange &range)
{
    // The adapter's image is remapped in place: it is the one copy of the shown pixels.
    const bool usable = newSamples && renderSamplesInto(*newSamples, range, adapterImage);
    if (!usable) {
        setImage(adapterImage, singleChannel);
        return;
    }
    showSamples(std::move(adapterImage), singleChannel, std::move(newSamples));
}

void ImagePreviewWidget::setRenderedSampleImage(
    QImage renderedImage, bool singleChannel, std::shared_ptr<const ImageSamples> newSamples)
{
    // The readout looks up samples by image column and row, so both sizes have to agree; otherwise
    // the picture is shown without stored values.
    if (!newSamples || renderedImage.size() != QSize(newSamples->width, newSamples->height)) {
        setImage(renderedImage, singleChannel);
        return;
    }
    showSamples(std::move(renderedImage), singleChannel, std::move(newSamples));
}

void ImagePreviewWidget::showSamples(
    QImage renderedImage, bool singleChannel, std::shared_ptr<const ImageSamples> newSamples)
{
    // Replaces earlier samples without going through releaseSamples, so moving from one sample
    // image to the next emits no storedSamplesReleased.
    samples = std::move(newSamples);
    image = std::move(renderedImage);
    grayscale = singleChannel;
    syntheticCanvas = false;
    showRaster(image.size());
}

void ImagePreviewWidget::setDisplayRange(const DisplayRange &range)
{
    // Only the pixels change here. Skipping showRaster keeps the zoom, the offset and the
    // overlays.
    if (samples && renderSamplesInto(*samples, range, image))
        update();
}

void ImagePreviewWidget::releaseSamples()
{
    if (!samples)
        return;
    // Dropped before the signal, so a slot that asks storedSamples() already gets null. The check
    // above keeps the signal to one per release.
    samples.reset();
    emit storedSamplesReleased();
}

void ImagePreviewWidget::setSyntheticCanvas(const QSize &size)
{
    releaseSamples();
    image = QImage();
    syntheticCanvas = true;
    // An invalid size such as (-1, -1) becomes (0, 0), which hasRaster counts as no raster.
    showRaster(size.isValid() ? size : QSize(0, 0));
}

// The common last step of showing a raster. Callers set image, grayscale and syntheticCanvas
// first, since the signals sent from here may lead listeners to read them. A raster of the same
// size as the last one keeps zoom and position, so two 640 x 480 images can be compared at one
// spot. The last size outlives showMessage, so a message in between does not lose the view.
void ImagePreviewWidget::showRaster(const QSize &size)
{
    const bool sameSize = hasLastImageSize && lastImageSize == size;
    rasterSize = size;
    message = QString();
    regions.clear();
    contours.clear();
    contentBounds = QRectF();
    // A kept view is clamped anyway: the widget may have been resized, or a drag may have
    // gone on, while no raster was there to hold the offset in its limits.
    if (sameSize) {
        clampOffset();
    } else {
        resetView();
        // A picture shown by fitting keeps fitting as the window is resized, until the user
        // zooms.
        setFitModeActive(true);
    }
    hasLastImageSize = true;
    lastImageSize = size;
    update();
}

// Only stores the bounds; they take effect at the next fit, from zoomToFit or a resize in fit
// mode. Call it after setSyntheticCanvas, because showRaster clears them.
void ImagePreviewWidget::setContentBounds(const QRectF &bounds)
{
    contentBounds = bounds;
}

void ImagePreviewWidget::setOverlays(
    const QList<OverlayRegion> &newRegions, const QList<OverlayContour> &newContours)
{
    regions = newRegions;
    contours = newContours;
    update();
}

void ImagePreviewWidget::setMessage(const QString &text)
{
    showMessage(text);
}

void ImagePreviewWidget::clear()
{
    showMessage(tr("No preview"));
}

void ImagePreviewWidget::showMessage(const QString &text)
{
    releaseSamples();
    image = QImage();
    rasterSize = QSize();
    syntheticCanvas = false;
    message = text;
    regions.clear();
    contours.clear();
    // A total of 0 hides the arrows and the counter.
    setObjectIndicator(0, 0);
    setPathIndicator(QString());
    update();
    // The factor itself is unchanged; by now rasterSize is empty, so a listener that asks
    // hasRaster() gets false.
    emit zoomFactorChanged(zoom);
}

// The counter starts at 1 and shows only for two or more objects. For 1 of 3 the previous arrow is
// disabled and the next one enabled; for 3 of 3 it is the other way round.
void ImagePreviewWidget::setObjectIndicator(int current, int total)
{
    const bool shown = total > 1;
    previousObjectButton->setVisible(shown);
    nextObjectButton->setVisible(shown);
    objectIndicatorLabel->setVisible(shown);
    if (shown) {
        previousObjectButton->setEnabled(current > 1);
        nextObjectButton->setEnabled(current < total);
        objectIndicatorLabel->setText(tr("%1 of %2").arg(current).arg(total));
        // The layout below centres the label by its width, so it has to fit its new text first.
        objectIndicatorLabel->adjustSize();
    }
    layoutObjectOverlay();
}

void ImagePreviewWidget::setPathIndicator(const QString &path)
{
    // The full text is kept apart from the label, which may hold a shortened one, so that a wider
    // widget can show more of the path again.
    pathIndicatorText = path.isEmpty() ? QString() : tr("Loaded from file: %1").arg(path);
    pathIndicatorLabel->setVisible(!pathIndicatorText.isEmpty());
    layoutObjectOverlay();
}

void ImagePreviewWidget::layoutObjectOverlay()
{
    const int w = width();
    const int h = height();
    previousObjectButton->move(kOverlayMargin, (h - previousObjectButton->height()) / 2);
    nextObjectButton->move(
        w - nextObjectButton->width() - kOverlayMargin, (h - nextObjectButton->height()) / 2);
    objectIndicatorLabel->move((w - objectIndicatorLabel->width()) / 2,
        h - objectIndicatorLabel->height() - kOverlayMargin);
    if (pathIndicatorText.isEmpty())
        return;
    // The label's padding comes on top of its text; the whole label keeps the margin at the
    // right edge too.
    const QFontMetrics metrics = pathIndicatorLabel->fontMetrics();
    // The full text goes in first so that the size hint minus the text width gives the padding.
    // With text 300 wide, a hint of 320 and a widget of 250, the padding is 20 and the text gets
    // 250 - 16 - 20 = 214; the label then ends at 8 + 234 = 242, leaving the margin of 8.
    pathIndicatorLabel->setText(pathIndicatorText);
    const int padding = std::max(
        0, pathIndicatorLabel->sizeHint().width() - metrics.horizontalAdvance(pathIndicatorText));
    const int available = std::max(0, w - 2 * kOverlayMargin - padding);
    pathIndicatorLabel->setText(metrics.elidedText(pathIndicatorText, Qt::ElideMiddle, available));
    pathIndicatorLabel->adjustSize();
    pathIndicatorLabel->move(kOverlayMargin, kOverlayMargin);
}

void ImagePreviewWidget::setZoomFactor(double factor)
{
    if (!hasRaster())
        return;
    setFitModeActive(false);
    const QPointF centre(width() * 0.5, height() * 0.5);
    // Read before zoom changes, since the conversion uses the current zoom and offset. It is the
    // image point that should stay at the widget's centre.
    const QPointF anchor = widgetToImage(centre);
    zoom = PreviewGeometry::clampZoom(factor);
    offset = PreviewGeometry::offsetKeepingPoint(centre, anchor, zoom);
    clampOffset();
    update();
    emit zoomFactorChanged(zoom);
}

void ImagePreviewWidget::zoomToFit()
{
    setFitModeActive(true);
    resetView();
    update();
}

// Flips the flag without refitting; zoomToFit does both. Returning early when nothing changes also
// stops a listener that sets the mode back from causing an endless round of signals.
void ImagePreviewWidget::setFitModeActive(bool active)
{
    if (active == fitModeActive)
        return;
    fitModeActive = active;
    emit fitModeChanged(active);
}

QPointF ImagePreviewWidget::widgetToImage(const QPointF &widgetPoint) const
{
    return PreviewGeometry::widgetToImage(widgetPoint, offset, zoom);
}

void ImagePreviewWidget::resetView()
{
    // With nothing to fit, or no room to fit it in, the view falls back to 1:1 at the origin. In
    // fit mode, resizeEvent fits again once the widget has a size.
    if (!hasRaster() || width() <= 0 || height() <= 0) {
        zoom = 1.0;
        offset = QPointF(0.0, 0.0);
        emit zoomFactorChanged(zoom);
        return;
    }
    // Content bounds count only for a synthetic canvas; a real image is fitted as a whole.
    const QRectF frame
        = PreviewGeometry::fitFrame(rasterSize, syntheticCanvas ? contentBounds : QRectF());
    const PreviewGeometry::View view = PreviewGeometry::fitView(frame, size());
    zoom = view.zoom;
    offset = view.offset;
    clampOffset();
    emit zoomFactorChanged(zoom);
}

void ImagePreviewWidget::clampOffset()
{
    if (!hasRaster())
        return;
    offset = PreviewGeometry::clampOffset(offset, rasterSize, zoom, size());
}

void ImagePreviewWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !hasRaster()) {
        QWidget::mousePressEvent(event);
        return;
    }
    panning = true;
    // Whole positions are stored rather than rounded steps, so rounding errors do not add up over
    // a long drag.
    lastPanPosition = roundedPosition(event->position());
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void ImagePreviewWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Tests panning, not hasRaster, so a drag still ends and the cursor is restored if the raster
    // went away while the button was down.
    if (event->button() != Qt::LeftButton || !panning) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    panning = false;
    unsetCursor();
    event->accept();
}

void ImagePreviewWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (panning) {
        const QPoint position = roundedPosition(event->position());
        // The offset is in widget pixels, so the step is added without dividing by zoom.
        offset += QPointF(position - lastPanPosition);
        clampOffset();
        // Updated even when clamping held the image back, so it follows at once when the pointer
        // turns round.
        lastPanPosition = position;
        update();
    }
    updatePixelInfo(event->position());
    QWidget::mouseMoveEvent(event);
}

void ImagePreviewWidget::wheelEvent(QWheelEvent *event)
{
    if (!hasRaster()) {
        event->ignore();
        return;
    }
    setFitModeActive(false);
    const QPointF pointer = event->position();
    // As in setZoomFactor, the anchor is taken under the old zoom. With zoom 2, offset 10 and the
    // pointer at 110, it is image position 50; at zoom 2.3 the offset that keeps it there is 110 -
    // 2.3 * 50 = -5, before clamping.
    const QPointF anchor = widgetToImage(pointer);
    const double factor = event->angleDelta().y() > 0 ? kWheelZoomStep : 1.0 / kWheelZoomStep;
    zoom = PreviewGeometry::clampZoom(zoom * factor);
    offset = PreviewGeometry::offsetKeepingPoint(pointer, anchor, zoom);
    clampOffset();
    update();
    // Clamping can bring another pixel under a resting pointer, so the readout is renewed after
    // the view has settled.
    updatePixelInfo(pointer);
    emit zoomFactorChanged(zoom);
    event->accept();
}

void ImagePreviewWidget::leaveEvent(QEvent *event)
{
    emit pixelInfoChanged(QString());
    QWidget::leaveEvent(event);
}

void ImagePreviewWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // In fit mode the raster is fitted to the new size; otherwise the zoom stays and only the
    // offset is brought back within its limits.
    if (fitModeActive && hasRaster())
        resetView();
    else
        clampOffset();
    layoutObjectOverlay();
}

void ImagePreviewWidget::updatePixelInfo(const QPointF &widgetPoint)
{
    emit pixelInfoChanged(pixelInfoText(widgetPoint));
}

QString ImagePreviewWidget::pixelInfoText(const QPointF &widgetPoint) const
{
    if (!hasRaster())
        return QString();
    const QPointF p = widgetToImage(widgetPoint);
    // Rounded down, because a plain cast would turn -0.4 into column 0 and report a pixel left of
    // the image. The bounds are checked as doubles, so the casts below only see values that fit an
    // int.
    const double x = std::floor(p.x());
    const double y = std::floor(p.y());
    if (x < 0.0 || y < 0.0 || x >= rasterSize.width() || y >= rasterSize.height())
        return QString();
    const int column = static_cast<int>(x);
    const int row = static_cast<int>(y);
    // Has to return before pixelColor, as a synthetic canvas has a null image.
    if (syntheticCanvas)
        return tr("(%1, %2)").arg(column).arg(row);
    const QColor color = image.pixelColor(column, row);
    // Checked before the samples, so a fully transparent pixel gives no value even where one is
    // stored.
    if (image.hasAlphaChannel() && color.alpha() == 0)
        return tr("(%1, %2): outside domain").arg(column).arg(row);
    if (samples)
        return storedPixelText(column, row);
    if (grayscale)
        return tr("(%1, %2): gray %3").arg(column).arg(row).arg(color.red());
    return tr("(%1, %2): R %3  G %4  B %5")
        .arg(column)
        .arg(row)
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue());
}

// The stored value in its own type, and the byte shown for it where that differs.
QString ImagePreviewWidget::storedPixelText(int column, int row) const
{
    // Relies on the caller for non-null samples and a position inside the image.
    const QColor color = image.pixelColor(column, row);
    const int shown[] = {color.red(), color.green(), color.blue()};
    if (samples->channels == 1) {
        const double value = samples->valueAt(column, row, 0);
        const QString text = tr("(%1, %2): gray %3")
                                 .arg(column)
                                 .arg(row)
                                 .arg(sampleValueText(value, samples->type));
        // A stored 1000 shown as byte 62 reads "gray 1000 → 62", while a stored 62 shown as 62 has
        // no arrow. NaN equals no byte, so it gets the arrow too.
        return value == shown[0] ? text : tr("%1 \u2192 %2").arg(text).arg(shown[0]);
    }
    double values[3];
    bool same = true;
    // Samples with a channel count other than 1 are read as red, green and blue from channels 0 to
    // 2. One differing channel is enough to list all three shown bytes.
    for (int c = 0; c < 3; ++c) {
        values[c] = samples->valueAt(column, row, c);
        same = same && values[c] == shown[c];
    }
    const QString text = tr("(%1, %2): R %3  G %4  B %5")
                             .arg(column)
                             .arg(row)
                             .arg(sampleValueText(values[0], samples->type),
                                 sampleValueText(values[1], samples->type),
                                 sampleValueText(values[2], samples->type));
    if (same)
        return text;
    return tr("%1 \u2192 %2, %3, %4").arg(text).arg(shown[0]).arg(shown[1]).arg(shown[2]);
}
