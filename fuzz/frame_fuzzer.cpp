// The receive side of the length framing over a hostile byte stream. The
// first input byte chooses the recv sizes and how often the program takes
// bytes out of the ring meanwhile; the rest is the stream. What arrives must
// equal what a plain reading of the frames gives, and sending it again
// through the send side must reproduce it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/framing.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool condition)
{
    if (!condition) std::abort();
}

struct Generator {
    uint32_t state;
    uint32_t Next(uint32_t range)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % range;
    }
};

// The frames read the simple way: payload bytes, the bytes read, and the
// state at the end.
struct Reading {
    Bytes payload;
    size_t consumed = 0;
    bool broken = false;
    int frameLeft = 0, headerHave = 0;
};

Reading ReadFrames(const uint8_t *stream, size_t size)
{
    Reading r;
    size_t at = 0;
    while (at < size) {
        if (size - at < 4) {
            r.headerHave = static_cast<int>(size - at);
            at = size;
            break;
        }
        uint32_t length = stream[at] | stream[at + 1] << 8 | stream[at + 2] << 16 |
                          static_cast<uint32_t>(stream[at + 3]) << 24;
        at += 4;
        if (length > 0x7FFFFFFFu) {
            r.broken = true;
            break;
        }
        size_t n = size - at < length ? size - at : length;
        r.payload.insert(r.payload.end(), stream + at, stream + at + n);
        at += n;
        r.frameLeft = static_cast<int>(length - n);
    }
    r.consumed = at;
    return r;
}

void TakeSome(RingBuffer *ring, Bytes *out, int count)
{
    if (count > ring->used) count = ring->used;
    size_t old = out->size();
    out->resize(old + static_cast<size_t>(count));
    Check(TakeRing(ring, out->data() + old, count) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 20) return 0;
    Generator gen{data[0] * 2654435761u | 1};
    const uint8_t *stream = data + 1;
    size_t length = size - 1;

    // Receiving in pieces, the program taking bytes in between. The ring
    // starts small with its positions well into the block, so that the
    // stream wraps at its end and grows while wrapped.
    ReceiveFraming framing{};
    RingBuffer ring{};
    Bytes delivered;
    const uint8_t marker = 0xA5;
    int filler = 1 + static_cast<int>(gen.Next(1000));
    for (int i = 0; i < filler; ++i) Check(AppendRing(&ring, &marker, 1) == RING_OK);
    Check(SkipRingBytes(&ring, filler - 1) == 0); // one filler byte stays: it comes out first
    size_t consumed = 0;
    FrameResult result = FRAME_OK;
    while (consumed < length && result == FRAME_OK) {
        int piece = 1 + static_cast<int>(gen.Next(64));
        if (static_cast<size_t>(piece) > length - consumed) piece = static_cast<int>(length - consumed);
        int n = -1;
        result = FeedFrameBytes(&framing, &ring, stream + consumed, piece, &n);
        Check(n >= 0 && n <= piece);
        Check(result != FRAME_OK || n == piece);
        consumed += static_cast<size_t>(n);
        if (gen.Next(3) == 0) TakeSome(&ring, &delivered, static_cast<int>(gen.Next(100)));
        Check(ring.used <= ring.capacity && ring.capacity <= RING_CAPACITY_LIMIT);
    }
    TakeSome(&ring, &delivered, ring.used);
    FreeRing(&ring);

    Reading expected = ReadFrames(stream, length);
    Check(result == (expected.broken ? FRAME_BAD_LENGTH : FRAME_OK));
    Check(consumed == expected.consumed);
    Check(delivered.size() == expected.payload.size() + 1 && delivered[0] == marker);
    Check(std::equal(expected.payload.begin(), expected.payload.end(), delivered.begin() + 1));
    Check(framing.broken == (expected.broken ? 1 : 0));
    if (!expected.broken) {
        Check(framing.receiveFrameLeft == expected.frameLeft);
        Check(framing.headerHave == expected.headerHave);
    }

    // The delivered bytes sent again in pieces and received: the same bytes.
    SendFraming sender{};
    RingBuffer sendRing{};
    ReceiveFraming again{};
    RingBuffer againRing{};
    size_t queued = 0;
    while (queued < delivered.size() || sendRing.used > 0 || sender.sendHeaderLeft > 0) {
        if (queued < delivered.size()) {
            size_t n = 1 + gen.Next(200);
            if (n > delivered.size() - queued) n = delivered.size() - queued;
            Check(AppendRing(&sendRing, delivered.data() + queued, static_cast<int>(n)) == RING_OK);
            queued += n;
        }
        SendTarget target;
        for (int calls = static_cast<int>(gen.Next(4)); calls >= 0 && PlanFrameSend(&sender, &sendRing, &target); --calls) {
            // 0 is a send that would block; once all is queued, progress.
            int n = static_cast<int>(gen.Next(static_cast<uint32_t>(target.length) + 1));
            if (n == 0 && queued == delivered.size()) n = 1;
            Check(FeedFrameBytes(&again, &againRing, target.bytes, n, nullptr) == FRAME_OK);
            Check(CommitFrameSend(&sender, &sendRing, n) == FRAME_OK);
        }
    }
    Check(!IsFrameIncomplete(&again));
    Check(againRing.used == static_cast<int>(delivered.size()));
    Bytes echoed(delivered.size());
    Check(TakeRing(&againRing, echoed.data(), againRing.used) == 0);
    Check(echoed == delivered);
    FreeRing(&sendRing);
    FreeRing(&againRing);
    return 0;
}
