// HTTP/1.0 transfers in the background of the frame loop: a table of up to
// 100 transfers, each a small state machine over a direct-mode connection
// that ProcessMessage steps twice a frame. A step sends the request, reads
// the response head one line at a time (StepHttpHead over peeked bytes) and
// then the body, into a file or into a block sized by Content-Length, as
// far as the received data allows, and returns.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// The response head's struct HttpHead shares its name with the public
// operation HttpHead: it is declared first and named as "struct HttpHead".
#include "net/http_response.h"

#include "Vexlo.h"
#include "net/network.h"
#include "net/url.h"

namespace {

const int DOWNLOAD_SLOT_COUNT = 100;
const int PROXY_HOST_SIZE = 256;
// Body bytes one recv takes at most: a recv is a call into the system (a
// round trip to a server process under some hosts), so each takes a good
// share of what has arrived; a file's bytes go through one buffer of this
// size, used again for every read (memory touched for the first time costs
// more than the copy).
const int BODY_READ_SIZE = 1024 * 1024;
// What the body reads of all transfers take together in one pass of
// ProcessDownloads: this many bytes, or the reads that end once this many
// microseconds have passed since the pass began, whichever comes first, so
// that fast servers cannot hold one ProcessMessage for whole bodies however
// many transfers run (writing a fresh memory block costs far more a byte
// than a file on some hosts).
const int BODY_STEP_BYTES = 4 << 20;
const long long BODY_STEP_MICROSECONDS = 4000;
// The socket receive buffer of a transfer's connection. The body is read
// only twice a frame; a large buffer lets the server go on sending in
// between (the system's default fills within a millisecond on loopback).
const int TRANSFER_RECEIVE_BUFFER = 8 << 20;
// Room for a request head. The longest GET (255-byte path, 127-byte host,
// 5-digit port) takes 432 bytes and the longest POST 438, so every request
// of a path and host that fit their fields fits here.
const int REQUEST_HEAD_SIZE = 516;

enum DownloadMethod { METHOD_GET = 0, METHOD_POST = 1, METHOD_HEAD = 2 };
enum DownloadDestination { DESTINATION_FILE = 0, DESTINATION_MEMORY = 1 };
enum DownloadResult { RESULT_RUNNING = -1, RESULT_SUCCESS = 0, RESULT_FAILURE = 2 };
enum DownloadDetail {
    DETAIL_NONE = -1,
    DETAIL_OTHER_STATUS = 0,
    DETAIL_NOT_FOUND = 1,
    DETAIL_NO_MEMORY = 2,
    DETAIL_ENDED_EARLY = 3,
};
// Steps of the machines: the request goes out, then the status line, the
// headers and the body are read; the last step only confirms the success.
enum DownloadStep { STEP_SEND = 0, STEP_STATUS = 1, STEP_HEADERS = 2, STEP_BODY = 3, STEP_DONE = 4 };

struct DownloadRecord {
    int method;
    int step;
    int result;
    int detail;
    int connection;  // network handle, -1 when closed
    int destination; // DESTINATION_FILE or DESTINATION_MEMORY
    std::FILE *destinationFile;
    void **destinationPointer; // the caller's variable that receives the body block
    int contentLength;         // -1 while unknown
    int receivedBytes;
    char host[URL_HOST_SIZE];
    char requestPath[URL_PATH_SIZE];
    char *postData;
    int postLength;
    int port;

    // The body block of a memory destination (also in *destinationPointer);
    // the caller owns it once the transfer has succeeded.
    char *body;
    // The request as it goes out, head and body; a non-blocking send may
    // take only part of it at a time.
    char *request;
    int requestLength;
    int requestSent;
    struct HttpHead head;
    // The start of a head line whose end has not come yet.
    char partialLine[HTTP_LINE_LIMIT];
    int partialLength;
};

struct DownloadTable {
    DownloadRecord *slots[DOWNLOAD_SLOT_COUNT];
    int count;
    // The slot a pass of ProcessDownloads began with: the next pass begins
    // after it, so that every transfer takes its turn at the shared budget.
    int firstSlotOfLastPass;
    char proxyHost[PROXY_HOST_SIZE];
    int proxyPort;
};

DownloadTable g_downloads;

DownloadRecord *RecordAt(int slot)
{
    if (slot < 0 || slot >= DOWNLOAD_SLOT_COUNT) return nullptr;
    return g_downloads.slots[slot];
}

bool IsConnectionOfTransfer(int connection)
{
    for (DownloadRecord *record : g_downloads.slots)
        if (record != nullptr && record->connection == connection) return true;
    return false;
}

// ---- Sending ------------------------------------------------------------------

// Formats the request head of the record's method; its length, or -1 when it
// does not fit.
int FormatRequestHead(const DownloadRecord *record, char *head)
{
    int length = -1;
    switch (record->method) {
    case METHOD_GET:
        length = std::snprintf(head, REQUEST_HEAD_SIZE, "GET %s HTTP/1.0\r\nHost: %s:%d\r\nConnection: close\r\n\r\n",
                               record->requestPath, record->host, record->port);
        break;
    case METHOD_POST:
        length = std::snprintf(head, REQUEST_HEAD_SIZE, "POST %s HTTP/1.0\nHost: %s:%d\nContent-Length: %d\n\n",
                               record->requestPath, record->host, record->port, record->postLength);
        break;
    case METHOD_HEAD:
        length = std::snprintf(head, REQUEST_HEAD_SIZE, "HEAD %s HTTP/1.0\n\n", record->requestPath);
        break;
    }
    return length >= 0 && length < REQUEST_HEAD_SIZE ? length : -1;
}

// Builds the request (head and, for POST, the body) at the first call and
// sends as much of it as the connection takes. true once all of it is out.
bool SendRequest(int slot, DownloadRecord *record)
{
    if (record->request == nullptr) {
        char head[REQUEST_HEAD_SIZE];
        int headLength = FormatRequestHead(record, head);
        if (headLength < 0) {
            FinishDownload(slot, RESULT_FAILURE, DETAIL_OTHER_STATUS);
            return false;
        }
        int bodyLength = record->method == METHOD_POST ? record->postLength : 0;
        record->request = static_cast<char *>(std::malloc(static_cast<size_t>(headLength) + bodyLength));
        if (record->request == nullptr) {
            FinishDownload(slot, RESULT_FAILURE, DETAIL_NO_MEMORY);
            return false;
        }
        std::memcpy(record->request, head, static_cast<size_t>(headLength));
        if (bodyLength > 0) std::memcpy(record->request + headLength, record->postData, static_cast<size_t>(bodyLength));
        record->requestLength = headLength + bodyLength;
        record->requestSent = 0;
    }
    while (record->requestSent < record->requestLength) {
        int sent = NetworkSend(record->connection, record->request + record->requestSent,
                               record->requestLength - record->requestSent);
        // Nothing taken: the socket is full (or the connection went, which
        // the check at the start of the next step sees).
        if (sent <= 0) return false;
        record->requestSent += sent;
    }
    std::free(record->request);
    record->request = nullptr;
    return true;
}

// ---- The response head ----------------------------------------------------------

// Takes count bytes that were peeked out of the connection.
void TakeBytes(int connection, int count)
{
    char scratch[HTTP_LINE_LIMIT];
    while (count > 0) {
        int size = count < HTTP_LINE_LIMIT ? count : HTTP_LINE_LIMIT;
        int taken = NetworkRecv(connection, scratch, size);
        if (taken <= 0) return;
        count -= taken;
    }
}

// Reads at most one line of the response head out of the bytes kept from
// earlier steps and those waiting in the connection. The start of a line
// whose end has not come yet is taken out of the connection and kept: the
// socket reports the server's close only once every waiting byte was read,
// so a line cut by a close then ends the transfer (through the check at the
// start of each step) instead of waiting for ever.
HttpHeadEvent ReadHeadLine(DownloadRecord *record)
{
    char bytes[HTTP_LINE_LIMIT];
    int kept = record->partialLength;
    std::memcpy(bytes, record->partialLine, static_cast<size_t>(kept));
    int peeked = NetworkRecvPeek(record->connection, bytes + kept, HTTP_LINE_LIMIT - kept);
    if (peeked < 0) peeked = 0;
    int take = 0;
    HttpHeadEvent event = StepHttpHead(&record->head, bytes, kept + peeked, &take);
    if (event == HTTP_HEAD_WAIT && take == 0) {
        // No line end among fewer than HTTP_LINE_LIMIT bytes: keep them.
        TakeBytes(record->connection, peeked);
        std::memcpy(record->partialLine + kept, bytes + kept, static_cast<size_t>(peeked));
        record->partialLength = kept + peeked;
    } else if (take > 0) {
        // The kept bytes hold no line end, so what is taken covers them all.
        TakeBytes(record->connection, take - kept);
        record->partialLength = 0;
    }
    return event;
}

// The status line of a GET or POST; true when the headers follow.
bool ReadStatusLine(int slot, DownloadRecord *record)
{
    HttpHeadEvent event = ReadHeadLine(record);
    if (event == HTTP_HEAD_WAIT || event == HTTP_HEAD_DONE) return false;
    if (event != HTTP_HEAD_STATUS) {
        // A status line that is too long or has no number.
        FinishDownload(slot, RESULT_FAILURE, DETAIL_OTHER_STATUS);
        return false;
    }
    int status = record->head.status;
    if (status == 200) return true;
    if (record->method == METHOD_GET) AddAppLogFormat("接続に失敗しました (戻り値:%d)", status);
    FinishDownload(slot, RESULT_FAILURE, status == 404 ? DETAIL_NOT_FOUND : DETAIL_OTHER_STATUS);
    return false;
}

// One header line of a GET or POST; true when the headers ended and the body
// follows.
bool ReadHeaderLine(int slot, DownloadRecord *record)
{
    switch (ReadHeadLine(record)) {
    case HTTP_HEAD_END:
        return true;
    case HTTP_HEAD_CONTENT_LENGTH:
        record->contentLength = record->head.contentLength;
        if (record->destination == DESTINATION_MEMORY) {
            // At least one byte, so that an empty body still gets a block.
            size_t size = record->contentLength > 0 ? static_cast<size_t>(record->contentLength) : 1;
            record->body = static_cast<char *>(std::malloc(size));
            *record->destinationPointer = record->body;
            if (record->body == nullptr) FinishDownload(slot, RESULT_FAILURE, DETAIL_NO_MEMORY);
        }
        return false;
    case HTTP_HEAD_BAD:
        FinishDownload(slot, RESULT_FAILURE, DETAIL_OTHER_STATUS);
        return false;
    default:
        return false;
    }
}

// ---- The body ---------------------------------------------------------------------

bool IsBodyComplete(const DownloadRecord *record)
{
    return record->contentLength >= 0 && record->receivedBytes >= record->contentLength;
}

// What is left of a pass's body reads; see BODY_STEP_BYTES.
struct BodyBudget {
    int bytes;
    long long start;
};

BodyBudget FreshBodyBudget() { return BodyBudget{BODY_STEP_BYTES, GetMicroCount(0)}; }

// Reads what has arrived of the body, BODY_READ_SIZE bytes a read at most,
// never more than the announced length or the budget left. A memory
// destination without a length has no block: its bytes are read and dropped
// until the server closes, which fails the transfer.
void ReadBody(int slot, DownloadRecord *record, BodyBudget &budget)
{
    // One buffer for every file transfer: the steps run one after another.
    static char buffer[BODY_READ_SIZE];
    for (;;) {
        if (IsBodyComplete(record)) {
            record->step = STEP_DONE;
            FinishDownload(slot, RESULT_SUCCESS, DETAIL_NONE);
            return;
        }
        if (budget.bytes <= 0 || GetMicroCount(0) - budget.start >= BODY_STEP_MICROSECONDS) return;
        int size = GetHttpBodyReadSize(record->contentLength, record->receivedBytes,
                                       std::min(BODY_READ_SIZE, budget.bytes));
        int received;
        if (record->destination == DESTINATION_MEMORY && record->contentLength >= 0)
            received = NetworkRecv(record->connection, record->body + record->receivedBytes, size);
        else
            received = NetworkRecv(record->connection, buffer, size);
        if (received < 0) return; // nothing waiting
        budget.bytes -= received;
        if (received == 0) {
            // The server closed: only a file without a length is complete.
            bool complete = record->contentLength < 0 && record->destination == DESTINATION_FILE;
            if (complete) record->step = STEP_DONE;
            FinishDownload(slot, complete ? RESULT_SUCCESS : RESULT_FAILURE, complete ? DETAIL_NONE : DETAIL_ENDED_EARLY);
            return;
        }
        if (record->destination == DESTINATION_FILE) {
            if (std::fwrite(buffer, 1, static_cast<size_t>(received), record->destinationFile) !=
                static_cast<size_t>(received)) {
                FinishDownload(slot, RESULT_FAILURE, DETAIL_OTHER_STATUS);
                return;
            }
        } else if (record->contentLength < 0) {
            continue; // dropped
        }
        record->receivedBytes += received;
    }
}

// ---- The machines ---------------------------------------------------------------------

// The steps every method begins with: the request goes out, the status line
// comes in. false while either is still under way (or the transfer ended).
bool SendAndReadStatus(int slot, DownloadRecord *record)
{
    if (record->step == STEP_SEND) {
        if (!SendRequest(slot, record)) return false;
        record->step = STEP_STATUS;
    }
    if (record->step == STEP_STATUS) {
        if (!ReadStatusLine(slot, record)) return false;
        record->step = STEP_HEADERS;
    }
    return true;
}

// GET and POST: they differ in the request and in the log line of a status
// other than 200, which only GET writes.
void StepGetOrPost(int slot, DownloadRecord *record, BodyBudget &budget)
{
    if (!SendAndReadStatus(slot, record)) return;
    if (record->step == STEP_HEADERS) {
        // One header line per step.
        if (!ReadHeaderLine(slot, record)) return;
        record->step = STEP_BODY;
    }
    if (record->step == STEP_BODY) ReadBody(slot, record, budget);
    if (record->step == STEP_DONE) FinishDownload(slot, RESULT_SUCCESS, DETAIL_NONE);
}

// HEAD: done once the Content-Length header has come. Without one the
// transfer ends when the server closes, as a connection that ended early.
void StepHead(int slot, DownloadRecord *record)
{
    if (!SendAndReadStatus(slot, record)) return;
    if (record->step == STEP_HEADERS) {
        HttpHeadEvent event = ReadHeadLine(record);
        if (event == HTTP_HEAD_CONTENT_LENGTH) {
            record->contentLength = record->head.contentLength;
            record->step = STEP_BODY;
        } else if (event == HTTP_HEAD_BAD) {
            FinishDownload(slot, RESULT_FAILURE, DETAIL_OTHER_STATUS);
            return;
        } else {
            return;
        }
    }
    FinishDownload(slot, RESULT_SUCCESS, DETAIL_NONE);
}

// Claims a slot for a transfer of url and connects; the slot, or -1.
int StartTransfer(const char *url, int useProxy, int method)
{
    int slot = AllocDownloadSlot();
    if (slot < 0) return -1;
    DownloadRecord *record = g_downloads.slots[slot];
    int connection = OpenHttpConnection(url, useProxy, nullptr, record->host, record->requestPath, nullptr, &record->port);
    if (connection < 0) {
        FreeDownloadSlot(slot);
        return -1;
    }
    record->connection = connection;
    record->method = method;
    record->step = STEP_SEND;
    record->result = RESULT_RUNNING;
    record->detail = DETAIL_NONE;
    record->contentLength = -1;
    record->receivedBytes = 0;
    StartHttpHead(&record->head);
    return slot;
}

// Ends a transfer that has just been started and frees its slot.
int AbandonTransfer(int slot)
{
    FinishDownload(slot, RESULT_FAILURE, DETAIL_ENDED_EARLY);
    FreeDownloadSlot(slot);
    return -1;
}

int StartFileTransfer(const char *url, int useProxy, int method, const char *fileName)
{
    int slot = StartTransfer(url, useProxy, method);
    if (slot < 0) return -1;
    DownloadRecord *record = g_downloads.slots[slot];
    record->destination = DESTINATION_FILE;
    record->destinationFile = std::fopen(fileName, "wb");
    if (record->destinationFile == nullptr) {
        AddAppLogFormat("ダウンロード先ファイル %s を開けませんでした\n", fileName);
        return AbandonTransfer(slot);
    }
    return slot;
}

int StartMemoryTransfer(const char *url, int useProxy, int method, void **body)
{
    *body = nullptr;
    int slot = StartTransfer(url, useProxy, method);
    if (slot < 0) return -1;
    DownloadRecord *record = g_downloads.slots[slot];
    record->destination = DESTINATION_MEMORY;
    record->destinationPointer = body;
    return slot;
}

// Copies the body of a POST into the transfer; false when no memory.
bool SetPostData(int slot, const void *data, int size)
{
    DownloadRecord *record = g_downloads.slots[slot];
    if (size > 0) {
        record->postData = static_cast<char *>(std::malloc(static_cast<size_t>(size)));
        if (record->postData == nullptr) return false;
        std::memcpy(record->postData, data, static_cast<size_t>(size));
    }
    record->postLength = size;
    return true;
}

bool IsPostBodyValid(const void *data, int size) { return size >= 0 && (size == 0 || data != nullptr); }

} // namespace

// ---- The table ------------------------------------------------------------------------

int ResetDownloads()
{
    // Records left from an earlier start (EndLibrary normally frees them all)
    // are dropped without touching their connections, which ended with the
    // network.
    for (DownloadRecord *&record : g_downloads.slots) {
        if (record == nullptr) continue;
        if (record->destinationFile != nullptr) std::fclose(record->destinationFile);
        std::free(record->postData);
        std::free(record->request);
        delete record;
        record = nullptr;
    }
    g_downloads.count = 0;
    g_downloads.firstSlotOfLastPass = DOWNLOAD_SLOT_COUNT - 1;
    g_downloads.proxyHost[0] = '\0';
    g_downloads.proxyPort = 0;
    return 0;
}

int AllocDownloadSlot()
{
    if (g_downloads.count >= DOWNLOAD_SLOT_COUNT)
        return AddAppLog("同時にダウンロードしているファイルが限界に達していたためダウンロードを開始できませんでした\n");
    for (int slot = 0; slot < DOWNLOAD_SLOT_COUNT; ++slot) {
        if (g_downloads.slots[slot] != nullptr) continue;
        DownloadRecord *record = new (std::nothrow) DownloadRecord{};
        if (record == nullptr) return AddAppLog("ダウンロード処理用データ領域の確保に失敗しました\n");
        g_downloads.slots[slot] = record;
        ++g_downloads.count;
        return slot;
    }
    return -1;
}

int FreeDownloadSlot(int slot)
{
    DownloadRecord *record = RecordAt(slot);
    if (record == nullptr) return -1;
    delete record;
    g_downloads.slots[slot] = nullptr;
    --g_downloads.count;
    return 0;
}

// Closes the connection and the file and frees the request. The first finish
// sets the result and the detail together; later ones leave both. A memory
// destination of a transfer that did not succeed loses its block, and the
// caller's variable becomes null.
int FinishDownload(int slot, int result, int detail)
{
    DownloadRecord *record = RecordAt(slot);
    if (record == nullptr) return -1;
    if (record->connection != -1) {
        CloseNetwork(record->connection);
        record->connection = -1;
    }
    std::free(record->postData);
    record->postData = nullptr;
    std::free(record->request);
    record->request = nullptr;
    if (record->destinationFile != nullptr) {
        std::fclose(record->destinationFile);
        record->destinationFile = nullptr;
    }
    if (record->result == RESULT_RUNNING) {
        record->result = result;
        record->detail = detail;
    }
    if (record->destination == DESTINATION_MEMORY && record->result != RESULT_SUCCESS) {
        std::free(record->body);
        record->body = nullptr;
        if (record->destinationPointer != nullptr) *record->destinationPointer = nullptr;
    }
    return 0;
}

// A transfer that still runs is ended as failed (the connection ended
// early): a memory destination then loses its partial block instead of
// handing it over as if complete.
int CloseDownload(int slot)
{
    DownloadRecord *record = RecordAt(slot);
    if (record == nullptr) return -1;
    if (record->result == RESULT_RUNNING)
        FinishDownload(slot, RESULT_FAILURE, DETAIL_ENDED_EARLY);
    else
        FinishDownload(slot, RESULT_SUCCESS, DETAIL_NONE);
    return FreeDownloadSlot(slot);
}

namespace {

void StepDownloadWithin(int slot, BodyBudget &budget)
{
    DownloadRecord *record = RecordAt(slot);
    if (record == nullptr || record->result != RESULT_RUNNING) return;

    // A connection that is down with nothing left to read. A file body
    // without a length ends that way when it is complete.
    int connected = NetworkGetConnectedFlag(record->connection);
    if (connected < 0 || (connected == 0 && NetworkGetDataLength(record->connection) == 0)) {
        bool complete = connected == 0 && record->method != METHOD_HEAD && record->step == STEP_BODY &&
                        record->contentLength < 0 && record->destination == DESTINATION_FILE;
        if (complete) record->step = STEP_DONE;
        FinishDownload(slot, complete ? RESULT_SUCCESS : RESULT_FAILURE, complete ? DETAIL_NONE : DETAIL_ENDED_EARLY);
        return;
    }

    if (record->method == METHOD_HEAD)
        StepHead(slot, record);
    else
        StepGetOrPost(slot, record, budget);
}

} // namespace

int StepDownload(int slot)
{
    if (RecordAt(slot) == nullptr) return -1;
    BodyBudget budget = FreshBodyBudget();
    StepDownloadWithin(slot, budget);
    return 0;
}

// Steps every transfer once; their body reads share one budget. A pass
// begins with the transfer after the one the last pass began with, so that
// when the budget runs out early each transfer still takes its turn first.
int ProcessDownloads()
{
    BodyBudget budget = FreshBodyBudget();
    int stepped = 0;
    int first = -1;
    for (int i = 1; i <= DOWNLOAD_SLOT_COUNT && stepped < g_downloads.count; ++i) {
        int slot = (g_downloads.firstSlotOfLastPass + i) % DOWNLOAD_SLOT_COUNT;
        if (g_downloads.slots[slot] == nullptr) continue;
        if (first < 0) first = slot;
        StepDownloadWithin(slot, budget);
        ++stepped;
    }
    if (first >= 0) g_downloads.firstSlotOfLastPass = first;
    return 0;
}

int EndAllDownloads()
{
    for (int slot = 0; slot < DOWNLOAD_SLOT_COUNT; ++slot)
        if (g_downloads.slots[slot] != nullptr) CloseDownload(slot);
    return 0;
}

// ---- Connections --------------------------------------------------------------------

int ResolveUrl(const char *url, int proxyFlag, char *host, char *path, char *file, int *port)
{
    HttpProxy proxy = {g_downloads.proxyHost, g_downloads.proxyPort};
    return ResolveUrl(url, proxyFlag == 1 ? &proxy : nullptr, host, path, file, port);
}

int OpenHttpConnection(const char *url, int proxyFlag, unsigned char address[4], char *host, char *path,
                       char *file, int *port)
{
    char foundHost[URL_HOST_SIZE];
    char foundPath[URL_PATH_SIZE];
    char foundFile[URL_FILE_SIZE];
    int foundPort = -1;
    if (ResolveUrl(url, proxyFlag, foundHost, foundPath, foundFile, &foundPort) != 0)
        return AddAppLogFormat("ＵＲＬ %s の解析に失敗しました\n", url);
    unsigned char foundAddress[4] = {};
    if (ResolveHost(foundHost, foundAddress) != 0)
        return AddAppLogFormat("ダウンロード先ホスト %s が見つかりませんでした", foundHost);

    // A transfer reads the socket's bytes as they are: direct mode, and no
    // closing behind its back once the server has closed.
    int buffered = GetNetworkBufferedMode();
    int autoClose = GetNetworkAutoCloseMode();
    int receiveBuffer = GetNetworkReceiveBufferSize();
    SetNetworkBufferedMode(0);
    SetNetworkAutoCloseMode(0);
    SetNetworkReceiveBufferSize(TRANSFER_RECEIVE_BUFFER);
    int connection = ConnectNetwork(foundAddress, foundPort);
    SetNetworkBufferedMode(buffered);
    SetNetworkAutoCloseMode(autoClose);
    SetNetworkReceiveBufferSize(receiveBuffer);
    // ConnectNetwork hands out an open connection to the same address and
    // port again; one that another transfer reads cannot carry this one.
    if (connection < 0 || IsConnectionOfTransfer(connection))
        return AddAppLogFormat("ダウンロード先ホスト %s への接続に失敗しました", foundHost);

    if (address != nullptr) std::memcpy(address, foundAddress, sizeof foundAddress);
    if (host != nullptr) std::strcpy(host, foundHost);
    if (path != nullptr) std::strcpy(path, foundPath);
    if (file != nullptr) std::strcpy(file, foundFile);
    if (port != nullptr) *port = foundPort;
    return connection;
}

// ---- Public operations -------------------------------------------------------------

extern "C" int SetHttpProxy(const char *host, int port)
{
    if (host == nullptr || host[0] == '\0') {
        g_downloads.proxyHost[0] = '\0';
        g_downloads.proxyPort = 0;
        return 0;
    }
    if (std::strlen(host) >= URL_HOST_SIZE || port < 1 || port > 65535) return -1;
    std::strcpy(g_downloads.proxyHost, host);
    g_downloads.proxyPort = port;
    return 0;
}

extern "C" int HttpGetToFile(const char *url, const char *fileName, int useProxy)
{
    if (url == nullptr || fileName == nullptr) return -1;
    return StartFileTransfer(url, useProxy, METHOD_GET, fileName);
}

extern "C" int HttpGetToMemory(const char *url, void **body, int useProxy)
{
    if (url == nullptr || body == nullptr) return -1;
    return StartMemoryTransfer(url, useProxy, METHOD_GET, body);
}

extern "C" int HttpPostToFile(const char *url, const void *data, int size, const char *fileName, int useProxy)
{
    if (url == nullptr || fileName == nullptr || !IsPostBodyValid(data, size)) return -1;
    int slot = StartFileTransfer(url, useProxy, METHOD_POST, fileName);
    if (slot < 0) return -1;
    if (!SetPostData(slot, data, size)) return AbandonTransfer(slot);
    return slot;
}

extern "C" int HttpPostToMemory(const char *url, const void *data, int size, void **body, int useProxy)
{
    if (url == nullptr || body == nullptr || !IsPostBodyValid(data, size)) return -1;
    int slot = StartMemoryTransfer(url, useProxy, METHOD_POST, body);
    if (slot < 0) return -1;
    if (!SetPostData(slot, data, size)) return AbandonTransfer(slot);
    return slot;
}

extern "C" int HttpHead(const char *url, int useProxy)
{
    if (url == nullptr) return -1;
    return StartTransfer(url, useProxy, METHOD_HEAD);
}

extern "C" int GetHttpState(int transfer, int *result, int *detail, int *receivedBytes, int *contentLength)
{
    const DownloadRecord *record = RecordAt(transfer);
    if (record == nullptr) return -1;
    if (result != nullptr) *result = record->result;
    if (detail != nullptr) *detail = record->detail;
    if (receivedBytes != nullptr) *receivedBytes = record->receivedBytes;
    if (contentLength != nullptr) *contentLength = record->contentLength;
    return 0;
}

extern "C" int CloseHttp(int transfer) { return CloseDownload(transfer); }

extern "C" void FreeHttpBody(void *body) { std::free(body); }
