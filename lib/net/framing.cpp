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

FrameResult PlanFrameReceive(ReceiveFraming *framing, RingBuffer *ring, ReceiveTarget *target)
{
    *target = ReceiveTarget{nullptr, 0};
    if (framing->broken) return FRAME_BAD_LENGTH;
    if (framing->receiveFrameLeft == 0) {
        *target = ReceiveTarget{framing->header + framing->headerHave, FRAME_HEADER_SIZE - framing->headerHave};
        return FRAME_OK;
    }

    // Room for the frame's next bytes, a step at a time and within the limit.
    int want = Smaller(framing->receiveFrameLeft, FRAME_RECEIVE_STEP);
    want = Smaller(want, RING_CAPACITY_LIMIT - ring->used);
    if (want == 0) return FRAME_RING_FULL;
    // A failed growth still leaves whatever room the ring had.
    if (ReserveRing(ring, want) != RING_OK && GetRingFree(ring) == 0) return FRAME_NO_MEMORY;

    RingRegion region = GetRingFreeRegion(ring);
    *target = ReceiveTarget{region.bytes, Smaller(region.length, framing->receiveFrameLeft)};
    return FRAME_OK;
}

FrameResult CommitFrameReceive(ReceiveFraming *framing, RingBuffer *ring, int count)
{
    if (framing->broken) return FRAME_BAD_LENGTH;
    if (count < 0) return FRAME_BAD_COUNT;

    if (framing->receiveFrameLeft == 0) {
        if (count > FRAME_HEADER_SIZE - framing->headerHave) return FRAME_BAD_COUNT;
        framing->headerHave += count;
        if (framing->headerHave < FRAME_HEADER_SIZE) return FRAME_OK;
        framing->headerHave = 0;
        uint32_t length = ReadLittleEndian32(framing->header);
        if (length > 0x7FFFFFFFu) {
            framing->broken = 1;
            return FRAME_BAD_LENGTH;
        }
        // A zero length is an empty frame: the next header is due at once.
        framing->receiveFrameLeft = static_cast<int>(length);
        return FRAME_OK;
    }

    if (count > framing->receiveFrameLeft || count > GetRingFreeRegion(ring).length) return FRAME_BAD_COUNT;
    CommitRingBytes(ring, count);
    framing->receiveFrameLeft -= count;
    return FRAME_OK;
}

FrameResult FeedFrameBytes(ReceiveFraming *framing, RingBuffer *ring, const void *bytes, int count,
                           int *consumed)
{
    const uint8_t *in = static_cast<const uint8_t *>(bytes);
    int taken = 0;
    FrameResult result = FRAME_OK;
    while (taken < count) {
        ReceiveTarget target;
        result = PlanFrameReceive(framing, ring, &target);
        if (result != FRAME_OK) break;
        int n = Smaller(target.length, count - taken);
        std::memcpy(target.bytes, in + taken, static_cast<size_t>(n));
        result = CommitFrameReceive(framing, ring, n);
        if (result == FRAME_BAD_COUNT) break;
        taken += n; // a bad length was read from these bytes too
        if (result != FRAME_OK) break;
    }
    if (consumed != nullptr) *consumed = taken;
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
