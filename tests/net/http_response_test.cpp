// The response head: lines cut out of received bytes (over-long ones
// dropped), status lines, hostile headers, and whole heads arriving in
// pieces of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "net/http_response.h"

namespace {

// One ReadHttpLine call as a test sees it: the result, the line it wrote out, as a string, and how
// many input bytes it took.
struct LineRead {
    HttpLineResult result;
    std::string line;
    int take;
};

// Hands ReadHttpLine the whole string at once; the cases below expect the HTTP_LINE_SIZE buffer to
// hold an empty string whenever no line is ready.
LineRead Read(HttpLineReader &reader, const std::string &bytes)
{
    char line[HTTP_LINE_SIZE];
    LineRead r;
    r.result = ReadHttpLine(&reader, bytes.data(), static_cast<int>(bytes.size()), line, &r.take);
    r.line = line;
    return r;
}

// A line is every byte before the first line feed, a carriage return included, and the take counts
// the line feed too: "HTTP/1.0 200 OK\r\n" takes 17 bytes and yields a 16-byte line. Without a
// line feed nothing is taken, so the caller keeps the bytes for its next read.
TEST(HttpLine, CompleteLinesAreCutAtTheFirstLineFeed)
{
    // The longest line that still fits: its HTTP_LINE_LIMIT - 1 bytes plus the line feed make a
    // take of exactly HTTP_LINE_LIMIT.
    const std::string longest(HTTP_LINE_LIMIT - 1, 'a');
    struct Case {
        std::string bytes;
        HttpLineResult result;
        std::string line;
        int take;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nServer: x\r\n", HTTP_LINE_READY, "HTTP/1.0 200 OK\r", 17}, // the CR stays
        {"\n", HTTP_LINE_READY, "", 1},
        {"\r\nbody", HTTP_LINE_READY, "\r", 2},
        {"Server: x", HTTP_LINE_WAIT, "", 0},
        {"", HTTP_LINE_WAIT, "", 0},
        {longest + "\n", HTTP_LINE_READY, longest, HTTP_LINE_LIMIT},
        {longest, HTTP_LINE_WAIT, "", 0},
    };
    // A fresh reader for each case; none of these lines passes the limit, so the reader never
    // starts dropping.
    for (const Case &c : cases) {
        HttpLineReader reader{};
        LineRead r = Read(reader, c.bytes);
        EXPECT_EQ(c.result, r.result) << c.bytes;
        EXPECT_EQ(c.line, r.line) << c.bytes;
        EXPECT_EQ(c.take, r.take) << c.bytes;
        EXPECT_EQ(0, reader.dropping);
    }
}

// Once HTTP_LINE_LIMIT bytes have come without a line feed, the reader takes exactly those,
// reports HTTP_LINE_TOO_LONG and starts dropping; the "yyy" after them is left for the next call.
TEST(HttpLine, AnOverlongLineIsReportedOnceAndDroppedUpToItsLineFeed)
{
    HttpLineReader reader{};
    const std::string start(HTTP_LINE_LIMIT, 'x');
    LineRead r = Read(reader, start + "yyy");
    EXPECT_EQ(HTTP_LINE_TOO_LONG, r.result);
    EXPECT_EQ(HTTP_LINE_LIMIT, r.take);
    EXPECT_EQ("", r.line);
    // More of it, still without an end: all taken.
    r = Read(reader, "yyy" + std::string(1000, 'z'));
    EXPECT_EQ(HTTP_LINE_WAIT, r.result);
    // Three "y" plus 1000 "z": while dropping, every byte before a line feed is taken and only a
    // wait is reported.
    EXPECT_EQ(1003, r.take);
    // Its end, and the next line in the same bytes.
    r = Read(reader, "zz\r\nNext: 1\r\nrest");
    EXPECT_EQ(HTTP_LINE_READY, r.result);
    EXPECT_EQ("Next: 1\r", r.line);
    // 4 bytes ("zz\r\n") end the dropped line and 9 more are the complete "Next: 1\r\n"; "rest"
    // stays untaken.
    EXPECT_EQ(13, r.take);
    EXPECT_EQ(0, reader.dropping);
    // Its end with the next line incomplete: the dropped bytes are taken.
    reader.dropping = 1;
    r = Read(reader, "z\nNe");
    EXPECT_EQ(HTTP_LINE_WAIT, r.result);
    EXPECT_EQ(2, r.take);
}

// Header and status lines a broken or hostile server can send.
TEST(HttpHead, HostileHeaderLines)
{
    // contentLength is checked only for HTTP_HEADER_CONTENT_LENGTH; for every other kind the
    // out-parameter must keep its value.
    struct Case {
        const char *line;
        HttpHeaderKind kind;
        int contentLength; // for HTTP_HEADER_CONTENT_LENGTH
    } cases[] = {
        {"Content-Length: 1234\r", HTTP_HEADER_CONTENT_LENGTH, 1234},
        {"Content-Length: 0", HTTP_HEADER_CONTENT_LENGTH, 0},
        {"  Content-Length:\t+77 bytes", HTTP_HEADER_CONTENT_LENGTH, 77},
        {"Content-Length: 12abc", HTTP_HEADER_CONTENT_LENGTH, 12},         // read as "%d" reads it
        {"Content-Length: 2147483647", HTTP_HEADER_CONTENT_LENGTH, INT_MAX},
        {"Content-Length: 2147483648", HTTP_HEADER_BAD_LENGTH, 0},
        {"Content-Length: 99999999999999999999999999", HTTP_HEADER_BAD_LENGTH, 0},
        {"Content-Length: -1", HTTP_HEADER_BAD_LENGTH, 0},
        {"Content-Length: -2147483648", HTTP_HEADER_BAD_LENGTH, 0},
        {"Content-Length: abc", HTTP_HEADER_BAD_LENGTH, 0},
        {"Content-Length: \r", HTTP_HEADER_BAD_LENGTH, 0},
        {"Content-Length:", HTTP_HEADER_BAD_LENGTH, 0},
        {"content-length: 5", HTTP_HEADER_OTHER, 0},                        // the name's case as written
        {"Content-Length:5", HTTP_HEADER_OTHER, 0},                         // not the same first word
        {"Content-Length-X: 5", HTTP_HEADER_OTHER, 0},
        {"X-Length: Content-Length: 5", HTTP_HEADER_OTHER, 0},
        {":", HTTP_HEADER_OTHER, 0},
        {"\r", HTTP_HEADERS_END, 0},
        {"", HTTP_HEADERS_END, 0},
        {"not a header", HTTP_HEADERS_END, 0},
    };
    // The name matches only as "Content-Length:" in that case, followed by whitespace. The number
    // is read like "%d", but a value above INT_MAX, a negative one or one without digits is
    // HTTP_HEADER_BAD_LENGTH, and a line with no colon ends the headers.
    for (const Case &c : cases) {
        // -7 is a sentinel that shows whether the parser wrote the length.
        int length = -7;
        EXPECT_EQ(c.kind, ParseHttpHeader(c.line, &length)) << c.line;
        EXPECT_EQ(c.kind == HTTP_HEADER_CONTENT_LENGTH ? c.contentLength : -7, length) << c.line;
    }
}

// The status is the integer at the start of the second whitespace-separated word, with values too
// large either way clamped to INT_MAX or INT_MIN. A line whose second word is missing or not a
// number gives no status.
TEST(HttpHead, StatusIsTheNumberAfterTheFirstWord)
{
    struct Case {
        const char *line;
        bool found;
        int status;
    } cases[] = {
        {"HTTP/1.0 200 OK\r", true, 200},
        {"HTTP/1.1 404 Not Found", true, 404},
        {"  HTTP/1.0\t301", true, 301},
        {"HTTP/1.0 200OK", true, 200},
        {"HTTP/1.0 -5", true, -5},
        {"HTTP/1.0 99999999999", true, INT_MAX},
        {"HTTP/1.0 -99999999999", true, INT_MIN},
        {"HTTP/1.0", false, 0},
        {"HTTP/1.0 OK 200", false, 0},
        {"200", false, 0}, // the number is the first word: no number after it
        {"", false, 0},
        {"\r", false, 0},
    };
    for (const Case &c : cases) {
        // The same -7 sentinel: a failed parse must leave status untouched.
        int status = -7;
        EXPECT_EQ(c.found, ParseHttpStatus(c.line, &status)) << c.line;
        EXPECT_EQ(c.found ? c.status : -7, status) << c.line;
    }
}

// A head fed to StepHttpHead the way the socket side does: it peeks at most
// HTTP_LINE_LIMIT of the bytes that have arrived and takes what it is told;
// bytes arrive `piece` at a time. The events in order, up to the first
// that ends the head.
struct HeadRun {
    // The events other than HTTP_HEAD_WAIT and HTTP_HEAD_DONE, in the order StepHttpHead returned
    // them.
    std::vector<HttpHeadEvent> events;
    // The parser state after the run, whose status and contentLength the test checks.
    HttpHead head;
    std::string left; // bytes not taken
};

HeadRun RunHead(const std::string &response, size_t piece)
{
    HeadRun run;
    StartHttpHead(&run.head);
    std::string arrived;
    size_t sent = 0;
    // The guard bounds the loop in case a step neither takes bytes nor finishes.
    for (int guard = 0; guard < 100000; ++guard) {
        int take = 0;
        // No more than HTTP_LINE_LIMIT bytes are offered, as the socket side peeks, and the step
        // must take no more than it was shown.
        size_t window = std::min(arrived.size(), static_cast<size_t>(HTTP_LINE_LIMIT));
        HttpHeadEvent event = StepHttpHead(&run.head, arrived.data(), static_cast<int>(window), &take);
        EXPECT_LE(static_cast<size_t>(take), window);
        arrived.erase(0, static_cast<size_t>(take));
        if (event == HTTP_HEAD_DONE) break;
        if (event == HTTP_HEAD_WAIT) {
            if (take > 0) continue;             // part of a dropped line went: look again
            // Ends a run whose response stops before the blank line, as in "cut before the end",
            // with the unfinished line left over.
            if (sent == response.size()) break; // the server sent everything
            size_t n = std::min(piece, response.size() - sent);
            arrived += response.substr(sent, n);
            sent += n;
            continue;
        }
        run.events.push_back(event);
    }
    // The untaken arrived bytes followed by the unsent rest: what a body reader would see next.
    run.left = arrived + response.substr(sent);
    return run;
}

// Each response runs in pieces of 1, 2, 7 and HTTP_LINE_LIMIT bytes and all at once, and every
// piece size must give the same events, status, length and leftover.
TEST(HttpHead, HeadsInPiecesOfAnySizeGiveTheSameEvents)
{
    using E = std::vector<HttpHeadEvent>;
    const std::string longHeader = "X-Long: " + std::string(600, 'v') + "\r\n";
    // A status other than 200 ends the head right after the status line, as "not found" expects. A
    // repeated equal Content-Length counts as an ordinary header, a different one makes the head
    // bad, and the length stays -1 whenever none was accepted.
    struct Case {
        const char *name;
        std::string response;
        E events;
        int status, contentLength;
        std::string body;
    } cases[] = {
        {"ok with length", "HTTP/1.0 200 OK\r\nServer: t\r\nContent-Length: 5\r\n\r\nhello",
         E{HTTP_HEAD_STATUS, HTTP_HEAD_HEADER, HTTP_HEAD_CONTENT_LENGTH, HTTP_HEAD_END}, 200, 5, "hello"},
        {"bare line feeds, no length", "HTTP/1.0 200 OK\nA: b\n\nbody\n",
         E{HTTP_HEAD_STATUS, HTTP_HEAD_HEADER, HTTP_HEAD_END}, 200, -1, "body\n"},
        {"not found", "HTTP/1.0 404 Not Found\r\nContent-Length: 3\r\n\r\nnot",
         E{HTTP_HEAD_STATUS}, 404, -1, "Content-Length: 3\r\n\r\nnot"},
        {"over-long header skipped", "HTTP/1.0 200 OK\r\n" + longHeader + "Content-Length: 2\r\n\r\nhi",
         E{HTTP_HEAD_STATUS, HTTP_HEAD_HEADER, HTTP_HEAD_CONTENT_LENGTH, HTTP_HEAD_END}, 200, 2, "hi"},
        {"over-long status line", std::string(300, 'H') + "\r\n\r\n", E{HTTP_HEAD_BAD}, -1, -1,
         std::string(45, 'H') + "\r\n\r\n"},
        {"status without a number", "HTTP/1.0 OK\r\n\r\n", E{HTTP_HEAD_BAD}, -1, -1, "\r\n"},
        {"negative length", "HTTP/1.0 200 OK\r\nContent-Length: -20\r\n\r\nx",
         E{HTTP_HEAD_STATUS, HTTP_HEAD_BAD}, 200, -1, "\r\nx"},
        {"same length twice", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx",
         E{HTTP_HEAD_STATUS, HTTP_HEAD_CONTENT_LENGTH, HTTP_HEAD_HEADER, HTTP_HEAD_END}, 200, 1, "x"},
        {"two different lengths", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\nContent-Length: 9\r\n\r\nx",
         E{HTTP_HEAD_STATUS, HTTP_HEAD_CONTENT_LENGTH, HTTP_HEAD_BAD}, 200, 1, "\r\nx"},
        {"cut before the end", "HTTP/1.0 200 OK\r\nContent-Len", E{HTTP_HEAD_STATUS}, 200, -1, "Content-Len"},
    };
    for (const Case &c : cases) {
        for (size_t piece : {static_cast<size_t>(1), static_cast<size_t>(2), static_cast<size_t>(7),
                             static_cast<size_t>(HTTP_LINE_LIMIT), c.response.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            HeadRun run = RunHead(c.response, piece);
            EXPECT_EQ(c.events, run.events);
            EXPECT_EQ(c.status, run.head.status);
            EXPECT_EQ(c.contentLength, run.head.contentLength);
            EXPECT_EQ(c.body, run.left);
        }
    }
}

// The read size is the buffer size capped by the bytes still announced: 10000 announced with 8192
// received leaves 1808, fewer than the 4096 buffer. An unknown length (-1) reads a full buffer,
// and a length already met or passed reads 0. INT_MAX - 1 received of INT_MAX still leaves 1, and
// a negative buffer gives 0.
TEST(HttpHead, BodyReadsStopAtTheAnnouncedLength)
{
    struct Case {
        int contentLength, received, buffer, expected;
    } cases[] = {
        {-1, 0, 4096, 4096},         // unknown: a full buffer
        {10000, 0, 4096, 4096},
        {10000, 8192, 4096, 1808},
        {10000, 10000, 4096, 0},
        {10, 12, 4096, 0},           // more came than announced
        {INT_MAX, 0, 4096, 4096},
        {INT_MAX, INT_MAX - 1, 4096, 1},
        {5, 0, -1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, GetHttpBodyReadSize(c.contentLength, c.received, c.buffer))
            << c.contentLength << " " << c.received << " " << c.buffer;
}

} // namespace
