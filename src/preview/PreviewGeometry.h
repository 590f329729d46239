#ifndef PREVIEWGEOMETRY_H
#define PREVIEWGEOMETRY_H

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

// The preview's view geometry as pure functions. A view is a zoom (screen pixels per image
// pixel, the same on both axes) and an offset (the widget position of the raster's top-left
// corner): widget = offset + zoom * image.
namespace PreviewGeometry {

inline constexpr double kMinimumZoom = 0.02;
inline constexpr double kMaximumZoom = 64.0;

struct View
{
    double zoom = 1.0;
    QPointF offset;
};

double clampZoom(double zoom);

QPointF widgetToImage(const QPointF &widgetPoint, const QPointF &offset, double zoom);

// The image rectangle a fit frames: the overlay content with a margin of a tenth of its size
// (at least 5 pixels) when the content bounds are not empty, otherwise the whole raster.
QRectF fitFrame(const QSize &raster, const QRectF &contentBounds);

// The view that shows frame as large as the zoom range allows, centred in the widget. The
// offset is not yet clamped.
View fitView(const QRectF &frame, const QSize &widget);

// Keeps the raster on screen: a raster smaller than the widget stays wholly inside it, a
// larger one keeps at least one pixel in view at every edge.
QPointF clampOffset(const QPointF &offset, const QSize &raster, double zoom, const QSize &widget);

// The offset at which imagePoint appears at widgetPoint under zoom.
QPointF offsetKeepingPoint(const QPointF &widgetPoint, const QPointF &imagePoint, double zoom);

// The pixels of the raster that reach into viewport, as a rectangle of whole pixel indices;
// empty when none do. Its right and bottom edges (left + width, top + height) are also the
// last pixel boundaries in view.
QRect visiblePixels(
    const QSize &raster, const QPointF &offset, double zoom, const QRectF &viewport);

} // namespace PreviewGeometry

#endif // PREVIEWGEOMETRY_H
