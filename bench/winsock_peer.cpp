// Network benchmark, the plain WinSock side (Windows, run under wine by
// scripts/net_bench.sh): the same work as net_bench.exe's send and recv
// against bench/net_peer.py, with blocking sockets and send/recv loops and
// nothing else. Send: a 4-byte length, then the block, for every block;
// then the peer's 8-byte answer. Receive: the go frame, then each 4-byte
// length and exactly that many bytes into a block-sized buffer. With a
// port and path, also a plain HTTP/1.0 GET from 127.0.0.1: the request,
// then recv until the server closes (headers and body, only the body
// counted), in the three ways of HttpMode. Prints the best of the
// repetitions, as net_bench.exe does:
//   NAME MB/s
//
//   winsock_peer.exe SINK_PORT SOURCE_PORT BYTES BLOCK REPETITIONS [HTTP_PORT PATH BODY_BYTES]
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "seconds_clock.h"

namespace {

// A connection to 127.0.0.1:port; receiveBuffer, when not 0, is set as
// SO_RCVBUF before the connect.
SOCKET Connect(int port, int receiveBuffer = 0)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    if (receiveBuffer != 0)
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&receiveBuffer), sizeof receiveBuffer);
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u_short>(port));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

bool SendAll(SOCKET s, const char *data, int size)
{
    while (size > 0) {
        int n = send(s, data, size, 0);
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

bool RecvAll(SOCKET s, char *data, int size)
{
    while (size > 0) {
        int n = recv(s, data, size, 0);
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

// Seconds of one transfer, or -1.
double SendRun(int port, int bytes, int block)
{
    SOCKET s = Connect(port);
    if (s == INVALID_SOCKET) return -1;
    std::vector<char> data(static_cast<size_t>(block), 'v');
    double start = Now();
    bool ok = true;
    for (int sent = 0; ok && sent < bytes; sent += block) {
        uint32_t length = static_cast<uint32_t>(block);
        ok = SendAll(s, reinterpret_cast<const char *>(&length), 4) && SendAll(s, data.data(), block);
    }
    char answer[8] = {};
    ok = ok && RecvAll(s, answer, 8) && std::memcmp(answer + 4, "done", 4) == 0;
    double seconds = Now() - start;
    closesocket(s);
    return ok ? seconds : -1;
}

double ReceiveRun(int port, int bytes, int block)
{
    SOCKET s = Connect(port);
    if (s == INVALID_SOCKET) return -1;
    std::vector<char> data(static_cast<size_t>(block));
    double start = Now();
    const char go[6] = {2, 0, 0, 0, 'g', 'o'};
    bool ok = SendAll(s, go, 6);
    int received = 0;
    while (ok && received < bytes) {
        uint32_t length = 0;
        ok = RecvAll(s, reinterpret_cast<char *>(&length), 4) && static_cast<int>(length) <= block &&
             RecvAll(s, data.data(), static_cast<int>(length));
        received += static_cast<int>(length);
    }
    double seconds = Now() - start;
    closesocket(s);
    return ok && received == bytes ? seconds : -1;
}

// How the plain GET reads, to find out what limits it under wine: into one
// fresh block of the whole response (as HttpGetToMemory does), into a
// 64 KiB buffer used again for every recv (bytes dropped: no fresh memory
// to fault in), or into a fresh block with an 8 MiB SO_RCVBUF set before
// the connect.
enum HttpMode { HTTP_BLOCK, HTTP_SMALL_BUFFER, HTTP_LARGE_RCVBUF };

// A GET of path; the body must be bodyBytes long.
double HttpRun(int port, const char *path, int bodyBytes, HttpMode mode)
{
    double start = Now();
    SOCKET s = Connect(port, mode == HTTP_LARGE_RCVBUF ? 8 << 20 : 0);
    if (s == INVALID_SOCKET) return -1;
    char request[512];
    int length = std::snprintf(request, sizeof request, "GET %s HTTP/1.0\r\nHost: 127.0.0.1:%d\r\n\r\n", path, port);
    const size_t headRoom = 4096;
    // Not zero-filled: its pages are first touched by recv, as the library's
    // body block's are.
    const size_t size = mode == HTTP_SMALL_BUFFER ? 64 * 1024 : static_cast<size_t>(bodyBytes) + headRoom;
    std::unique_ptr<char[]> data(new char[size]);
    bool ok = SendAll(s, request, length);
    size_t have = 0;  // bytes of the response
    size_t stored = 0; // bytes in data (the small buffer keeps only the head's part)
    while (ok && stored < size) {
        int n = recv(s, data.get() + stored, static_cast<int>(size - stored), 0);
        if (n < 0) ok = false;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
        stored += static_cast<size_t>(n);
        if (mode == HTTP_SMALL_BUFFER && have > headRoom) stored = headRoom;
    }
    double seconds = Now() - start;
    closesocket(s);
    data[stored < size ? stored : size - 1] = '\0';
    const char *end = ok ? std::strstr(data.get(), "\r\n\r\n") : nullptr;
    if (end == nullptr || have - static_cast<size_t>(end + 4 - data.get()) != static_cast<size_t>(bodyBytes)) return -1;
    return seconds;
}

template <typename F>
void Report(const char *name, int repetitions, int bytes, F once)
{
    double best = -1;
    for (int i = 0; i < repetitions; ++i) {
        double seconds = once();
        if (seconds > 0 && (best < 0 || seconds < best)) best = seconds;
    }
    if (best < 0)
        std::printf("%s failed\n", name);
    else
        std::printf("%s %.1f\n", name, bytes / best / 1e6);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: winsock_peer SINK_PORT SOURCE_PORT BYTES BLOCK REPETITIONS [HTTP_PORT PATH BODY_BYTES]\n");
        return 2;
    }
    int sinkPort = std::atoi(argv[1]);
    int sourcePort = std::atoi(argv[2]);
    int bytes = std::atoi(argv[3]);
    int block = std::atoi(argv[4]);
    int repetitions = std::atoi(argv[5]);
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
    Report("send", repetitions, bytes, [&] { return SendRun(sinkPort, bytes, block); });
    Report("recv", repetitions, bytes, [&] { return ReceiveRun(sourcePort, bytes, block); });
    if (argc >= 9) {
        int httpPort = std::atoi(argv[6]);
        int bodyBytes = std::atoi(argv[8]);
        Report("http", repetitions, bodyBytes, [&] { return HttpRun(httpPort, argv[7], bodyBytes, HTTP_BLOCK); });
        Report("http-small-buffer", repetitions, bodyBytes,
               [&] { return HttpRun(httpPort, argv[7], bodyBytes, HTTP_SMALL_BUFFER); });
        Report("http-large-rcvbuf", repetitions, bodyBytes,
               [&] { return HttpRun(httpPort, argv[7], bodyBytes, HTTP_LARGE_RCVBUF); });
    }
    WSACleanup();
    return 0;
}
