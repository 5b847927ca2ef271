// Clock arithmetic: counter readings converted to milliseconds or
// microseconds, and deadlines on the wrapping millisecond count.
// Platform-free; the counters are read in clock.cpp.
#ifndef VEXLO_CORE_CLOCK_ARITHMETIC_H
#define VEXLO_CORE_CLOCK_ARITHMETIC_H

#include <cstdint>

// count x units / counts, truncated: a counter running at `counts` per period
// read as `units` per period. The product is never formed whole (a counter
// that has run for hours overflows count x 1,000,000 in 64 bits), so the
// result is exact whenever it fits in 64 bits; 0 when `counts` is 0.
uint64_t ScaleCount(uint64_t count, uint64_t units, uint64_t counts);

// Whether `ms` milliseconds have passed from `start` to `now`, two readings
// of the millisecond count, which wraps at 2^32: true once `now` is at or past
// start + ms on the circle (up to 2^31 ms past it). A wait of 0 or less has
// passed at once.
bool MillisecondsPassed(uint32_t start, uint32_t now, int ms);

// now - start for two readings of the millisecond count as ints, taken on the
// wrapping count: right across the turn from INT_MAX to INT_MIN (after 24.8
// days of uptime) and from -1 to 0, where a plain int subtraction overflows.
int ElapsedMilliseconds(int start, int now);

#endif
