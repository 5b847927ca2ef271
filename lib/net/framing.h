// The length framing of buffered connections, as state machines over the
// rings. Platform-free: the socket side asks where the next recv or send
// goes, makes that one call, and reports how many bytes it moved.
//
// On the wire each frame is a 4-byte little-endian signed length followed by
// that many payload bytes. The sender makes one frame of everything waiting
// in its send ring when a frame starts. The receiver delivers the payload
// bytes of all frames as one continuous stream into its receive ring.
//
// Receiving, one pass of the socket side: a recv takes whatever is waiting,
// frame lengths and payload together, straight into the receive ring; the
// commit takes the lengths out and closes the gaps they leave:
//
//     for (;;) {
//         ReceiveTarget target;
//         int plan = PlanFrameReceive(&framing, &ring, most, &target);
//         if (plan != FRAME_OK) break;  // see the results below
//         int n = recv(socket, (char *)target.bytes, target.length, 0);
//         if (n <= 0) break;            // nothing waiting, closed or an error
//         if (CommitFrameReceive(&framing, &ring, n, NULL) != FRAME_OK) break;
//         if (n < target.length) break; // everything waiting was taken
//     }
//
// Sending, likewise:
//
//     SendTarget target;
//     while (PlanFrameSend(&framing, &ring, &target)) {
//         int n = send(socket, (const char *)target.bytes, target.length, 0);
//         if (n <= 0) break;            // would block or an error: resend later
//         CommitFrameSend(&framing, &ring, n);
//         if (n < target.length) break;
//     }
#ifndef VEXLO_NET_FRAMING_H
#define VEXLO_NET_FRAMING_H

#include <cstdint>

#include "ring_buffer.h"

const int FRAME_HEADER_SIZE = 4;
// Payload bytes a receive reserves in the ring at most: the ring grows with
// the bytes that actually arrive, not with what a length header announces.
const int FRAME_RECEIVE_STEP = 64 * 1024;

enum FrameResult {
    FRAME_OK = 0,
    // The receive ring holds RING_CAPACITY_LIMIT bytes: receive again after
    // the program has taken some (the peer waits meanwhile).
    FRAME_RING_FULL = 1,
    // The receive ring had no room and could not grow: the connection fails,
    // as for any receive buffer that cannot be allocated.
    FRAME_NO_MEMORY = -1,
    // A negative frame length arrived: the stream cannot be followed from
    // there, nothing more is accepted; the payload delivered before stays in
    // the ring. The connection fails like FRAME_NO_MEMORY.
    FRAME_BAD_LENGTH = -2,
    // A commit of a negative count or of more bytes than the planned
    // target's room (receiving: the ring's free region): nothing changed.
    FRAME_BAD_COUNT = -3,
};

// Receive state of a connection; all zero at the start.
struct ReceiveFraming {
    int receiveFrameLeft;               // payload bytes of the current frame still due; 0 = a header is due
    int headerHave;                     // header bytes received so far, 0-3
    uint8_t header[FRAME_HEADER_SIZE];  // the header's bytes, received here directly
    int broken;                         // 1 after a negative length
};

// Where the next recv writes and how many bytes it may take: the receive
// ring's free room from its write position. The bytes a recv puts there are
// the stream as it comes (lengths and payload); the commit keeps the
// payload in place.
struct ReceiveTarget {
    uint8_t *bytes;
    int length;
};

// Fills *target for the next recv of at most `most` bytes (at least 1);
// grows the ring first when it has no room for the lesser of `most` and
// FRAME_RECEIVE_STEP bytes. FRAME_OK, FRAME_RING_FULL, FRAME_NO_MEMORY or
// FRAME_BAD_LENGTH; *target is empty unless FRAME_OK.
FrameResult PlanFrameReceive(ReceiveFraming *framing, RingBuffer *ring, int most, ReceiveTarget *target);
// Accounts count stream bytes that the recv put into the planned target:
// length bytes go to the header (a zero length simply makes the next header
// due, a negative one gives FRAME_BAD_LENGTH and the bytes after it are
// dropped); payload bytes are moved down over the lengths before them and
// become waiting bytes of the ring. *taken (when not null) gets the stream
// bytes read, up to and with a bad length; count unless FRAME_BAD_LENGTH.
FrameResult CommitFrameReceive(ReceiveFraming *framing, RingBuffer *ring, int count, int *taken);
// Receives bytes already in memory, as recv calls of any size would: plan,
// copy, commit, until all count bytes are taken or a plan is not FRAME_OK.
// A length that is due is read from the bytes directly, so that the ring
// gets a block only once payload comes. *consumed (when not null) gets the
// bytes taken. FRAME_OK when all were.
FrameResult FeedFrameBytes(ReceiveFraming *framing, RingBuffer *ring, const void *bytes, int count,
                           int *consumed);
// Whether a frame has begun and is not complete (header or payload due).
bool IsFrameIncomplete(const ReceiveFraming *framing);

// Send state of a connection; all zero at the start.
struct SendFraming {
    int sendFrameLeft;                  // payload bytes of the current frame still to send
    int sendHeaderLeft;                 // bytes of its header still to send
    uint8_t header[FRAME_HEADER_SIZE];  // the current frame's header
};

// What the next send takes: the rest of a header or payload bytes from the
// ring's read position (never past the current frame or the block's end).
struct SendTarget {
    const uint8_t *bytes;
    int length;
};

// Fills *target for the next send: true, or false when nothing is to be sent
// (no frame under way and the ring is empty). With no frame under way the
// target is the header of a frame made of every byte now in the ring; the
// frame begins only once a commit reports some of its header sent, so a
// send that fails starts nothing and the next plan counts the ring again.
bool PlanFrameSend(SendFraming *framing, const RingBuffer *ring, SendTarget *target);
// Accounts count bytes of the planned target as sent: FRAME_OK, or
// FRAME_BAD_COUNT (nothing changed).
FrameResult CommitFrameSend(SendFraming *framing, RingBuffer *ring, int count);

#endif
