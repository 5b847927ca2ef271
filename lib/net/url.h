// URLs of HTTP transfers: splitting, escaping the request path, and the
// host, path and port a request goes to (directly or through a proxy).
// Platform-free. Texts are Shift-JIS byte strings.
//
// Every output buffer has a fixed size, the size of the transfer record's
// field it fills; a part that does not fit makes the whole call fail, so a
// request never goes to a cut host name or path.
#ifndef VEXLO_NET_URL_H
#define VEXLO_NET_URL_H

const int URL_HOST_SIZE = 128; // host buffers, terminator included
const int URL_PATH_SIZE = 256; // request-path buffers, terminator included
const int URL_FILE_SIZE = 128; // file-name buffers, terminator included
const int URL_NO_PORT = -1;
const int HTTP_DEFAULT_PORT = 80;

// Splits url into host, path, file name and port; each output may be null.
// The host starts after the first "//" (the scheme before it is not
// checked) and ends at the next "/", which starts the path; without one the
// path is "/". A ":" in the host ends it, and the number after it (read as
// atoi reads it) is the port; no number or one below 1 gives URL_NO_PORT.
// The file name is what follows the path's last "/", or "index.htm" when
// that is empty; a query string stays part of the path and the file name.
// 0, or -1 (nothing written) when there is no "//", the host is empty, the
// port is above 65535 or a part does not fit its buffer.
int ParseUrl(const char *url, char *host, char *path, char *file, int *port);

// Escapes the text in place, left to right: a space becomes "+"; ASCII
// letters, digits and . _ - * / : % stay; every other byte becomes "%" and
// two upper-case hexadecimal digits, and a Shift-JIS double-byte character
// becomes two such triplets whatever its second byte is. The escaped length,
// or -1 when it would not fit in capacity bytes with the terminator (the
// text is then unchanged).
int EscapeUrl(char *text, int capacity);

// A proxy that requests are sent through; an empty or null host means none.
struct HttpProxy {
    const char *host;
    int port;
};

// Where a request for url goes. Without a proxy: the URL's host and port (80
// when it gives none) and its escaped path. Through a proxy: the proxy's
// host and port, and as the path the whole URL rebuilt as "http://" + host
// + ":port" (only when the URL gives a port) + the escaped path. The file
// name is the URL's in both cases. Outputs may be null. 0, or -1 when the
// URL does not parse, a part does not fit its buffer, or the proxy's port is
// not 1-65535.
int ResolveUrl(const char *url, const HttpProxy *proxy, char *host, char *path, char *file, int *port);

#endif
