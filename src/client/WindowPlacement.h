#ifndef WINDOWPLACEMENT_H
#define WINDOWPLACEMENT_H

#include <QRect>
#include <QSize>

// Where a window without remembered geometry opens: at its preferred size where that leaves a
// tenth of the available screen area free in each direction for the frame and the panels,
// smaller otherwise, and centred in the available area.
QRect initialWindowGeometry(const QRect &available, const QSize &preferred);

#endif // WINDOWPLACEMENT_H
