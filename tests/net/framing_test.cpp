// Length framing over the rings: what the sender puts on the wire, what the
// receiver delivers from it whatever the sizes of the sends and recvs, and
// hostile length headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "net/framing.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes LittleEndian(uint32_t value)
{
    return Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                 static_cast<uint8_t>(value >> 24)};
}

Bytes Text(const std::string &text) { return Bytes(text.begin(), text.end()); }

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Contents(const RingBuffer &ring)
{
    Bytes out(static_cast<size_t>(ring.used));
    EXPECT_EQ(0, PeekRing(&ring, out.data(), ring.used));
    return out;
}

// One connection's two ends, the wire between them in memory.
struct Ends {
    SendFraming sender{};
    RingBuffer sendRing{};
    ReceiveFraming receiver{};
    RingBuffer receiveRing{};
    Bytes wire;
    ~Ends()
    {
        FreeRing(&sendRing);
        FreeRing(&receiveRing);
    }

    void Queue(const Bytes &bytes)
    {
        ASSERT_EQ(RING_OK, AppendRing(&sendRing, bytes.data(), static_cast<int>(bytes.size())));
    }
    // At most `calls` sends of at most perSend bytes each; the socket takes
    // less than offered when perSend is smaller.
    void Send(int perSend, int calls = 1 << 30)
    {
        SendTarget target;
        for (int i = 0; i < calls && PlanFrameSend(&sender, &sendRing, &target); ++i) {
            int n = target.length < perSend ? target.length : perSend;
            wire.insert(wire.end(), target.bytes, target.bytes + n);
            ASSERT_EQ(FRAME_OK, CommitFrameSend(&sender, &sendRing, n));
        }
    }
    // The wire's bytes handed to the receiver in recvs of perRecv bytes.
    void Receive(int perRecv)
    {
        for (size_t at = 0; at < wire.size();) {
            int n = static_cast<int>(std::min(wire.size() - at, static_cast<size_t>(perRecv)));
            int consumed = 0;
            ASSERT_EQ(FRAME_OK, FeedFrameBytes(&receiver, &receiveRing, wire.data() + at, n, &consumed));
            ASSERT_EQ(n, consumed);
            at += static_cast<size_t>(n);
        }
        wire.clear();
    }
};

// The frames on a wire: each length, checked to be followed by that many bytes.
std::vector<uint32_t> FrameLengths(const Bytes &wire)
{
    std::vector<uint32_t> lengths;
    size_t at = 0;
    while (at + 4 <= wire.size()) {
        uint32_t length = wire[at] | wire[at + 1] << 8 | wire[at + 2] << 16 | static_cast<uint32_t>(wire[at + 3]) << 24;
        lengths.push_back(length);
        at += 4 + length;
    }
    EXPECT_EQ(wire.size(), at);
    return lengths;
}

TEST(Framing, QueuedBytesBeforeAFrameStartsTravelAsOneFrame)
{
    Ends ends;
    ends.Queue(Text("abc"));
    ends.Queue(Text("de"));
    ends.Send(1 << 20);
    EXPECT_EQ(Join({LittleEndian(5), Text("abcde")}), ends.wire);
    EXPECT_EQ(0, ends.sendRing.used);
    SendTarget target;
    EXPECT_FALSE(PlanFrameSend(&ends.sender, &ends.sendRing, &target));
    EXPECT_EQ(0, target.length);
}

TEST(Framing, AHeaderThatWasNotSentStartsNoFrame)
{
    Ends ends;
    ends.Queue(Text("abc"));
    SendTarget target;
    ASSERT_TRUE(PlanFrameSend(&ends.sender, &ends.sendRing, &target));
    EXPECT_EQ(LittleEndian(3), Bytes(target.bytes, target.bytes + target.length));
    // The send would block: no commit. Bytes queued meanwhile join the frame.
    ends.Queue(Text("de"));
    ASSERT_TRUE(PlanFrameSend(&ends.sender, &ends.sendRing, &target));
    EXPECT_EQ(LittleEndian(5), Bytes(target.bytes, target.bytes + target.length));
    EXPECT_EQ(FRAME_OK, CommitFrameSend(&ends.sender, &ends.sendRing, 0));
    EXPECT_EQ(0, ends.sender.sendFrameLeft);
}

TEST(Framing, AHeaderSentInPartsKeepsItsFrameAndLaterBytesMakeTheNextFrame)
{
    Ends ends;
    ends.Queue(Text("abc"));
    ends.Send(1, 1); // one header byte
    EXPECT_EQ(3, ends.sender.sendFrameLeft);
    EXPECT_EQ(3, ends.sender.sendHeaderLeft);
    ends.Queue(Text("XY"));
    ends.Send(2, 2); // the header's other three bytes in two sends
    EXPECT_EQ(0, ends.sender.sendHeaderLeft);
    EXPECT_EQ(3, ends.sender.sendFrameLeft);
    ends.Send(1 << 20);
    EXPECT_EQ(Join({LittleEndian(3), Text("abc"), LittleEndian(2), Text("XY")}), ends.wire);
}

TEST(Framing, CommitsBeyondThePlanChangeNothing)
{
    Ends ends;
    ends.Queue(Text("abcdef"));
    EXPECT_EQ(FRAME_BAD_COUNT, CommitFrameSend(&ends.sender, &ends.sendRing, 1)); // nothing planned
    SendTarget target;
    ASSERT_TRUE(PlanFrameSend(&ends.sender, &ends.sendRing, &target));
    EXPECT_EQ(FRAME_BAD_COUNT, CommitFrameSend(&ends.sender, &ends.sendRing, 5));
    EXPECT_EQ(FRAME_BAD_COUNT, CommitFrameSend(&ends.sender, &ends.sendRing, -1));
    ASSERT_EQ(FRAME_OK, CommitFrameSend(&ends.sender, &ends.sendRing, 4));
    EXPECT_EQ(FRAME_BAD_COUNT, CommitFrameSend(&ends.sender, &ends.sendRing, 7));
    EXPECT_EQ(6, ends.sendRing.used);
    EXPECT_EQ(6, ends.sender.sendFrameLeft);

    ReceiveTarget in;
    ASSERT_EQ(FRAME_OK, PlanFrameReceive(&ends.receiver, &ends.receiveRing, 10, &in));
    EXPECT_EQ(10, in.length); // no more than asked for
    int room = GetRingFreeRegion(&ends.receiveRing).length;
    EXPECT_EQ(FRAME_BAD_COUNT, CommitFrameReceive(&ends.receiver, &ends.receiveRing, room + 1, nullptr));
    EXPECT_EQ(FRAME_BAD_COUNT, CommitFrameReceive(&ends.receiver, &ends.receiveRing, -1, nullptr));
    EXPECT_EQ(0, ends.receiveRing.used);
    EXPECT_FALSE(IsFrameIncomplete(&ends.receiver));
}

// One recv takes lengths and payload together into the ring: the lengths
// are taken out in place, whatever frames the bytes end in.
TEST(Framing, ARecvOfSeveralFramesLeavesTheirPayloadContiguous)
{
    struct Case {
        const char *name;
        Bytes stream;
        Bytes delivered;
        int frameLeft, headerHave;
    } cases[] = {
        {"two frames and a cut length", Join({LittleEndian(3), Text("abc"), LittleEndian(2), Text("de"), Bytes{7, 0}}),
         Text("abcde"), 0, 2},
        {"empty frames around a frame", Join({LittleEndian(0), LittleEndian(1), Text("x"), LittleEndian(0)}), Text("x"), 0, 0},
        {"a frame cut in its payload", Join({LittleEndian(1), Text("y"), LittleEndian(9), Text("zzz")}), Text("yzzz"), 6, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveFraming framing{};
        RingBuffer ring{};
        Bytes before = Text("kept");
        ASSERT_EQ(RING_OK, AppendRing(&ring, before.data(), 4));
        int size = static_cast<int>(c.stream.size());
        ReceiveTarget target;
        ASSERT_EQ(FRAME_OK, PlanFrameReceive(&framing, &ring, 1 << 20, &target));
        ASSERT_GE(target.length, size);
        std::copy(c.stream.begin(), c.stream.end(), target.bytes);
        int taken = -1;
        EXPECT_EQ(FRAME_OK, CommitFrameReceive(&framing, &ring, size, &taken));
        EXPECT_EQ(size, taken);
        EXPECT_EQ(Join({before, c.delivered}), Contents(ring));
        EXPECT_EQ(c.frameLeft, framing.receiveFrameLeft);
        EXPECT_EQ(c.headerHave, framing.headerHave);
        FreeRing(&ring);
    }
}

// Messages queued between partial sends, sent and received in pieces of
// every size: the receiver's ring holds the messages' bytes in order.
TEST(Framing, PayloadArrivesAsOneStreamWhateverThePieceSizes)
{
    const std::vector<int> messages = {5, 70000, 1, 300, 4099, 2};
    for (int perSend : {1, 3, 4, 5, 4096, 1 << 20}) {
        for (int perRecv : {1, 2, 7, 4096}) {
            Ends ends;
            Bytes expected;
            uint8_t counter = 0;
            for (int size : messages) {
                Bytes message(static_cast<size_t>(size));
                for (uint8_t &b : message) b = counter++;
                ends.Queue(message);
                expected.insert(expected.end(), message.begin(), message.end());
                ends.Send(perSend, 3); // a frame may be under way while more is queued
            }
            ends.Send(perSend);
            std::vector<uint32_t> lengths = FrameLengths(ends.wire);
            uint64_t total = 0;
            for (uint32_t length : lengths) {
                EXPECT_GT(length, 0u);
                total += length;
            }
            EXPECT_EQ(expected.size(), total);
            ends.Receive(perRecv);
            EXPECT_FALSE(IsFrameIncomplete(&ends.receiver));
            ASSERT_EQ(expected, Contents(ends.receiveRing)) << perSend << "/" << perRecv;
        }
    }
}

// Length headers a hostile or broken peer can send, fed at once and one byte
// at a time: the same result, ring contents and state either way, and the
// ring grows only with bytes that arrived.
TEST(Framing, HostileLengthHeaders)
{
    const Bytes zeroFlood(4 * 5000, 0);
    struct Case {
        const char *name;
        Bytes wire;
        FrameResult result;
        size_t consumed;
        Bytes delivered;
        int frameLeft, headerHave, broken;
    } cases[] = {
        {"empty frames between frames", Join({LittleEndian(0), LittleEndian(2), Text("ab"), LittleEndian(0), LittleEndian(1), Text("c")}),
         FRAME_OK, 19, Text("abc"), 0, 0, 0},
        {"largest length", Join({LittleEndian(0x7FFFFFFF), Text("xyz")}), FRAME_OK, 7, Text("xyz"), 0x7FFFFFFC, 0, 0},
        {"one GiB", Join({LittleEndian(0x40000000), Text("q")}), FRAME_OK, 5, Text("q"), 0x3FFFFFFF, 0, 0},
        {"minus one", Join({LittleEndian(0xFFFFFFFF), Text("xyz")}), FRAME_BAD_LENGTH, 4, Bytes{}, 0, 0, 1},
        {"most negative after a frame", Join({LittleEndian(2), Text("ab"), LittleEndian(0x80000000), Text("zz")}),
         FRAME_BAD_LENGTH, 10, Text("ab"), 0, 0, 1},
        {"header cut after two bytes", Bytes{5, 0}, FRAME_OK, 2, Bytes{}, 0, 2, 0},
        {"header cut after a frame", Join({LittleEndian(1), Text("a"), Bytes{1, 0, 0}}), FRAME_OK, 8, Text("a"), 0, 3, 0},
        {"payload cut", Join({LittleEndian(10), Text("abcd")}), FRAME_OK, 8, Text("abcd"), 6, 0, 0},
        {"flood of empty frames", zeroFlood, FRAME_OK, zeroFlood.size(), Bytes{}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        for (bool byteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", one byte at a time" : ", at once"));
            ReceiveFraming framing{};
            RingBuffer ring{};
            FrameResult result = FRAME_OK;
            size_t consumed = 0;
            if (byteByByte) {
                for (size_t i = 0; i < c.wire.size() && result == FRAME_OK; ++i) {
                    int n = 0;
                    result = FeedFrameBytes(&framing, &ring, c.wire.data() + i, 1, &n);
                    consumed += static_cast<size_t>(n);
                }
            } else {
                int n = 0;
                result = FeedFrameBytes(&framing, &ring, c.wire.data(), static_cast<int>(c.wire.size()), &n);
                consumed = static_cast<size_t>(n);
            }
            EXPECT_EQ(c.result, result);
            EXPECT_EQ(c.consumed, consumed);
            EXPECT_EQ(c.delivered, Contents(ring));
            EXPECT_EQ(c.frameLeft, framing.receiveFrameLeft);
            EXPECT_EQ(c.headerHave, framing.headerHave);
            EXPECT_EQ(c.broken, framing.broken);
            EXPECT_EQ(c.frameLeft > 0 || c.headerHave > 0, IsFrameIncomplete(&framing));
            EXPECT_LE(ring.capacity, FRAME_RECEIVE_STEP + RING_GROWTH_SLACK);
            if (c.delivered.empty()) {
                EXPECT_EQ(0, ring.capacity) << "nothing arrived, nothing allocated";
            }
            FreeRing(&ring);
        }
    }
}

TEST(Framing, ABrokenStreamAcceptsNothingMore)
{
    ReceiveFraming framing{};
    RingBuffer ring{};
    Bytes wire = Join({LittleEndian(1), Text("a"), LittleEndian(0xFFFFFFFE)});
    ASSERT_EQ(FRAME_BAD_LENGTH, FeedFrameBytes(&framing, &ring, wire.data(), static_cast<int>(wire.size()), nullptr));
    Bytes more = Join({LittleEndian(1), Text("b")});
    int consumed = -1;
    EXPECT_EQ(FRAME_BAD_LENGTH, FeedFrameBytes(&framing, &ring, more.data(), 5, &consumed));
    EXPECT_EQ(0, consumed);
    ReceiveTarget target;
    EXPECT_EQ(FRAME_BAD_LENGTH, PlanFrameReceive(&framing, &ring, 100, &target));
    EXPECT_EQ(nullptr, target.bytes);
    EXPECT_EQ(0, target.length);
    EXPECT_EQ(FRAME_BAD_LENGTH, CommitFrameReceive(&framing, &ring, 0, nullptr));
    EXPECT_EQ(Text("a"), Contents(ring)); // what came before stays readable
    FreeRing(&ring);
}

TEST(Framing, AFullRingWaitsAndAFailedGrowthUsesTheRoomLeft)
{
    // A ring at the limit (its bytes are never touched here).
    ReceiveFraming framing{};
    framing.receiveFrameLeft = 100;
    RingBuffer full{};
    full.used = RING_CAPACITY_LIMIT;
    full.capacity = RING_CAPACITY_LIMIT;
    ReceiveTarget target;
    EXPECT_EQ(FRAME_RING_FULL, PlanFrameReceive(&framing, &full, 100, &target));
    EXPECT_EQ(0, target.length);

    // A ring with 1010 free bytes whose growth fails: the frame's bytes go
    // into that room; with no room left the failure is reported.
    RingBuffer ring{};
    Bytes spare(10);
    ASSERT_EQ(RING_OK, AppendRing(&ring, spare.data(), 10));
    ASSERT_EQ(0, TakeRing(&ring, spare.data(), 10));
    ASSERT_EQ(1010, GetRingFree(&ring));
    ReceiveFraming receiving{};
    Bytes header = LittleEndian(5000);
    ASSERT_EQ(FRAME_OK, FeedFrameBytes(&receiving, &ring, header.data(), 4, nullptr));
    SetRingAllocationFailures(2);
    Bytes payload(1500, 0x5A);
    int consumed = 0;
    EXPECT_EQ(FRAME_NO_MEMORY, FeedFrameBytes(&receiving, &ring, payload.data(), 1500, &consumed));
    EXPECT_EQ(1010, consumed);
    EXPECT_EQ(1010, ring.used);
    EXPECT_EQ(1010, ring.capacity);
    EXPECT_EQ(5000 - 1010, receiving.receiveFrameLeft);
    SetRingAllocationFailures(0);
    // Memory is back: the rest goes in.
    EXPECT_EQ(FRAME_OK, FeedFrameBytes(&receiving, &ring, payload.data() + 1010, 490, &consumed));
    EXPECT_EQ(490, consumed);
    EXPECT_EQ(Bytes(1500, 0x5A), Contents(ring));
    FreeRing(&ring);
}

} // namespace
