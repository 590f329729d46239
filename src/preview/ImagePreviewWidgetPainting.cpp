#include "ImagePreviewWidget.h"

#include "PreviewGeometry.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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

// A point the painter can place. Paths silently drop points that are not finite or lie
// beyond about 1e128, and would then join their neighbours across the gap.
bool isPlaceable(const QPointF &p)
{
    constexpr double kLargestCoordinate = 1e100;
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::abs(p.x()) <= kLargestCoordinate
        && std::abs(p.y()) <= kLargestCoordinate;
}

// The parts of a contour that can reach into area, as one path in the painter's coordinates
// (one path, so that a translucent pen blends once where the contour crosses itself). Points
// sit on pixel centres, so they move by half a pixel into the corner-based coordinates the
// painter uses. Points closer than a fraction of a device pixel to the last one kept are
// dropped, and segments that lie wholly outside area (with room for the pen) are left out, so
// that a contour of millions of points costs what is on screen. A last segment that is all
// there is to draw is at least one device pixel long, along its own direction or, when it has
// none, to the right: a closed contour smaller than a device pixel thins to a segment of no
// length, which the pen would not draw at all. A point without a usable position breaks the
// line: the neighbours on either side are not joined.
QPainterPath visiblePolyline(
    const QList<QPointF> &points, const QPointF &origin, double scale, const QRectF &area)
{
    constexpr double kMinimumStep = 0.5;
    constexpr double kMinimumLastSegment = 1.0;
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
    bool fromPlaceable = isPlaceable(from);
    for (qsizetype i = 1; i < points.size(); ++i) {
        QPointF to = toPainter(points.at(i));
        if (!isPlaceable(to)) {
            fromPlaceable = false;
            connected = false;
            continue;
        }
        if (!fromPlaceable) {
            from = to;
            fromPlaceable = true;
            continue;
        }
        const bool last = i + 1 == points.size();
        if (!last && qAbs(to.x() - from.x()) < kMinimumStep
            && qAbs(to.y() - from.y()) < kMinimumStep)
            continue;
        if (last && path.isEmpty()) {
            const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
            if (length < kMinimumLastSegment) {
                const QPointF direction = length > 0.0 ? (to - from) / length : QPointF(1.0, 0.0);
                to = from + direction * kMinimumLastSegment;
            }
        }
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

// The device pixels [low, high) whose centres lie in the device interval [from, to); when there
// is none, the one pixel that holds the interval's middle, so that an interval narrower than a
// pixel still marks the pixel it falls into. The ends are held within a pixel of the clip's
// edges clipLow and clipHigh, so that far-off edges cannot overflow an int.
inline std::pair<int, int> coveredPixels(double from, double to, double clipLow, double clipHigh)
{
    // Rounding by conversion, which is much cheaper than the library's, for the held values.
    const auto ceilToInt = [](double value) {
        const int truncated = static_cast<int>(value);
        return truncated + (value > truncated ? 1 : 0);
    };
    const auto floorToInt = [](double value) {
        const int truncated = static_cast<int>(value);
        return truncated - (value < truncated ? 1 : 0);
    };
    from = std::clamp(from, clipLow - 1.0, clipHigh + 1.0);
    to = std::clamp(to, clipLow - 1.0, clipHigh + 1.0);
    int low = ceilToInt(from - 0.5);
    int high = ceilToInt(to - 0.5);
    if (high <= low) {
        low = floorToInt((from + to) * 0.5);
        high = low + 1;
    }
    return {low, high};
}

// Regions below 1:1 are painted into a layer of the clip's device pixels and the layer onto
// the device, one layer for one or more consecutive regions of the same colour: the marked
// pixels hold the colour as the painter's solid fill would blend it, the others are fully
// transparent. Only the marked part is drawn and cleared again, so small regions cost little.
struct RegionLayer
{
    QImage pixels;
    QPoint origin; // device position of the layer's top-left pixel
    QRect marked; // in layer coordinates
    QColor color;
    QRgb premultiplied = 0;
};

void flushLayer(QPainter &painter, RegionLayer &layer)
{
    if (layer.marked.isEmpty())
        return;
    painter.drawImage(layer.marked.topLeft() + layer.origin, layer.pixels, layer.marked);
    for (int y = layer.marked.top(); y <= layer.marked.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(layer.pixels.scanLine(y));
        std::fill(line + layer.marked.left(), line + layer.marked.right() + 1, QRgb(0));
    }
    layer.marked = QRect();
}

// Below 1:1 a run can be narrower or lower than a device pixel and cover no pixel centre; it
// then marks the pixel that holds its middle, so that no run of a region vanishes at any zoom.
// Every run lies in one device row then, and several runs may share a pixel, so the pixels a
// region marks are gathered in a layer and each is tinted once: a translucent colour stays one
// even tint instead of darkening where runs meet.
void fillRunsInLayer(QPainter &painter, const OverlayRegion &region, const QPointF &origin,
    double scale, const QRectF &clip, RegionLayer &layer)
{
    const QRect area = clip.toAlignedRect();
    if (area.isEmpty())
        return;
    if (layer.pixels.size() != area.size() || layer.origin != area.topLeft()) {
        flushLayer(painter, layer);
        layer.pixels = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        if (layer.pixels.isNull())
            return; // too large to allocate
        layer.pixels.fill(Qt::transparent);
        layer.origin = area.topLeft();
    }
    if (region.color != layer.color) {
        flushLayer(painter, layer);
        layer.color = region.color;
        // The premultiplication of the painter's solid fill, so that both blend alike.
        layer.premultiplied = region.color.rgba64().premultiplied().toArgb32();
    }

    const QRectF visible((clip.topLeft() - origin) / scale, clip.size() / scale);
    const qsizetype runs
        = std::min({region.rows.size(), region.columnStarts.size(), region.columnEnds.size()});
    const qint32 *rows = region.rows.constData();
    const qint32 *starts = region.columnStarts.constData();
    const qint32 *ends = region.columnEnds.constData();
    int left = area.right() + 1;
    int right = area.left();
    int top = area.bottom() + 1;
    int bottom = area.top();
    double lastRow = std::numeric_limits<double>::quiet_NaN();
    int y = 0;
    uchar *const bits = layer.pixels.bits();
    const qsizetype bytesPerLine = layer.pixels.bytesPerLine();
    for (qsizetype i = 0; i < runs; ++i) {
        const double row = rows[i];
        const double start = starts[i];
        const double end = ends[i] + 1.0;
        if (end <= start || end <= visible.left() || start >= visible.right()
            || row + 1.0 <= visible.top() || row >= visible.bottom())
            continue;
        // Runs of one image row follow each other, so the device row is found once for them.
        if (row != lastRow) {
            lastRow = row;
            y = coveredPixels(origin.y() + row * scale, origin.y() + (row + 1.0) * scale,
                clip.top(), clip.bottom())
                    .first;
        }
        if (y < area.top() || y > area.bottom())
            continue;
        const auto [from, to] = coveredPixels(
            origin.x() + start * scale, origin.x() + end * scale, clip.left(), clip.right());
        const int low = std::max(from, area.left());
        const int high = std::min(to, area.right() + 1);
        if (high <= low)
            continue;
        auto *line = reinterpret_cast<QRgb *>(bits + (y - area.top()) * bytesPerLine);
        std::fill(line + (low - area.left()), line + (high - area.left()), layer.premultiplied);
        left = std::min(left, low);
        right = std::max(right, high);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
    }
    if (right > left)
        layer.marked
            |= QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).translated(-area.topLeft());
}

// Runs cover whole pixels, so they are filled as the device pixels whose centres they cover,
// without antialiasing: they snap like the unsmoothed image below them, and both edges of
// every run go through the same mapping and rounding, so runs that touch in the image touch on
// screen, without the lighter seam or darker overlap a translucent colour would show there.
// From 1:1 on every run covers at least one pixel centre. Runs wholly outside the clip are
// skipped, so a large region costs what is in view.
void fillRuns(QPainter &painter, const OverlayRegion &region, const QPointF &origin, double scale,
    const QRectF &clip, RegionLayer &layer)
{
    if (scale < 1.0) {
        fillRunsInLayer(painter, region, origin, scale, clip, layer);
        return;
    }
    const QRectF visible((clip.topLeft() - origin) / scale, clip.size() / scale);
    // Held just outside the clip, so that far-off edges cannot overflow an int.
    const auto deviceEdge = [scale](double imageEdge, double start, double low, double high) {
        const double device = std::clamp(start + imageEdge * scale, low - 1.0, high + 1.0);
        return static_cast<int>(std::ceil(device - 0.5));
    };
    const qsizetype runs
        = std::min({region.rows.size(), region.columnStarts.size(), region.columnEnds.size()});
    for (qsizetype i = 0; i < runs; ++i) {
        const double row = region.rows.at(i);
        const double start = region.columnStarts.at(i);
        const double end = region.columnEnds.at(i) + 1.0;
        if (end <= start || end <= visible.left() || start >= visible.right()
            || row + 1.0 <= visible.top() || row >= visible.bottom())
            continue;
        const int left = deviceEdge(start, origin.x(), clip.left(), clip.right());
        const int right = deviceEdge(end, origin.x(), clip.left(), clip.right());
        const int top = deviceEdge(row, origin.y(), clip.top(), clip.bottom());
        const int bottom = deviceEdge(row + 1.0, origin.y(), clip.top(), clip.bottom());
        if (right > left && bottom > top)
            painter.fillRect(QRect(left, top, right - left, bottom - top), region.color);
    }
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
    painter.setRenderHint(QPainter::Antialiasing, false);
    RegionLayer layer;
    for (const OverlayRegion &region : regions)
        fillRuns(painter, region, origin, scale, clip, layer);
    flushLayer(painter, layer);

    // The polylines are built in the painter's own coordinates, so the pen and the culling
    // work in device pixels.
    painter.setRenderHint(QPainter::Antialiasing, true);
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
