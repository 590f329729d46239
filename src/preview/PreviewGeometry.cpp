/*
 * Computes how a raster is scaled and placed in a widget and which of its pixels show. A fit runs
 * from fitFrame to fitView, whose offset can still lie outside the range that clampOffset allows.
 * The functions keep no state, so callers pass the current zoom and offset each time.
 */
#include "PreviewGeometry.h"

#include <algorithm>
#include <cmath>

namespace PreviewGeometry {

namespace {

// Both axes follow the same rule. The limits cross when a single magnified pixel is wider
// than the widget; the upper one wins then.
double clampAxis(double position, double rasterExtent, double zoom, double widgetExtent)
{
    // With a raster 400 wide on screen, a widget of 100 and zoom 4, the position runs from -396 to
    // 96, which leaves the last or first pixel in view. A raster of 40 gets 0 to 60.
    const double lower = rasterExtent >= widgetExtent ? zoom - rasterExtent : 0.0;
    const double upper
        = rasterExtent >= widgetExtent ? widgetExtent - zoom : widgetExtent - rasterExtent;
    return std::min(upper, std::max(lower, position));
}

// Clamps before converting, so that far-off coordinates cannot overflow an int.
int pixelIndex(double rounded, int extent)
{
    // The extent itself is allowed because right and bottom are exclusive edges.
    return static_cast<int>(std::clamp(rounded, 0.0, static_cast<double>(extent)));
}

} // namespace

double clampZoom(double zoom)
{
    return std::clamp(zoom, kMinimumZoom, kMaximumZoom);
}

QPointF widgetToImage(const QPointF &widgetPoint, const QPointF &offset, double zoom)
{
    return (widgetPoint - offset) / zoom;
}

QRectF fitFrame(const QSize &raster, const QRectF &contentBounds)
{
    if (contentBounds.width() > 0.0 && contentBounds.height() > 0.0) {
        constexpr double kMinimumMargin = 5.0;
        const double mx = std::max(kMinimumMargin, 0.1 * contentBounds.width());
        const double my = std::max(kMinimumMargin, 0.1 * contentBounds.height());
        return contentBounds.adjusted(-mx, -my, mx, my);
    }
    return QRectF(QPointF(0.0, 0.0), QSizeF(raster));
}

View fitView(const QRectF &frame, const QSize &widget)
{
    View view;
    // The smaller ratio lets the frame fit on both axes, unless even the minimum zoom is too large
    // for it.
    view.zoom
        = clampZoom(std::min(widget.width() / frame.width(), widget.height() / frame.height()));
    view.offset = QPointF(widget.width() * 0.5 - (frame.width() * 0.5 + frame.x()) * view.zoom,
        widget.height() * 0.5 - (frame.height() * 0.5 + frame.y()) * view.zoom);
    return view;
}

QPointF clampOffset(const QPointF &offset, const QSize &raster, double zoom, const QSize &widget)
{
    return QPointF(clampAxis(offset.x(), raster.width() * zoom, zoom, widget.width()),
        clampAxis(offset.y(), raster.height() * zoom, zoom, widget.height()));
}

QPointF offsetKeepingPoint(const QPointF &widgetPoint, const QPointF &imagePoint, double zoom)
{
    return widgetPoint - imagePoint * zoom;
}

QRect visiblePixels(const QSize &raster, const QPointF &offset, double zoom, const QRectF &viewport)
{
    const QRectF target(offset, QSizeF(raster) * zoom);
    const QRectF visible = target & viewport;
    if (visible.width() <= 0.0 || visible.height() <= 0.0)
        return {};
    const QPointF a = widgetToImage(visible.topLeft(), offset, zoom);
    const QPointF b = widgetToImage(visible.bottomRight(), offset, zoom);
    // Rounding outwards keeps partly visible pixels: a span of 2.3 to 5.1 gives left 2 and right
    // 6, so pixels 2 to 5.
    const int left = pixelIndex(std::floor(a.x()), raster.width());
    const int top = pixelIndex(std::floor(a.y()), raster.height());
    const int right = pixelIndex(std::ceil(b.x()), raster.width());
    const int bottom = pixelIndex(std::ceil(b.y()), raster.height());
    return QRect(left, top, right - left, bottom - top);
}

} // namespace PreviewGeometry
