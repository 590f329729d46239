#ifndef OPENFORMATS_PAGETOUCHER_H
#define OPENFORMATS_PAGETOUCHER_H

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

// Faults in fresh memory on a few threads while its owner goes on filling it from the start,
// without writing to it.
// The system clears and maps each page on its first touch, which for the tens of megabytes of a
// large document's nodes costs more than building the nodes, and unlike the build it spreads
// over threads. The pages are touched in order, a piece at a time, so that a build filling the
// memory from the start mostly finds them ready. The destructor waits for the threads.
class PageToucher
{
public:
    PageToucher(void *memory, std::size_t bytes, int threadCount);
    ~PageToucher();
    // Touches no piece more than those begun, and waits for them; returns the bytes from the
    // start that may have been faulted in.
    std::size_t stop();
    PageToucher(const PageToucher &) = delete;
    PageToucher &operator=(const PageToucher &) = delete;

private:
    void touchPieces();

    unsigned char *memory;
    std::size_t bytes;
    std::atomic<std::size_t> nextPiece{0};
    std::vector<std::thread> threads;
};

#endif // OPENFORMATS_PAGETOUCHER_H
