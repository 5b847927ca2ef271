// Network benchmark, library side (Windows, run under wine by
// scripts/net_bench.sh): the library's buffered connections sending and
// receiving a framed stream against bench/net_peer.py on 127.0.0.1, and
// an HTTP GET into memory from a local server. The frame loop is the
// program's own: ProcessMessage is called without pause until the work is
// done. Prints one line per measurement, the best of the repetitions:
//   NAME MB/s CALLS LONGEST
// CALLS: the ProcessMessage calls of the best run; LONGEST: its longest
// one, in milliseconds (how long a frame would have been held).
// MB are 10^6 bytes of payload (frame lengths and HTTP headers not
// counted); time runs from the connection being up (HTTP: from the call
// that starts the transfer) to the last byte taken by the program (send:
// to the peer's answer that it has counted every byte; receive: the clock
// starts before the program's go, which the peer waits for).
//
//   net_bench.exe SINK_PORT SOURCE_PORT BYTES BLOCK REPETITIONS [URL URL_BYTES]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Vexlo.h"

#include "seconds_clock.h"

namespace {

const unsigned char kLoopback[4] = {127, 0, 0, 1};
const double kLimitSeconds = 120;

struct Run {
    double seconds; // negative: failed
    long long calls;
    double longestCall; // seconds of the longest ProcessMessage
};

// One ProcessMessage, counted and timed; false once the window is gone.
bool Frame(Run &run)
{
    double start = Now();
    bool alive = ProcessMessage() == 0;
    double spent = Now() - start;
    if (spent > run.longestCall) run.longestCall = spent;
    ++run.calls;
    return alive;
}

// Queues BYTES in blocks of BLOCK; a full queue is retried after a
// ProcessMessage. The library frames whatever is queued, a block a frame
// while the socket keeps up. Ends when the peer's "done" arrives.
Run SendRun(int port, int bytes, int block)
{
    Run run{-1, 0, 0};
    int handle = ConnectNetwork(kLoopback, port);
    if (handle < 0) return run;
    std::vector<char> data(static_cast<size_t>(block), 'v');
    double start = Now();
    int sent = 0;
    while (sent < bytes && Now() - start < kLimitSeconds) {
        if (NetworkSend(handle, data.data(), block) == 0) {
            sent += block;
            continue;
        }
        if (!Frame(run)) break;
    }
    char answer[4] = {};
    while (sent == bytes && Now() - start < kLimitSeconds) {
        if (NetworkGetDataLength(handle) >= 4) {
            if (NetworkRecv(handle, answer, 4) == 0 && std::memcmp(answer, "done", 4) == 0)
                run.seconds = Now() - start;
            break;
        }
        if (!Frame(run)) break;
    }
    CloseNetwork(handle);
    return run;
}

// Takes BYTES in NetworkRecv calls of BLOCK bytes as the peer sends them.
Run ReceiveRun(int port, int bytes, int block)
{
    Run run{-1, 0, 0};
    int handle = ConnectNetwork(kLoopback, port);
    if (handle < 0) return run;
    std::vector<char> data(static_cast<size_t>(block));
    double start = Now();
    if (NetworkSend(handle, "go", 2) != 0) {
        CloseNetwork(handle);
        return run;
    }
    int received = 0;
    while (received < bytes && Now() - start < kLimitSeconds) {
        while (received < bytes && NetworkRecv(handle, data.data(), block) == 0) received += block;
        if (received == bytes) break;
        if (!Frame(run)) break;
    }
    if (received == bytes) run.seconds = Now() - start;
    CloseNetwork(handle);
    return run;
}

// A GET of URL into memory (fileName null) or into a file, stepped by
// ProcessMessage until it has finished.
Run HttpRun(const char *url, int bytes, const char *fileName)
{
    Run run{-1, 0, 0};
    void *body = nullptr;
    double start = Now();
    int transfer = fileName != nullptr ? HttpGetToFile(url, fileName, 0) : HttpGetToMemory(url, &body, 0);
    if (transfer < 0) return run;
    int result = -1, detail = 0, received = 0, length = 0;
    while (Now() - start < kLimitSeconds) {
        GetHttpState(transfer, &result, &detail, &received, &length);
        if (result != -1) break;
        if (!Frame(run)) break;
    }
    double seconds = Now() - start;
    if (result == 0 && received == bytes && length == bytes && (body != nullptr || fileName != nullptr))
        run.seconds = seconds;
    CloseHttp(transfer);
    FreeHttpBody(body);
    return run;
}

template <typename F>
void Report(const char *name, int repetitions, int bytes, F once)
{
    Run best{-1, 0, 0};
    for (int i = 0; i < repetitions; ++i) {
        Run run = once();
        if (run.seconds > 0 && (best.seconds < 0 || run.seconds < best.seconds)) best = run;
    }
    if (best.seconds < 0)
        std::printf("%s failed\n", name);
    else
        std::printf("%s %.1f %lld %.1f\n", name, bytes / best.seconds / 1e6, best.calls, best.longestCall * 1e3);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: net_bench SINK_PORT SOURCE_PORT BYTES BLOCK REPETITIONS [URL URL_BYTES [FILE]]\n");
        return 2;
    }
    int sinkPort = std::atoi(argv[1]);
    int sourcePort = std::atoi(argv[2]);
    int bytes = std::atoi(argv[3]);
    int block = std::atoi(argv[4]);
    int repetitions = std::atoi(argv[5]);

    SetLogDisabled(1);
    ChangeWindowMode(1);
    SetNoDisplayStart(1);
    SetRunWhileInactive(1);
    SetAllowDoubleStart(1);
    if (InitLibrary() != 0) {
        std::printf("InitLibrary failed\n");
        return 1;
    }
    Report("send", repetitions, bytes, [&] { return SendRun(sinkPort, bytes, block); });
    Report("recv", repetitions, bytes, [&] { return ReceiveRun(sourcePort, bytes, block); });
    if (argc >= 8) {
        int urlBytes = std::atoi(argv[7]);
        Report("http", repetitions, urlBytes, [&] { return HttpRun(argv[6], urlBytes, nullptr); });
        if (argc >= 9)
            Report("http-file", repetitions, urlBytes, [&] { return HttpRun(argv[6], urlBytes, argv[8]); });
    }
    EndLibrary();
    return 0;
}
