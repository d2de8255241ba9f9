// The class library's tests run with the sanitizer's own quarantine, as the
// other test programs do: a block freed is not handed out again while tens
// of megabytes are freed after it, so a use of it long after it was freed
// is still seen as one. Only the process that measures a peak of memory
// keeps a small quarantine (PeakMemory.h), whose freed blocks would count
// as the work's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

TEST(SanitizerQuarantine, AFreedBlockIsNotHandedOutAgainSoon) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the address sanitizer keeps freed blocks aside";
#else
    constexpr size_t kBlock = 4096;
    // 48 MB freed after the block: past a quarantine of 16 MB, well within
    // the sanitizer's default of 256 MB.
    constexpr int kBlocks = 48 << 8;
    const auto touch = [](void* p) {
        static_cast<volatile char*>(p)[0] = 1;
        asm volatile("" : : "r"(p) : "memory");
    };
    void* first = std::malloc(kBlock);
    touch(first);
    std::free(first);
    for (int i = 0; i < kBlocks; ++i) {
        void* p = std::malloc(kBlock);
        touch(p);
        std::free(p);
    }
    // Held, not freed: only a block out of the quarantine can be one of them.
    std::vector<void*> held;
    bool reused = false;
    for (int i = 0; i < kBlocks + (kBlocks >> 1) && !reused; ++i) {
        held.push_back(std::malloc(kBlock));
        touch(held.back());
        reused = held.back() == first;
    }
    for (void* p : held)
        std::free(p);
    EXPECT_FALSE(reused) << "a block freed 48 MB ago was handed out again";
#endif
}
