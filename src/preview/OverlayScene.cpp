/*
 * Collects filled regions and polylines for one preview update and widens a common rectangle as
 * each arrives. The rectangle is measured in pixel edges, so pixel c of a region spans c to c + 1,
 * while stored points keep their pixel-centre coordinates and count half a pixel further on. A
 * shift moves runs, points and rectangle together, and show hands both lists to the widget.
 */
#include "OverlayScene.h"

#include "ImagePreviewWidget.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

void OverlayScene::addRegion(OverlayRegion region)
{
    const qsizetype count
        = std::min({region.rows.size(), region.columnStarts.size(), region.columnEnds.size()});
    for (qsizetype i = 0; i < count; ++i) {
        const double start = region.columnStarts.at(i);
        // The inclusive end column gains one: columns 3 to 5 span 3.0 to 6.0.
        const double end = region.columnEnds.at(i) + 1.0;
        extend(
            std::min(start, end), region.rows.at(i), std::max(start, end), region.rows.at(i) + 1.0);
    }
    regions.append(std::move(region));
}

void OverlayScene::addContour(QList<QPointF> points, const QColor &color)
{
    // A point without a finite position is not drawn, so it does not widen the extent.
    for (const QPointF &point : points) {
        if (std::isfinite(point.x()) && std::isfinite(point.y()))
            extend(point.x() + 0.5, point.y() + 0.5, point.x() + 0.5, point.y() + 0.5);
    }
    contours.append({std::move(points), color});
}

void OverlayScene::shiftBack(qint64 dx, qint64 dy)
{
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

void OverlayScene::show(ImagePreviewWidget &preview) const
{
    preview.setOverlays(regions, contours);
    preview.setPathIndicator(QString());
    preview.setObjectIndicator(0, 0);
}

void OverlayScene::shiftValues(QList<qint32> &values, qint64 by)
{
    if (by == 0)
        return;
    for (qint32 &value : values) {
        // The subtraction runs in 64 bits; a result outside the qint32 range stops at the nearest
        // limit instead of wrapping round.
        value = static_cast<qint32>(std::clamp<qint64>(
            value - by, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    }
}

void OverlayScene::extend(double l, double t, double r, double b)
{
    // The first rectangle replaces the initial zeros; merging with them would stretch the extent
    // to the origin.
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
