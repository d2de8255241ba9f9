/*
 * Tests FormatFloat's digit pictures, which write a decimal comma, and the hooks that let a test
 * supply the tick count and the sleep.
 */
#include "platform/Clock.h"
#include "platform/FormatFloat.h"

#include <gtest/gtest.h>

TEST(FormatFloat, FrenchDecimalCommaAndOptionalDigits) {
    struct {
        const char* picture;
        double value;
        const char* out;
    } cases[] = {
        {"0.##", 0, "0"},      {"0.##", 0.5, "0,5"},    {"0.##", 1.25, "1,25"},
        {"0.##", 10, "10"},    {"0.##", 0.125, "0,13"}, {"0.##", -2.5, "-2,5"},
        {"0.##", 0.001, "0"},  {"0.00", 3, "3,00"},     {"0", 2.5, "3"},
        {"#.##", 0.75, ",75"}, {"000", 7, "007"},
    };
    // Halves round up (0.125 gives 0,13; 2.5 gives 3), and trailing '#' digits vanish when zero
    // (0.001 gives 0).
    for (auto c : cases)
        EXPECT_EQ(FormatFloat(c.picture, c.value), c.out) << c.picture << " " << c.value;
}

TEST(Clock, TestsReplaceTheTickAndTheSleep) {
    uint32_t now = 1000;
    std::vector<uint32_t> slept;
    // The sleep hook advances now, so Sleep(7) moves the tick from 1000 to 1007.
    SetTickSource([&] { return now; },
                  [&](uint32_t ms) {
                      slept.push_back(ms);
                      now += ms;
                  });
    EXPECT_EQ(GetTickCount(), 1000u);
    Sleep(7);
    EXPECT_EQ(GetTickCount(), 1007u);
    EXPECT_EQ(slept, std::vector<uint32_t>{7});
    // With both hooks cleared, real time must pass: at least 2 ms.
    SetTickSource(nullptr, nullptr);
    const uint32_t a = GetTickCount();
    Sleep(2);
    EXPECT_GE(GetTickCount() - a, 2u);
}
