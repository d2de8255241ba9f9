/*
 * Requests under 4 MiB get 64-byte alignment, the rest 2 MiB alignment; sizes are rounded up to
 * the alignment because std::aligned_alloc requires a multiple of it.
 */
#include "platform/LargeBlock.h"

#include <sys/mman.h>

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}

void* AllocateLargeBlock(size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes < 2 * kHugePage) return std::aligned_alloc(64, (bytes + 63) / 64 * 64);
    if (bytes > size_t(-1) - kHugePage) return nullptr;
    size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
    if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return p;
}
