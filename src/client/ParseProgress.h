#ifndef PARSEPROGRESS_H
#define PARSEPROGRESS_H

#include <QtGlobal>

#include <atomic>

// Shared by a parse that runs in a worker thread and the window that waits for it: the tree
// walk counts the nodes it has built, and stops early once the parse is cancelled; the parse
// then returns an empty result.
struct ParseProgress
{
    std::atomic<qint64> nodes{0};
    std::atomic<bool> cancelled{false};
};

#endif // PARSEPROGRESS_H
