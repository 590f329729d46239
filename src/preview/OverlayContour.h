#ifndef OVERLAYCONTOUR_H
#define OVERLAYCONTOUR_H

#include <QColor>
#include <QList>
#include <QPointF>

// A contour, polygon or line drawn as an open polyline. Points put the centre of pixel (c, r)
// at (c, r); an outline looks closed only when its last point repeats its first.
struct OverlayContour
{
    QList<QPointF> points;
    QColor color;
};

#endif // OVERLAYCONTOUR_H
