/*
 * Cuts lines out of received bytes and reads an HTTP/1.0 response head from them. ReadHttpLine
 * finds the next LF within HTTP_LINE_LIMIT bytes and uses HttpLineReader to remember that an
 * over-long line is still being skipped. StepHttpHead reads at most one line per call: the status
 * line goes to ParseHttpStatus and later lines go to ParseHttpHeader, moving the phase from STATUS
 * to HEADERS to DONE. GetHttpBodyReadSize then caps body reads at the announced length.
 */
#include "http_response.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "decimal_text.h"

namespace {

const char CONTENT_LENGTH_NAME[] = "Content-Length:";

// Offset of the first LF among count bytes, or -1.
int FindLineFeed(const char *bytes, int count)
{
    const void *lf = std::memchr(bytes, '\n', static_cast<size_t>(count));
    return lf == nullptr ? -1 : static_cast<int>(static_cast<const char *>(lf) - bytes);
}

// The first white-space separated word of line: its start and length.
const char *FirstWord(const char *line, size_t *length)
{
    while (IsAsciiSpace(*line)) ++line;
    const char *end = line;
    while (*end != '\0' && !IsAsciiSpace(*end)) ++end;
    *length = static_cast<size_t>(end - line);
    return line;
}

} // namespace

HttpLineResult ReadHttpLine(HttpLineReader *reader, const char *bytes, int count, char *line, int *take)
{
    line[0] = '\0';
    *take = 0;
    if (count < 0) count = 0;

    int start = 0;
    // Skips the rest of an over-long line up to its LF. With no LF, all count bytes are taken.
    // After the LF, the same call goes on with the next line.
    if (reader->dropping) {
        int lf = FindLineFeed(bytes, count);
        if (lf < 0) {
            *take = count;
            return HTTP_LINE_WAIT;
        }
        reader->dropping = 0;
        start = lf + 1;
    }

    int window = count - start;
    if (window > HTTP_LINE_LIMIT) window = HTTP_LINE_LIMIT;
    int lf = FindLineFeed(bytes + start, window);
    if (lf >= 0) {
        // The LF lies inside a window of at most 255 bytes, so lf is at most 254, and line[lf]
        // still falls within the 255-byte line buffer.
        std::memcpy(line, bytes + start, static_cast<size_t>(lf));
        line[lf] = '\0';
        *take = start + lf + 1;
        return HTTP_LINE_READY;
    }
    // Reached only when at least HTTP_LINE_LIMIT bytes follow start. Fewer bytes without a LF just
    // wait, though skipped bytes are still taken.
    if (window == HTTP_LINE_LIMIT) {
        // The limit is reached without a LF: the line cannot be read whole.
        reader->dropping = 1;
        *take = start + window;
        return HTTP_LINE_TOO_LONG;
    }
    *take = start;
    return HTTP_LINE_WAIT;
}

bool ParseHttpStatus(const char *line, int *status)
{
    size_t wordLength = 0;
    const char *word = FirstWord(line, &wordLength);
    int64_t number = 0;
    // The number is read after the first word: "HTTP/1.0 404 Not Found" gives 404. ReadDecimal
    // caps the magnitude at 10^10, which is then saturated into the int range.
    if (wordLength == 0 || !ReadDecimal(word + wordLength, &number)) return false;
    if (number > INT_MAX) number = INT_MAX;
    if (number < INT_MIN) number = INT_MIN;
    *status = static_cast<int>(number);
    return true;
}

HttpHeaderKind ParseHttpHeader(const char *line, int *contentLength)
{
    // Any line without a colon ends the headers, including an empty line or a lone "\r".
    if (std::strchr(line, ':') == nullptr) return HTTP_HEADERS_END;
    size_t wordLength = 0;
    const char *word = FirstWord(line, &wordLength);
    // Case-sensitive, with the colon attached to the name, so "Content-Length : 5" counts as
    // another header.
    if (wordLength != std::strlen(CONTENT_LENGTH_NAME) || std::memcmp(word, CONTENT_LENGTH_NAME, wordLength) != 0)
        return HTTP_HEADER_OTHER;
    int64_t value = 0;
    // ReadDecimal's cap keeps huge values at 10^10, so the INT_MAX test catches them.
    if (!ReadDecimal(word + wordLength, &value) || value < 0 || value > INT_MAX) return HTTP_HEADER_BAD_LENGTH;
    if (contentLength != nullptr) *contentLength = static_cast<int>(value);
    return HTTP_HEADER_CONTENT_LENGTH;
}

void StartHttpHead(HttpHead *head)
{
    head->phase = HTTP_PHASE_STATUS;
    head->status = -1;
    head->contentLength = -1;
    head->reader.dropping = 0;
}

HttpHeadEvent StepHttpHead(HttpHead *head, const char *bytes, int count, int *take)
{
    *take = 0;
    if (head->phase == HTTP_PHASE_DONE) return HTTP_HEAD_DONE;

    char line[HTTP_LINE_SIZE];
    HttpLineResult read = ReadHttpLine(&head->reader, bytes, count, line, take);
    if (read == HTTP_LINE_WAIT) return HTTP_HEAD_WAIT;

    if (head->phase == HTTP_PHASE_STATUS) {
        int status = -1;
        // A status line that is too long is reported as bad.
        if (read != HTTP_LINE_READY || !ParseHttpStatus(line, &status)) {
            head->phase = HTTP_PHASE_DONE;
            return HTTP_HEAD_BAD;
        }
        head->status = status;
        head->phase = status == 200 ? HTTP_PHASE_HEADERS : HTTP_PHASE_DONE;
        return HTTP_HEAD_STATUS;
    }

    if (read == HTTP_LINE_TOO_LONG) return HTTP_HEAD_HEADER;
    int length = -1;
    switch (ParseHttpHeader(line, &length)) {
    case HTTP_HEADERS_END:
        head->phase = HTTP_PHASE_DONE;
        return HTTP_HEAD_END;
    case HTTP_HEADER_CONTENT_LENGTH:
        // Only the first Content-Length is recorded. A later equal one is ignored and a different
        // one is bad.
        if (head->contentLength == -1) {
            head->contentLength = length;
            return HTTP_HEAD_CONTENT_LENGTH;
        }
        if (head->contentLength == length) return HTTP_HEAD_HEADER;
        head->phase = HTTP_PHASE_DONE;
        return HTTP_HEAD_BAD;
    case HTTP_HEADER_BAD_LENGTH:
        head->phase = HTTP_PHASE_DONE;
        return HTTP_HEAD_BAD;
    case HTTP_HEADER_OTHER:
        break;
    }
    return HTTP_HEAD_HEADER;
}

int GetHttpBodyReadSize(int contentLength, int receivedBytes, int bufferSize)
{
    if (bufferSize < 0) bufferSize = 0;
    if (contentLength < 0) return bufferSize;
    // For example, contentLength 100, received 70 and buffer 1024 give 30.
    int64_t left = static_cast<int64_t>(contentLength) - receivedBytes;
    if (left <= 0) return 0;
    return left < bufferSize ? static_cast<int>(left) : bufferSize;
}
