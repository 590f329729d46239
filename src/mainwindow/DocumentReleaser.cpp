/*
 * Chains the freeing threads: each new one takes over the thread before it and joins it before
 * freeing its own document, so joining the newest waits for the whole chain.
 */
#include "DocumentReleaser.h"

#include <utility>

DocumentReleaser::~DocumentReleaser()
{
    waitUntilFreed();
}

void DocumentReleaser::release(std::shared_ptr<DictNode> document)
{
    if (!document)
        return;
    if (document.use_count() > 1) {
        document.reset();
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    freeing = std::thread([before = std::move(freeing), document = std::move(document)]() mutable {
        if (before.joinable())
            before.join();
        document.reset();
    });
}

void DocumentReleaser::waitUntilFreed()
{
    std::thread newest;
    {
        // The lock covers only the move, so release() is not held up during the join.
        const std::lock_guard<std::mutex> lock(mutex);
        newest = std::move(freeing);
    }
    if (newest.joinable())
        newest.join();
}
