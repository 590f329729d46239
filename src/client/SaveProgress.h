#ifndef SAVEPROGRESS_H
#define SAVEPROGRESS_H

#include <QtGlobal>

#include <atomic>

// Shared by a save that runs in a worker thread and the window that waits for it: the adapter
// tells how many pages or frames of the total are written, and stops once a cancel is asked
// for, leaving the target as it was. total stays 0 with an adapter that tells nothing.
struct SaveProgress
{
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> cancelRequested{false};
    // Set by the save: it stopped on request. A cancel asked for after the last page may come
    // too late, and the save then succeeds.
    std::atomic<bool> cancelled{false};
};

#endif // SAVEPROGRESS_H
