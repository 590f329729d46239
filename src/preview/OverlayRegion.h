#ifndef OVERLAYREGION_H
#define OVERLAYREGION_H

#include <QColor>
#include <QList>

// A region drawn as a filled overlay: one run per entry, end columns inclusive. The three lists
// are meant to have the same length; a drawer uses only the runs all three describe.
struct OverlayRegion
{
    QList<qint32> rows;
    QList<qint32> columnStarts;
    QList<qint32> columnEnds;
    QColor color;
};

#endif // OVERLAYREGION_H
