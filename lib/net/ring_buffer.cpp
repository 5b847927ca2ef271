#include "ring_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../core/tracked_alloc.h"

namespace {

int failingAllocations = 0;

uint8_t *AllocateBlock(int size)
{
    if (failingAllocations > 0) {
        --failingAllocations;
        return nullptr;
    }
    // Tracked, so that the library's allocation totals show what the
    // connections hold.
    return static_cast<uint8_t *>(TrackAlloc(static_cast<size_t>(size), __FILE__, __LINE__));
}

void IgnoreLog(const char *) {}

void FreeBlock(uint8_t *data)
{
    if (data) TrackFree(data, IgnoreLog);
}

int Wrap(int position, int capacity)
{
    return position >= capacity ? position - capacity : position;
}

// Copies the first size waiting bytes, in order, across the block's end.
void CopyOut(const RingBuffer *ring, uint8_t *out, int size)
{
    if (size == 0) return;
    int start = Wrap(ring->readPos, ring->capacity);
    int first = ring->capacity - start;
    if (first > size) first = size;
    std::memcpy(out, ring->data + start, static_cast<size_t>(first));
    if (size > first) std::memcpy(out + first, ring->data, static_cast<size_t>(size - first));
}

void Advance(int *position, int count, int capacity)
{
    *position = Wrap(Wrap(*position, capacity) + count, capacity);
}

// An emptied ring starts again at 0, so that the next receive gets the
// whole block as one region.
void RestartWhenEmpty(RingBuffer *ring)
{
    if (ring->used == 0) {
        ring->readPos = 0;
        ring->writePos = 0;
    }
}

} // namespace

void ClearRing(RingBuffer *ring)
{
    ring->data = nullptr;
    ring->readPos = 0;
    ring->writePos = 0;
    ring->used = 0;
    ring->capacity = 0;
}

void FreeRing(RingBuffer *ring)
{
    FreeBlock(ring->data);
    ClearRing(ring);
}

int ChooseRingCapacity(int used, int more, int capacity)
{
    if (more < 0) return -1;
    // 64-bit sums: used + more can pass the int limit for a hostile size.
    int64_t needed = static_cast<int64_t>(used) + more;
    if (needed > RING_CAPACITY_LIMIT) return -1;
    // Doubling keeps a stream of small appends linear in time; the slack
    // keeps small rings from growing at every append.
    int64_t size = needed + RING_GROWTH_SLACK;
    if (size < 2 * static_cast<int64_t>(capacity)) size = 2 * static_cast<int64_t>(capacity);
    if (size > RING_CAPACITY_LIMIT) size = RING_CAPACITY_LIMIT;
    return static_cast<int>(size);
}

int ReserveRing(RingBuffer *ring, int more)
{
    if (more < 0) return RING_TOO_LARGE;
    if (static_cast<int64_t>(ring->used) + more <= ring->capacity) return RING_OK;
    int size = ChooseRingCapacity(ring->used, more, ring->capacity);
    if (size < 0) return RING_TOO_LARGE;

    uint8_t *block = AllocateBlock(size);
    if (block == nullptr) return RING_NO_MEMORY;
    if (ring->used > 0) CopyOut(ring, block, ring->used);
    FreeBlock(ring->data);
    ring->data = block;
    ring->capacity = size;
    ring->readPos = 0;
    ring->writePos = ring->used;
    return RING_OK;
}

int AppendRing(RingBuffer *ring, const void *bytes, int size)
{
    int result = ReserveRing(ring, size);
    if (result != RING_OK || size == 0) return result;
    const uint8_t *in = static_cast<const uint8_t *>(bytes);
    int start = Wrap(ring->writePos, ring->capacity);
    int first = ring->capacity - start;
    if (first > size) first = size;
    std::memcpy(ring->data + start, in, static_cast<size_t>(first));
    if (size > first) std::memcpy(ring->data, in + first, static_cast<size_t>(size - first));
    Advance(&ring->writePos, size, ring->capacity);
    ring->used += size;
    return RING_OK;
}

int PeekRing(const RingBuffer *ring, void *out, int size)
{
    if (size < 0 || size > ring->used) return -1;
    CopyOut(ring, static_cast<uint8_t *>(out), size);
    return 0;
}

int TakeRing(RingBuffer *ring, void *out, int size)
{
    if (PeekRing(ring, out, size) != 0) return -1;
    return SkipRingBytes(ring, size);
}

int GetRingFree(const RingBuffer *ring)
{
    return ring->capacity - ring->used;
}

RingRegion GetRingDataRegion(const RingBuffer *ring)
{
    if (ring->used == 0) return RingRegion{nullptr, 0};
    int start = Wrap(ring->readPos, ring->capacity);
    int length = ring->capacity - start;
    if (length > ring->used) length = ring->used;
    return RingRegion{ring->data + start, length};
}

RingRegion GetRingFreeRegion(const RingBuffer *ring)
{
    int free = GetRingFree(ring);
    if (free == 0) return RingRegion{nullptr, 0};
    int start = Wrap(ring->writePos, ring->capacity);
    int length = ring->capacity - start;
    if (length > free) length = free;
    return RingRegion{ring->data + start, length};
}

int SkipRingBytes(RingBuffer *ring, int count)
{
    if (count < 0 || count > ring->used) return -1;
    if (count == 0) return 0;
    Advance(&ring->readPos, count, ring->capacity);
    ring->used -= count;
    RestartWhenEmpty(ring);
    return 0;
}

int CommitRingBytes(RingBuffer *ring, int count)
{
    if (count < 0 || count > GetRingFree(ring)) return -1;
    if (count == 0) return 0;
    Advance(&ring->writePos, count, ring->capacity);
    ring->used += count;
    return 0;
}

void SetRingAllocationFailures(int count)
{
    failingAllocations = count;
}
