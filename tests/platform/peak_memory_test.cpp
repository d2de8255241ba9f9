// The peak-memory measures the memory tests stand on: the work's own peak
// counts, whatever the process reached before it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "PeakMemory.h"

namespace {

constexpr int64_t kMiB = 1 << 20;

// n bytes, every page of them written: resident until freed.
std::unique_ptr<char[]> Touched(int64_t n) {
    std::unique_ptr<char[]> bytes(new char[size_t(n)]);
    std::memset(bytes.get(), 1, size_t(n));
    asm volatile("" : : "r"(bytes.get()) : "memory");
    return bytes;
}

} // namespace

// A fixture of 120 MB, freed before the work, raised the measuring
// process's peak above what 80 MB of work reaches: the work is measured
// from its start all the same.
TEST(PeakMemory, AnEarlierHigherPeakHidesNoneOfTheWork) {
    Touched(120 * kMiB).reset();
    const int64_t rise = PeakRiseInOwnProcess([] { Touched(80 * kMiB).reset(); });
    EXPECT_GE(rise, 75 * kMiB);
    EXPECT_LT(rise, 120 * kMiB);
}
