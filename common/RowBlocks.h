#ifndef VEXADICT_ROWBLOCKS_H
#define VEXADICT_ROWBLOCKS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

// Splits the rows of an image (or any run of like pieces of work) into blocks worked on at the
// same time, a thread each, and waits for all of them before returning: the samples of a
// 100-megapixel image are mapped to bytes in a fraction of the time one core takes. Small
// images stay on the calling thread. The work for a block must touch nothing but its own rows
// and its own per-block state. Header-only and free of Qt, so that the adapters and the viewer,
// which link nothing of each other, share it.
class RowBlocks
{
public:
    RowBlocks(std::int32_t rows, std::size_t samplesPerRow) : rowCount(std::max(rows, 0))
    {
        constexpr std::size_t kSamplesPerBlock = std::size_t(1) << 20;
        constexpr unsigned kMostBlocks = 8;
        const std::size_t total = std::size_t(rowCount) * std::max<std::size_t>(samplesPerRow, 1);
        const unsigned cores
            = std::max(1u, std::min(std::thread::hardware_concurrency(), kMostBlocks));
        const std::size_t wanted = std::clamp<std::size_t>(total / kSamplesPerBlock, 1, cores);
        blocks = int(std::min<std::size_t>(wanted, std::size_t(std::max(rowCount, 1))));
    }

    int count() const { return blocks; }

    // Runs work(block, firstRow, endRow) for every block; endRow is past the last row.
    template <typename Work> void run(const Work &work) const
    {
        const auto range = [this, &work](int block) {
            const auto first = std::int32_t(std::int64_t(rowCount) * block / blocks);
            const auto end = std::int32_t(std::int64_t(rowCount) * (block + 1) / blocks);
            work(block, first, end);
        };
        std::vector<std::thread> threads;
        threads.reserve(std::size_t(blocks - 1));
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
    std::int32_t rowCount = 0;
    int blocks = 1;
};

#endif // VEXADICT_ROWBLOCKS_H
