#include "stream_ring.h"

#include <climits>

namespace {

// Units written ahead of the play cursor at most.
const int AHEAD_UNITS = 4;
// A refill writes this fraction of a unit.
const int REFILL_PARTS = 8;

// How far position lies going forward from origin round a ring of size bytes
// (0 to size - 1).
int ForwardDistance(int size, int origin, int position)
{
    if (size <= 0) return 0;
    int64_t d = (static_cast<int64_t>(position) - origin) % size;
    return static_cast<int>(d < 0 ? d + size : d);
}

} // namespace

StreamRing MakeStreamRing(int unit, int blockAlign)
{
    if (blockAlign < 1) blockAlign = 1;
    // The ring's size must stay an int.
    if (unit > INT_MAX / RING_UNITS) unit = INT_MAX / RING_UNITS;
    unit -= unit % blockAlign;
    if (unit < blockAlign) unit = blockAlign;
    StreamRing ring{};
    ring.unit = unit;
    ring.size = unit * RING_UNITS;
    ring.blockAlign = blockAlign;
    ring.write = RING_NOT_FILLED;
    return ring;
}

RingChunk SplitRingChunk(int ringSize, int offset, int length)
{
    RingChunk chunk{};
    if (ringSize <= 0) return chunk;
    offset = ForwardDistance(ringSize, 0, offset);
    if (length < 0) length = 0;
    if (length > ringSize) length = ringSize;
    chunk.offset = offset;
    chunk.length = length;
    int room = ringSize - offset;
    chunk.firstLength = length < room ? length : room;
    chunk.secondLength = length - chunk.firstLength;
    return chunk;
}

RingPlan PlanRefill(const StreamRing &ring, bool playing, int playCursor, RingChunk *chunk)
{
    *chunk = RingChunk{};
    if (!playing) {
        if (ring.write != RING_NOT_FILLED) return RING_NOTHING;
        *chunk = SplitRingChunk(ring.size, 0, AHEAD_UNITS * ring.unit);
        return RING_WRITE;
    }
    // Playing before the first fill: there is nothing ahead of the cursor to
    // measure from.
    if (ring.write == RING_NOT_FILLED) return RING_NOTHING;
    // [W - 4U, W] starts at the guard; both ends belong to it.
    if (ForwardDistance(ring.size, ring.guard, playCursor) > AHEAD_UNITS * ring.unit) return RING_TOO_CLOSE;
    int length = ring.unit / REFILL_PARTS;
    length -= length % ring.blockAlign;
    if (length < ring.blockAlign) length = ring.blockAlign;
    *chunk = SplitRingChunk(ring.size, ring.write, length);
    return RING_WRITE;
}

void AdvanceAfterFill(StreamRing *ring, const RingChunk &chunk)
{
    // The first fill starts at 0, every later one at W: both at chunk.offset.
    int write = chunk.offset + chunk.length;
    if (write >= ring->size) write -= ring->size;
    ring->write = write;
    int guard = write - AHEAD_UNITS * ring->unit;
    if (guard < 0) guard += ring->size;
    ring->guard = guard;
}

void AccountPlayed(StreamRing *ring, int playCursor)
{
    if (playCursor >= ring->lastCursor) {
        ring->played += static_cast<int64_t>(playCursor) - ring->lastCursor;
    } else {
        ring->played += static_cast<int64_t>(playCursor) + ring->size - ring->lastCursor;
    }
    ring->lastCursor = playCursor;
}

void MarkRingEnd(StreamRing *ring, int endPosition, int playCursor)
{
    ring->endPosition = endPosition;
    ring->cursorAtEnd = playCursor;
}

bool CursorPassedEnd(const StreamRing &ring, int playCursor)
{
    int moved = ForwardDistance(ring.size, ring.cursorAtEnd, playCursor);
    int toEnd = ForwardDistance(ring.size, ring.cursorAtEnd, ring.endPosition);
    return moved > toEnd;
}
