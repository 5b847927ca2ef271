#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>

#include "core/clock_arithmetic.h"

namespace {

TEST(ScaleCount, ConvertsCountsThatOverflowTheWholeProduct)
{
    const uint64_t kMax = UINT64_MAX;
    struct Case { uint64_t count, units, counts, expected; } cases[] = {
        // 100 days of a 10 MHz performance counter in microseconds (count x 10^6 > 2^64).
        {86400000000000ull, 1000000, 10000000, 8640000000000ull},
        // Two hours of a 3 GHz time-stamp counter in microseconds, 1.5e9 ticks per 500 ms.
        {21600000000000ull, 500000, 1500000000, 7200000000ull},
        // 100 days of it in milliseconds (ticks x 500 > 2^63).
        {25920000000000000ull, 500, 1500000000, 8640000000ull},
        // A rate that does not divide the count: the 3.579545 MHz timer.
        {12345678901234567ull, 1000000, 3579545, 3448952004021339ull},
        {3579544, 1000000, 3579545, 999999},
        {0, 1000000, 3579545, 0},
        // Rates so high that even the remainder times the units overflows.
        {1ull << 63, 1000000, (1ull << 63) + 1, 999999},
        {kMax - 1, kMax, kMax, kMax - 1},
        {kMax, kMax, kMax, kMax},
        // No rate: no time.
        {123456, 1000000, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, ScaleCount(c.count, c.units, c.counts)) << c.count << " x " << c.units << " / " << c.counts;
}

#ifdef __SIZEOF_INT128__
TEST(ScaleCount, MatchesTheExactProductWheneverTheResultFits)
{
    std::mt19937_64 random(20261212);
    for (int i = 0; i < 100000; ++i) {
        // Widths vary so that both the plain and the long-division remainder paths are taken.
        uint64_t count = random() >> (random() % 64);
        uint64_t units = random() >> (random() % 64);
        uint64_t counts = (random() >> (random() % 64)) | 1u;
        unsigned __int128 exact = static_cast<unsigned __int128>(count) * units / counts;
        if (exact > UINT64_MAX) continue;
        ASSERT_EQ(static_cast<uint64_t>(exact), ScaleCount(count, units, counts))
            << count << " x " << units << " / " << counts;
    }
}
#endif

TEST(ElapsedMilliseconds, TakesTheDifferenceOnTheWrappingCount)
{
    struct Case { int start, now, elapsed; } cases[] = {
        {1000, 1250, 250},
        {INT_MAX - 5, INT_MIN + 4, 10}, // across the turn to negative
        {-3, 7, 10},                    // across the wrap to 0
        {500, 400, -100},               // a reading before the start
    };
    for (const Case &c : cases) EXPECT_EQ(c.elapsed, ElapsedMilliseconds(c.start, c.now)) << c.start << " " << c.now;
}

TEST(MillisecondsPassed, ComparesOnTheWrappingCount)
{
    struct Case { uint32_t start, now; int ms; bool passed; } cases[] = {
        {1000, 1099, 100, false},
        {1000, 1100, 100, true},
        // Across the wrap of the count from 2^32 - 1 to 0.
        {0xFFFFFFF0u, 0xFFFFFFFFu, 32, false},
        {0xFFFFFFF0u, 0x0000000Fu, 32, false},
        {0xFFFFFFF0u, 0x00000010u, 32, true},
        // Across 2^31, where the count read as an int turns negative.
        {0x7FFFFFF0u, 0x7FFFFFFDu, 14, false},
        {0x7FFFFFF0u, 0x80000002u, 14, true},
        // A deadline beyond 2^31 on the int scale.
        {0x7FFFFFF0u, 0x7FFFFFF1u, 100, false},
        {0x7FFFFFF0u, 0x80000054u, 100, true},
        // The longest wait.
        {0x12345678u, 0x12345678u + 0x7FFFFFFEu, INT_MAX, false},
        {0x12345678u, 0x12345678u + 0x7FFFFFFFu, INT_MAX, true},
        {0xF0000000u, 0xF0000000u + 0x7FFFFFFEu, INT_MAX, false},
        {0xF0000000u, 0xF0000000u + 0x80000000u, INT_MAX, true},
        // No wait at all.
        {5000, 5000, 0, true},
        {5000, 5000, -5, true},
        {5000, 5000, INT_MIN, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.passed, MillisecondsPassed(c.start, c.now, c.ms)) << std::hex << c.start << " " << c.now << " " << c.ms;
}

} // namespace
