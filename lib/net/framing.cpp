#include "framing.h"

#include <cstring>

namespace {

uint32_t ReadLittleEndian32(const uint8_t *bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void WriteLittleEndian32(uint8_t *bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

int Smaller(int a, int b) { return a < b ? a : b; }

} // namespace

// ---- Receiving ----------------------------------------------------------------

namespace {

// Takes the bytes of a due length out of n stream bytes (at most the
// length's missing bytes); a complete length starts its frame, or breaks the
// stream when negative. The bytes taken.
int TakeLengthBytes(ReceiveFraming *framing, const uint8_t *bytes, int n)
{
    int take = Smaller(n, FRAME_HEADER_SIZE - framing->headerHave);
    std::memcpy(framing->header + framing->headerHave, bytes, static_cast<size_t>(take));
    framing->headerHave += take;
    if (framing->headerHave == FRAME_HEADER_SIZE) {
        framing->headerHave = 0;
        uint32_t length = ReadLittleEndian32(framing->header);
        // A zero length is an empty frame: the next length is due at once.
        if (length > 0x7FFFFFFFu)
            framing->broken = 1;
        else
            framing->receiveFrameLeft = static_cast<int>(length);
    }
    return take;
}

} // namespace

FrameResult PlanFrameReceive(ReceiveFraming *framing, RingBuffer *ring, int most, ReceiveTarget *target)
{
    *target = ReceiveTarget{nullptr, 0};
    if (framing->broken) return FRAME_BAD_LENGTH;
    if (most < 1) most = 1;
    int room = RING_CAPACITY_LIMIT - ring->used;
    if (room == 0) return FRAME_RING_FULL;
    // The ring grows a step at a time, with the bytes that actually arrive,
    // not with what a length announces.
    int want = Smaller(Smaller(most, FRAME_RECEIVE_STEP), room);
    // A failed growth still leaves whatever room the ring had.
    if (ReserveRing(ring, want) != RING_OK && GetRingFree(ring) == 0) return FRAME_NO_MEMORY;

    RingRegion region = GetRingFreeRegion(ring);
    *target = ReceiveTarget{region.bytes, Smaller(region.length, most)};
    return FRAME_OK;
}

FrameResult CommitFrameReceive(ReceiveFraming *framing, RingBuffer *ring, int count, int *taken)
{
    if (taken != nullptr) *taken = 0;
    if (framing->broken) return FRAME_BAD_LENGTH;
    RingRegion region = GetRingFreeRegion(ring);
    if (count < 0 || count > region.length) return FRAME_BAD_COUNT;

    // One pass over the stream bytes: lengths are taken out, payload is
    // moved down over them (each byte at most once), so that the payload
    // of every frame ends up contiguous from the write position.
    uint8_t *bytes = region.bytes;
    int read = 0;
    int kept = 0;
    while (read < count && !framing->broken) {
        if (framing->receiveFrameLeft == 0) {
            read += TakeLengthBytes(framing, bytes + read, count - read);
            continue;
        }
        int n = Smaller(framing->receiveFrameLeft, count - read);
        if (kept != read) std::memmove(bytes + kept, bytes + read, static_cast<size_t>(n));
        kept += n;
        read += n;
        framing->receiveFrameLeft -= n;
    }
    CommitRingBytes(ring, kept);
    if (taken != nullptr) *taken = read;
    return framing->broken ? FRAME_BAD_LENGTH : FRAME_OK;
}

FrameResult FeedFrameBytes(ReceiveFraming *framing, RingBuffer *ring, const void *bytes, int count,
                           int *consumed)
{
    const uint8_t *in = static_cast<const uint8_t *>(bytes);
    int done = 0;
    FrameResult result = framing->broken ? FRAME_BAD_LENGTH : FRAME_OK;
    while (done < count && result == FRAME_OK) {
        if (framing->receiveFrameLeft == 0) {
            done += TakeLengthBytes(framing, in + done, count - done);
            if (framing->broken) result = FRAME_BAD_LENGTH;
            continue;
        }
        ReceiveTarget target;
        result = PlanFrameReceive(framing, ring, count - done, &target);
        if (result != FRAME_OK) break;
        std::memcpy(target.bytes, in + done, static_cast<size_t>(target.length));
        int taken = 0;
        result = CommitFrameReceive(framing, ring, target.length, &taken);
        done += taken;
    }
    if (consumed != nullptr) *consumed = done;
    return result;
}

bool IsFrameIncomplete(const ReceiveFraming *framing)
{
    return framing->receiveFrameLeft > 0 || framing->headerHave > 0;
}

// ---- Sending --------------------------------------------------------------------

bool PlanFrameSend(SendFraming *framing, const RingBuffer *ring, SendTarget *target)
{
    *target = SendTarget{nullptr, 0};
    if (framing->sendHeaderLeft > 0) {
        *target = SendTarget{framing->header + (FRAME_HEADER_SIZE - framing->sendHeaderLeft), framing->sendHeaderLeft};
        return true;
    }
    if (framing->sendFrameLeft == 0) {
        if (ring->used == 0) return false;
        WriteLittleEndian32(framing->header, static_cast<uint32_t>(ring->used));
        *target = SendTarget{framing->header, FRAME_HEADER_SIZE};
        return true;
    }
    RingRegion region = GetRingDataRegion(ring);
    int length = Smaller(region.length, framing->sendFrameLeft);
    if (length == 0) return false;
    *target = SendTarget{region.bytes, length};
    return true;
}

FrameResult CommitFrameSend(SendFraming *framing, RingBuffer *ring, int count)
{
    if (count < 0) return FRAME_BAD_COUNT;
    if (framing->sendHeaderLeft > 0) {
        if (count > framing->sendHeaderLeft) return FRAME_BAD_COUNT;
        framing->sendHeaderLeft -= count;
        return FRAME_OK;
    }
    if (framing->sendFrameLeft == 0) {
        // The header of a new frame, as PlanFrameSend wrote it.
        uint32_t length = ReadLittleEndian32(framing->header);
        if (count > FRAME_HEADER_SIZE || length == 0 || length > static_cast<uint32_t>(ring->used))
            return FRAME_BAD_COUNT;
        if (count == 0) return FRAME_OK;
        framing->sendFrameLeft = static_cast<int>(length);
        framing->sendHeaderLeft = FRAME_HEADER_SIZE - count;
        return FRAME_OK;
    }
    if (count > framing->sendFrameLeft || count > GetRingDataRegion(ring).length) return FRAME_BAD_COUNT;
    SkipRingBytes(ring, count);
    framing->sendFrameLeft -= count;
    return FRAME_OK;
}
