#ifndef LINEBLOCKS_H
#define LINEBLOCKS_H

#include <QtGlobal>

#include <algorithm>
#include <thread>
#include <vector>

// Splits the lines of an image into blocks that are worked on at the same time, one thread
// each, and waits for all of them before returning: a 100-megapixel image is remapped in a
// fraction of the time one core takes. Small images stay on the calling thread. The work for
// a block must touch nothing but its own lines and its own per-block state.
class LineBlocks
{
public:
    LineBlocks(int lines, qint64 samplesPerLine) : lineCount(lines)
    {
        constexpr qint64 kSamplesPerBlock = qint64(1) << 20;
        constexpr unsigned kMostBlocks = 8;
        const qint64 total = qint64(std::max(lines, 0)) * std::max<qint64>(samplesPerLine, 1);
        const unsigned cores
            = std::max(1u, std::min(std::thread::hardware_concurrency(), kMostBlocks));
        const qint64 wanted = std::clamp<qint64>(total / kSamplesPerBlock, 1, cores);
        blocks = int(std::min<qint64>(wanted, std::max(lines, 1)));
    }

    int count() const { return blocks; }

    // Runs work(block, firstLine, endLine) for every block; endLine is past the last line.
    template <typename Work> void run(const Work &work) const
    {
        const auto range = [this, &work](int block) {
            const int first = int(qint64(lineCount) * block / blocks);
            const int end = int(qint64(lineCount) * (block + 1) / blocks);
            work(block, first, end);
        };
        std::vector<std::thread> threads;
        threads.reserve(size_t(blocks - 1));
        for (int block = 1; block < blocks; ++block) {
            // Without a thread to spare the block is worked on here.
            try {
                threads.emplace_back(range, block);
            } catch (...) {
                range(block);
            }
        }
        range(0);
        for (std::thread &thread : threads)
            thread.join();
    }

private:
    int lineCount = 0;
    int blocks = 1;
};

#endif // LINEBLOCKS_H
