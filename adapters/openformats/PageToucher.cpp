#include "PageToucher.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace {

// A huge page, so that a thread takes one fault per piece where the memory is in huge pages.
constexpr std::size_t kPiece = std::size_t(2) << 20;
constexpr std::size_t kPage = 4096;

} // namespace

PageToucher::PageToucher(void *memory, std::size_t bytes, int threadCount)
    : memory(static_cast<unsigned char *>(memory)), bytes(memory ? bytes : 0)
{
    for (int i = 0; i<threadCount &&this->bytes> 0; ++i) {
        try {
            threads.emplace_back([this] { touchPieces(); });
        } catch (const std::system_error &) {
            break; // the pages left are faulted in by whoever fills them
        }
    }
}

PageToucher::~PageToucher()
{
    stop();
}

std::size_t PageToucher::stop()
{
    const std::size_t begun = nextPiece.exchange(bytes / kPiece + 1);
    for (std::thread &thread : threads)
        thread.join();
    threads.clear();
    return std::min(bytes, begun * kPiece + kPage);
}

// The system maps the pages writable without writing to them, so the owner may already be
// filling a piece that is being faulted in. A system without that request leaves the pages to
// the owner's writes.
void PageToucher::touchPieces()
{
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first = (start + kPage - 1) / kPage * kPage;
    const std::uintptr_t end = (start + bytes) / kPage * kPage;
    for (std::uintptr_t piece = first + nextPiece.fetch_add(1) * kPiece; piece < end;
         piece = first + nextPiece.fetch_add(1) * kPiece) {
        const std::size_t length = std::min<std::uintptr_t>(kPiece, end - piece);
        if (::madvise(reinterpret_cast<void *>(piece), length, MADV_POPULATE_WRITE) != 0)
            return;
    }
}
