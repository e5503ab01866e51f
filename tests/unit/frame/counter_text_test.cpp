// The statistics window's counter and ratio texts against the C library's formatter, on the
// native C library and, in the win32 build's suite, on the one the DLLs were built with.
#include "frame/counter_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string expected_counter(int64_t value) {
    char text[64];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return text;
}

std::string expected_ratio(double ratio) {
    char text[64];
    std::snprintf(text, sizeof text, "%6.1le", ratio);
    return text;
}

// Returns the number of mismatches and reports the first few.
int check_counter(int64_t value) {
    char text[kf::COUNTER_TEXT_SIZE];
    const int length = kf::counter_text(text, value);
    const std::string expected = expected_counter(value);
    if (expected == text && length == static_cast<int>(expected.size()))
        return 0;
    ADD_FAILURE() << "counter " << expected << ": got \"" << text << "\" length " << length;
    return 1;
}

int check_ratio(double ratio) {
    char text[kf::COUNTER_TEXT_SIZE];
    const int length = kf::ratio_text(text, ratio);
    const std::string expected = expected_ratio(ratio);
    if (expected == text && length == static_cast<int>(expected.size()))
        return 0;
    char exact[64];
    std::snprintf(exact, sizeof exact, "%.17g", ratio);
    ADD_FAILURE() << "ratio " << exact << ": want \"" << expected << "\" got \"" << text << "\"";
    return 1;
}

TEST(CounterText, EdgeValues) {
    int failures = 0;
    for (int64_t v : {INT64_MIN, INT64_MIN + 1, int64_t{-1}, int64_t{0}, int64_t{1},
                      int64_t{INT32_MAX}, int64_t{INT32_MAX} + 1, int64_t{UINT32_MAX},
                      int64_t{UINT32_MAX} + 1, INT64_MAX - 1, INT64_MAX})
        failures += check_counter(v);
    // Every digit count: powers of ten and their neighbours, and of two.
    for (int64_t p = 1; p <= INT64_MAX / 10; p *= 10)
        for (int64_t d = -1; d <= 1; ++d) {
            failures += check_counter(p + d);
            failures += check_counter(10 * p + d);
            failures += check_counter(-(p + d));
        }
    for (int shift = 0; shift < 63; ++shift)
        for (int64_t d = -1; d <= 1; ++d)
            failures += check_counter((int64_t{1} << shift) + d);
    EXPECT_EQ(failures, 0);
}

TEST(CounterText, RandomValuesOfEveryLength) {
    std::mt19937_64 rng(1401);
    int failures = 0;
    for (int i = 0; i < 200000 && failures < 10; ++i) {
        const int bits = static_cast<int>(rng() % 64);
        failures += check_counter(static_cast<int64_t>(rng() >> bits));
    }
    EXPECT_EQ(failures, 0);
}

TEST(RatioText, EdgeValues) {
    int failures = 0;
    for (double v :
         {0.0, -0.0, 1.0, -1.0, 0.5, 0.375, 9.95, 9.949999999999999, 0.995, 0.0995,
          std::numeric_limits<double>::denorm_min(), DBL_MIN, DBL_MAX, -DBL_MAX,
          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()})
        failures += check_ratio(v);
    EXPECT_EQ(failures, 0);
}

// The rounding points d.d5 x 10^e of every decade a double has, with the doubles around them.
TEST(RatioText, RoundingPointsOfEveryDecade) {
    int failures = 0;
    for (int e = -324; e <= 308 && failures < 10; ++e)
        for (int digits = 100; digits < 1000; digits += 5) {
            char decimal[32];
            std::snprintf(decimal, sizeof decimal, "%d.%02de%d", digits / 100, digits % 100, e);
            double v = std::strtod(decimal, nullptr);
            for (int step = 0; step < 3; ++step)
                v = std::nextafter(v, 0.0);
            for (int step = 0; step < 7; ++step) {
                failures += check_ratio(v);
                v = std::nextafter(v, DBL_MAX);
            }
            // Further off, on both sides of any closeness at which a shortcut might give up.
            for (double off : {5e-13, 1e-12, 5e-12, 1e-11, 2e-11, 5e-11, 1e-10, 1e-8})
                for (double side : {-1.0, 1.0})
                    failures += check_ratio(v * (1.0 + side * off));
        }
    EXPECT_EQ(failures, 0);
}

// The ratios the window shows: errors over total bits, 1 / total while no error is counted.
TEST(RatioText, CountedRatios) {
    std::mt19937_64 rng(1402);
    int failures = 0;
    for (int64_t total = 1; total <= 100000 && failures < 10; ++total)
        failures += check_ratio(1.0 / static_cast<double>(total));
    for (int i = 0; i < 200000 && failures < 10; ++i) {
        const int64_t total = static_cast<int64_t>(rng() >> (rng() % 63 + 1)) | 1;
        const int64_t errors = static_cast<int64_t>(rng() % static_cast<uint64_t>(total));
        failures += check_ratio(static_cast<double>(errors) / static_cast<double>(total));
    }
    EXPECT_EQ(failures, 0);
}

TEST(RatioText, RandomDoubles) {
    std::mt19937_64 rng(1403);
    int failures = 0;
    for (int i = 0; i < 200000 && failures < 10; ++i) {
        const uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        failures += check_ratio(v);
    }
    EXPECT_EQ(failures, 0);
}

} // namespace
