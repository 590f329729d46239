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
    auto nodes = std::move(document->children);
    document.reset();
    const std::lock_guard<std::mutex> lock(mutex);
    freeing = std::thread([before = std::move(freeing), nodes = std::move(nodes)]() mutable {
        if (before.joinable())
            before.join();
        const auto freed = std::move(nodes);
    });
}

void DocumentReleaser::waitUntilFreed()
{
    std::thread newest;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        newest = std::move(freeing);
    }
    if (newest.joinable())
        newest.join();
}
