#include "ImagePreviewWidget.h"

#include "PreviewGeometry.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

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

// The parts of a contour that can reach into area, as one path in the painter's coordinates
// (one path, so that a translucent pen blends once where the contour crosses itself). Points
// sit on pixel centres, so they move by half a pixel into the corner-based coordinates the
// painter uses. Points closer than a fraction of a device pixel to the last one kept are
// dropped, and segments that lie wholly outside area (with room for the pen) are left out, so
// that a contour of millions of points costs what is on screen.
QPainterPath visiblePolyline(
    const QList<QPointF> &points, const QPointF &origin, double scale, const QRectF &area)
{
    constexpr double kMinimumStep = 0.5;
    constexpr double kPenRoom = 3.0;
    const QRectF reach = area.adjusted(-kPenRoom, -kPenRoom, kPenRoom, kPenRoom);
    const auto toPainter = [&](const QPointF &p) {
        return origin + (p + QPointF(0.5, 0.5)) * scale;
    };

    QPainterPath path;
    if (points.isEmpty())
        return path;
    bool connected = false;
    QPointF from = toPainter(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF to = toPainter(points.at(i));
        const bool last = i + 1 == points.size();
        if (!last && qAbs(to.x() - from.x()) < kMinimumStep
            && qAbs(to.y() - from.y()) < kMinimumStep)
            continue;
        const bool outside = std::max(from.x(), to.x()) < reach.left()
            || std::min(from.x(), to.x()) > reach.right()
            || std::max(from.y(), to.y()) < reach.top()
            || std::min(from.y(), to.y()) > reach.bottom();
        if (!outside) {
            if (!connected)
                path.moveTo(from);
            path.lineTo(to);
        }
        connected = !outside;
        from = to;
    }
    return path;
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
    const QTransform entryTransform = painter.worldTransform();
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

    // The polylines are built in the painter's own coordinates, so the pen and the culling
    // work in device pixels.
    painter.setWorldTransform(entryTransform);
    painter.setBrush(Qt::NoBrush);
    for (const OverlayContour &contour : contours) {
        QPen pen(contour.color, kContourPenWidth);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawPath(visiblePolyline(contour.points, origin, scale, clip));
    }
    painter.restore();
}

// One line of one device pixel per pixel boundary in view, the image's outer border included;
// a boundary at x covers device column floor(x). Translucent vertical lines drawn one by one
// cost a span per device row, so they are drawn as one row image stretched over the height.
void ImagePreviewWidget::drawPixelGrid(QPainter &painter, const QRectF &target) const
{
    static const QColor kPixelGridColor(128, 128, 128, 110);
    const QRectF visible = target & QRectF(rect());
    if (visible.width() <= 0.0 || visible.height() <= 0.0)
        return;
    const QRect area = QRect(QPoint(qFloor(visible.left()), qFloor(visible.top())),
                           QPoint(qFloor(visible.right()), qFloor(visible.bottom())))
        & rect();
    const QRect pixels = PreviewGeometry::visiblePixels(rasterSize, offset, zoom, rect());

    QImage columns(area.width(), 1, QImage::Format_ARGB32_Premultiplied);
    columns.fill(Qt::transparent);
    auto *line = reinterpret_cast<QRgb *>(columns.scanLine(0));
    const QRgb gridPixel = qPremultiply(kPixelGridColor.rgba());
    for (int i = pixels.left(); i <= pixels.left() + pixels.width(); ++i) {
        const int x = qFloor(i * zoom + offset.x()) - area.left();
        if (x >= 0 && x < area.width())
            line[x] = gridPixel;
    }
    painter.drawImage(area, columns);

    for (int j = pixels.top(); j <= pixels.top() + pixels.height(); ++j) {
        const int y = qFloor(j * zoom + offset.y());
        if (y >= area.top() && y <= area.bottom())
            painter.fillRect(QRect(area.left(), y, area.width(), 1), kPixelGridColor);
    }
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
