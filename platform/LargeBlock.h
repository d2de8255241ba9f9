#pragma once
// Storage for big pixel and vector arrays. Blocks of a few megabytes and more
// are aligned for, and asked to use, huge pages: a 12-megapixel picture then
// costs a few dozen page faults and TLB entries instead of tens of thousands.
#include <cstddef>
#include <cstdlib>
#include <memory>

struct TLargeBlockDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using TLargeArray = std::unique_ptr<T[], TLargeBlockDeleter>;

// Uninitialised memory of the given size, at least 64-byte aligned; null
// when it cannot be obtained (or the size is absurd).
void* AllocateLargeBlock(size_t bytes);

template <class T> TLargeArray<T> AllocateLargeArray(size_t count) {
    if (count > size_t(-1) / sizeof(T)) return nullptr;
    return TLargeArray<T>(static_cast<T*>(AllocateLargeBlock(count * sizeof(T))));
}
