#include "clock_arithmetic.h"

namespace {

// a x b / d for a < d, exactly: long division of the 128-bit product, one bit
// at a time. Only reached when a x b does not fit in 64 bits, that is for
// counter rates above 2^64 / units (for microseconds, above 18 THz).
uint64_t MulDivBelow(uint64_t a, uint64_t b, uint64_t d)
{
    // The product as high and low halves, from 32-bit pieces.
    uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
    uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow, highHigh = aHigh * bHigh;
    uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
    uint64_t low = (middle << 32) | (lowLow & 0xFFFFFFFFu);
    uint64_t high = highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);

    // a < d makes the quotient fit in 64 bits, and the remainder stays below d.
    uint64_t quotient = 0, remainder = 0;
    for (int bit = 127; bit >= 0; --bit) {
        uint64_t next = bit >= 64 ? (high >> (bit - 64)) & 1u : (low >> bit) & 1u;
        bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | next;
        quotient <<= 1;
        if (carry || remainder >= d) {
            remainder -= d;
            quotient |= 1u;
        }
    }
    return quotient;
}

} // namespace

uint64_t ScaleCount(uint64_t count, uint64_t units, uint64_t counts)
{
    if (counts == 0) return 0;
    // count = whole x counts + rest: whole periods scale without a remainder,
    // and rest x units stays below counts x units.
    uint64_t whole = count / counts, rest = count % counts;
    uint64_t part = rest == 0 ? 0
                    : units <= UINT64_MAX / rest ? rest * units / counts
                                                 : MulDivBelow(rest, units, counts);
    return whole * units + part;
}

int ElapsedMilliseconds(int start, int now)
{
    return static_cast<int>(static_cast<uint32_t>(now) - static_cast<uint32_t>(start));
}

bool MillisecondsPassed(uint32_t start, uint32_t now, int ms)
{
    if (ms <= 0) return true;
    // How far `now` lies past the deadline, modulo 2^32: the lower half of the
    // circle is "at or after", the upper half "before".
    uint32_t late = now - start - static_cast<uint32_t>(ms);
    return late < 0x80000000u;
}
