// Sockets against real peers: tests/net/peers.py, started on 127.0.0.1 by
// tests/net/run_with_peers.sh, which hands its ports over in environment
// variables. The library runs once for the whole program (window mode, no
// display); every ProcessMessage of the program goes through Frame(), which
// keeps the longest one seen, so that a frame loop held up by the network
// shows (a bound for hangs, not a speed measure).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Vexlo.h"
#include "graph/handle_table.h"
#include "net/framing.h"
#include "net/network.h"
#include "net/ring_buffer.h"
#include "support/child_process.h"
#include "support/log_lines.h"

namespace {

const unsigned char kLoopback[4] = {127, 0, 0, 1};
// Limit that each test's longest ProcessMessage must stay within, checked in Network::TearDown;
// going over it fails that test.
const int kHangBoundMs = 1000;

// Network::TearDown folds this into g_longestOverallMs and then sets it back to zero, so each test
// starts its own count.
int g_longestFrameMs = 0;   // in the test that runs
int g_longestOverallMs = 0; // in the tests that have ended

// Gives 0 both when the variable is unset and when atoi finds no number, so callers treat 0 as
// "not given"; the PeerPort check in LibraryEnvironment::SetUp relies on this.
int EnvironmentNumber(const char *name)
{
    const char *text = std::getenv(name);
    return text != nullptr ? std::atoi(text) : 0;
}
int PeerPort() { return EnvironmentNumber("VEXLO_PEER_PORT"); }
int ListenPort() { return EnvironmentNumber("VEXLO_LISTEN_PORT"); }

// One turn of the program's frame loop.
void Frame()
{
    // Only ProcessMessage lies inside the measured span, so the Sleep below never counts toward
    // the hang bound.
    int start = GetMilliCount(0);
    ProcessMessage();
    int spent = GetMilliCount(0) - start;
    if (spent > g_longestFrameMs) g_longestFrameMs = spent;
    // Yields between turns so the peer process and the sockets can move on, instead of spinning at
    // full speed.
    Sleep(1);
}

// Runs frames until done() holds or limitMs pass; whether it held.
bool FramesUntil(const std::function<bool()> &done, int limitMs = 20000)
{
    int start = GetMilliCount(0);
    while (!done()) {
        // On time-out, done() is asked once more, so a condition that became true during the last
        // frame still counts; a predicate that is always false turns this into a timed run of
        // frames.
        if (GetMilliCount(0) - start > limitMs) return done();
        Frame();
    }
    return true;
}

// Byte i is ((i mod 251) * 7 + seed) mod 256, so the stream repeats every 251 bytes and the seed
// shifts it; e.g. Pattern(3, 11) is 11, 18, 25. The flood test's in-order check depends on this
// 251-byte period.
std::vector<uint8_t> Pattern(int size, int seed)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(((i % 251) * 7 + seed) % 256);
    return bytes;
}

std::vector<uint8_t> Bytes(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The same address and port each time; a test below expects a second call to give back the first
// handle rather than a new record.
int Connect() { return ConnectNetwork(kLoopback, PeerPort()); }

// Commands are newline-ended text lines sent as one NetworkSend; several can be joined in one
// call. Success is a return of 0, which buffered mode gives.
bool Command(int handle, const std::string &text) { return NetworkSend(handle, text.data(), static_cast<int>(text.size())) == 0; }

// Waits until size bytes wait, then takes them; empty when they did not come.
std::vector<uint8_t> Receive(int handle, int size, int limitMs = 20000)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // In a comparison with an expected pattern, an empty result always differs, because every
    // caller's expected bytes end with the 0xEE marker.
    if (!FramesUntil([&] { return NetworkGetDataLength(handle) >= size; }, limitMs)) return {};
    if (NetworkRecv(handle, bytes.data(), size) != 0) return {};
    return bytes;
}

// The next answer line of the peer, without its newline ("" on time-out).
std::string ReadLine(int handle)
{
    // Each frame peeks at everything waiting and takes only up to the first newline. With "ok
    // 5\nxy" waiting, end is 4, so five bytes are taken and "xy" stays. A line whose newline has
    // not come yet waits for more frames.
    std::string line;
    FramesUntil([&] {
        int waiting = NetworkGetDataLength(handle);
        if (waiting <= 0) return false;
        std::string bytes(static_cast<size_t>(waiting), '\0');
        if (NetworkRecvPeek(handle, &bytes[0], waiting) != 0) return false;
        size_t end = bytes.find('\n');
        if (end == std::string::npos) return false;
        line = bytes.substr(0, end);
        std::string taken(end + 1, '\0');
        return NetworkRecv(handle, &taken[0], static_cast<int>(end + 1)) == 0;
    });
    return line;
}

NetworkUsage Usage()
{
    // Every field starts at -1, so if GetNetworkUsage fails, the zero and one checks in the tests
    // do not pass by chance; its return value is not looked at.
    NetworkUsage usage{-1, -1, -1};
    GetNetworkUsage(&usage);
    return usage;
}

// Rereads the whole AppLog.txt on each call, so a check sees every line written up to that moment.
LogLines Log() { return SplitLogLines(ReadWholeFile("AppLog.txt")); }

// Two lowercase digits per byte, high half first; the bytes 0x0a, 0x00 give "0a00", the form the
// peer's raw and trickle commands take.
std::string Hex(const std::vector<uint8_t> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Four bytes, least significant first: Header(6) is 06 00 00 00 and Header(0x7FFFFFFF) is ff ff ff
// 7f. The one_byte_writes case sends Header(6) and expects "abcdef" back, so this is the length
// form the library reads.
std::vector<uint8_t> Header(uint32_t length)
{
    return {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length >> 16),
            static_cast<uint8_t>(length >> 24)};
}

// Registered as a global gtest environment, so InitLibrary and EndLibrary each run once around all
// tests; window mode and no-display start are set before InitLibrary is called.
class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ChangeWindowMode(1);
        SetNoDisplayStart(1);
        ASSERT_EQ(0, InitLibrary());
        // Checked after InitLibrary, so a missing port fails setup with a message that says how to
        // run the tests.
        ASSERT_NE(0, PeerPort()) << "VEXLO_PEER_PORT is not set: run through tests/net/run_with_peers.sh";
    }
    void TearDown() override
    {
        // The largest of the per-test maxima that Network::TearDown has folded in.
        std::printf("longest ProcessMessage: %d ms\n", g_longestOverallMs);
        EndLibrary();
    }
};
// AddGlobalTestEnvironment takes ownership of the environment; doing it in a static initializer
// has it registered before RUN_ALL_TESTS starts.
const auto *g_environment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// Every test leaves the network as it found it: nothing in use, no ring.
class Network : public ::testing::Test {
protected:
    // Takes a snapshot of the library's tracked allocation totals, so TearDown can fail any test
    // that leaves bytes or blocks behind.
    void SetUp() override { GetTrackedMemoryTotals(&startBytes_, &startBlocks_); }
    void TearDown() override
    {
        int bytes = -1, blocks = -1;
        GetTrackedMemoryTotals(&bytes, &blocks);
        EXPECT_EQ(startBytes_, bytes) << "the library's allocation totals grew";
        EXPECT_EQ(startBlocks_, blocks);
        // No connection record, no listening socket and no ring may remain, whatever the test did.
        NetworkUsage usage = Usage();
        EXPECT_EQ(0, usage.recordsInUse);
        EXPECT_EQ(0, usage.listening);
        EXPECT_EQ(0, usage.ringCapacity);
        EXPECT_LE(g_longestFrameMs, kHangBoundMs) << "a ProcessMessage took that long";
        std::printf("longest ProcessMessage of this test: %d ms\n", g_longestFrameMs);
        // Folded in before the reset, so the environment's final print includes this test.
        if (g_longestFrameMs > g_longestOverallMs) g_longestOverallMs = g_longestFrameMs;
        g_longestFrameMs = 0;
    }

private:
    int startBytes_ = 0, startBlocks_ = 0;
};

} // namespace

TEST_F(Network, FramedMessagesOfEverySizeTravelByteForByteBothWays)
{
    // A connection handle must carry the network kind, the same kind the stale-handle test below
    // forges with MakeHandle.
    int handle = Connect();
    ASSERT_GE(handle, 0);
    EXPECT_EQ(HANDLE_KIND_NETWORK, HandleKindOf(handle));
    EXPECT_EQ(1, NetworkGetConnectedFlag(handle));
    // Size 0 checks an empty frame, which must add nothing before the marker frame.
    const int sizes[] = {0, 1, 64 * 1024, 8 * 1024 * 1024};
    for (int size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        // From the peer: its frame, then a frame of one 0xEE byte.
        ASSERT_TRUE(Command(handle, "send " + std::to_string(size) + " 11\n"));
        std::vector<uint8_t> expected = Pattern(size, 11);
        expected.push_back(0xEE);
        EXPECT_TRUE(Receive(handle, size + 1) == expected);
        // Nothing beyond the two frames may be waiting.
        EXPECT_EQ(0, NetworkGetDataLength(handle));
        // To the peer, which compares what it reads with the same pattern.
        ASSERT_TRUE(Command(handle, "check " + std::to_string(size) + " 12\n"));
        std::vector<uint8_t> sent = Pattern(size, 12);
        EXPECT_EQ(0, NetworkSend(handle, sent.data(), size));
        EXPECT_EQ("ok " + std::to_string(size), ReadLine(handle));
    }
    EXPECT_EQ(0, CloseNetwork(handle));
    // After CloseNetwork, -1 shows that the handle is no longer valid, unlike 0, which means down
    // but still open.
    EXPECT_EQ(-1, NetworkGetConnectedFlag(handle));
}

TEST_F(Network, AcceptsConnectionsOfThePeer)
{
    ASSERT_EQ(0, ListenNetwork(ListenPort()));
    // With no connection made yet, -1 means nothing has been accepted.
    EXPECT_EQ(-1, GetNewAcceptedNetwork());
    int control = Connect();
    ASSERT_GE(control, 0);
    // "connect PORT COUNT" has the peer open COUNT connections to the listening port and answer
    // "connected COUNT".
    ASSERT_TRUE(Command(control, "connect " + std::to_string(ListenPort()) + " 1\n"));
    EXPECT_EQ("connected 1", ReadLine(control));
    int accepted = -1;
    // The assignment inside the predicate keeps the handle that ended the wait.
    EXPECT_TRUE(FramesUntil([&] { return (accepted = GetNewAcceptedNetwork()) != -1; }));
    ASSERT_GE(accepted, 0);
    // Each accepted connection is handed out once; asking again gives -1.
    EXPECT_EQ(-1, GetNewAcceptedNetwork());
    EXPECT_EQ(1, NetworkGetConnectedFlag(accepted));
    unsigned char address[4] = {};
    int port = 0;
    EXPECT_EQ(0, GetNetworkPeerAddress(accepted, address, &port));
    EXPECT_EQ(0, std::memcmp(address, kLoopback, 4));
    // A loopback address with a port above zero: the peer's own side of that connection.
    EXPECT_GT(port, 0);

    // The accepted connection is framed like any other.
    ASSERT_TRUE(Command(accepted, "send 3000 5\n"));
    std::vector<uint8_t> expected = Pattern(3000, 5);
    expected.push_back(0xEE);
    EXPECT_TRUE(Receive(accepted, 3001) == expected);
    EXPECT_EQ(0, StopListenNetwork());
    // StopListenNetwork must not touch connections already accepted.
    EXPECT_EQ(1, NetworkGetConnectedFlag(accepted)) << "accepted connections outlive the listening";
    EXPECT_EQ(0, CloseNetwork(accepted));
    EXPECT_EQ(0, CloseNetwork(control));
}

TEST_F(Network, AFullTableRefusesWithALogLineAndAcceptsAgainOnceASlotIsFree)
{
    ASSERT_EQ(0, ListenNetwork(ListenPort()));
    int control = Connect();
    ASSERT_GE(control, 0);
    // 63 free records: the 64th connection is refused.
    ASSERT_TRUE(Command(control, "connect " + std::to_string(ListenPort()) + " 64\n"));
    EXPECT_EQ("connected 64", ReadLine(control));
    std::vector<int> accepted;
    FramesUntil([&] {
        // Drains every newly accepted handle each frame, since several can arrive between two
        // frames.
        for (int handle; (handle = GetNewAcceptedNetwork()) != -1;) accepted.push_back(handle);
        // Waits for both the 63 handles and the refusal line, because the refusal of the 64th can
        // be logged after the others are accepted.
        return accepted.size() >= 63 && Log().Contains("空きソケットデータがなかったので accept を拒否しました ");
    });
    EXPECT_EQ(63u, accepted.size());
    EXPECT_TRUE(Log().Contains("空きソケットデータがなかったので accept を拒否しました "));
    // No record is left for a connection of the program either.
    EXPECT_EQ(-1, ConnectNetwork(kLoopback, ListenPort()));
    EXPECT_TRUE(Log().Contains("ソケットに空きがありません"));

    // A freed record takes the next connection.
    ASSERT_FALSE(accepted.empty());
    EXPECT_EQ(0, CloseNetwork(accepted.back()));
    accepted.pop_back();
    ASSERT_TRUE(Command(control, "connect " + std::to_string(ListenPort()) + " 1\n"));
    EXPECT_EQ("connected 1", ReadLine(control));
    int late = -1;
    EXPECT_TRUE(FramesUntil([&] { return (late = GetNewAcceptedNetwork()) != -1; }));
    // Added only when it came, so the closing loop never calls CloseNetwork(-1).
    if (late != -1) accepted.push_back(late);

    for (int handle : accepted) EXPECT_EQ(0, CloseNetwork(handle));
    EXPECT_EQ(0, CloseNetwork(control));
    EXPECT_EQ(0, StopListenNetwork());
}

// A peer that ends the connection: by a close, or by a reset (SO_LINGER 0).
struct PeerEnd {
    const char *name;
    // The program should read size + 1 bytes.
    int size; // the peer sends this many pattern bytes and 0xEE, then ends
    // The command text that ends the connection from the peer's side.
    const char *end;
};
class PeerEnds : public Network, public ::testing::WithParamInterface<PeerEnd> {};

TEST_P(PeerEnds, LeaveEveryByteThatArrivedReadableUntilTheProgramHasSeenThem)
{
    int handle = Connect();
    ASSERT_GE(handle, 0);
    const int size = GetParam().size;
    // The data and the ending go in one command message, so the end follows the frames with no
    // wait by the program.
    ASSERT_TRUE(Command(handle, "send " + std::to_string(size) + " 21\n" + GetParam().end));
    // A flag of 0 means seen down but still open, so the bytes can still be read.
    EXPECT_TRUE(FramesUntil([&] { return NetworkGetConnectedFlag(handle) == 0; }));
    std::vector<uint8_t> expected = Pattern(size, 21);
    expected.push_back(0xEE);
    // Every byte that arrived, marker included, stays readable after the connection is seen down.
    EXPECT_EQ(size + 1, NetworkGetDataLength(handle));
    std::vector<uint8_t> bytes(expected.size());
    EXPECT_EQ(0, NetworkRecv(handle, bytes.data(), size + 1));
    EXPECT_TRUE(bytes == expected);
    EXPECT_EQ(-1, NetworkSend(handle, "x", 1)) << "nothing is sent on a connection that is down";
    // Seen down: the next frame closes it (auto-close).
    Frame();
    EXPECT_EQ(-1, NetworkGetConnectedFlag(handle));
}
// The lambda names each instance after PeerEnd::name; 4 << 20 is 4194304 bytes.
INSTANTIATE_TEST_SUITE_P(Socket, PeerEnds,
                         ::testing::Values(PeerEnd{"close", 5000, "close\n"},
                                           // More than one pump's budget.
                                           PeerEnd{"close_after_4_MiB", 4 << 20, "close\n"},
                                           PeerEnd{"reset", 5000, "hold 300\nreset\n"}),
                         [](const ::testing::TestParamInfo<PeerEnd> &info) { return std::string(info.param.name); });

// A game reads while the connection is up and stops once it is down: the
// peer's close is seen only once its last byte is in the ring. Windows
// reports the close as soon as the peer's end arrives, with bytes before it
// perhaps still waiting in the socket; wine reports it only once they have
// been read, so the test posts the notification itself while they wait,
// as Windows would: the ring is at the hold and the last megabyte and the
// peer's end are in the socket.
TEST_F(Network, AnEarlyCloseNotificationIsSeenDownOnlyWithTheLastByteIn)
{
    // The ring stops at the hold, so the last mebibyte and the peer's end are still in the socket
    // when the notification is posted.
    const int size = NETWORK_RECEIVE_HOLD + 1024 * 1024;
    int handle = Connect();
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(Command(handle, "send " + std::to_string(size) + " 23\nclose\n"));
    EXPECT_TRUE(FramesUntil([&] { return NetworkGetDataLength(handle) >= NETWORK_RECEIVE_HOLD; }));
    // Always false: this is a 500 ms run of frames.
    FramesUntil([] { return false; }, 500); // the rest and the end reach the socket
    ASSERT_EQ(1, NetworkGetConnectedFlag(handle));
    ASSERT_EQ(0, PostNetworkSocketEvent(handle, FD_CLOSE));
    std::vector<uint8_t> received;
    std::vector<uint8_t> chunk(256 * 1024);
    // Reads up to 256 KiB a frame while the connection is up, so the ring drains and the library
    // can read more from the socket; the wait ends as soon as the flag leaves 1.
    FramesUntil([&] {
        if (NetworkGetConnectedFlag(handle) != 1) return true;
        int n = std::min(NetworkGetDataLength(handle), static_cast<int>(chunk.size()));
        if (n > 0 && NetworkRecv(handle, chunk.data(), n) == 0)
            received.insert(received.end(), chunk.begin(), chunk.begin() + n);
        return false;
    });
    EXPECT_EQ(0, NetworkGetConnectedFlag(handle));
    int rest = NetworkGetDataLength(handle);
    // If the connection had been seen down before its last byte reached the ring, the bytes read
    // plus those waiting would fall short of size + 1.
    ASSERT_EQ(size + 1, static_cast<int>(received.size()) + rest) << "bytes were still in the socket";
    chunk.resize(static_cast<size_t>(rest));
    EXPECT_EQ(0, NetworkRecv(handle, chunk.data(), rest));
    received.insert(received.end(), chunk.begin(), chunk.end());
    std::vector<uint8_t> expected = Pattern(size, 23);
    expected.push_back(0xEE);
    EXPECT_TRUE(received == expected);
    Frame();
    EXPECT_EQ(-1, NetworkGetConnectedFlag(handle)) << "closed by the frame after it was seen down";
}

TEST_F(Network, WithoutAutoCloseADownConnectionStaysUntilClosed)
{
    // Auto-close is on by default; the test turns it back on before its assertions so later tests
    // find the default.
    EXPECT_EQ(1, GetNetworkAutoCloseMode());
    SetNetworkAutoCloseMode(0);
    // Only this connection is made while the mode is off, so the test expects the mode in force at
    // connect time to stay with the connection.
    int handle = Connect();
    SetNetworkAutoCloseMode(1);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(Command(handle, "send 10 3\nclose\n"));
    EXPECT_TRUE(FramesUntil([&] { return NetworkGetConnectedFlag(handle) == 0; }));
    // Five frames in which an auto-closing connection would have gone to -1; this one stays at 0.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(0, NetworkGetConnectedFlag(handle));
    // 11 is the ten pattern bytes plus the 0xEE marker.
    EXPECT_EQ(11, NetworkGetDataLength(handle));
    EXPECT_EQ(0, CloseNetwork(handle));
}

TEST_F(Network, DirectModePassesBytesStraightThrough)
{
    EXPECT_EQ(1, GetNetworkBufferedMode());
    // Direct mode is set only around Connect and restored at once, so the connection keeps the
    // mode it was made in.
    SetNetworkBufferedMode(0);
    EXPECT_EQ(0, GetNetworkBufferedMode());
    int handle = Connect();
    SetNetworkBufferedMode(1);
    ASSERT_GE(handle, 0);
    // In direct mode, nothing waiting gives -1, where the buffered connections above give 0.
    EXPECT_EQ(-1, NetworkGetDataLength(handle)) << "nothing waiting yet";
    char probe[8];
    EXPECT_EQ(-1, NetworkRecv(handle, probe, sizeof probe));
    const std::string request = "RAW:echo 5\nhello";
    // In direct mode, NetworkSend returns the number of bytes sent, not 0.
    EXPECT_EQ(static_cast<int>(request.size()), NetworkSend(handle, request.data(), static_cast<int>(request.size())));
    // The peer sends the five bytes back unframed and closes.
    std::string echoed;
    FramesUntil([&] {
        char buffer[64];
        // Returns the number of bytes it took; the bytes are gathered over frames until five have
        // come.
        int n = NetworkRecv(handle, buffer, sizeof buffer);
        if (n > 0) echoed.append(buffer, static_cast<size_t>(n));
        return echoed.size() >= 5;
    });
    EXPECT_EQ("hello", echoed);
    EXPECT_TRUE(FramesUntil([&] { return NetworkGetDataLength(handle) == 0; })) << "0 once the peer has closed";
    // After the peer's close, a recv gives 0, marking the end of the stream.
    EXPECT_EQ(0, NetworkRecv(handle, probe, sizeof probe));
    EXPECT_EQ(0, CloseNetwork(handle));
}

// Hostile peers: whatever they send, the program goes on, keeps what came
// before, and the connection ends cleanly.
struct HostilePeer {
    const char *name;
    // Joined command lines sent in one Command call.
    std::string commands;
    std::vector<uint8_t> readable; // the bytes the program can read at the end
    bool endsConnection;           // the library ends it (the peer stays)
};
class HostilePeers : public Network, public ::testing::WithParamInterface<HostilePeer> {};

// The bytes one "send" command makes the program read: the pattern followed by the marker frame's
// 0xEE.
std::vector<uint8_t> PatternAndMarker(int size, int seed)
{
    std::vector<uint8_t> bytes = Pattern(size, seed);
    bytes.push_back(0xEE);
    return bytes;
}

// Takes a by value, so the caller's vector is left as it was.
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_P(HostilePeers, GiveNoCrashNoHangAndKeepWhatCameBefore)
{
    const HostilePeer &peer = GetParam();
    int handle = Connect();
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(Command(handle, peer.commands));
    // The length of the readable bytes is also the expected data length at the end.
    int size = static_cast<int>(peer.readable.size());
    EXPECT_TRUE(FramesUntil([&] { return NetworkGetConnectedFlag(handle) == 0; }));
    EXPECT_EQ(size, NetworkGetDataLength(handle));
    std::vector<uint8_t> bytes(peer.readable.size());
    EXPECT_EQ(0, NetworkRecv(handle, bytes.data(), size));
    EXPECT_TRUE(bytes == peer.readable);
    int receiveCapacity = -1;
    EXPECT_EQ(0, GetNetworkRingSizes(handle, nullptr, &receiveCapacity, nullptr, nullptr));
    // Bound on the receive ring: twice the readable bytes plus FRAME_RECEIVE_STEP and
    // RING_GROWTH_SLACK, so a header announcing close to 2 GiB cannot make it that large.
    EXPECT_LE(receiveCapacity, 2 * (size + FRAME_RECEIVE_STEP + RING_GROWTH_SLACK))
        << "the ring grows with what arrives, not with what a header announces";
    if (peer.endsConnection) {
        EXPECT_TRUE(Log().Contains("不正なフレーム長を受信したため接続を切断しました"));
    }
    // The frame after the connection was seen down closes it.
    Frame();
    EXPECT_EQ(-1, NetworkGetConnectedFlag(handle)) << "closed by the frame after it was seen down";
}
// largest_length yields 8 + 1000 = 1008 readable bytes, so the unfinished frame's payload is
// delivered. negative_length yields only 11 bytes, and the peer holds the connection open so that
// the library has to end it. one_byte_writes sends 10 bytes, one every 20 ms. cut_length sends two
// header bytes, 0a 00, and closes, leaving 4 readable bytes.
INSTANTIATE_TEST_SUITE_P(
    Socket, HostilePeers,
    ::testing::Values(
        // A length that announces 2 GiB - 1: what comes is delivered.
        HostilePeer{"largest_length", "send 7 1\nraw " + Hex(Header(0x7FFFFFFF)) + "\nrawpattern 1000 31\nclose\n",
                    Join(PatternAndMarker(7, 1), Pattern(1000, 31)), false},
        // A negative length: the stream cannot be followed; what came stays.
        HostilePeer{"negative_length",
                    "send 10 31\nraw " + Hex(Header(0xFFFFFFFF)) + "\nrawpattern 100 1\nhold 3000\nclose\n",
                    PatternAndMarker(10, 31), true},
        // One byte at a time, 20 ms apart, header included.
        HostilePeer{"one_byte_writes", "trickle " + Hex(Join(Header(6), Bytes("abcdef"))) + " 20\nclose\n",
                    Bytes("abcdef"), false},
        // The length cut after two of its bytes, then the end.
        HostilePeer{"cut_length", "send 3 4\nraw 0a00\nclose\n", PatternAndMarker(3, 4), false}),
    [](const ::testing::TestParamInfo<HostilePeer> &info) { return std::string(info.param.name); });

TEST_F(Network, AFloodIsHeldBackWhileTheProgramReadsSlowly)
{
    // 64 MiB is exactly 256 chunks of 256 KiB.
    const int total = 64 * 1024 * 1024;
    int handle = Connect();
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(Command(handle, "flood " + std::to_string(total) + " 41 65536\n"));
    // Not reading at first: the ring fills up to the hold and stops there.
    int receiveUsed = 0, receiveCapacity = 0, largestCapacity = 0;
    // Nothing is read here, so only the hold can stop the ring from growing.
    FramesUntil([&] {
        GetNetworkRingSizes(handle, &receiveUsed, &receiveCapacity, nullptr, nullptr);
        return receiveUsed >= NETWORK_RECEIVE_HOLD;
    });
    EXPECT_GE(receiveUsed, NETWORK_RECEIVE_HOLD);
    // Two hundred more frames without reading: at most one more mebibyte may enter the ring past
    // the hold.
    for (int i = 0; i < 200; ++i) Frame();
    GetNetworkRingSizes(handle, &receiveUsed, &receiveCapacity, nullptr, nullptr);
    EXPECT_LE(receiveUsed, NETWORK_RECEIVE_HOLD + 1024 * 1024);
    largestCapacity = receiveCapacity;
    // Then 256 KiB a frame, every byte in order.
    const std::vector<uint8_t> period = Pattern(251 * 1024, 41);
    std::vector<uint8_t> chunk(256 * 1024);
    int taken = 0;
    bool inOrder = true;
    FramesUntil(
        [&] {
            GetNetworkRingSizes(handle, nullptr, &receiveCapacity, nullptr, nullptr);
            if (receiveCapacity > largestCapacity) largestCapacity = receiveCapacity;
            int size = std::min(static_cast<int>(chunk.size()), total - taken);
            // A recv of more than is waiting returns -1 and takes nothing, so a frame with less
            // than one chunk waiting just reads nothing and the next frame tries again.
            if (NetworkRecv(handle, chunk.data(), size) == 0) {
                // Where this chunk starts in the period: after 262144 bytes, 262144 mod 251 gives
                // 100.
                int offset = taken % 251;
                for (int i = 0; i < size && inOrder; ++i)
                    inOrder = chunk[static_cast<size_t>(i)] == period[static_cast<size_t>((offset + i) % 251)];
                taken += size;
            }
            // Stops at the first byte out of order, so a mismatch does not run on to the
            // 120-second limit.
            return taken == total || !inOrder;
        },
        120000);
    EXPECT_EQ(total, taken);
    EXPECT_TRUE(inOrder);
    // The receive ring stays within twice the hold plus step and slack, however large the flood.
    EXPECT_LE(largestCapacity, 2 * (NETWORK_RECEIVE_HOLD + FRAME_RECEIVE_STEP + RING_GROWTH_SLACK));
    std::printf("a flood read slowly: receive ring block at most %d bytes\n", largestCapacity);
    EXPECT_EQ(0, CloseNetwork(handle));
}

TEST_F(Network, APeerThatNeverReadsMakesNetworkSendFailPastTheQueueLimit)
{
    const int chunkSize = 1024 * 1024;
    int handle = Connect();
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(Command(handle, "sink 20000\n"));
    // Always false: a 200 ms run of frames, so the peer takes its command before the data arrives.
    FramesUntil([] { return false; }, 200); // the peer has read its command
    std::vector<uint8_t> chunk = Pattern(chunkSize, 3);
    int accepted = 0, refused = 0;
    // Sixty-four sends of 1 MiB each, with a frame after each one so the library can try to send.
    for (int i = 0; i < 64; ++i) {
        int result = NetworkSend(handle, chunk.data(), chunkSize);
        (result == 0 ? accepted : refused) += 1;
        EXPECT_TRUE(result == 0 || result == -1);
        Frame();
    }
    int sendUsed = -1, sendCapacity = -1;
    EXPECT_EQ(0, GetNetworkRingSizes(handle, nullptr, nullptr, &sendUsed, &sendCapacity));
    EXPECT_GT(refused, 0);
    EXPECT_LE(sendUsed, NETWORK_SEND_QUEUE_LIMIT);
    // The queue must hold everything accepted up to within one chunk of the limit; a refused chunk
    // adds nothing.
    EXPECT_GE(sendUsed, NETWORK_SEND_QUEUE_LIMIT - chunkSize) << "what was refused was not queued";
    // Bound on the send ring: twice the queue limit plus RING_GROWTH_SLACK.
    EXPECT_LE(sendCapacity, 2 * NETWORK_SEND_QUEUE_LIMIT + RING_GROWTH_SLACK);
    RecordProperty("send_ring_capacity", sendCapacity);
    std::printf("a peer that never reads: %d of 64 MiB queued or sent, %d MiB refused, send ring block %d bytes\n",
                accepted, refused, sendCapacity);
    // Closing tries to send for a second, then gives up.
    int start = GetMilliCount(0);
    EXPECT_EQ(0, CloseNetwork(handle));
    // Five seconds at most, so a peer that never reads cannot stall CloseNetwork.
    EXPECT_LE(GetMilliCount(0) - start, 5000);
}

TEST_F(Network, PortMinusOneMeans10001)
{
    // The run script sets VEXLO_PEER_10001 to 1 only when the peer could listen on 10001.
    if (EnvironmentNumber("VEXLO_PEER_10001") != 1) GTEST_SKIP() << "port 10001 was not free for the peer";
    int handle = ConnectNetwork(kLoopback, -1);
    ASSERT_GE(handle, 0);
    int port = 0;
    // A null address pointer is accepted when only the port is wanted.
    EXPECT_EQ(0, GetNetworkPeerAddress(handle, nullptr, &port));
    EXPECT_EQ(10001, port);
    ASSERT_TRUE(Command(handle, "whoami\n"));
    // "whoami" has the peer answer with the port this connection reached.
    EXPECT_EQ("10001", ReadLine(handle));
    EXPECT_EQ(0, CloseNetwork(handle));
}

TEST_F(Network, ASecondConnectToTheSameAddressAndPortGivesTheSameHandle)
{
    int first = Connect();
    ASSERT_GE(first, 0);
    EXPECT_EQ(first, Connect());
    // The second Connect reused the first record instead of taking a new one.
    EXPECT_EQ(1, Usage().recordsInUse);
    EXPECT_EQ(0, CloseNetwork(first));
}

TEST_F(Network, ARecvOfMoreThanIsWaitingTakesNothing)
{
    int handle = Connect();
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(Command(handle, "send 5 51\n"));
    // 6 is the five pattern bytes plus the marker.
    ASSERT_TRUE(FramesUntil([&] { return NetworkGetDataLength(handle) == 6; }));
    unsigned char bytes[10] = {};
    // Both the recv and the peek fail whole rather than taking the six bytes that are there.
    EXPECT_EQ(-1, NetworkRecv(handle, bytes, 10));
    EXPECT_EQ(-1, NetworkRecvPeek(handle, bytes, 10));
    EXPECT_EQ(6, NetworkGetDataLength(handle));
    ASSERT_TRUE(Command(handle, "send 3 52\n"));
    // Now exactly ten bytes: both frames, each with its marker.
    ASSERT_TRUE(FramesUntil([&] { return NetworkGetDataLength(handle) == 10; }));
    std::vector<uint8_t> expected = Join(PatternAndMarker(5, 51), PatternAndMarker(3, 52));
    EXPECT_EQ(0, NetworkRecvPeek(handle, bytes, 10));
    EXPECT_EQ(10, NetworkGetDataLength(handle)) << "a peek takes nothing";
    EXPECT_EQ(0, NetworkRecv(handle, bytes, 10));
    EXPECT_TRUE(std::vector<uint8_t>(bytes, bytes + 10) == expected);
    EXPECT_EQ(0, NetworkGetDataLength(handle));
    EXPECT_EQ(0, CloseNetwork(handle));
}

TEST_F(Network, SendsMadeWhileAFrameTravelsGoTogetherInTheNextFrame)
{
    const int bigSize = 16 * 1024 * 1024;
    int handle = Connect();
    ASSERT_GE(handle, 0);
    const std::string command = "hold 1500\nskip " + std::to_string(bigSize + 4) + "\n";
    ASSERT_TRUE(Command(handle, command));
    std::vector<uint8_t> big = Pattern(bigSize, 7);
    ASSERT_EQ(0, NetworkSend(handle, big.data(), bigSize));
    int sendUsed = 0;
    GetNetworkRingSizes(handle, nullptr, nullptr, &sendUsed, nullptr);
    // This test only proves something while the big frame is still in the send ring when the small
    // sends are made.
    ASSERT_GT(sendUsed, 0) << "the big frame must still be on its way for this test";
    EXPECT_EQ(0, NetworkSend(handle, "ab", 2));
    EXPECT_EQ(0, NetworkSend(handle, "cd", 2));
    // The peer reports the sizes of the frames it read: the command frame, the big frame, then one
    // frame of four bytes, "abcd", so the two small sends went together.
    EXPECT_EQ("frames " + std::to_string(command.size()) + "," + std::to_string(bigSize) + ",4", ReadLine(handle));
    EXPECT_EQ(0, CloseNetwork(handle));
}

TEST_F(Network, AStaleHandleIsRefusedByEveryOperation)
{
    int stale = Connect();
    ASSERT_GE(stale, 0);
    EXPECT_EQ(0, CloseNetwork(stale));
    int fresh = Connect();
    ASSERT_GE(fresh, 0);
    // The freed slot is reused under a new check number, so the old handle differs from the new
    // one in its check part only.
    EXPECT_EQ(HandleIndexOf(stale), HandleIndexOf(fresh)) << "the slot is used again";
    EXPECT_NE(stale, fresh);
    // Check number 0 with index 64, one past the 64 records the full-table test fills.
    const int forged64 = MakeHandle(HANDLE_KIND_NETWORK, 0, 64);
    // Valid check number and index, but the graph kind.
    const int wrongKind = MakeHandle(HANDLE_KIND_GRAPH, HandleCheckOf(fresh), HandleIndexOf(fresh));
    for (int handle : {stale, forged64, wrongKind, -1}) {
        char byte = 0;
        unsigned char address[4];
        EXPECT_EQ(-1, NetworkSend(handle, "x", 1));
        EXPECT_EQ(-1, NetworkRecv(handle, &byte, 1));
        EXPECT_EQ(-1, NetworkRecvPeek(handle, &byte, 1));
        EXPECT_EQ(-1, NetworkGetDataLength(handle));
        EXPECT_EQ(-1, NetworkGetConnectedFlag(handle));
        // A null port pointer is accepted; the handle is refused before anything is written.
        EXPECT_EQ(-1, GetNetworkPeerAddress(handle, address, nullptr));
        EXPECT_EQ(-1, CloseNetwork(handle));
    }
    EXPECT_EQ(1, NetworkGetConnectedFlag(fresh));
    EXPECT_EQ(0, CloseNetwork(fresh));
}

TEST_F(Network, CheckNumbersWrapToZeroAfter2047)
{
    // Each Connect takes the next check number; three connects from 2046 give 2046, 2047, 0.
    SetNextNetworkCheckNumber(2046);
    std::vector<int> checks;
    for (int i = 0; i < 3; ++i) {
        int handle = Connect();
        ASSERT_GE(handle, 0);
        checks.push_back(HandleCheckOf(handle));
        EXPECT_EQ(0, CloseNetwork(handle));
    }
    EXPECT_EQ((std::vector<int>{2046, 2047, 0}), checks);
}

TEST_F(Network, ARefusedConnectFailsAtOnceWithALogLine)
{
    // Nothing listens on this port while the library does not.
    int start = GetMilliCount(0);
    // The library is not listening here, so nothing answers on ListenPort.
    EXPECT_EQ(-1, ConnectNetwork(kLoopback, ListenPort()));
    EXPECT_LT(GetMilliCount(0) - start, 2000) << "the refusal ends the wait";
    // The text ends with a newline of its own, so the error code (10061,
    // connection refused) follows on the next line.
    LogLines log = Log();
    // IndexOf gives -1 when the line is missing, which the assertion below turns into a failure.
    int line = log.IndexOf("ネットワークログ。127.0.0.1 への接続に失敗しました。");
    ASSERT_GE(line, 0);
    ASSERT_LT(line + 1, static_cast<int>(log.lines.size()));
    EXPECT_EQ("[10061]", log.lines[static_cast<size_t>(line) + 1]);
}

TEST_F(Network, ListeningTwiceOrOnAPortInUseFails)
{
    // The peer already listens on its own port, so the bind fails and logs the code 10048.
    EXPECT_EQ(-1, ListenNetwork(PeerPort())) << "the peer holds that port";
    EXPECT_TRUE(Log().Contains("ネットワークログ。ポート " + std::to_string(PeerPort()) + " に接続の受け口を作れませんでした[10048]"));
    EXPECT_EQ(0, ListenNetwork(ListenPort()));
    // A second ListenNetwork fails while the first is still listening.
    EXPECT_EQ(-1, ListenNetwork(ListenPort()));
    // 70000 does not fit in a 16-bit port.
    EXPECT_EQ(-1, ListenNetwork(70000));
    EXPECT_EQ(0, StopListenNetwork());
    // StopListenNetwork with nothing listening still gives 0.
    EXPECT_EQ(0, StopListenNetwork());
}

TEST_F(Network, AReceiveBufferThatCannotGrowFailsTheConnectionWhichTheNextFrameCloses)
{
    int handle = Connect();
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(Command(handle, "send 100 1\n"));
    // Set after the command, so the ring allocation that fails is the one for storing the peer's
    // 100 bytes; set back to 0 below before the checks, so later frames and tests allocate
    // normally.
    SetRingAllocationFailures(1000);
    // Failed: every query refuses while the record waits for the next poll.
    EXPECT_TRUE(FramesUntil([&] { return NetworkGetConnectedFlag(handle) == -1; }));
    SetRingAllocationFailures(0);
    EXPECT_EQ(-1, NetworkGetDataLength(handle));
    EXPECT_EQ(-1, NetworkSend(handle, "x", 1));
    Frame();
    // Only the frame after the failure frees the record.
    EXPECT_EQ(0, Usage().recordsInUse);
    EXPECT_EQ(-1, CloseNetwork(handle)) << "already closed by the frame loop";
}

TEST_F(Network, EndNetworkClosesEverythingAndTheNextUseStartsItAgain)
{
    int handle = Connect();
    ASSERT_GE(handle, 0);
    ASSERT_EQ(0, ListenNetwork(ListenPort()));
    SetNetworkBufferedMode(0);
    // Ends with a connection, a listening socket and a changed setting all still in place.
    EXPECT_EQ(0, EndNetwork());
    EXPECT_EQ(1, GetNetworkBufferedMode()) << "the settings return to their defaults";
    EXPECT_EQ(0, Usage().recordsInUse);
    EXPECT_EQ(0, Usage().listening);
    EXPECT_EQ(-1, NetworkGetConnectedFlag(handle));
    LogLines log = Log();
    int end = log.IndexOf("ネットワーク関連の終了処理を行います ");
    EXPECT_GE(end, 0);
    EXPECT_GT(log.IndexOf("ネットワーク関連の終了処理は完了しました"), end);

    int again = Connect();
    // The next Connect has to start the network again, since EndNetwork took it down.
    ASSERT_GE(again, 0) << "the network starts again (its window class was unregistered at the end)";
    EXPECT_EQ(1, NetworkGetConnectedFlag(again));
    EXPECT_EQ(0, CloseNetwork(again));
    log = Log();
    // Two start-up lines in the whole log: one for the network's first use in this run and one for
    // the restart after EndNetwork.
    EXPECT_EQ(2, static_cast<int>(std::count(log.lines.begin(), log.lines.end(), "ネットワーク関連を初期化します")));
    EXPECT_EQ(2, static_cast<int>(std::count(log.lines.begin(), log.lines.end(), "初期化を完了しました ")));
}

TEST_F(Network, ResolveHostReadsDottedAddresses)
{
    unsigned char address[4] = {};
    // A dotted address is read straight into the four bytes; the same address as kLoopback is
    // expected.
    EXPECT_EQ(0, ResolveHost("127.0.0.1", address));
    EXPECT_EQ(0, std::memcmp(address, kLoopback, 4));
    EXPECT_EQ(0, ResolveHost("10.1.2.3", address));
    const unsigned char other[4] = {10, 1, 2, 3};
    EXPECT_EQ(0, std::memcmp(address, other, 4));
    // A null host name gives -1.
    EXPECT_EQ(-1, ResolveHost(nullptr, address));
}
