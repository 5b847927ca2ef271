#include "ring_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../core/tracked_alloc.h"

namespace {

int failingAllocations = 0;
int allocationsBeforeFailing = 0;

// The bytes of a block start this far after its header, at a 16-byte step.
const size_t kHeaderBytes = (sizeof(RingBlock) + 15) & ~static_cast<size_t>(15);

uint8_t *BytesOf(const RingBlock *block)
{
    return reinterpret_cast<uint8_t *>(const_cast<RingBlock *>(block)) + kHeaderBytes;
}

RingBlock *AllocateBlock(int size)
{
    if (allocationsBeforeFailing > 0) {
        --allocationsBeforeFailing;
    } else if (failingAllocations > 0) {
        --failingAllocations;
        return nullptr;
    }
    // Tracked, so that the library's allocation totals show what the
    // connections hold.
    void *memory = TrackAlloc(kHeaderBytes + static_cast<size_t>(size), __FILE__, __LINE__);
    if (memory == nullptr) return nullptr;
    RingBlock *block = static_cast<RingBlock *>(memory);
    *block = RingBlock{nullptr, size, 0, 0, 0};
    return block;
}

void IgnoreLog(const char *) {}

void FreeBlock(RingBlock *block)
{
    if (block) TrackFree(block, IgnoreLog);
}

void FreeChain(RingBlock *block)
{
    while (block != nullptr) {
        RingBlock *next = block->next;
        FreeBlock(block);
        block = next;
    }
}

int Wrap(int position, int size)
{
    return position >= size ? position - size : position;
}

// The block the next bytes go to: the write block while it has room, else
// the empty block after it (null when there is none).
RingBlock *WritableBlock(const RingBuffer *ring)
{
    RingBlock *block = ring->write;
    if (block == nullptr || block->used < block->size) return block;
    return block->next;
}

// Copies the first size waiting bytes of one block, across its end.
void CopyOutOfBlock(const RingBlock *block, uint8_t *out, int size)
{
    int first = block->size - block->readPos;
    if (first > size) first = size;
    std::memcpy(out, BytesOf(block) + block->readPos, static_cast<size_t>(first));
    if (size > first) std::memcpy(out + first, BytesOf(block), static_cast<size_t>(size - first));
}

// The first block has been read empty and another follows it: it becomes
// the spare block after the last one when there is none, or is freed.
void RetireHead(RingBuffer *ring)
{
    RingBlock *block = ring->head;
    ring->head = block->next;
    if (ring->write->next == nullptr) {
        *block = RingBlock{nullptr, block->size, 0, 0, 0};
        ring->write->next = block;
    } else {
        ring->capacity -= block->size;
        FreeBlock(block);
    }
}

} // namespace

void ClearRing(RingBuffer *ring)
{
    *ring = RingBuffer{nullptr, nullptr, 0, 0};
}

void FreeRing(RingBuffer *ring)
{
    FreeChain(ring->head);
    ClearRing(ring);
}

int ChooseRingBlockSize(int need, int capacity)
{
    if (need < 0 || capacity < 0 || capacity >= RING_CAPACITY_LIMIT) return -1;
    // Sizes that follow the capacity keep a stream of small appends linear
    // in time; the slack keeps small rings from growing at every append.
    int64_t size = static_cast<int64_t>(need) + RING_GROWTH_SLACK;
    if (size < capacity) size = capacity;
    if (size > RING_BLOCK_LIMIT) size = RING_BLOCK_LIMIT;
    int64_t left = static_cast<int64_t>(RING_CAPACITY_LIMIT) - capacity;
    if (size > left) size = left;
    return static_cast<int>(size);
}

int ReserveRing(RingBuffer *ring, int more)
{
    if (more < 0) return RING_TOO_LARGE;
    // 64-bit sums: used + more can pass the int limit for a hostile size.
    if (static_cast<int64_t>(ring->used) + more > RING_CAPACITY_LIMIT) return RING_TOO_LARGE;
    int64_t need = static_cast<int64_t>(more) - GetRingFree(ring);
    if (need <= 0) return RING_OK;

    // The new blocks are chained apart and joined only once all exist, so
    // that a failure leaves the ring as it was.
    RingBlock *first = nullptr;
    RingBlock *last = nullptr;
    int added = 0;
    while (need > 0) {
        int size = ChooseRingBlockSize(static_cast<int>(need), ring->capacity + added);
        if (size <= 0) {
            FreeChain(first);
            return RING_TOO_LARGE;
        }
        RingBlock *block = AllocateBlock(size);
        if (block == nullptr) {
            FreeChain(first);
            return RING_NO_MEMORY;
        }
        (first == nullptr ? first : last->next) = block;
        last = block;
        added += size;
        need -= size;
    }
    if (ring->head == nullptr) {
        ring->head = first;
        ring->write = first;
    } else {
        RingBlock *end = ring->write;
        while (end->next != nullptr) end = end->next;
        end->next = first;
    }
    ring->capacity += added;
    return RING_OK;
}

int AppendRing(RingBuffer *ring, const void *bytes, int size)
{
    int result = ReserveRing(ring, size);
    if (result != RING_OK) return result;
    const uint8_t *in = static_cast<const uint8_t *>(bytes);
    while (size > 0) {
        RingRegion room = GetRingFreeRegion(ring);
        int n = room.length < size ? room.length : size;
        std::memcpy(room.bytes, in, static_cast<size_t>(n));
        CommitRingBytes(ring, n);
        in += n;
        size -= n;
    }
    return RING_OK;
}

int PeekRing(const RingBuffer *ring, void *out, int size)
{
    if (size < 0 || size > ring->used) return -1;
    uint8_t *to = static_cast<uint8_t *>(out);
    for (const RingBlock *block = ring->head; size > 0; block = block->next) {
        int n = block->used < size ? block->used : size;
        CopyOutOfBlock(block, to, n);
        to += n;
        size -= n;
    }
    return 0;
}

int TakeRing(RingBuffer *ring, void *out, int size)
{
    if (PeekRing(ring, out, size) != 0) return -1;
    return SkipRingBytes(ring, size);
}

int GetRingFree(const RingBuffer *ring)
{
    const RingBlock *block = ring->write;
    if (block == nullptr) return 0;
    int free = block->size - block->used;
    for (block = block->next; block != nullptr; block = block->next) free += block->size;
    return free;
}

RingRegion GetRingDataRegion(const RingBuffer *ring)
{
    if (ring->used == 0) return RingRegion{nullptr, 0};
    const RingBlock *block = ring->head;
    int length = block->size - block->readPos;
    if (length > block->used) length = block->used;
    return RingRegion{BytesOf(block) + block->readPos, length};
}

RingRegion GetRingFreeRegion(const RingBuffer *ring)
{
    const RingBlock *block = WritableBlock(ring);
    if (block == nullptr) return RingRegion{nullptr, 0};
    int free = block->size - block->used;
    int length = block->size - block->writePos;
    if (length > free) length = free;
    return RingRegion{BytesOf(block) + block->writePos, length};
}

int SkipRingBytes(RingBuffer *ring, int count)
{
    if (count < 0 || count > ring->used) return -1;
    while (count > 0) {
        RingBlock *block = ring->head;
        int n = block->used < count ? block->used : count;
        block->readPos = Wrap(block->readPos + n, block->size);
        block->used -= n;
        ring->used -= n;
        count -= n;
        if (block->used > 0) break;
        if (block == ring->write) {
            // An emptied write block starts again at 0, so that the next
            // receive gets the whole block as one region.
            block->readPos = 0;
            block->writePos = 0;
            break;
        }
        RetireHead(ring);
    }
    return 0;
}

int CommitRingBytes(RingBuffer *ring, int count)
{
    if (count < 0 || count > GetRingFreeRegion(ring).length) return -1;
    if (count == 0) return 0;
    RingBlock *block = WritableBlock(ring);
    ring->write = block;
    block->writePos = Wrap(block->writePos + count, block->size);
    block->used += count;
    ring->used += count;
    return 0;
}

void SetRingAllocationFailures(int count, int after)
{
    failingAllocations = count;
    allocationsBeforeFailing = after;
}
