// HTTP transfers against real servers on 127.0.0.1 that
// tests/net/run_with_http_servers.sh started: nginx serving files it made,
// a server of hand-made and hostile answers (one case per request path, see
// http_test_servers.py) that also echoes requests byte for byte, and a
// forwarding proxy that records request lines. The library runs once for
// the whole program, without a display; transfers advance inside
// ProcessMessage.
#include <gtest/gtest.h>
#include <malloc.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Vexlo.h"
#include "net/network.h"
#include "net/url.h"
#include "support/child_process.h"

namespace {

int EnvPort(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : 0;
}

std::string EnvText(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

int NginxPort() { return EnvPort("VEXLO_HTTP_NGINX_PORT"); }
// nginx serves the same files on these ports too, for transfers side by side.
std::vector<int> MoreNginxPorts()
{
    std::vector<int> ports;
    std::string text = EnvText("VEXLO_HTTP_NGINX_MORE_PORTS");
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) ports.push_back(std::atoi(text.substr(at, end - at).c_str()));
        at = end + 1;
    }
    return ports;
}
int AnswersPort() { return EnvPort("VEXLO_HTTP_ANSWERS_PORT"); }
int ProxyPort() { return EnvPort("VEXLO_HTTP_PROXY_PORT"); }

std::string Url(int port, const std::string &path) { return "http://127.0.0.1:" + std::to_string(port) + path; }

std::string ServedFile(const std::string &name) { return ReadWholeFile(EnvText("VEXLO_HTTP_ROOT") + "\\" + name); }

std::string LogText() { return ReadWholeFile("AppLog.txt"); }

int CountInLog(const std::string &text)
{
    std::string log = LogText();
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
}

const char kConnectFailed[] = "ダウンロード先ホスト 127.0.0.1 への接続に失敗しました";

struct TransferState {
    int result = -9, detail = -9, receivedBytes = -9, contentLength = -9;
};

TransferState StateOf(int transfer)
{
    TransferState state;
    EXPECT_EQ(GetHttpState(transfer, &state.result, &state.detail, &state.receivedBytes, &state.contentLength), 0);
    return state;
}

// Runs frames until the transfer has finished or the time limit (a guard
// against a hang, not a measurement) has passed; its state. The limit is
// read on the library's own clock, as a game's loop reads it (GetTickCount
// stands still in 32-bit programs under qemu-i386's wine).
TransferState RunUntilFinished(int transfer, int limitMs = 30000)
{
    int start = GetMilliCount(0);
    TransferState state = StateOf(transfer);
    while (state.result == -1 && GetMilliCount(0) - start < limitMs) {
        if (ProcessMessage() != 0) break;
        state = StateOf(transfer);
    }
    return state;
}

// A file for a transfer's body in the test's directory, removed first.
std::string FreshFile(const std::string &name)
{
    DeleteFileA(name.c_str());
    return name;
}

std::string Bytes(const void *data, size_t size) { return std::string(static_cast<const char *>(data), size); }

class HttpTransferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ChangeWindowMode(1);
        SetNoDisplayStart(1);
        started_ = InitLibrary() == 0;
    }
    static void TearDownTestSuite()
    {
        if (started_) EndLibrary();
        started_ = false;
    }
    void SetUp() override
    {
        ASSERT_TRUE(started_);
        ASSERT_GT(NginxPort(), 0) << "run through tests/net/run_with_http_servers.sh";
        ASSERT_GT(AnswersPort(), 0);
        ASSERT_GT(ProxyPort(), 0);
        SetHttpProxy(nullptr, 0);
    }

    static bool started_;
};

bool HttpTransferTest::started_ = false;

// ---- Files from nginx ---------------------------------------------------------------

struct ServedCase {
    const char *path; // request path ("" for none after the host)
    const char *file; // the file nginx answers with
};

const ServedCase kServed[] = {
    {"/empty.bin", "empty.bin"},
    {"/small.bin", "small.bin"},
    {"/big.bin", "big.bin"},
    {"", "index.html"},
};

TEST_F(HttpTransferTest, FilesArriveWholeIntoFilesAndMemory)
{
    for (const ServedCase &c : kServed) {
        SCOPED_TRACE(c.file);
        std::string expected = ServedFile(c.file);
        ASSERT_TRUE(c.file == std::string("empty.bin") || !expected.empty());

        std::string target = FreshFile("got_" + std::string(c.file));
        int toFile = HttpGetToFile(Url(NginxPort(), c.path).c_str(), target.c_str(), 0);
        ASSERT_GE(toFile, 0);
        TransferState state = RunUntilFinished(toFile);
        EXPECT_EQ(state.result, 0);
        EXPECT_EQ(state.detail, -1);
        EXPECT_EQ(state.contentLength, static_cast<int>(expected.size()));
        EXPECT_EQ(state.receivedBytes, static_cast<int>(expected.size()));
        EXPECT_EQ(CloseHttp(toFile), 0);
        EXPECT_TRUE(FileExists(target));
        EXPECT_TRUE(ReadWholeFile(target) == expected);

        void *body = reinterpret_cast<void *>(1);
        int toMemory = HttpGetToMemory(Url(NginxPort(), c.path).c_str(), &body, 0);
        ASSERT_GE(toMemory, 0);
        EXPECT_EQ(body, nullptr); // nothing until the length is known
        state = RunUntilFinished(toMemory);
        EXPECT_EQ(state.result, 0);
        EXPECT_EQ(state.receivedBytes, static_cast<int>(expected.size()));
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(Bytes(body, expected.size()) == expected);
        EXPECT_EQ(CloseHttp(toMemory), 0);
        EXPECT_EQ(GetHttpState(toMemory, nullptr, nullptr, nullptr, nullptr), -1);
        FreeHttpBody(body);
    }
}

TEST_F(HttpTransferTest, MissingFileEndsWithNotFoundAndTheStatusInTheLog)
{
    void *body = nullptr;
    int transfer = HttpGetToMemory(Url(NginxPort(), "/missing.bin").c_str(), &body, 0);
    ASSERT_GE(transfer, 0);
    TransferState state = RunUntilFinished(transfer);
    EXPECT_EQ(state.result, 2);
    EXPECT_EQ(state.detail, 1);
    EXPECT_EQ(body, nullptr);
    EXPECT_NE(LogText().find("接続に失敗しました (戻り値:404)"), std::string::npos);
    CloseHttp(transfer);
}

TEST_F(HttpTransferTest, HeadGivesTheContentLength)
{
    int transfer = HttpHead(Url(NginxPort(), "/big.bin").c_str(), 0);
    ASSERT_GE(transfer, 0);
    TransferState state = RunUntilFinished(transfer);
    EXPECT_EQ(state.result, 0);
    EXPECT_EQ(state.contentLength, 32 * 1024 * 1024);
    EXPECT_EQ(state.receivedBytes, 0);
    CloseHttp(transfer);
}

// ---- Requests as they arrive ------------------------------------------------------

std::string Pattern(int size)
{
    std::string data(static_cast<size_t>(size), '\0');
    for (int i = 0; i < size; ++i) data[static_cast<size_t>(i)] = static_cast<char>((i * 31 + i / 256) & 0xFF);
    return data;
}

TEST_F(HttpTransferTest, GetRequestArrivesAsWritten)
{
    void *body = nullptr;
    int transfer = HttpGetToMemory(Url(AnswersPort(), "/echo").c_str(), &body, 0);
    ASSERT_GE(transfer, 0);
    TransferState state = RunUntilFinished(transfer);
    ASSERT_EQ(state.result, 0);
    std::string expected = "GET /echo HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(AnswersPort()) +
                           "\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(Bytes(body, static_cast<size_t>(state.receivedBytes)), expected);
    CloseHttp(transfer);
    FreeHttpBody(body);
}

TEST_F(HttpTransferTest, PostBodyArrivesIntact)
{
    const int sizes[] = {0, 5, 300000};
    for (int toFile = 0; toFile < 2; ++toFile) {
        for (int size : sizes) {
            SCOPED_TRACE(std::to_string(size) + (toFile ? " into a file" : " into memory"));
            std::string data = Pattern(size);
            std::string expected = "POST /echo HTTP/1.0\nHost: 127.0.0.1:" + std::to_string(AnswersPort()) +
                                   "\nContent-Length: " + std::to_string(size) + "\n\n" + data;
            std::string url = Url(AnswersPort(), "/echo");
            void *body = nullptr;
            std::string target = FreshFile("posted.bin");
            int transfer = toFile ? HttpPostToFile(url.c_str(), data.data(), size, target.c_str(), 0)
                                  : HttpPostToMemory(url.c_str(), data.data(), size, &body, 0);
            ASSERT_GE(transfer, 0);
            data.assign(data.size(), 'x'); // the library has its own copy
            TransferState state = RunUntilFinished(transfer);
            ASSERT_EQ(state.result, 0);
            EXPECT_EQ(state.receivedBytes, static_cast<int>(expected.size()));
            CloseHttp(transfer);
            std::string got = toFile ? ReadWholeFile(target) : Bytes(body, expected.size());
            EXPECT_TRUE(got == expected);
            FreeHttpBody(body);
        }
    }
}

TEST_F(HttpTransferTest, ProxyReceivesTheWholeUrl)
{
    std::string proxyLog = EnvText("VEXLO_HTTP_PROXY_LOG");
    ASSERT_EQ(SetHttpProxy("127.0.0.1", ProxyPort()), 0);
    std::string url = Url(NginxPort(), "/small.bin");

    void *body = nullptr;
    int transfer = HttpGetToMemory(url.c_str(), &body, 1);
    ASSERT_GE(transfer, 0);
    TransferState state = RunUntilFinished(transfer);
    ASSERT_EQ(state.result, 0);
    EXPECT_TRUE(Bytes(body, static_cast<size_t>(state.receivedBytes)) == ServedFile("small.bin"));
    CloseHttp(transfer);
    FreeHttpBody(body);

    transfer = HttpHead(url.c_str(), 1);
    ASSERT_GE(transfer, 0);
    state = RunUntilFinished(transfer);
    EXPECT_EQ(state.result, 0);
    EXPECT_EQ(state.contentLength, 1500);
    CloseHttp(transfer);

    // useProxy 0 goes straight to the server even with a proxy set.
    transfer = HttpHead(url.c_str(), 0);
    ASSERT_GE(transfer, 0);
    EXPECT_EQ(RunUntilFinished(transfer).result, 0);
    CloseHttp(transfer);

    EXPECT_EQ(ReadWholeFile(proxyLog), "GET " + url + " HTTP/1.0\nHEAD " + url + " HTTP/1.0\n");
    SetHttpProxy("", 0);
}

// ---- Hand-made and hostile answers -----------------------------------------------------

struct AnswerCase {
    const char *path;
    bool toFile;
    int result, detail;
    const char *body;     // what the destination holds at the end (null: no memory block)
    int bodySize;
};

const char kNoLengthBody[] = ""; // stands for the 3072-byte body of /no-length

const AnswerCase kAnswers[] = {
    {"/truncated-status", true, 2, 3, "", 0},
    {"/truncated-status", false, 2, 3, nullptr, 0},
    {"/long-status", false, 2, 0, nullptr, 0},
    {"/long-header", false, 0, -1, "hello", 5},
    {"/long-header", true, 0, -1, "hello", 5},
    {"/short-body", false, 2, 3, nullptr, 0},
    {"/short-body", true, 2, 3, nullptr, 500}, // the file keeps the 500 bytes that came
    {"/negative-length", false, 2, 0, nullptr, 0},
    {"/negative-length", true, 2, 0, "", 0},
    {"/huge-length", false, 2, 0, nullptr, 0},
    {"/long-body", false, 0, -1, "0123456789", 10},
    {"/long-body", true, 0, -1, "0123456789", 10},
    {"/no-length", true, 0, -1, kNoLengthBody, 3072},
    {"/no-length", false, 2, 3, nullptr, 0},
    {"/server-error", false, 2, 0, nullptr, 0},
};

std::string ExpectedBody(const AnswerCase &c)
{
    if (c.body == kNoLengthBody) {
        std::string body;
        for (int i = 0; i < 3072; ++i) body += static_cast<char>(i % 256);
        return body;
    }
    if (c.body == nullptr) return std::string(static_cast<size_t>(c.bodySize), 's');
    return std::string(c.body, static_cast<size_t>(c.bodySize));
}

TEST_F(HttpTransferTest, AnswersEndWithTheirResultAndDetail)
{
    for (const AnswerCase &c : kAnswers) {
        SCOPED_TRACE(std::string(c.path) + (c.toFile ? " into a file" : " into memory"));
        std::string url = Url(AnswersPort(), c.path);
        std::string target = FreshFile("answer.bin");
        void *body = reinterpret_cast<void *>(1);
        int transfer = c.toFile ? HttpGetToFile(url.c_str(), target.c_str(), 0) : HttpGetToMemory(url.c_str(), &body, 0);
        ASSERT_GE(transfer, 0);
        TransferState state = RunUntilFinished(transfer);
        EXPECT_EQ(state.result, c.result);
        EXPECT_EQ(state.detail, c.detail);
        if (c.toFile) {
            EXPECT_TRUE(ReadWholeFile(target) == ExpectedBody(c)) << ReadWholeFile(target).size();
        } else if (c.body == nullptr) {
            EXPECT_EQ(body, nullptr);
        } else {
            ASSERT_NE(body, nullptr);
            // The block is exactly the announced length.
            EXPECT_EQ(_msize(body), static_cast<size_t>(c.bodySize));
            EXPECT_EQ(Bytes(body, static_cast<size_t>(c.bodySize)), ExpectedBody(c));
            FreeHttpBody(body);
        }
        EXPECT_EQ(CloseHttp(transfer), 0);
    }
}

// A server that sends part of the body and then nothing: the transfer keeps
// running while frames go on, until the program closes it.
TEST_F(HttpTransferTest, StalledTransferRunsUntilClosed)
{
    void *body = nullptr;
    int transfer = HttpGetToMemory(Url(AnswersPort(), "/stall").c_str(), &body, 0);
    ASSERT_GE(transfer, 0);
    int start = GetMilliCount(0);
    int frames = 0;
    TransferState state = StateOf(transfer);
    while (GetMilliCount(0) - start < 1500) {
        ASSERT_EQ(ProcessMessage(), 0);
        ++frames;
        state = StateOf(transfer);
        ASSERT_EQ(state.result, -1);
    }
    EXPECT_GT(frames, 1);
    EXPECT_EQ(state.contentLength, 100);
    EXPECT_EQ(state.receivedBytes, 10);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(Bytes(body, 10), "0123456789");

    EXPECT_EQ(CloseHttp(transfer), 0);
    EXPECT_EQ(body, nullptr); // a partial block is not handed over
    EXPECT_EQ(GetHttpState(transfer, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(CloseHttp(transfer), -1);
}

// Transfers to different servers run side by side. A second one to the same
// server while the first runs is refused: the socket layer would hand it the
// first one's connection, and both would read the same bytes.
TEST_F(HttpTransferTest, TransfersRunSideBySide)
{
    void *stalled = nullptr;
    int first = HttpGetToMemory(Url(AnswersPort(), "/stall").c_str(), &stalled, 0);
    ASSERT_GE(first, 0);
    void *small = nullptr;
    int second = HttpGetToMemory(Url(NginxPort(), "/small.bin").c_str(), &small, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(second, first);
    TransferState state = RunUntilFinished(second);
    EXPECT_EQ(state.result, 0);
    EXPECT_TRUE(Bytes(small, 1500) == ServedFile("small.bin"));

    int failures = CountInLog(kConnectFailed);
    void *refused = reinterpret_cast<void *>(1);
    EXPECT_EQ(HttpGetToMemory(Url(AnswersPort(), "/long-body").c_str(), &refused, 0), -1);
    EXPECT_EQ(CountInLog(kConnectFailed), failures + 1);

    state = StateOf(first);
    EXPECT_EQ(state.result, -1);
    EXPECT_EQ(state.receivedBytes, 10);
    ASSERT_NE(stalled, nullptr);
    EXPECT_EQ(Bytes(stalled, 10), "0123456789");
    EXPECT_EQ(CloseHttp(first), 0);
    EXPECT_EQ(CloseHttp(second), 0);
    FreeHttpBody(small);
}

// Four 32 MiB files at once (from four ports of nginx), with megabytes
// waiting in every socket before each pass: one pass of ProcessDownloads
// reads at most 4 MiB of bodies in all (not 4 MiB for each transfer), and
// the transfers take turns at it, so none has to wait for another to finish.
TEST_F(HttpTransferTest, TransfersShareOnePassBudgetAndTakeTurns)
{
    const int kTransfers = 4;
    const int kPassBytes = 4 << 20;
    std::vector<int> ports = MoreNginxPorts();
    ports.insert(ports.begin(), NginxPort());
    ASSERT_EQ(ports.size(), static_cast<size_t>(kTransfers));
    const std::string expected = ServedFile("big.bin");
    ASSERT_EQ(expected.size(), 32u << 20);
    int transfers[kTransfers];
    std::string targets[kTransfers];
    for (int i = 0; i < kTransfers; ++i) {
        targets[i] = FreshFile("turn" + std::to_string(i) + ".bin");
        transfers[i] = HttpGetToFile(Url(ports[i], "/big.bin").c_str(), targets[i].c_str(), 0);
        ASSERT_GE(transfers[i], 0);
    }

    int largestPass = 0, passes = 0;
    bool someFinished = false, othersHadBytes = false, allFinished = false;
    int start = GetMilliCount(0);
    while (!allFinished && GetMilliCount(0) - start < 120000) {
        ASSERT_EQ(ProcessMessage(), 0);
        Sleep(20); // the sockets fill meanwhile
        int before = 0, after = 0;
        for (int transfer : transfers) before += StateOf(transfer).receivedBytes;
        ProcessDownloads();
        ++passes;
        allFinished = true;
        int finished = 0, withBytes = 0;
        for (int transfer : transfers) {
            TransferState state = StateOf(transfer);
            after += state.receivedBytes;
            finished += state.result != -1;
            withBytes += state.receivedBytes > 0;
            allFinished = allFinished && state.result != -1;
        }
        largestPass = std::max(largestPass, after - before);
        if (finished > 0 && !someFinished) {
            someFinished = true;
            othersHadBytes = withBytes == kTransfers;
        }
    }
    std::printf("four transfers: %d passes, at most %d bytes a pass\n", passes, largestPass);
    EXPECT_TRUE(allFinished);
    EXPECT_LE(largestPass, kPassBytes);
    EXPECT_TRUE(othersHadBytes) << "a transfer finished before every other one had received anything";
    for (int i = 0; i < kTransfers; ++i) {
        SCOPED_TRACE(targets[i]);
        TransferState state = StateOf(transfers[i]);
        EXPECT_EQ(state.result, 0);
        EXPECT_EQ(state.receivedBytes, static_cast<int>(expected.size()));
        EXPECT_EQ(CloseHttp(transfers[i]), 0);
        EXPECT_TRUE(ReadWholeFile(targets[i]) == expected);
        DeleteFileA(targets[i].c_str());
    }
}

TEST_F(HttpTransferTest, FirstFinishWins)
{
    // Each row: two finishes in order, then the state they leave.
    const int rows[][6] = {{2, 1, 0, -1, 2, 1}, {0, -1, 2, 3, 0, -1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row[0]);
        std::string target = FreshFile("finished.bin");
        int transfer = HttpGetToFile(Url(AnswersPort(), "/stall").c_str(), target.c_str(), 0);
        ASSERT_GE(transfer, 0);
        EXPECT_EQ(FinishDownload(transfer, row[0], row[1]), 0);
        EXPECT_EQ(FinishDownload(transfer, row[2], row[3]), 0);
        ProcessMessage(); // a finished transfer is not stepped again
        TransferState state = StateOf(transfer);
        EXPECT_EQ(state.result, row[4]);
        EXPECT_EQ(state.detail, row[5]);
        EXPECT_EQ(CloseHttp(transfer), 0);
        EXPECT_EQ(FinishDownload(transfer, 0, -1), -1);
    }
}

// ---- Starting -----------------------------------------------------------------------------

TEST_F(HttpTransferTest, UrlWithNothingAfterTheHostAsksForTheRoot)
{
    char host[URL_HOST_SIZE], path[URL_PATH_SIZE], file[URL_FILE_SIZE];
    int port = 0;
    ASSERT_EQ(ResolveUrl("http://127.0.0.1", 0, host, path, file, &port), 0);
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_STREQ(path, "/");
    EXPECT_STREQ(file, "index.htm");
    EXPECT_EQ(port, 80);

    // Through the proxy: the proxy's host and port, the whole URL as the path.
    ASSERT_EQ(SetHttpProxy("127.0.0.1", ProxyPort()), 0);
    ASSERT_EQ(ResolveUrl("http://example.test:8080/a b/c.txt", 1, host, path, file, &port), 0);
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_STREQ(path, "http://example.test:8080/a+b/c.txt");
    EXPECT_STREQ(file, "c.txt");
    EXPECT_EQ(port, ProxyPort());
    SetHttpProxy(nullptr, 0);
}

TEST_F(HttpTransferTest, FailedStartsAreLoggedAndClaimNoSlot)
{
    EXPECT_EQ(HttpGetToFile("127.0.0.1/x.bin", "x.bin", 0), -1);
    EXPECT_NE(LogText().find("ＵＲＬ 127.0.0.1/x.bin の解析に失敗しました\r\n"), std::string::npos);

    void *body = nullptr;
    std::string closed = Url(EnvPort("VEXLO_HTTP_CLOSED_PORT"), "/x.bin");
    int failures = CountInLog(kConnectFailed);
    EXPECT_EQ(HttpGetToMemory(closed.c_str(), &body, 0), -1);
    EXPECT_EQ(CountInLog(kConnectFailed), failures + 1);

    // The first slot is still free.
    int slot = AllocDownloadSlot();
    EXPECT_EQ(slot, 0);
    FreeDownloadSlot(slot);
}

TEST_F(HttpTransferTest, ConnectionModesComeBackAfterAStart)
{
    const int modes[][2] = {{1, 1}, {1, 0}, {0, 1}};
    for (const auto &mode : modes) {
        SetNetworkBufferedMode(mode[0]);
        SetNetworkAutoCloseMode(mode[1]);
        int transfer = HttpHead(Url(NginxPort(), "/small.bin").c_str(), 0);
        ASSERT_GE(transfer, 0);
        EXPECT_EQ(GetNetworkBufferedMode(), mode[0]);
        EXPECT_EQ(GetNetworkAutoCloseMode(), mode[1]);
        EXPECT_EQ(RunUntilFinished(transfer).result, 0); // the transfer's own connection is direct
        CloseHttp(transfer);
    }
    SetNetworkBufferedMode(1);
    SetNetworkAutoCloseMode(1);
}

TEST_F(HttpTransferTest, HundredSlotsAtMost)
{
    std::vector<int> slots;
    for (int i = 0; i < 100; ++i) slots.push_back(AllocDownloadSlot());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(slots[static_cast<size_t>(i)], i);
    EXPECT_EQ(AllocDownloadSlot(), -1);
    EXPECT_NE(LogText().find("同時にダウンロードしているファイルが限界に達していたためダウンロードを開始できませんでした\r\n"),
              std::string::npos);
    EXPECT_EQ(FreeDownloadSlot(42), 0);
    EXPECT_EQ(AllocDownloadSlot(), 42);
    for (int slot : slots) EXPECT_EQ(FreeDownloadSlot(slot), 0);
    EXPECT_EQ(AllocDownloadSlot(), 0);
    FreeDownloadSlot(0);
}

} // namespace
