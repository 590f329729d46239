#ifndef WAITCURSOR_H
#define WAITCURSOR_H

#include <QApplication>

// Shows the wait cursor for the lifetime of the object, so that a blocking parse or adapter
// call restores the normal cursor on every way out.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

#endif // WAITCURSOR_H
