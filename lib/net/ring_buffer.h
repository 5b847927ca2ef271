// The growable byte ring of a buffered connection: received bytes waiting
// for the program, and bytes waiting to be sent. Platform-free; the socket
// side reads and writes the ring through these functions only, and may
// recv or send straight into or out of the regions they hand out.
//
// The ring keeps `used` bytes starting at `readPos`, going round the end of
// the block; new bytes go to `writePos`. A position equal to the capacity
// means 0. A ring that is all zero is a valid empty ring without a block.
#ifndef VEXLO_NET_RING_BUFFER_H
#define VEXLO_NET_RING_BUFFER_H

#include <cstdint>

struct RingBuffer {
    uint8_t *data; // owned heap block of `capacity` bytes, null while 0
    int readPos;   // first waiting byte
    int writePos;  // where the next byte goes
    int used;      // waiting bytes
    int capacity;  // size of the block
};

// No ring grows past this many bytes (1 GiB): sizes stay far from the int
// limit and a peer cannot make a connection take the address space.
const int RING_CAPACITY_LIMIT = 1 << 30;
// Extra room a growth adds beyond what was asked.
const int RING_GROWTH_SLACK = 1000;

// Results of the operations that can grow the ring.
const int RING_OK = 0;
const int RING_NO_MEMORY = -1; // the new block could not be allocated
const int RING_TOO_LARGE = -2; // past RING_CAPACITY_LIMIT, or a negative size

// A contiguous stretch of the block: waiting bytes to send, or free room
// to receive into. Null and 0 when there is none.
struct RingRegion {
    uint8_t *bytes;
    int length;
};

// An empty ring without a block (the state of a zero-filled record).
void ClearRing(RingBuffer *ring);
// Frees the block and leaves the ring empty.
void FreeRing(RingBuffer *ring);

// Makes room for `more` bytes beyond the waiting ones. Nothing happens when
// they fit already. Otherwise a new block of used + more + RING_GROWTH_SLACK
// bytes (at least twice the old capacity, at most RING_CAPACITY_LIMIT)
// receives the waiting bytes in order from its start, read position 0 and
// write position `used`. On failure the ring is left exactly as it was.
int ReserveRing(RingBuffer *ring, int more);
// The capacity a growth to hold used + more bytes picks (the rule above),
// or -1 when that is past RING_CAPACITY_LIMIT or more is negative.
int ChooseRingCapacity(int used, int more, int capacity);
// Copies size bytes in at the write position (growing first, wrapping at the
// block's end). On failure nothing is appended and nothing is lost.
int AppendRing(RingBuffer *ring, const void *bytes, int size);

// Copies the first size waiting bytes to out: 0, or -1 when fewer than size
// are waiting or size is negative (then nothing is copied).
int PeekRing(const RingBuffer *ring, void *out, int size);
// PeekRing that also removes the bytes it copied.
int TakeRing(RingBuffer *ring, void *out, int size);

// Bytes that can be appended without growing.
int GetRingFree(const RingBuffer *ring);
// The waiting bytes from the read position up to the block's end (the
// first part; after taking it the rest starts at 0).
RingRegion GetRingDataRegion(const RingBuffer *ring);
// The free room from the write position up to the block's end or the
// read position, whichever comes first.
RingRegion GetRingFreeRegion(const RingBuffer *ring);
// Removes count bytes that were sent out of the data region: 0, or -1 when
// count is negative or more than are waiting (nothing changes).
int SkipRingBytes(RingBuffer *ring, int count);
// Counts count bytes that were received into the free region as waiting:
// 0, or -1 when count is negative or more than the free room.
int CommitRingBytes(RingBuffer *ring, int count);

// Test seam: the next `count` block allocations of the rings fail as if
// memory had run out.
void SetRingAllocationFailures(int count);

#endif
