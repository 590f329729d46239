#include "ImagePreviewWidget.h"

#include "PreviewGeometry.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr double kPixelGridZoom = 8.0;
constexpr double kContourPenWidth = 2.0;

// Built once; an image texture rather than a pixmap, so it outlives the application object.
const QBrush &checkerboardBrush()
{
    static const QBrush brush = [] {
        QImage tile(16, 16, QImage::Format_RGB32);
        tile.fill(QColor(222, 222, 222));
        QPainter painter(&tile);
        painter.fillRect(0, 0, 8, 8, QColor(240, 240, 240));
        painter.fillRect(8, 8, 8, 8, QColor(240, 240, 240));
        painter.end();
        return QBrush(tile);
    }();
    return brush;
}

} // namespace

void ImagePreviewWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Base));
    if (!hasRaster()) {
        if (!message.isEmpty()) {
            painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, message);
        }
        return;
    }
    const QRectF target(offset, QSizeF(rasterSize) * zoom);
    if (!syntheticCanvas)
        drawImage(painter, target);
    drawOverlays(painter, offset, zoom, rect());
    if (!syntheticCanvas && zoom >= kPixelGridZoom)
        drawPixelGrid(painter, target);
}

// Draws only the pixels in view. The painter carries the whole view transform, so a pixel
// lands on the same screen pixels as it would if the whole image were drawn.
void ImagePreviewWidget::drawImage(QPainter &painter, const QRectF &target) const
{
    const QRect pixels = PreviewGeometry::visiblePixels(rasterSize, offset, zoom, rect());
    if (pixels.isEmpty())
        return;
    if (image.hasAlphaChannel())
        painter.fillRect(target & QRectF(rect()), checkerboardBrush());
    painter.save();
    painter.translate(offset);
    painter.scale(zoom, zoom);
    painter.drawImage(QRectF(pixels), image, QRectF(pixels));
    painter.restore();
}

void ImagePreviewWidget::drawOverlays(
    QPainter &painter, const QPointF &origin, double scale, const QRectF &clip) const
{
    if (regions.isEmpty() && contours.isEmpty())
        return;
    painter.save();
    painter.setClipRect(clip);
    painter.translate(origin);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Runs wholly outside the clip are skipped: a large region costs what is in view.
    const QRectF visible((clip.topLeft() - origin) / scale, clip.size() / scale);
    painter.setPen(Qt::NoPen);
    for (const OverlayRegion &region : regions) {
        painter.setBrush(region.color);
        const qsizetype runs
            = std::min({region.rows.size(), region.columnStarts.size(), region.columnEnds.size()});
        for (qsizetype i = 0; i < runs; ++i) {
            const qint32 start = region.columnStarts.at(i);
            const qint32 end = region.columnEnds.at(i);
            if (end < start)
                continue;
            const QRectF run(start, region.rows.at(i), double(end) - start + 1.0, 1.0);
            if (run.intersects(visible))
                painter.drawRect(run);
        }
    }

    // Points sit on pixel centres; the half-pixel shift puts them there in the corner-based
    // coordinates the painter uses.
    painter.translate(0.5, 0.5);
    painter.setBrush(Qt::NoBrush);
    for (const OverlayContour &contour : contours) {
        QPen pen(contour.color, kContourPenWidth);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawPolyline(contour.points.constData(), int(contour.points.size()));
    }
    painter.restore();
}

// One cosmetic line per pixel boundary in view, the image's outer border included.
void ImagePreviewWidget::drawPixelGrid(QPainter &painter, const QRectF &target) const
{
    static const QColor kPixelGridColor(128, 128, 128, 110);
    const QRectF visible = target & QRectF(rect());
    if (visible.width() <= 0.0 || visible.height() <= 0.0)
        return;
    const QRect pixels = PreviewGeometry::visiblePixels(rasterSize, offset, zoom, rect());
    QList<QLineF> lines;
    lines.reserve(pixels.width() + pixels.height() + 2);
    for (int i = pixels.left(); i <= pixels.left() + pixels.width(); ++i) {
        const double x = i * zoom + offset.x();
        lines.append(QLineF(x, visible.top(), x, visible.bottom()));
    }
    for (int j = pixels.top(); j <= pixels.top() + pixels.height(); ++j) {
        const double y = j * zoom + offset.y();
        lines.append(QLineF(visible.left(), y, visible.right(), y));
    }
    QPen pen(kPixelGridColor, 1.0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.drawLines(lines);
}

QImage ImagePreviewWidget::renderFlattenedSnapshot() const
{
    if (!hasRaster())
        return QImage();
    QImage snapshot(rasterSize, QImage::Format_ARGB32_Premultiplied);
    if (snapshot.isNull())
        return QImage(); // too large to allocate
    snapshot.fill(Qt::transparent);
    QPainter painter(&snapshot);
    if (!syntheticCanvas)
        painter.drawImage(QPointF(0.0, 0.0), image);
    drawOverlays(painter, QPointF(0.0, 0.0), 1.0, QRectF(QPointF(0.0, 0.0), QSizeF(rasterSize)));
    return snapshot;
}
