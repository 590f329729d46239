#ifndef ICONICDATA_H
#define ICONICDATA_H

#include <QList>
#include <QPointF>

// The run-length form of one region. The three lists always have the same length; a run
// covers columnStarts[i] to columnEnds[i] of row rows[i], both ends included.
struct RegionRuns
{
    QList<qint32> rows;
    QList<qint32> columnStarts;
    QList<qint32> columnEnds;
};

// The points of one XLD contour or polygon, in order: x is the column, y the row, with pixel
// centres at integer coordinates.
struct ContourPoints
{
    QList<QPointF> points;
};

// The two matched lines of one xld_parallel object (x = column, y = row).
struct ParallelLines
{
    QList<QPointF> firstLine;
    QList<QPointF> secondLine;
};

#endif // ICONICDATA_H
