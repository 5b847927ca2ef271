// The connection ring: growth, the wrap at the block's end, exact takes,
// the regions handed to recv and send, and growth that fails or is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/tracked_alloc.h"
#include "net/ring_buffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes 0, 1, 2 ... from a start value, so that every position differs.
Bytes Sequence(int count, int start = 0)
{
    Bytes b(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(start + i);
    return b;
}

Bytes TakeAll(RingBuffer &ring)
{
    Bytes out(static_cast<size_t>(ring.used));
    EXPECT_EQ(0, TakeRing(&ring, out.data(), ring.used));
    return out;
}

// Checks what every ring keeps true: the blocks' sizes and waiting bytes
// add up, positions stay inside their blocks, the blocks between the first
// and the write block hold bytes, and at most one empty block follows it.
void ExpectSound(const RingBuffer &ring)
{
    int capacity = 0, used = 0, spare = 0;
    bool pastWrite = false;
    for (const RingBlock *block = ring.head; block != nullptr; block = block->next) {
        capacity += block->size;
        used += block->used;
        EXPECT_LE(block->size, RING_BLOCK_LIMIT);
        EXPECT_LE(block->used, block->size);
        EXPECT_LT(block->readPos, block->size);
        EXPECT_LT(block->writePos, block->size);
        if (pastWrite) {
            EXPECT_EQ(0, block->used) << "a block after the write block holds bytes";
            ++spare;
        } else if (block != ring.write) {
            EXPECT_GT(block->used, 0) << "an empty block before the write block";
        }
        if (block == ring.write) pastWrite = true;
    }
    EXPECT_EQ(ring.head != nullptr, pastWrite);
    EXPECT_EQ(ring.capacity, capacity);
    EXPECT_EQ(ring.used, used);
}

// A ring of one 1010-byte block whose waiting bytes are content, starting
// at readAt (at least 10) and running round the block's end: 1010 - readAt
// bytes, then `wrapped` (at most readAt) from position 0.
RingBuffer WrappedRing(int readAt, int wrapped, const Bytes &content)
{
    RingBuffer ring;
    ClearRing(&ring);
    Bytes filler(static_cast<size_t>(readAt), 0xEE);
    EXPECT_EQ(RING_OK, AppendRing(&ring, filler.data(), 10));
    EXPECT_EQ(1010, ring.capacity);
    EXPECT_EQ(RING_OK, AppendRing(&ring, filler.data(), readAt - 10));
    // The first content byte goes in before the filler leaves, so that the
    // ring never empties (an empty ring starts again at 0).
    EXPECT_EQ(RING_OK, AppendRing(&ring, content.data(), 1));
    EXPECT_EQ(0, SkipRingBytes(&ring, readAt));
    EXPECT_EQ(readAt, ring.head->readPos);
    EXPECT_EQ(static_cast<size_t>(1010 - readAt + wrapped), content.size());
    EXPECT_EQ(RING_OK, AppendRing(&ring, content.data() + 1, static_cast<int>(content.size()) - 1));
    EXPECT_EQ(1010, ring.capacity); // it fitted without growing
    EXPECT_EQ(wrapped, ring.head->writePos);
    EXPECT_EQ(ring.head, ring.write);
    return ring;
}

TEST(RingBuffer, ZeroRingIsEmptyAndFirstAppendAllocatesWithSlack)
{
    RingBuffer ring;
    ClearRing(&ring);
    EXPECT_EQ(0, GetRingFree(&ring));
    EXPECT_EQ(nullptr, GetRingDataRegion(&ring).bytes);
    EXPECT_EQ(0, GetRingFreeRegion(&ring).length);
    Bytes none(1);
    EXPECT_EQ(-1, TakeRing(&ring, none.data(), 1));
    EXPECT_EQ(0, TakeRing(&ring, none.data(), 0));

    Bytes in = Sequence(10);
    ASSERT_EQ(RING_OK, AppendRing(&ring, in.data(), 10));
    EXPECT_EQ(10 + RING_GROWTH_SLACK, ring.capacity);
    EXPECT_EQ(10, ring.used);
    EXPECT_EQ(in, TakeAll(ring));
    FreeRing(&ring);
    EXPECT_EQ(nullptr, ring.head);
    EXPECT_EQ(0, ring.capacity);
}

TEST(RingBuffer, BlockSizesFollowTheNeedOrTheCapacityWithinTheLimits)
{
    const int limit = RING_CAPACITY_LIMIT;
    const int block = RING_BLOCK_LIMIT;
    struct Case {
        int need, capacity, expected;
    } cases[] = {
        {0, 0, 1000},
        {10, 0, 1010},
        {1, 1010, 1010},                   // the capacity beats need + slack (1001): the ring doubles
        {5000, 1010, 6000},                // need + slack beats the capacity
        {block, 0, block},                 // no block is larger than the block limit
        {10, 4 * block, block},            // however large the ring
        {100, limit - 10, 10},             // only what the ring limit leaves
        {1, limit, -1},                    // the ring is at its limit
        {INT_MAX, 0, block},               // no overflow of need + slack
        {-1, 0, -1},
        {0, -1, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, ChooseRingBlockSize(c.need, c.capacity)) << c.need << " in " << c.capacity;
}

TEST(RingBuffer, AppendAcrossTheEndAndTakeAcrossTheWrapGiveTheBytesInOrder)
{
    Bytes content = Sequence(1010 - 1000 + 300, 7); // 10 bytes up to the end, 300 from 0
    RingBuffer ring = WrappedRing(1000, 300, content);
    EXPECT_EQ(310, ring.used);

    // Exact takes that end before, at and across the block's end.
    Bytes a(4), b(6), c(295), d(10);
    EXPECT_EQ(0, TakeRing(&ring, a.data(), 4));
    EXPECT_EQ(0, TakeRing(&ring, b.data(), 6)); // ends exactly at the block's end
    EXPECT_EQ(0, ring.head->readPos);
    EXPECT_EQ(0, TakeRing(&ring, c.data(), 295));
    EXPECT_EQ(-1, TakeRing(&ring, d.data(), 10)); // 5 waiting: nothing taken
    EXPECT_EQ(5, ring.used);
    Bytes all;
    for (const Bytes *part : {&a, &b, &c}) all.insert(all.end(), part->begin(), part->end());
    Bytes rest = TakeAll(ring);
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(content, all);
    FreeRing(&ring);
}

TEST(RingBuffer, PeekCopiesAcrossTheWrapWithoutTaking)
{
    Bytes content = Sequence(1010 - 1005 + 20, 40);
    RingBuffer ring = WrappedRing(1005, 20, content);
    // Every count from none to all: ending before, at, one past and well
    // past the block's end.
    for (int size = 0; size <= 25; ++size) {
        Bytes peeked(static_cast<size_t>(size));
        EXPECT_EQ(0, PeekRing(&ring, peeked.data(), size));
        EXPECT_EQ(Bytes(content.begin(), content.begin() + size), peeked) << size;
    }
    EXPECT_EQ(25, ring.used);
    EXPECT_EQ(1005, ring.head->readPos);
    Bytes tooMany(26, 0xAA);
    EXPECT_EQ(-1, PeekRing(&ring, tooMany.data(), 26));
    EXPECT_EQ(Bytes(26, 0xAA), tooMany); // nothing copied
    EXPECT_EQ(-1, PeekRing(&ring, tooMany.data(), -1));
    FreeRing(&ring);
}

TEST(RingBuffer, GrowthAddsABlockAndLeavesTheWaitingBytesWhereTheyAre)
{
    Bytes content = Sequence(1010 - 1000 + 500, 3);
    RingBuffer ring = WrappedRing(1000, 500, content);
    RingBlock *first = ring.head;
    Bytes more = Sequence(600, 100);
    ASSERT_EQ(RING_OK, AppendRing(&ring, more.data(), 600)); // 510 + 600 > 1010
    // The 500 free bytes of the first block took the first 500; a new block
    // of 100 + slack (the capacity, 1010, is less) took the rest.
    EXPECT_EQ(first, ring.head);
    EXPECT_EQ(1010 + 100 + RING_GROWTH_SLACK, ring.capacity);
    ASSERT_NE(nullptr, first->next);
    EXPECT_EQ(first->next, ring.write);
    EXPECT_EQ(1010, first->used);
    EXPECT_EQ(100, ring.write->used);
    ExpectSound(ring);
    // The first block's bytes did not move.
    Bytes front = content;
    front.insert(front.end(), more.begin(), more.begin() + 500);
    RingRegion data = GetRingDataRegion(&ring);
    EXPECT_EQ(10, data.length);
    EXPECT_EQ(Bytes(front.begin(), front.begin() + 10), Bytes(data.bytes, data.bytes + 10));

    Bytes expected = content;
    expected.insert(expected.end(), more.begin(), more.end());
    Bytes peeked(expected.size());
    EXPECT_EQ(0, PeekRing(&ring, peeked.data(), static_cast<int>(peeked.size())));
    EXPECT_EQ(expected, peeked);
    EXPECT_EQ(expected, TakeAll(ring));
    ExpectSound(ring);
    FreeRing(&ring);
}

TEST(RingBuffer, ABlockReadEmptyBecomesTheSpareOrIsFreed)
{
    RingBuffer ring;
    ClearRing(&ring);
    Bytes in = Sequence(7040);
    // Blocks of 1010 (10 + slack), 2010 (1010 + slack) and 3020 (the
    // capacity then): 3520 bytes waiting, 2520 free in the last block.
    ASSERT_EQ(RING_OK, AppendRing(&ring, in.data(), 10));
    ASSERT_EQ(RING_OK, AppendRing(&ring, in.data() + 10, 1000));
    ASSERT_EQ(RING_OK, AppendRing(&ring, in.data() + 1010, 1010));
    ASSERT_EQ(RING_OK, AppendRing(&ring, in.data() + 2020, 1500));
    EXPECT_EQ(1010 + 2010 + 3020, ring.capacity);
    EXPECT_EQ(2520, GetRingFree(&ring));
    ExpectSound(ring);

    // Reading the first block empty makes it the spare after the write block.
    Bytes out(7040);
    ASSERT_EQ(0, TakeRing(&ring, out.data(), 1010));
    EXPECT_EQ(6040, ring.capacity);
    ASSERT_NE(nullptr, ring.write->next);
    EXPECT_EQ(1010, ring.write->next->size);
    ExpectSound(ring);
    // The second one is freed: a spare is there already.
    ASSERT_EQ(0, TakeRing(&ring, out.data() + 1010, 2010));
    EXPECT_EQ(4030, ring.capacity);
    EXPECT_EQ(2520 + 1010, GetRingFree(&ring));
    ExpectSound(ring);
    // Appends fill the write block's room, then the spare, without growing.
    ASSERT_EQ(RING_OK, AppendRing(&ring, in.data() + 3520, 3520));
    EXPECT_EQ(4030, ring.capacity);
    EXPECT_EQ(10, GetRingFree(&ring));
    ExpectSound(ring);
    ASSERT_EQ(0, TakeRing(&ring, out.data() + 3020, 4020));
    EXPECT_EQ(in, out);
    FreeRing(&ring);
}

TEST(RingBuffer, ALargeReserveAddsBlocksOfAtMostTheBlockLimit)
{
    RingBuffer ring;
    ClearRing(&ring);
    const int size = 3 * RING_BLOCK_LIMIT + 12345;
    ASSERT_EQ(RING_OK, ReserveRing(&ring, size));
    EXPECT_GE(GetRingFree(&ring), size);
    EXPECT_LE(ring.capacity, size + RING_BLOCK_LIMIT);
    ExpectSound(ring);
    Bytes in(static_cast<size_t>(size));
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 31 / 7);
    int capacity = ring.capacity;
    ASSERT_EQ(RING_OK, AppendRing(&ring, in.data(), size));
    EXPECT_EQ(capacity, ring.capacity) << "the room reserved was enough";
    ExpectSound(ring);
    // A send walks the blocks one region at a time.
    Bytes sent;
    while (ring.used > 0) {
        RingRegion part = GetRingDataRegion(&ring);
        ASSERT_LE(part.length, RING_BLOCK_LIMIT);
        sent.insert(sent.end(), part.bytes, part.bytes + part.length);
        ASSERT_EQ(0, SkipRingBytes(&ring, part.length));
    }
    EXPECT_EQ(in, sent);
    EXPECT_LE(ring.capacity, 2 * RING_BLOCK_LIMIT) << "blocks read empty are freed, one spare stays";
    ExpectSound(ring);
    FreeRing(&ring);
}

TEST(RingBuffer, RegionsForRecvAndSendStopAtTheBlockEnd)
{
    Bytes content = Sequence(1010 - 1000 + 300, 9);
    RingBuffer ring = WrappedRing(1000, 300, content);

    uint8_t *block = reinterpret_cast<uint8_t *>(GetRingDataRegion(&ring).bytes) - 1000;
    RingRegion data = GetRingDataRegion(&ring);
    EXPECT_EQ(block + 1000, data.bytes);
    EXPECT_EQ(10, data.length);
    RingRegion free = GetRingFreeRegion(&ring);
    EXPECT_EQ(block + 300, free.bytes);
    EXPECT_EQ(700, free.length); // up to the read position

    // A recv into the free region, a send out of both data parts.
    Bytes received = Sequence(700, 200);
    std::copy(received.begin(), received.end(), free.bytes);
    EXPECT_EQ(-1, CommitRingBytes(&ring, 701));
    ASSERT_EQ(0, CommitRingBytes(&ring, 700));
    EXPECT_EQ(0, GetRingFree(&ring));
    EXPECT_EQ(nullptr, GetRingFreeRegion(&ring).bytes);

    Bytes sent;
    while (ring.used > 0) {
        RingRegion part = GetRingDataRegion(&ring);
        sent.insert(sent.end(), part.bytes, part.bytes + part.length);
        EXPECT_EQ(-1, SkipRingBytes(&ring, ring.used + 1));
        ASSERT_EQ(0, SkipRingBytes(&ring, part.length));
    }
    Bytes expected = content;
    expected.insert(expected.end(), received.begin(), received.end());
    EXPECT_EQ(expected, sent);
    // Emptied, it starts again at 0: the whole block is one region.
    EXPECT_EQ(0, ring.head->readPos);
    EXPECT_EQ(block, GetRingFreeRegion(&ring).bytes);
    EXPECT_EQ(1010, GetRingFreeRegion(&ring).length);
    EXPECT_EQ(-1, CommitRingBytes(&ring, -1));
    EXPECT_EQ(-1, SkipRingBytes(&ring, -1));
    FreeRing(&ring);
}

TEST(RingBuffer, FailedOrRefusedGrowthLosesNothing)
{
    RingBuffer ring;
    ClearRing(&ring);
    Bytes in = Sequence(1010);
    ASSERT_EQ(RING_OK, AppendRing(&ring, in.data(), 10));
    ASSERT_EQ(RING_OK, AppendRing(&ring, in.data() + 10, 1000));
    ASSERT_EQ(0, GetRingFree(&ring));
    RingBlock *block = ring.head;

    SetRingAllocationFailures(1);
    Bytes more = Sequence(5, 50);
    EXPECT_EQ(RING_NO_MEMORY, AppendRing(&ring, more.data(), 5));
    EXPECT_EQ(RING_TOO_LARGE, AppendRing(&ring, more.data(), RING_CAPACITY_LIMIT));
    EXPECT_EQ(RING_TOO_LARGE, AppendRing(&ring, more.data(), INT_MAX));
    EXPECT_EQ(RING_TOO_LARGE, AppendRing(&ring, more.data(), -1));
    EXPECT_EQ(RING_TOO_LARGE, ReserveRing(&ring, -5));
    EXPECT_EQ(block, ring.head);
    EXPECT_EQ(nullptr, block->next);
    EXPECT_EQ(1010, ring.capacity);
    EXPECT_EQ(1010, ring.used);

    // A growth of three blocks whose third cannot be had: the two made
    // before it are freed, and the ring has no new block.
    int bytesBefore = GetAllocTotalSize(), blocksBefore = GetAllocCount();
    SetRingAllocationFailures(1, 2);
    EXPECT_EQ(RING_NO_MEMORY, ReserveRing(&ring, 2 * RING_BLOCK_LIMIT + 1));
    EXPECT_EQ(bytesBefore, GetAllocTotalSize());
    EXPECT_EQ(blocksBefore, GetAllocCount());
    EXPECT_EQ(nullptr, block->next);
    EXPECT_EQ(1010, ring.capacity);

    // The failures are spent: the next growth works and the bytes are all
    // there.
    ASSERT_EQ(RING_OK, AppendRing(&ring, more.data(), 5));
    in.insert(in.end(), more.begin(), more.end());
    EXPECT_EQ(in, TakeAll(ring));
    FreeRing(&ring);
}

// Random appends, takes, peeks, recvs and sends against a deque: the ring
// hands back exactly the bytes that went in, in order, through every wrap
// and growth.
TEST(RingBuffer, RandomOperationsMatchAQueue)
{
    RingBuffer ring;
    ClearRing(&ring);
    std::deque<uint8_t> model;
    uint32_t state = 12345;
    auto next = [&state](uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    };
    uint8_t counter = 0;
    int grown = 0;
    for (int step = 0; step < 4000; ++step) {
        // Now and then an operation of up to 2.5 blocks.
        int size = static_cast<int>(next(100) == 0 ? next(5 * RING_BLOCK_LIMIT / 2) : next(1500));
        int before = ring.capacity;
        switch (next(5)) {
        case 0: { // append
            Bytes in(static_cast<size_t>(size));
            for (uint8_t &b : in) b = counter++;
            ASSERT_EQ(RING_OK, AppendRing(&ring, in.data(), size));
            model.insert(model.end(), in.begin(), in.end());
            break;
        }
        case 1: { // exact take, refused when too few are waiting
            Bytes out(static_cast<size_t>(size));
            int result = TakeRing(&ring, out.data(), size);
            ASSERT_EQ(size <= static_cast<int>(model.size()) ? 0 : -1, result);
            if (result == 0) {
                ASSERT_TRUE(std::equal(out.begin(), out.end(), model.begin()));
                model.erase(model.begin(), model.begin() + size);
            }
            break;
        }
        case 2: { // peek
            Bytes out(static_cast<size_t>(size));
            int result = PeekRing(&ring, out.data(), size);
            ASSERT_EQ(size <= static_cast<int>(model.size()) ? 0 : -1, result);
            if (result == 0) {
                ASSERT_TRUE(std::equal(out.begin(), out.end(), model.begin()));
            }
            break;
        }
        case 3: { // recv into the free region, after making room
            ASSERT_EQ(RING_OK, ReserveRing(&ring, size));
            RingRegion free = GetRingFreeRegion(&ring);
            int n = size < free.length ? size : free.length;
            for (int i = 0; i < n; ++i) {
                free.bytes[i] = counter;
                model.push_back(counter++);
            }
            ASSERT_EQ(0, CommitRingBytes(&ring, n));
            break;
        }
        default: { // send out of the data region
            RingRegion data = GetRingDataRegion(&ring);
            int n = size < data.length ? size : data.length;
            ASSERT_TRUE(std::equal(data.bytes, data.bytes + n, model.begin()));
            ASSERT_EQ(0, SkipRingBytes(&ring, n));
            model.erase(model.begin(), model.begin() + n);
            break;
        }
        }
        if (ring.capacity != before) ++grown;
        ASSERT_EQ(static_cast<int>(model.size()), ring.used);
        ASSERT_LE(ring.used, ring.capacity);
        ExpectSound(ring);
        if (HasFailure()) return;
    }
    EXPECT_GT(grown, 2);
    Bytes rest = TakeAll(ring);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), model.begin()));
    FreeRing(&ring);
}

} // namespace
