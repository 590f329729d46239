#ifndef CACHEDICON_H
#define CACHEDICON_H

#include <QIcon>

// The icon that draw paints, painted on first use and kept from then on: rows and buttons ask
// for their icons every time they are painted.
template <QIcon (*draw)()> const QIcon &cachedIcon()
{
    static const QIcon icon = draw();
    return icon;
}

#endif // CACHEDICON_H
