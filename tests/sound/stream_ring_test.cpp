// The streamed sound's ring: where refills write, when they wait, how the
// played bytes add up across wraps and when a draining ring is done.
#include <gtest/gtest.h>

#include "sound/stream_ring.h"

namespace {

// A unit of 800 bytes in 4-byte blocks: a 4800-byte ring, refills of 100.
const int kUnit = 800;
const int kAlign = 4;
const int kSize = 6 * kUnit;
const int kRefill = 100;

// A filled ring whose write position is write.
StreamRing RingAt(int write)
{
    StreamRing ring = MakeStreamRing(kUnit, kAlign);
    AdvanceAfterFill(&ring, SplitRingChunk(ring.size, 0, write));
    return ring;
}

TEST(StreamRing, UnitIsRoundedDownToWholeBlocksAndRefillsAreAnEighth)
{
    struct Case {
        int unit, blockAlign, expectedUnit, expectedRefill;
    } cases[] = {
        {800, 4, 800, 100},
        {1001, 4, 1000, 124}, // 125 rounded down
        {1000, 6, 996, 120},
        {12, 4, 12, 4}, // an eighth is less than a block: one block
        {3, 4, 4, 4},   // less than a block: one block
        {0, 2, 2, 2},
    };
    for (const Case &c : cases) {
        StreamRing ring = MakeStreamRing(c.unit, c.blockAlign);
        EXPECT_EQ(c.expectedUnit, ring.unit) << c.unit << "/" << c.blockAlign;
        EXPECT_EQ(6 * c.expectedUnit, ring.size) << c.unit << "/" << c.blockAlign;
        EXPECT_EQ(RING_NOT_FILLED, ring.write);
        EXPECT_EQ(0, ring.played);
        RingChunk chunk{};
        ASSERT_EQ(RING_WRITE, PlanRefill(ring, false, 0, &chunk));
        AdvanceAfterFill(&ring, chunk);
        ASSERT_EQ(RING_WRITE, PlanRefill(ring, true, 0, &chunk)) << c.unit << "/" << c.blockAlign;
        EXPECT_EQ(c.expectedRefill, chunk.length) << c.unit << "/" << c.blockAlign;
    }
}

TEST(StreamRing, FirstFillWritesFourUnitsAtZeroOnce)
{
    StreamRing ring = MakeStreamRing(kUnit, kAlign);
    RingChunk chunk{};
    EXPECT_EQ(RING_NOTHING, PlanRefill(ring, true, 0, &chunk)); // playing before any fill
    ASSERT_EQ(RING_WRITE, PlanRefill(ring, false, 0, &chunk));
    EXPECT_EQ(0, chunk.offset);
    EXPECT_EQ(4 * kUnit, chunk.length);
    EXPECT_EQ(4 * kUnit, chunk.firstLength);
    EXPECT_EQ(0, chunk.secondLength);
    AdvanceAfterFill(&ring, chunk);
    EXPECT_EQ(4 * kUnit, ring.write);
    EXPECT_EQ(0, ring.guard);
    EXPECT_EQ(RING_NOTHING, PlanRefill(ring, false, 0, &chunk));
    EXPECT_EQ(0, chunk.length);
}

TEST(StreamRing, RefillsOnlyWhileTheCursorIsWithinTheLastFourUnits)
{
    struct Case {
        int write, cursor;
        RingPlan plan;
    } cases[] = {
        // [0, 3200]
        {3200, 0, RING_WRITE},
        {3200, 1600, RING_WRITE},
        {3200, 3200, RING_WRITE},
        {3200, 3201, RING_TOO_CLOSE},
        {3200, 4799, RING_TOO_CLOSE},
        // [2400, 4800) and [0, 800]: round the ring's end
        {800, 2400, RING_WRITE},
        {800, 4799, RING_WRITE},
        {800, 0, RING_WRITE},
        {800, 800, RING_WRITE},
        {800, 801, RING_TOO_CLOSE},
        {800, 2399, RING_TOO_CLOSE},
    };
    for (const Case &c : cases) {
        StreamRing ring = RingAt(c.write);
        RingChunk chunk{};
        EXPECT_EQ(c.plan, PlanRefill(ring, true, c.cursor, &chunk)) << "W " << c.write << ", cursor " << c.cursor;
        EXPECT_EQ(c.plan == RING_WRITE ? kRefill : 0, chunk.length) << "W " << c.write << ", cursor " << c.cursor;
        if (c.plan == RING_WRITE) {
            EXPECT_EQ(c.write, chunk.offset);
        }
    }
}

TEST(StreamRing, AChunkCrossingTheEndIsSplitAndTheWritePositionWraps)
{
    StreamRing ring = RingAt(4750);
    EXPECT_EQ(1550, ring.guard);
    RingChunk chunk{};
    ASSERT_EQ(RING_WRITE, PlanRefill(ring, true, 2000, &chunk));
    EXPECT_EQ(4750, chunk.offset);
    EXPECT_EQ(100, chunk.length);
    EXPECT_EQ(50, chunk.firstLength);
    EXPECT_EQ(50, chunk.secondLength);
    AdvanceAfterFill(&ring, chunk);
    EXPECT_EQ(50, ring.write);
    EXPECT_EQ(1650, ring.guard);

    // A chunk ending exactly at the ring's end: one region, W back to 0.
    ring = RingAt(4700);
    ASSERT_EQ(RING_WRITE, PlanRefill(ring, true, 2000, &chunk));
    EXPECT_EQ(100, chunk.firstLength);
    EXPECT_EQ(0, chunk.secondLength);
    AdvanceAfterFill(&ring, chunk);
    EXPECT_EQ(0, ring.write);
    EXPECT_EQ(1600, ring.guard);
}

// A writer that refills whenever it may, against a cursor moving by uneven
// steps round the ring many times: it stays between 4 U and 4 U plus one
// refill ahead, so it never overwrites bytes still to be played, and the
// played bytes add up.
TEST(StreamRing, AWriterThatKeepsUpNeverOverwritesWhatIsStillToPlay)
{
    StreamRing ring = MakeStreamRing(kUnit, kAlign);
    RingChunk chunk{};
    ASSERT_EQ(RING_WRITE, PlanRefill(ring, false, 0, &chunk));
    AdvanceAfterFill(&ring, chunk);
    int64_t written = chunk.length;
    int64_t played = 0;
    for (int step = 0; step < 3000; ++step) {
        played += (step * 37) % 151;
        int cursor = static_cast<int>(played % kSize);
        AccountPlayed(&ring, cursor);
        ASSERT_EQ(played, ring.played) << "step " << step;
        while (PlanRefill(ring, true, cursor, &chunk) == RING_WRITE) {
            ASSERT_EQ(ring.write, chunk.offset);
            AdvanceAfterFill(&ring, chunk);
            written += chunk.length;
        }
        ASSERT_EQ(written % kSize, ring.write) << "step " << step;
        ASSERT_GT(written - played, 4 * kUnit) << "step " << step;
        ASSERT_LE(written - played, 4 * kUnit + kRefill) << "step " << step;
    }
    EXPECT_GT(played, 10 * kSize);
}

TEST(StreamRing, PlayedBytesAddUpAcrossWraps)
{
    StreamRing ring = MakeStreamRing(kUnit, kAlign);
    const struct {
        int cursor;
        int64_t played;
    } steps[] = {
        {1000, 1000}, {4700, 4700}, {200, 5000}, // wrapped
        {200, 5000},                             // not moved
        {4000, 8800}, {100, 9700},               // wrapped
        {0, 14400},                              // wrapped, 100 short of a whole ring
    };
    for (const auto &s : steps) {
        AccountPlayed(&ring, s.cursor);
        EXPECT_EQ(s.played, ring.played) << "cursor " << s.cursor;
        EXPECT_EQ(s.cursor, ring.lastCursor);
    }
}

TEST(StreamRing, CursorPassesTheEndOnlyWhenItGoesBeyondIt)
{
    struct Case {
        int endPosition, cursorAtEnd, cursor;
        bool passed;
    } cases[] = {
        // The last real byte at 199, the cursor at 4000: the end lies past the wrap.
        {200, 4000, 4000, false},
        {200, 4000, 4799, false},
        {200, 4000, 0, false},
        {200, 4000, 200, false},
        {200, 4000, 201, true},
        {200, 4000, 3999, true},
        // No wrap between the cursor and the end.
        {3000, 1000, 2999, false},
        {3000, 1000, 3000, false},
        {3000, 1000, 3001, true},
        {3000, 1000, 500, true}, // gone round the end of the ring
    };
    for (const Case &c : cases) {
        StreamRing ring = RingAt(c.endPosition);
        MarkRingEnd(&ring, c.endPosition, c.cursorAtEnd);
        EXPECT_EQ(c.passed, CursorPassedEnd(ring, c.cursor))
            << "end " << c.endPosition << ", cursor at end " << c.cursorAtEnd << ", cursor " << c.cursor;
    }
}

} // namespace
