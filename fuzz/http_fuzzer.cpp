// A server's answer to a transfer: the head read line by line through
// StepHttpHead the way the socket side feeds it (a peek of at most
// HTTP_LINE_LIMIT bytes, then taking what it is told), the body after it
// read in capped pieces. The first input byte chooses how the answer
// arrives; the same answer arriving all at once must mean the same thing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/http_response.h"

namespace {

struct Outcome {
    std::vector<int> events;
    int status = 0;
    int contentLength = 0;
    size_t headBytes = 0; // bytes the head took out of the connection
    bool ended = false;   // HTTP_HEAD_END was reached
};

void Check(bool condition)
{
    if (!condition) std::abort();
}

// Piece sizes from a small generator; seed 0 delivers everything at once.
Outcome ReadHead(const char *answer, size_t size, uint32_t seed)
{
    Outcome out;
    HttpHead head;
    StartHttpHead(&head);
    std::string arrived;
    size_t sent = 0;
    uint32_t state = seed * 2654435761u + 1;
    for (;;) {
        int window = static_cast<int>(arrived.size() < HTTP_LINE_LIMIT ? arrived.size() : HTTP_LINE_LIMIT);
        int take = -1;
        HttpHeadEvent event = StepHttpHead(&head, arrived.data(), window, &take);
        Check(take >= 0 && take <= window);
        arrived.erase(0, static_cast<size_t>(take));
        out.headBytes += static_cast<size_t>(take);
        if (event == HTTP_HEAD_DONE) break;
        if (event == HTTP_HEAD_WAIT) {
            if (take > 0) continue;
            if (sent == size) break;
            size_t piece = size - sent;
            if (seed != 0) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                size_t n = 1 + state % 300;
                if (n < piece) piece = n;
            }
            arrived.append(answer + sent, piece);
            sent += piece;
            continue;
        }
        out.events.push_back(event);
        if (event == HTTP_HEAD_STATUS) Check(head.phase == (head.status == 200 ? HTTP_PHASE_HEADERS : HTTP_PHASE_DONE));
        if (event == HTTP_HEAD_CONTENT_LENGTH) Check(head.contentLength >= 0);
        if (event == HTTP_HEAD_END) out.ended = true;
        if (event == HTTP_HEAD_BAD || event == HTTP_HEAD_END) Check(head.phase == HTTP_PHASE_DONE);
    }
    Check(head.contentLength >= -1);
    out.status = head.status;
    out.contentLength = head.contentLength;
    return out;
}

// Every line ReadHttpLine hands out is the text before a LF it also took,
// shorter than the limit; the parsers read whatever it holds.
void ReadLines(const char *answer, size_t size)
{
    HttpLineReader reader{};
    size_t at = 0;
    while (at < size) {
        int count = static_cast<int>(size - at < 1000 ? size - at : 1000);
        char line[HTTP_LINE_SIZE];
        int take = -1;
        HttpLineResult result = ReadHttpLine(&reader, answer + at, count, line, &take);
        Check(take >= 0 && take <= count);
        if (result == HTTP_LINE_READY) {
            Check(take >= 1 && answer[at + static_cast<size_t>(take) - 1] == '\n');
            size_t length = std::strlen(line);
            Check(length < static_cast<size_t>(HTTP_LINE_LIMIT) && std::memchr(line, '\n', length) == nullptr);
            int status = 0;
            ParseHttpStatus(line, &status);
            int contentLength = -1;
            if (ParseHttpHeader(line, &contentLength) == HTTP_HEADER_CONTENT_LENGTH) Check(contentLength >= 0);
        }
        if (take == 0) break; // an incomplete last line
        at += static_cast<size_t>(take);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 20) return 0;
    uint32_t seed = data[0] | 1u;
    const char *answer = reinterpret_cast<const char *>(data + 1);
    size_t length = size - 1;

    Outcome pieces = ReadHead(answer, length, seed);
    Outcome whole = ReadHead(answer, length, 0);
    Check(pieces.events == whole.events);
    Check(pieces.status == whole.status);
    Check(pieces.contentLength == whole.contentLength);
    Check(pieces.headBytes == whole.headBytes);

    // The body as a transfer reads it: never past the announced length.
    if (whole.ended) {
        size_t left = length - whole.headBytes;
        int received = 0;
        while (left > 0) {
            int n = GetHttpBodyReadSize(whole.contentLength, received, 4096);
            Check(n >= 0 && n <= 4096);
            if (n == 0) break;
            if (static_cast<size_t>(n) > left) n = static_cast<int>(left);
            received += n;
            left -= static_cast<size_t>(n);
        }
        if (whole.contentLength >= 0) Check(received <= whole.contentLength);
    }

    ReadLines(answer, length);
    return 0;
}
