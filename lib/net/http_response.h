// The head of an HTTP/1.0 response: lines cut out of the received bytes,
// the status line and the headers a transfer needs. Platform-free.
//
// The socket side peeks at what has arrived (at most HTTP_LINE_LIMIT bytes),
// lets ReadHttpLine look at those bytes, then takes `take` bytes out of the
// connection for real. Bytes after a line stay in the connection, so the
// body is never read as a header.
//
// What a transfer makes of the head (StepHttpHead): a status other than 200
// ends it with result 2 and detail 1 for 404, else 0; HTTP_HEAD_BAD ends it
// with result 2 and detail 0; HTTP_HEAD_CONTENT_LENGTH sizes a memory
// destination's block (allocate at least one byte, so that an empty body is
// not taken for a failed allocation); HTTP_HEAD_END starts the body, read
// GetHttpBodyReadSize bytes at a time so that a file never receives more
// than the announced length.
#ifndef VEXLO_NET_HTTP_RESPONSE_H
#define VEXLO_NET_HTTP_RESPONSE_H

// A line and its LF fit in this many bytes; longer lines are dropped.
const int HTTP_LINE_LIMIT = 255;
// Line buffers: the longest line without its LF, and a terminator.
const int HTTP_LINE_SIZE = HTTP_LINE_LIMIT;

// State between calls; all zero at the start.
struct HttpLineReader {
    int dropping; // 1 while the rest of an over-long line is being dropped
};

enum HttpLineResult {
    HTTP_LINE_READY = 0,     // *line holds the next line
    HTTP_LINE_WAIT = -1,     // no complete line yet
    HTTP_LINE_TOO_LONG = -2, // a line longer than the limit began; it is dropped up to its LF
};

// Looks at count received bytes for the next line: the text before the
// first LF (a CR before it stays part of the line) goes to line, which has
// HTTP_LINE_SIZE bytes, terminated. *take gets the bytes to remove from the
// connection: those of the line and its LF, of a dropped line, or 0. A line
// whose LF is not within its first HTTP_LINE_LIMIT bytes is too long: it is
// reported once, then its bytes up to and including the LF are taken away
// by this and the following calls, which then go on with the next line.
HttpLineResult ReadHttpLine(HttpLineReader *reader, const char *bytes, int count, char *line, int *take);

// The status number of a status line, read as scanf's "%s%d" reads it: a
// word, then a decimal number (values beyond the int range saturate).
// false when no number follows the first word (*status is then unchanged).
bool ParseHttpStatus(const char *line, int *status);

enum HttpHeaderKind {
    HTTP_HEADERS_END,           // a line without ":" (the empty line): the body follows
    HTTP_HEADER_CONTENT_LENGTH, // "Content-Length:" (in that case) with a number 0 to INT_MAX
    HTTP_HEADER_BAD_LENGTH,     // "Content-Length:" without a number, negative or beyond INT_MAX
    HTTP_HEADER_OTHER,          // any other header line
};

// Classifies a header line. The name is the first word of the line, which
// must equal "Content-Length:" exactly; the number is read as "%d" reads it
// (digits after it are ignored: "12abc" is 12). *contentLength (when not
// null) gets the number of a HTTP_HEADER_CONTENT_LENGTH line.
HttpHeaderKind ParseHttpHeader(const char *line, int *contentLength);

// The response head as a whole, line after line.
enum HttpHeadPhase {
    HTTP_PHASE_STATUS,  // the status line is due
    HTTP_PHASE_HEADERS, // header lines are due
    HTTP_PHASE_DONE,    // the head has ended (the body follows) or failed
};

// State of a response head; StartHttpHead sets it up.
struct HttpHead {
    HttpHeadPhase phase;
    int status;         // -1 until the status line was read
    int contentLength;  // -1 while unknown
    HttpLineReader reader;
};

enum HttpHeadEvent {
    HTTP_HEAD_WAIT,           // no complete line yet
    HTTP_HEAD_STATUS,         // the status line was read: head->status; only 200 goes on to the headers
    HTTP_HEAD_CONTENT_LENGTH, // head->contentLength was set
    HTTP_HEAD_HEADER,         // a line without meaning here: another header, a repeat of the same
                              // Content-Length, or an over-long header line (dropped)
    HTTP_HEAD_END,            // the headers ended: the body follows
    HTTP_HEAD_BAD,            // the response cannot be trusted: a status line that is too long or
                              // has no number, a bad Content-Length, or a second one that differs
    HTTP_HEAD_DONE,           // the head was over before this call
};

void StartHttpHead(HttpHead *head);
// Reads at most one line of the head out of count received bytes (as
// ReadHttpLine) and says what it meant. *take gets the bytes to remove from
// the connection. After HTTP_HEAD_STATUS with another status than 200,
// HTTP_HEAD_END or HTTP_HEAD_BAD the phase is HTTP_PHASE_DONE.
HttpHeadEvent StepHttpHead(HttpHead *head, const char *bytes, int count, int *take);

// Body bytes the next read may take: at most bufferSize, and, when the
// length is known, no more than the body has left (0 once it is complete).
int GetHttpBodyReadSize(int contentLength, int receivedBytes, int bufferSize);

#endif
