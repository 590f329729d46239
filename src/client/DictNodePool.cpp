#include "DictNodePool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <system_error>

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// A small document (most files of a folder) takes a block of this many nodes; each further
// block doubles, up to blocks of one huge page.
constexpr std::size_t kFirstBlockNodes = 64;
constexpr std::size_t kLargestBlockNodes = kHugePage / sizeof(DictNode);

// Memory for a block, in a huge page where the system gives one: a large document touches
// hundreds of megabytes of fresh memory, and faulting it in 4 KB pages costs more than
// filling it.
void *allocateBlock(std::size_t bytes)
{
    if (bytes <= kHugePage / 2)
        return std::malloc(bytes);
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void *memory = std::aligned_alloc(kHugePage, rounded);
    if (memory)
        ::madvise(memory, rounded, MADV_HUGEPAGE);
    return memory;
}

void *faultedInBlock(std::size_t bytes)
{
    void *memory = allocateBlock(bytes);
    constexpr std::size_t kPage = 4096;
    auto *bytesOf = static_cast<volatile unsigned char *>(memory);
    for (std::size_t offset = 0; memory && offset < bytes; offset += kPage)
        bytesOf[offset] = 0;
    return memory;
}

} // namespace

DictNodePool::~DictNodePool()
{
    if (nextBlock.valid())
        std::free(nextBlock.get());
    for (const Block &block : blocks) {
        for (std::size_t i = 0; i < block.used; ++i)
            block.nodes[i].~DictNode();
        std::free(block.nodes);
    }
}

void DictNodePool::addBlock()
{
    const std::size_t capacity = blocks.empty()
        ? kFirstBlockNodes
        : std::min(blocks.back().capacity * 2, kLargestBlockNodes);
    const std::size_t bytes = capacity * sizeof(DictNode);
    // Only blocks of the largest size are prepared, so that a small document starts no thread.
    void *memory = nextBlock.valid() ? nextBlock.get() : nullptr;
    if (!memory)
        memory = allocateBlock(bytes);
    if (!memory)
        throw std::bad_alloc();
    blocks.push_back(Block{static_cast<DictNode *>(memory), capacity, 0});
    if (capacity == kLargestBlockNodes) {
        try {
            nextBlock = std::async(std::launch::async, faultedInBlock, bytes);
        } catch (const std::system_error &) {
            // Without a thread, the next block is allocated when it is needed.
        }
    }
}

// The pages are given back to the system at once: the allocator may keep freed memory, and a
// prepared block has been faulted in already, as has the tail of a block in huge pages.
void DictNodePool::finish()
{
    if (nextBlock.valid()) {
        void *memory = nextBlock.get();
        if (memory)
            ::madvise(memory, kLargestBlockNodes * sizeof(DictNode), MADV_DONTNEED);
        std::free(memory);
    }
    if (blocks.empty() || blocks.back().capacity < kLargestBlockNodes)
        return;
    const Block &last = blocks.back();
    constexpr std::uintptr_t kPage = 4096;
    const auto usedEnd = reinterpret_cast<std::uintptr_t>(last.nodes + last.used);
    const auto tail = (usedEnd + kPage - 1) / kPage * kPage;
    const auto end = reinterpret_cast<std::uintptr_t>(last.nodes + last.capacity) / kPage * kPage;
    if (tail < end)
        ::madvise(reinterpret_cast<void *>(tail), end - tail, MADV_DONTNEED);
}

void DictNodePool::adopt(std::unique_ptr<DictNodePool> other)
{
    adopted.push_back(std::move(other));
}

DictNode *DictNodePool::make(
    QString &label, QString &typeLabel, QString &valueSummary, QVariantList &values)
{
    if (blocks.empty() || blocks.back().used == blocks.back().capacity)
        addBlock();
    Block &block = blocks.back();
    DictNode *node
        = new (block.nodes + block.used) DictNode(label, typeLabel, valueSummary, values);
    ++block.used;
    return node;
}

QString &DictNodePool::keep(QString text)
{
    return texts.emplace_back(std::move(text));
}

QVariantList &DictNodePool::keep(QVariantList list)
{
    return lists.emplace_back(std::move(list));
}

std::shared_ptr<DictNode> DictNodePool::root(std::unique_ptr<DictNodePool> pool, DictNode *node)
{
    return std::shared_ptr<DictNode>(std::shared_ptr<DictNodePool>(std::move(pool)), node);
}
