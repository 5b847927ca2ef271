// The growable byte ring of a buffered connection: received bytes waiting
// for the program, and bytes waiting to be sent. Platform-free; the socket
// side reads and writes the ring through these functions only, and may
// recv or send straight into or out of the regions they hand out.
//
// The ring is a queue of blocks, each a small ring of its own: bytes are
// read from the first block and written into the last one that holds bytes
// (the write block), wrapping at its end; the blocks after the write block
// are empty, ready for writing. A ring grows by adding a block, never by
// copying what waits: a ring of many megabytes grows as cheaply as a small
// one, so that a peer that floods a slow reader costs a frame no large copy.
// A block that has been read empty is kept as the one spare block, or
// freed. A ring that is all zero is a valid empty ring without a block.
#ifndef VEXLO_NET_RING_BUFFER_H
#define VEXLO_NET_RING_BUFFER_H

#include <cstdint>

// One block: `size` bytes after the header, `used` of them waiting from
// `readPos` on, going round the block's end; new bytes go to `writePos`.
struct RingBlock {
    RingBlock *next;
    int size;
    int readPos;
    int writePos;
    int used;
};

struct RingBuffer {
    RingBlock *head;  // the first block: bytes are read from here
    RingBlock *write; // the block new bytes go to; the blocks after it are empty
    int used;         // waiting bytes, all blocks together
    int capacity;     // bytes of all blocks
};

// No ring grows past this many bytes (1 GiB): sizes stay far from the int
// limit and a peer cannot make a connection take the address space.
const int RING_CAPACITY_LIMIT = 1 << 30;
// No block is larger than this (1 MiB): a growth costs one allocation of at
// most this size, and a block read empty gives its memory back soon.
const int RING_BLOCK_LIMIT = 1 << 20;
// Extra room a growth adds beyond what was asked.
const int RING_GROWTH_SLACK = 1000;

// Results of the operations that can grow the ring.
const int RING_OK = 0;
const int RING_NO_MEMORY = -1; // a new block could not be allocated
const int RING_TOO_LARGE = -2; // past RING_CAPACITY_LIMIT, or a negative size

// A contiguous stretch of a block: waiting bytes to send, or free room to
// receive into. Null and 0 when there is none.
struct RingRegion {
    uint8_t *bytes;
    int length;
};

// An empty ring without a block (the state of a zero-filled record).
void ClearRing(RingBuffer *ring);
// Frees every block and leaves the ring empty.
void FreeRing(RingBuffer *ring);

// Makes room for `more` bytes beyond the waiting ones. Nothing happens when
// they fit already; otherwise blocks are added (see ChooseRingBlockSize)
// until they fit. The waiting bytes stay where they are. On failure the
// ring is left exactly as it was.
int ReserveRing(RingBuffer *ring, int more);
// The size of the next block of a ring of `capacity` bytes that still lacks
// `need` bytes of room: need + RING_GROWTH_SLACK, or the capacity when that
// is more (so that the ring doubles), at most RING_BLOCK_LIMIT and at most
// what RING_CAPACITY_LIMIT leaves; -1 when that leaves nothing or need or
// capacity is negative.
int ChooseRingBlockSize(int need, int capacity);
// Copies size bytes in at the write position (growing first, wrapping at the
// block's end, going on in the next block). On failure nothing is appended
// and nothing is lost.
int AppendRing(RingBuffer *ring, const void *bytes, int size);

// Copies the first size waiting bytes to out: 0, or -1 when fewer than size
// are waiting or size is negative (then nothing is copied).
int PeekRing(const RingBuffer *ring, void *out, int size);
// PeekRing that also removes the bytes it copied.
int TakeRing(RingBuffer *ring, void *out, int size);

// Bytes that can be appended without growing.
int GetRingFree(const RingBuffer *ring);
// The first waiting bytes, up to the end of their block (after taking them
// the rest follows from the block's start or in the next block).
RingRegion GetRingDataRegion(const RingBuffer *ring);
// The free room where the next bytes go, up to the end of its block or the
// block's read position, whichever comes first.
RingRegion GetRingFreeRegion(const RingBuffer *ring);
// Removes count bytes that were sent out of the data region: 0, or -1 when
// count is negative or more than are waiting (nothing changes).
int SkipRingBytes(RingBuffer *ring, int count);
// Counts count bytes that were received into the free region as waiting:
// 0, or -1 when count is negative or more than the free region holds.
int CommitRingBytes(RingBuffer *ring, int count);

// Test seam: after `after` more block allocations of the rings succeed, the
// next `count` fail as if memory had run out.
void SetRingAllocationFailures(int count, int after = 0);

#endif
