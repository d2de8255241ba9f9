#pragma once
// How much memory a piece of work needs at its peak, measured in a process
// of its own from the start of the work: earlier peaks (other tests, the
// fixtures, memory freed before the work) neither hide nor add to it.
#include <gtest/gtest.h>

#include "OwnProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace peak_memory {
// Starts this process's peak resident memory again from what it holds now
// (5 written to clear_refs resets VmHWM); false when the system refused.
inline bool resetPeak() {
    const int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool reset = write(fd, "5", 1) == 1;
    close(fd);
    return reset;
}

// The rise of this process's peak resident memory while work runs, over
// what the process held as the work began, whatever peak it reached
// before; -1, the work done all the same, when the peak could not be
// started again.
inline int64_t riseDuring(const std::function<void()>& work) {
    std::fflush(nullptr);
    const bool reset = resetPeak();
    const int64_t before = PeakResidentBytes();
    work();
    return reset ? PeakResidentBytes() - before : -1;
}
} // namespace peak_memory

namespace peak_memory {
constexpr const char* kChildVariable = "GRIMASKA_PEAK_MEMORY_CHILD";
constexpr const char* kReport = "peak-memory-rise: ";

inline std::string currentTest() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
}

// Runs this test program again with only test selected and the child
// variable set; the rises its process reported, in order. A child that
// failed or ended abnormally fails the calling test, with its output.
inline std::vector<int64_t> runAlone(const std::string& test) {
    std::vector<int64_t> rises;
    std::string output;
    // Its own results file would replace this program's.
    std::vector<std::string> drop = {"GTEST_OUTPUT="}, more;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's quarantine keeps freed blocks resident, and they
    // would count as the work's (a page of progressive photographs reads
    // 406 MB with the default quarantine, 170 MB unsanitized): the process
    // that only measures keeps few. This one keeps the default, so that a
    // use of memory freed long before is still seen as it runs the work.
    const char* asan = std::getenv("ASAN_OPTIONS");
    drop.push_back("ASAN_OPTIONS=");
    more.push_back("ASAN_OPTIONS=" + (asan ? std::string(asan) + ":" : std::string()) +
                   "quarantine_size_mb=16");
#endif
    if (!RunThisProgramAgain({"--gtest_filter=" + test}, std::string(kChildVariable) + "=1", output,
                             drop, more)) {
        ADD_FAILURE() << "the measuring process of " << test << " failed:\n" << output;
        return rises;
    }
    for (size_t at = 0; (at = output.find(kReport, at)) != std::string::npos;) {
        at += std::strlen(kReport);
        rises.push_back(std::strtoll(output.c_str() + at, nullptr, 10));
    }
    return rises;
}
} // namespace peak_memory

// The rise of peak resident memory that work causes over what the process
// held as it began, in bytes, measured in a process of its own: the test
// program started again with this test alone, where work runs as here.
// Work that needs the whole application (Qt's threads, windows) is
// measured so. Here work runs too, unmeasured, so that the rest of the
// test goes on from what it did. A test may measure several works; each
// call returns the figure of the same call in the measuring process, or -1
// when that process failed (the test fails with its output).
inline int64_t PeakRiseInOwnProcess(const std::function<void()>& work) {
    if (std::getenv(peak_memory::kChildVariable)) {
        const int64_t rise = peak_memory::riseDuring(work);
        std::printf("%s%lld\n", peak_memory::kReport, static_cast<long long>(rise));
        std::fflush(stdout);
        return rise;
    }
    static std::string measured;
    static std::vector<int64_t> rises;
    static size_t next = 0;
    const std::string test = peak_memory::currentTest();
    if (test != measured || next >= rises.size()) {
        measured = test;
        rises = peak_memory::runAlone(test);
        next = 0;
    }
    work();
    return next < rises.size() ? rises[next++] : -1;
}
