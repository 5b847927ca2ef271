// The arithmetic of a streamed sound's ring buffer, apart from DirectSound.
//
// The ring holds 6 units U. The first fill writes 4 U at 0 before playing
// starts; then every refill pass writes one eighth of a unit at the write
// position W, but only while the play cursor lies within the last 4 U
// written, so the writer stays at most 4 U ahead and never overwrites what
// is still to be played. When the play list ends the rest is silence and
// the ring drains: it is stopped once the play cursor passes the end
// position (just after the last real byte). Platform-free.
#ifndef VEXLO_SOUND_STREAM_RING_H
#define VEXLO_SOUND_STREAM_RING_H

#include <cstdint>

const int RING_UNITS = 6;
const int RING_NOT_FILLED = -800; // write position before the first fill

struct StreamRing {
    int unit;       // U, bytes, a multiple of the block alignment
    int size;       // 6 U
    int blockAlign; // bytes of one sample frame
    int write;      // W; RING_NOT_FILLED before the first fill
    int guard;      // W - 4 U, wrapped into the ring
    int lastCursor; // play cursor at the last accounting
    int64_t played; // bytes played since the start
    int endPosition;    // draining: ring position just after the last real byte
    int cursorAtEnd;    // draining: the play cursor when the end was written
};

// A fresh ring of the unit (rounded down to the block alignment, at least
// one block).
StreamRing MakeStreamRing(int unit, int blockAlign);

// Where a refill writes: one or two regions of the ring (the second when the
// chunk crosses the ring's end, starting at 0).
struct RingChunk {
    int offset;       // ring position of the first byte
    int length;       // total bytes
    int firstLength;  // bytes from offset up to the ring's end at most
    int secondLength; // bytes from position 0
};

enum RingPlan {
    RING_WRITE,     // write *chunk
    RING_NOTHING,   // nothing to do (0)
    RING_TOO_CLOSE, // the play cursor is not within the last 4 U written (-1)
};

// What the next refill writes: playing, the eighth of a unit (rounded down to
// the block alignment, at least one block) at W when the cursor lies in
// [W - 4U, W] going round the ring; not playing, the first fill of 4 U at 0
// when the ring is not filled yet, else nothing. Playing before the first
// fill is RING_NOTHING. *chunk is all zero unless the plan is RING_WRITE.
RingPlan PlanRefill(const StreamRing &ring, bool playing, int playCursor, RingChunk *chunk);

// Splits length bytes from offset into the regions of a ring of size bytes.
RingChunk SplitRingChunk(int ringSize, int offset, int length);

// Moves W and the guard on after chunk was written.
void AdvanceAfterFill(StreamRing *ring, const RingChunk &chunk);

// Adds the bytes the play cursor moved since the last call (once round the
// ring at most) to ring->played.
void AccountPlayed(StreamRing *ring, int playCursor);

// Draining starts: the last real byte ends at ring position endPosition and
// the cursor is at playCursor.
void MarkRingEnd(StreamRing *ring, int endPosition, int playCursor);

// Whether the play cursor has gone past the end position, going forward from
// the cursor recorded at the end (with the wrap).
bool CursorPassedEnd(const StreamRing &ring, int playCursor);

#endif
