#ifndef IMAGEPREVIEWWIDGET_H
#define IMAGEPREVIEWWIDGET_H

#include "DisplayRange.h"
#include "ImageSamples.h"
#include "OverlayContour.h"
#include "OverlayRegion.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QPainter;
class QToolButton;

// The zoomable, pannable canvas of the preview panel. It shows one raster at a time, a real
// image or a transparent synthetic canvas that carries only overlays, with region and contour
// overlays on top, and reads out the pixel under the pointer.
//
// A widget point w and an image point p are related by w = offset + zoom * p; pixel (c, r)
// covers [c, c + 1) x [r, r + 1) in image coordinates.
class ImagePreviewWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ImagePreviewWidget(QWidget *parent = nullptr);

    // Content. Showing a raster empties the overlays, so set them afterwards.
    void setImage(const QImage &newImage, bool grayscale);
    // Shows stored samples mapped through range, in the layout (and with the domain) of the
    // adapter's 8-bit image of the same object, and reads out their values. Samples of another
    // size than the image are not used: the image is shown as setImage shows it.
    void setSampleImage(QImage adapterImage, bool grayscale,
        std::shared_ptr<const ImageSamples> newSamples, const DisplayRange &range);
    // Shows stored samples whose pixels renderedImage holds already, as setSampleImage made
    // them under the range in force, without mapping them again; samples of another size than
    // the image are not used.
    void setRenderedSampleImage(
        QImage renderedImage, bool grayscale, std::shared_ptr<const ImageSamples> newSamples);
    // The pixels shown; null for a synthetic canvas or a message. They are shared, not copied.
    QImage shownImage() const { return image; }
    // Maps the shown samples through range again; nothing without samples.
    void setDisplayRange(const DisplayRange &range);
    const ImageSamples *storedSamples() const { return samples.get(); }
    void setSyntheticCanvas(const QSize &size);
    void setContentBounds(const QRectF &bounds);
    void setOverlays(
        const QList<OverlayRegion> &newRegions, const QList<OverlayContour> &newContours);
    void setMessage(const QString &text);
    void clear();
    void setObjectIndicator(int current, int total);
    void setPathIndicator(const QString &path);

    // View.
    void setZoomFactor(double factor);
    void zoomToFit();
    void setFitModeActive(bool active);

    // True while an image or a synthetic canvas is shown; the zoom controls work exactly then.
    bool hasRaster() const { return !rasterSize.isEmpty(); }
    QSize currentRasterSize() const { return rasterSize; }
    bool isSyntheticCanvas() const { return syntheticCanvas; }
    double zoomFactor() const { return zoom; }
    QPointF viewOffset() const { return offset; }
    bool isFitModeActive() const { return fitModeActive; }
    QPointF widgetToImage(const QPointF &widgetPoint) const;

    // The raster at its own resolution with the overlays on it, without background,
    // checkerboard or grid; a synthetic canvas gives the overlays on transparency.
    QImage renderFlattenedSnapshot() const;

signals:
    void pixelInfoChanged(const QString &text);
    // The stored samples of the image shown before are let go: another raster, or none.
    void storedSamplesReleased();
    void zoomFactorChanged(double factor);
    void fitModeChanged(bool active);
    void previousObjectRequested();
    void nextObjectRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createObjectOverlay();
    void showRaster(const QSize &size);
    void showSamples(
        QImage renderedImage, bool grayscale, std::shared_ptr<const ImageSamples> newSamples);
    void showMessage(const QString &text);
    void resetView();
    void clampOffset();
    void drawImage(QPainter &painter, const QRectF &target) const;
    void drawOverlays(
        QPainter &painter, const QPointF &origin, double scale, const QRectF &clip) const;
    void drawPixelGrid(QPainter &painter, const QRectF &target) const;
    void layoutObjectOverlay();
    void updatePixelInfo(const QPointF &widgetPoint);
    QString pixelInfoText(const QPointF &widgetPoint) const;
    QString storedPixelText(int column, int row) const;
    void releaseSamples();

    // The real image; null for a synthetic canvas, whose pixels would never be read.
    QImage image;
    // The stored samples behind image, held once, for as long as image is shown.
    std::shared_ptr<const ImageSamples> samples;
    // Size of the raster shown, image or canvas; empty when only a message is shown.
    QSize rasterSize;
    bool grayscale = false;
    bool syntheticCanvas = false;
    bool hasLastImageSize = false;
    QSize lastImageSize{-1, -1};
    QString message;
    QList<OverlayRegion> regions;
    QList<OverlayContour> contours;
    QRectF contentBounds;
    double zoom = 1.0;
    QPointF offset;
    bool fitModeActive = false;
    bool panning = false;
    QPoint lastPanPosition;
    QToolButton *previousObjectButton = nullptr;
    QToolButton *nextObjectButton = nullptr;
    QLabel *objectIndicatorLabel = nullptr;
    QLabel *pathIndicatorLabel = nullptr;
    QString pathIndicatorText;
};

#endif // IMAGEPREVIEWWIDGET_H
