/*
 * Caps a window's preferred size at nine tenths of the area and centres it.
 */
#include "WindowPlacement.h"

QRect initialWindowGeometry(const QRect &available, const QSize &preferred)
{
    const QSize room(available.width() * 9 / 10, available.height() * 9 / 10);
    // An empty size still becomes at least 1 by 1.
    const QSize size = preferred.boundedTo(room).expandedTo(QSize(1, 1));
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(available.center());
    return placed;
}
