#ifndef OPENFORMATS_HUGEPAGEALLOCATOR_H
#define OPENFORMATS_HUGEPAGEALLOCATOR_H

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

// For the large flat arrays of a big document: blocks of several megabytes are aligned to and
// advised for transparent huge pages, which cuts the page faults of filling them (the bulk of
// the cost of a fresh 100 MB document) by a factor of hundreds. Small blocks use malloc.
template <typename T> class HugePageAllocator
{
public:
    using value_type = T;

    HugePageAllocator() = default;
    template <typename U> HugePageAllocator(const HugePageAllocator<U> &) { }

    T *allocate(std::size_t count)
    {
        constexpr std::size_t kHugePage = std::size_t(2) << 20;
        if (count > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        const std::size_t bytes = count * sizeof(T);
        void *block = nullptr;
        if (bytes >= 4 * kHugePage) {
            block = std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage);
            if (block)
                ::madvise(block, bytes, MADV_HUGEPAGE);
        } else {
            block = std::malloc(bytes);
        }
        if (!block)
            throw std::bad_alloc();
        return static_cast<T *>(block);
    }

    void deallocate(T *block, std::size_t) { std::free(block); }

    template <typename U> bool operator==(const HugePageAllocator<U> &) const { return true; }
    template <typename U> bool operator!=(const HugePageAllocator<U> &) const { return false; }
};

#endif // OPENFORMATS_HUGEPAGEALLOCATOR_H
