#ifndef OVERLAYSCENE_H
#define OVERLAYSCENE_H

#include "OverlayContour.h"
#include "OverlayRegion.h"

#include <QList>
#include <QPointF>
#include <QRectF>

class ImagePreviewWidget;
class QColor;

// The overlays of one preview update and the image rectangle that holds all of them.
class OverlayScene
{
public:
    void addRegion(OverlayRegion region);
    void addContour(QList<QPointF> points, const QColor &color);

    bool isEmpty() const { return regions.isEmpty() && contours.isEmpty(); }
    bool hasExtent() const { return extentValid; }
    QRectF extent() const { return QRectF(QPointF(left, top), QPointF(right, bottom)); }

    // Moves everything by whole pixels, so runs stay on the pixel grid.
    void shiftBack(qint64 dx, qint64 dy);

    void show(ImagePreviewWidget &preview) const;

    const QList<OverlayRegion> &regionOverlays() const { return regions; }
    const QList<OverlayContour> &contourOverlays() const { return contours; }

private:
    static void shiftValues(QList<qint32> &values, qint64 by);
    void extend(double l, double t, double r, double b);

    QList<OverlayRegion> regions;
    QList<OverlayContour> contours;
    bool extentValid = false;
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

#endif // OVERLAYSCENE_H
